#pragma once
// "对比": a picture of today's study beside one of the same patient's earlier studies. The earlier
// studies are listed newest first with their date, body part and diagnosis; a study's pictures
// below them; the chosen one is shown on the right. Zoom and pan follow each other while the
// toggle is on, and each picture carries its date and study number. An earlier picture can be
// chosen to print in today's report as a reference.

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLabel;
class QListWidget;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class AnnotationView;
class DBGrid;
class ImageView;
}

class TfrmCompare : public QDialog
{
    Q_OBJECT
public:
    // studyId: today's study; mediaId: its picture shown on the left (empty: none yet).
    TfrmCompare(TDMCTRL &ctrl, TDMSQL &sql, const QString &studyId, const QString &mediaId, QWidget *parent = nullptr);

    // How many earlier studies are listed.
    int StudyCount() const;
    // Shows the pictures of the earlier study in row Row of the list, the first of them on the right.
    void ShowStudy(int Row);
    // Shows picture Index of the listed pictures on the right.
    void ShowPicture(int Index);
    QString EarlierMediaID() const { return m_earlierId; }
    platform::widgets::AnnotationView *currentView() const { return m_current; }
    platform::widgets::AnnotationView *earlierView() const { return m_earlier; }
    void SetSync(bool On);

private:
    void showPicture(platform::widgets::AnnotationView *view, QLabel *caption, const QString &mediaId);
    void follow(platform::widgets::ImageView *from, platform::widgets::ImageView *to);
    void placeCaptions();
    bool eventFilter(QObject *watched, QEvent *event) override;

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_studyId, m_earlierId;
    platform::widgets::DBGrid *m_studies;
    QListWidget *m_pictures;
    platform::widgets::AnnotationView *m_current, *m_earlier;
    QLabel *m_currentCaption, *m_earlierCaption;
    QCheckBox *m_sync, *m_reference;
    bool m_following = false;
};
