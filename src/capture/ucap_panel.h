#pragma once
// The capture column of the study report window: the live video of the device, capture (button
// and Ctrl+Q), the large live view, recording a clip, the study's report layout and the images
// of the current series with their thumbnails. Works on the shared study, series and media
// datasets of the database module.

#include "capture/ucapfile.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::capture {
class VideoCapture;
class VideoView;
struct RecordResult;
} // namespace platform::capture
namespace platform::widgets {
class DBLookupCombo;
class ThumbnailList;
} // namespace platform::widgets

class TfraCapPanel : public QGroupBox
{
    Q_OBJECT
public:
    // lists gives the report layouts (none: the layout box stays empty).
    TfraCapPanel(TDMCTRL &ctrl, TDMSQL &sql, TDMList *lists, QWidget *parent = nullptr);
    ~TfraCapPanel() override;

    platform::capture::VideoCapture *capture() const { return m_cap; }
    platform::capture::VideoView *view() const { return m_view; }
    platform::widgets::ThumbnailList *mediaList() const { return m_list; }
    // Captures handed to the writer whose rows are not stored yet.
    int pendingCaptures() const { return m_pending; }
    // Before the window leaves the shown study: a clip being recorded is finished and stored.
    void finishRecording();
    // Ctrl+Q on the panel's window, for a panel that is shown without the study report window
    // (which has its own).
    void installCaptureKey();

public slots:
    void sBBtnConnClick();
    void sBBtnCapClick();
    void sBBtnViewClick();
    void sBBtnRecClick();
    void MItemPrintClick();
    void MItemViewClick();
    void MItemDelClick();

signals:
    // A capture's row is stored (or the capture failed: an empty id).
    void captureStored(const QString &mediaId);
    void clipStored(const QString &mediaId);

private:
    bool connectVideo();
    void setConnected(bool connected);
    bool studyAllowsCapture();
    void captureDone(const TCapFile &f);
    void recordingStopped(const platform::capture::RecordResult &r);
    void deleteMedia(int row);
    void showMedia();
    void showPending();
    void showRecording();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::capture::VideoCapture *m_cap = nullptr;
    platform::capture::VideoView *m_view = nullptr;
    QLabel *m_placeholder = nullptr;
    QPushButton *m_btnCap = nullptr;
    QPushButton *m_btnView = nullptr;
    QPushButton *m_btnRec = nullptr;
    QPushButton *m_btnConn = nullptr;
    QLabel *m_pendingLabel = nullptr; // "saving n" while captures are being written
    QLabel *m_recMark = nullptr;      // the red mark and running time of a clip being recorded
    QTimer *m_recTimer = nullptr;
    QElapsedTimer m_recClock;
    platform::widgets::DBLookupCombo *m_printMod = nullptr;
    platform::widgets::ThumbnailList *m_list = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_itemPrint = nullptr;
    int m_pending = 0;
    QByteArray m_clipThumb;      // the first frame of the clip being recorded
    QString m_clipPath;          // its path relative to the image folder
    TCapJob m_clipJob;           // its study and series, fixed when Record was pressed
};
