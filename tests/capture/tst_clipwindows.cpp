// A clip recorded through the capture column with GStreamer's test source and played in the image
// viewer, opened from the column's media list and from the image browser: the recording mark
// while it records, then play, pause, a click on the middle of the seek bar and single frames
// both ways, checked on the frames the viewer shows.

#include "app/udmctrl.h"
#include "capture/ucap_panel.h"
#include "capture/ucapfile.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/capture/clipplayer.h"
#include "platform/capture/videocapture.h"
#include "platform/capture/videodevice.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/imageview.h"
#include "studies/uimage_view.h"
#include "studies/umedia_browse.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

using platform::capture::ClipPlayer;
using platform::capture::VideoCapture;

namespace {

bool waitFrames(const VideoCapture &cap, quint64 count)
{
    const quint64 target = cap.framesArrived() + count;
    return QTest::qWaitFor([&] { return cap.framesArrived() >= target; }, 10000);
}

QImage rgb(const QImage &frame) { return frame.convertToFormat(QImage::Format_RGB888); }

// The station with the test pattern for its camera at 320x240, and a study of clinic open in
// the shared datasets as the study window holds it.
void openStudyWithTestPattern(TDMCTRL &ctrl, TDMSQL &sql, ClinicData &clinic)
{
    ctrl.VideoTestSource = true;
    VideoCapture::setTestSourceEnabled(true);
    ctrl.VideoSource = quint8(VideoCapture::videoInputs().size() - 1);
    ctrl.VideoWidth = 320;
    ctrl.VideoHeight = 240;
    const QString studyId = clinic.study(QStringLiteral("2026-12-13"));
    QString num;
    sql.InitStudyReport(num, studyId, QStringLiteral("P") + QString::number(clinic.n));
    sql.LoadMedia(QStringLiteral("SE") + QString::number(clinic.n));
}

void shot(QWidget *w, const QString &name)
{
    if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The viewer open on a clip: play, pause, the middle of the bar clicked, a frame forward and
// back; each step checked on the picture the view shows.
void playInViewer(QWidget *v, const TLang &lang, const QString &shotName)
{
    QCOMPARE(v->objectName(), QStringLiteral("frmImgView"));
    auto *viewer = qobject_cast<TfrmImgView *>(v);
    QVERIFY(viewer);
    ClipPlayer *player = viewer->player();
    QVERIFY(child<QWidget>(v, "pnlClip")->isVisible());
    QVERIFY(player->isOpen() && player->isSeekable());
    QVERIFY2(player->duration() >= 1500, qPrintable(QString::number(player->duration())));
    auto *view = child<platform::widgets::ImageView>(v, "ImgEnView");
    auto shown = [view] { return rgb(view->image()); };
    QCOMPARE(view->image().size(), QSize(320, 240));
    QCOMPARE(child<QLabel>(v, "lblWidth")->text(), lang.Lbl_width + QStringLiteral("320"));
    const QImage first = shown();

    auto *play = child<QPushButton>(v, "btnClipPlay");
    auto *bar = child<QSlider>(v, "sldClipSeek");
    QCOMPARE(play->text(), lang.Btn_clipplay);
    play->click();
    QCOMPARE(play->text(), lang.Btn_clippause);
    QVERIFY(QTest::qWaitFor([&] { return player->position() >= 400 && shown() != first; }, 10000));
    QVERIFY(bar->value() > 0); // the bar follows the frames
    shot(v, shotName);
    play->click();
    QCOMPARE(play->text(), lang.Btn_clipplay);
    QVERIFY(!player->isPlaying());

    // A click on the middle of the bar: the frame from the middle of the clip.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    const qint64 middle = player->duration() / 2;
    QVERIFY2(QTest::qWaitFor([&] { return qAbs(player->position() - middle) <= player->duration() / 10; }, 10000),
             qPrintable(QStringLiteral("%1 of %2").arg(player->position()).arg(player->duration())));
    QVERIFY(QTest::qWaitFor([&] { return shown() == rgb(player->frame()); }, 10000));
    const qint64 at = player->position();
    const QImage atMiddle = shown();
    QVERIFY(atMiddle != first);
    QVERIFY(child<QLabel>(v, "lblClipTime")->text().contains(QLatin1String(" / ")));

    click(v, "btnClipNextFrame");
    QVERIFY(QTest::qWaitFor([&] { return player->position() != at; }, 10000));
    QVERIFY2(player->position() - at >= 25 && player->position() - at <= 70,
             qPrintable(QStringLiteral("%1 -> %2").arg(at).arg(player->position())));
    QVERIFY(QTest::qWaitFor([&] { return shown() != atMiddle; }, 10000));
    click(v, "btnClipPrevFrame");
    QVERIFY(QTest::qWaitFor([&] { return player->position() == at; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return shown() == atMiddle; }, 10000));
    QTest::keyClick(v, Qt::Key_Escape);
}

} // namespace

class TestClipWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void initTestCase() { QVERIFY(platform::capture::initGStreamer()); }

    void recordThenPlayFromPanelAndBrowser()
    {
        ListsDb db;
        QVERIFY(db.ok);
        ClinicData clinic{db.sql()};
        TDMCTRL &ctrl = *db.db.ctrl;
        TDMSQL &sql = db.sql();
        const TLang &lang = ctrl.Lang;
        openStudyWithTestPattern(ctrl, sql, clinic);

        QWidget window;
        auto *panel = new TfraCapPanel(ctrl, sql, DMList, &window);
        (new QVBoxLayout(&window))->addWidget(panel);
        window.resize(360, 720);
        QVERIFY(showActive(&window));
        click(panel, "sBBtnConn");
        VideoCapture &cap = *panel->capture();
        QVERIFY(cap.isRunning() && waitFrames(cap, 2));
        QVERIFY(cap.selectInput(1)); // the moving ball

        // Recording: the red mark with the running time over the live view, gone at Stop.
        auto *mark = child<QLabel>(panel, "lblRecording");
        QVERIFY(!mark->isVisible());
        click(panel, "sBBtnRec");
        QVERIFY(cap.isRecording());
        QVERIFY(mark->isVisible());
        QVERIFY2(mark->text().contains(QStringLiteral("\u25CF")) && mark->text().endsWith(QLatin1String("00:00")),
                 qPrintable(mark->text()));
        QVERIFY(QTest::qWaitFor([&] { return mark->text().endsWith(QLatin1String("00:02")); }, 15000));
        QVERIFY(child<QWidget>(panel, "ImgEnViewCap")->geometry().contains(mark->geometry()));
        shot(&window, QStringLiteral("capture_recording"));
        QSignalSpy stored(panel, &TfraCapPanel::clipStored);
        click(panel, "sBBtnRec");
        QCOMPARE(stored.size(), 1);
        QVERIFY(!mark->isVisible());
        QVERIFY(!cap.isRecording());
        const QString clipId = stored.first().first().toString();
        QVERIFY(!clipId.isEmpty());

        // The file as GStreamer's discoverer sees it: a length and seekable.
        const QString file =
            CapFileNativePath(ctrl.LocalIMG, db.scalar(QStringLiteral("select file_path from media_infor where id=?"),
                                                      {clipId}).toString());
        if (const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-discoverer-1.0")); !tool.isEmpty()) {
            QProcess p;
            p.start(tool, {file});
            QVERIFY(p.waitForFinished(30000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(out.contains(QLatin1String("Seekable: yes")) && out.contains(QLatin1String("Duration: 0:00:0")) &&
                         !out.contains(QLatin1String("Duration: 0:00:00")),
                     qPrintable(out));
        }

        // From the media list: the clip opens in the viewer and plays there.
        QVERIFY(sql.FDQryMedia.locate(QStringLiteral("id"), clipId));
        bool seen = false;
        onNextModal([&](QWidget *v) {
            seen = true;
            playInViewer(v, lang, QStringLiteral("viewer_clip_panel"));
            if (v->isVisible()) // a failed check left it open
                qobject_cast<QDialog *>(v)->reject();
        });
        child<QMenu>(panel, "PMenuImage")->findChild<QAction *>(QStringLiteral("MItemView"))->trigger();
        QVERIFY(seen);
        QVERIFY(!db.db.log().contains(QLatin1String("No player")));
        click(panel, "sBBtnConn");

        // From the image browser.
        TfrmMediaBrowse browser(ctrl, sql);
        browser.show();
        child<QComboBox>(&browser, "cbbKind")->setCurrentIndex(0);
        child<QLineEdit>(&browser, "edtKeyWord")->clear();
        click(&browser, "btnFilter");
        QVERIFY(sql.FDQryMediaSearch.locate(QStringLiteral("id"), clipId));
        seen = false;
        onNextModal([&](QWidget *v) {
            seen = true;
            playInViewer(v, lang, QStringLiteral("viewer_clip_browser"));
            if (v->isVisible()) // a failed check left it open
                qobject_cast<QDialog *>(v)->reject();
        });
        click(&browser, "btnOpen");
        QVERIFY(seen);
        QVERIFY(db.db.dialogs.calls.isEmpty());
    }

    // The window closed while a clip records: the clip is finished all the same, with its
    // length and index, and its row is stored.
    void closingWhileRecordingFinishesTheClip()
    {
        ListsDb db;
        QVERIFY(db.ok);
        ClinicData clinic{db.sql()};
        TDMCTRL &ctrl = *db.db.ctrl;
        openStudyWithTestPattern(ctrl, db.sql(), clinic);
        {
            auto window = std::make_unique<QWidget>();
            auto *panel = new TfraCapPanel(ctrl, db.sql(), DMList, window.get());
            (new QVBoxLayout(window.get()))->addWidget(panel);
            window->show();
            click(panel, "sBBtnConn");
            QVERIFY(waitFrames(*panel->capture(), 2));
            click(panel, "sBBtnRec");
            QVERIFY(waitFrames(*panel->capture(), 45));
        } // closed and gone
        const QString stored =
            db.scalar(QStringLiteral("select file_path from media_infor where media_type='V'")).toString();
        QVERIFY(!stored.isEmpty());
        const QString file = CapFileNativePath(ctrl.LocalIMG, stored);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains(QByteArray::fromHex("1C53BB6B"))); // the index
        ClipPlayer player;
        QVERIFY2(player.open(file), qPrintable(player.lastError()));
        QVERIFY2(player.duration() >= 1000, qPrintable(QString::number(player.duration())));
        QVERIFY(player.isSeekable());
    }

    // A clip file that is no clip: the viewer does not open, the reason is told.
    void unplayableClipIsTold()
    {
        ListsDb db;
        QVERIFY(db.ok);
        ClinicData clinic{db.sql()};
        TDMCTRL &ctrl = *db.db.ctrl;
        clinic.study(QStringLiteral("2026-12-13"));
        QVERIFY(QDir().mkpath(ctrl.LocalIMG + QStringLiteral("2026-12")));
        QVERIFY(TestEnv::writeFile(ctrl.LocalIMG + QStringLiteral("2026-12/bad.webm"), "not a clip at all"));
        QVERIFY(db.exec(QStringLiteral("insert into media_infor (id,series_id,acqu_num,media_type,file_path,machine_id) "
                                       "values ('MV','SE1','01','V','2026-12\\bad.webm',?)"),
                        {ctrl.WSID}));
        db.sql().LoadMediaFromID(QStringLiteral("MV"));
        ctrl.ImageView(nullptr);
        QCOMPARE(db.db.dialogs.calls.size(), 1);
        QCOMPARE(db.db.dialogs.calls.first().caption, ctrl.Lang.Win_msgbox_cap_error);
        const QString prefix = QString(ctrl.Lang.Msg_clip_unplayable).section(QStringLiteral("%s"), 0, 0);
        QVERIFY2(db.db.dialogs.messages().first().startsWith(prefix), qPrintable(db.db.dialogs.messages().first()));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestClipWindows)
#include "tst_clipwindows.moc"
