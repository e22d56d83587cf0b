#pragma once
// One stored picture or recorded clip with its facts: zoomed with the wheel around the cursor,
// fitted to the window or shown 1:1, panned by dragging; the arrow keys step through the pictures
// of its series. A clip plays and pauses, seeks on its bar and steps single frames. Its caption
// and its mark for printing on the report are edited and saved here. Works on the current row of
// the image list FDQryMedia. A picture is marked with the drawing tools above it; its marks are
// stored beside the file on Save, and "对比" sets it beside a picture of the patient's earlier studies.

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class ImageView;
class AnnotationView;
}
namespace platform::capture {
class ClipPlayer;
}

class TfrmImgView : public QDialog
{
    Q_OBJECT
public:
    TfrmImgView(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

    enum class TLoad { Ok, Missing, Unreadable };
    // Reads the current row's file and shows it with its facts; with a missing or unreadable
    // file the picture area stays empty (*error: the reader's text).
    TLoad LoadCurrent(QString *error = nullptr);
    // The file of the current row; empty for a stored path that leads out of the image folder.
    QString CurrentFile() const;
    // Sizes the window to the picture, as far as the screen allows.
    void FitWindowToPicture();
    platform::widgets::ImageView *view() const;
    platform::widgets::AnnotationView *annotationView() const { return m_view; }
    // The player of a clip row (closed for a picture).
    platform::capture::ClipPlayer *player() const { return m_player; }

public slots:
    void btnSaveClick();
    // The previous or next picture of the series; a changed caption or mark is saved first.
    void PriorImage();
    void NextImage();
    void FitToWindow();
    void ActualSize();
    // The comparison with the patient's earlier studies, from the shown picture.
    void CompareClick();

private:
    void showFacts();
    QSize shownSize() const;
    bool step(int direction);
    bool changed() const;
    void showClipFrame();
    void showClipState();
    QWidget *makeTools();
    void showToolState();
    QString currentStudyId() const;

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::AnnotationView *m_view;
    QToolBar *m_tools, *m_edits; // the drawing tools; colour, width, undo and the comparison
    QList<QToolButton *> m_toolButtons;
    QToolButton *m_colour, *m_delete, *m_undo, *m_redo;
    QSpinBox *m_penWidth;
    QCheckBox *m_showMarks, *m_printOriginal;
    QLabel *m_calibration;
    QWidget *m_panel;
    QLabel *m_acquNum, *m_lossy, *m_ratio, *m_acquDate, *m_width, *m_height, *m_method, *m_zoom;
    QCheckBox *m_print;
    QPlainTextEdit *m_desc;
    QImage m_picture;  // no larger than the screen needs: see readPicture
    QSize m_pictureSize; // the file's own
    QByteArray m_bytes;  // the file of a picture held reduced
    platform::capture::ClipPlayer *m_player;
    QWidget *m_clipBar;
    QPushButton *m_clipPlay;
    QSlider *m_clipSeek;
    QLabel *m_clipTime;
};
