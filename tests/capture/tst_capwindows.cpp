// The capture settings window, the live view window and the capture column of the study report
// window, driven by their controls with GStreamer's test source on an encrypted database: rows,
// files, thumbnails and log lines.

#include "app/udmctrl.h"
#include "capture/ucap_panel.h"
#include "capture/ucap_set.h"
#include "capture/ucap_view.h"
#include "capture/ucapfile.h"
#include "capture/ucapwindows.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "patients/upatient_query.h"
#include "patients/upatientui.h"
#include "platform/capture/videocapture.h"
#include "platform/capture/videoview.h"
#include "platform/os/inifile.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/thumbnaillist.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>

using platform::capture::VideoCapture;

namespace {

// The test source's place in the device list (after any real device of the machine).
int testSourceIndex() { return int(VideoCapture::videoInputs().size()) - 1; }

// Counts from the frames already arrived when called, so earlier frames do not count: with 100
// arrived and count 2, it waits for 102. It gives up after 10 seconds and returns false.
bool waitFrames(const VideoCapture &cap, quint64 count)
{
    const quint64 target = cap.framesArrived() + count;
    return QTest::qWaitFor([&] { return cap.framesArrived() >= target; }, 10000);
}

// A database with the lookup lists and one study of a new patient loaded as the study report
// window loads it, the test source switched on and chosen.
struct Station {
    // The database with lookup lists; ok tells whether it opened.
    ListsDb db;
    ClinicData clinic{db.sql()};
    QString studyId;
    // deleted is handed to clinic.study, so Station(1) makes the loaded study a deleted one.
    explicit Station(int deleted = 0)
    {
        if (!db.ok)
            qFatal("database not opened");
        // The test source has to be switched on both in the context and in VideoCapture before it
        // is listed; its index is then the last in the device list.
        ctrl().VideoTestSource = true;
        VideoCapture::setTestSourceEnabled(true);
        ctrl().VideoSource = quint8(testSourceIndex());
        studyId = clinic.study(QStringLiteral("2026-12-13"), QVariant(), deleted);
        QString num;
        // Loads the study, its patient (P followed by clinic.n) and its media (series SE followed
        // by clinic.n) the way the study report window does, so the panel finds a current series
        // and image list.
        sql().InitStudyReport(num, studyId, QStringLiteral("P") + QString::number(clinic.n));
        sql().LoadMedia(QStringLiteral("SE") + QString::number(clinic.n));
    }
    TDMCTRL &ctrl() { return *db.db.ctrl; }
    TDMSQL &sql() { return db.sql(); }
    platform::ScriptedDialogService &dialogs() { return db.db.dialogs; }
    QString log() const { return db.db.log(); }
    // Counts rows of one media type in all series; "P" rows are pictures and "V" rows are recorded
    // clips.
    int rows(const QString &type = QStringLiteral("P"))
    {
        return db.scalar(QStringLiteral("select count(*) from media_infor where media_type=?"), {type}).toInt();
    }
    // Joins a stored backslash path to LocalIMG with '/', without the inside-the-folder check that
    // CapFileNativePath makes.
    QString file(const QString &stored) { return ctrl().LocalIMG + QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/')); }
};

// The panel in a window of its own, connected to the test source.
struct Panel {
    QWidget window;
    TfraCapPanel *panel;
    // The panel is parented to window, so the window deletes it; installCaptureKey is needed for
    // Ctrl+Q to capture.
    explicit Panel(Station &st) : panel(new TfraCapPanel(st.ctrl(), st.sql(), DMList, &window))
    {
        panel->installCaptureKey();
        (new QVBoxLayout(&window))->addWidget(panel);
        window.resize(360, 720);
        window.show();
        window.activateWindow();
        // Only a warning: the tests that press Ctrl+Q would then show it as missing rows.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the panel's window is not active: Ctrl+Q will not reach it");
    }
    VideoCapture &cap() { return *panel->capture(); }
    // True only when the stream is running and two frames have arrived, so a capture right after
    // it has a frame to take.
    bool connect()
    {
        click(panel, "sBBtnConn");
        return cap().isRunning() && waitFrames(cap(), 2);
    }
    // Waits up to 20 seconds until the panel has no capture left to write or store.
    bool settle() { return QTest::qWaitFor([this] { return panel->pendingCaptures() == 0; }, 20000); }
};

// The study report window with its capture column on a database of three stored studies (the
// first with two series) and two appointments of the day; bursts of captures with the window's
// ways out of the shown study at random moments, then a check of rows against files.
struct Burst {
    using Choice = platform::DialogService::SaveChoice;
    ListsDb db;
    // Seeded once per test, so a given seed repeats the whole run of choices.
    QRandomGenerator rng;
    std::unique_ptr<TfrmStudyReport> w;
    TfraCapPanel *panel = nullptr;
    // Per series: the captures pressed while it was current; and the study it belongs to.
    QHash<QString, int> pressed;
    QHash<QString, QString> studyOf;
    // Studies being written whose patient is stored (Save can store them), and the answers given.
    QSet<QString> savable;
    // kept and dropped count the Save and Discard answers given; actions counts the calls of
    // act().
    int kept = 0, dropped = 0, actions = 0;

    Burst(quint32 seed, int format) : rng(seed)
    {
        if (!db.ok)
            qFatal("database not opened");
        TDMCTRL &c = ctrl();
        c.Admin = true;
        c.VideoTestSource = true;
        VideoCapture::setTestSourceEnabled(true);
        c.VideoSource = quint8(testSourceIndex());
        // The smallest frames the source lists: a JPEG 2000 picture takes a few milliseconds.
        c.VideoWidth = 320;
        c.VideoHeight = 240;
        c.PicFormat = quint8(format);
        ClinicData clinic{sql()};
        // Three studies on three days of December 2026; the insert below gives the first, S1, a
        // second series SE1b numbered 02.
        for (int i = 0; i < 3; ++i)
            clinic.study(QStringLiteral("2026-12-1%1 10:00:00").arg(i + 1));
        db.exec(QStringLiteral("insert into series_infor (id, study_id, series_num) values ('SE1b','S1','02')"));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Two appointments of today, for patients P2 and P3, numbered 1 and 2, each with the first
        // body part by gen_code.
        for (int i = 2; i <= 3; ++i)
            db.exec(QStringLiteral("insert into patient_app (id,patient_id,parts_id,req_date,num,status) values "
                                   "(?,?,(select id from body_parts order by gen_code limit 1),?,?,0)"),
                    {QStringLiteral("A%1").arg(i), QStringLiteral("P%1").arg(i), today, i - 1});
        // The plugin table is global: it is emptied first so nothing registered by an earlier test
        // is left, then the capture windows and an appointment loader for the given day are
        // registered.
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterCaptureWindows();
        StudyReportPlugins().loadAppointments = [this](const QDate &day) {
            sql().FDQryPatientAppt.setParam(QStringLiteral("req_date"), day.toString(QStringLiteral("yyyy-MM-dd")));
            sql().OpenFDQry(sql().FDQryPatientAppt);
            // Returns the number of appointments, or 0 when the query did not open.
            return sql().FDQryPatientAppt.isActive() ? sql().FDQryPatientAppt.rowCount() : 0;
        };
    }
    // Empties the global plugin table again so later tests start without this one's hooks.
    ~Burst() { StudyReportPlugins() = TStudyReportPlugins(); }
    TDMCTRL &ctrl() { return *db.db.ctrl; }
    TDMSQL &sql() { return db.sql(); }
    platform::ScriptedDialogService &dialogs() { return db.db.dialogs; }
    // An empty id when the dataset is closed or has no current row, so reading it never touches a
    // missing row.
    QString current(platform::data::Dataset &ds)
    {
        return ds.isActive() && ds.currentRow() >= 0 ? ds.asString(QStringLiteral("id")) : QString();
    }

    bool open()
    {
        w = std::make_unique<TfrmStudyReport>(ctrl(), sql(), *db.lists);
        // The window shows its dialogs through this runner: a patient query gets one of three
        // names, the same for repeated picks, and is confirmed with OK; any other dialog is
        // rejected.
        w->setWindowRunner([this](QDialog &dlg) {
            auto *q = qobject_cast<TfrmPatientQuery *>(&dlg);
            if (!q)
                return int(QDialog::Rejected);
            q->PName = QStringLiteral("患者'%1").arg(1 + rng.bounded(3));
            q->show();
            click(q, "sBBtnOK");
            return q->result();
        });
        w->show();
        w->activateWindow();
        // Key presses reach only the active window, so a window that never becomes active makes
        // the trial fail.
        if (!QTest::qWaitForWindowActive(w.get()))
            return false;
        panel = qobject_cast<TfraCapPanel *>(w->CapturePanel());
        click(panel, "sBBtnConn");
        // The stream must be running with two frames arrived, so the first capture has a frame.
        return panel->capture()->isRunning() && waitFrames(*panel->capture(), 2);
    }

    // One capture by Ctrl+Q or by the button, counted for the series current at the press.
    void capture()
    {
        // An earlier action may have moved activation elsewhere; without reactivation Ctrl+Q would
        // not reach the window.
        if (!w->isActiveWindow()) {
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w.get());
        }
        const QString series = current(sql().FDQrySeries);
        const int before = panel->pendingCaptures();
        // Ctrl+Q or the Capture button, each with even odds.
        if (rng.bounded(2))
            QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
        else
            click(panel, "sBBtnCap");
        // Counted only when the pending count rose by one, so a press the panel did not take is
        // not expected as a row; the series and its study are the ones current at the press.
        if (panel->pendingCaptures() == before + 1) {
            ++pressed[series];
            studyOf[series] = current(sql().FDQryStudy);
        }
    }

    // The answer to the save question when the shown study is being written.
    Choice answer()
    {
        // Save is only possible for a study whose patient is stored and given an age; such a study
        // is saved with even odds, all others are discarded.
        const bool canSave = savable.contains(current(sql().FDQryStudy));
        const Choice c = canSave && rng.bounded(2) ? Choice::Save : Choice::Discard;
        (c == Choice::Save ? kept : dropped)++;
        return c;
    }

    // One way out of the shown study (or to its other series), as the window allows it now.
    void act()
    {
        ++actions;
        // While a study is being written, the series and navigation ways are left out and a save
        // answer is queued.
        const bool composing = w->State() == TfrmStudyReport::TState::Composing;
        enum { Series, Navigate, New, Pick, Appointment, Close };
        QList<int> ways{New, Pick, Appointment, Close};
        if (!composing) {
            // Each of these is added twice, so it is drawn twice as often: not composing, with two
            // series, there are eight entries and Navigate takes two of them.
            ways << Navigate << Navigate;
            if (sql().FDQrySeries.rowCount() > 1)
                ways << Series << Series;
        }
        const int way = ways.at(int(rng.bounded(quint32(ways.size()))));
        // Answers are queued before the action, since the action itself may ask the save question.
        dialogs().saveAnswers.clear();
        if (composing)
            dialogs().saveAnswers << answer();
        switch (way) {
        case Series: {
            auto *grid = child<platform::widgets::DBGrid>(w.get(), "DBGEhSeries");
            // The next series row, wrapping around: with two series, row 1 leads to row 0.
            const int row = (sql().FDQrySeries.currentRow() + 1) % sql().FDQrySeries.rowCount();
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        case Navigate: {
            const char *buttons[] = {"btnFirst", "btnPrior", "btnNext", "btnLast"};
            click(w.get(), buttons[rng.bounded(4)]);
            break;
        }
        case New:
            click(w.get(), "btnNew");
            // A new study for a new patient needs a name before it can be saved.
            if (w->State() == TfrmStudyReport::TState::Composing && IsEditing(sql().FDQryPatient))
                type(w.get(), "DBEdtEhName", QStringLiteral("新患者"));
            break;
        case Pick:
            w->ChoosePatient();
            break;
        case Appointment:
            // Yes to the confirmation the appointment step asks; cleared afterwards so it cannot
            // answer a later question.
            dialogs().confirmAnswers = {true};
            // qMax(1, …) keeps bounded() from getting 0 when no appointment is loaded; the move
            // then goes to row 0.
            sql().FDQryPatientAppt.moveTo(int(rng.bounded(quint32(qMax(1, sql().FDQryPatientAppt.rowCount())))));
            w->PerformAppointment();
            dialogs().confirmAnswers.clear();
            break;
        case Close:
            click(w.get(), "btnClose");
            break;
        }
        // A study started for a stored patient is given what Save needs.
        if (w->isVisible() && w->State() == TfrmStudyReport::TState::Composing && !IsEditing(sql().FDQryPatient) &&
            !savable.contains(current(sql().FDQryStudy))) {
            child<QSpinBox>(w.get(), "DBAdvSEdtAge")->setValue(40);
            savable.insert(current(sql().FDQryStudy));
        }
        // A closed window is dropped along with the panel pointer, so the next trial or moment
        // opens a new one.
        if (!w->isVisible()) {
            w.reset();
            panel = nullptr;
        }
    }

    // Closes the window, then: every file has its row, every row its file, under the series
    // current at its key press; pictures of studies never stored are gone with them.
    void check(const QString &trial)
    {
        // A window still open is closed, answering the save question if a study is being written,
        // so nothing is held back from the check.
        if (w) {
            dialogs().saveAnswers.clear();
            if (w->State() == TfrmStudyReport::TState::Composing)
                dialogs().saveAnswers << answer();
            click(w.get(), "btnClose");
            QVERIFY2(!w->isVisible(), qPrintable(trial));
            w.reset();
            panel = nullptr;
        }
        // Every capture must be fully stored before rows are compared with presses.
        QVERIFY2(ctrl().WaitCapFiles(), qPrintable(trial));
        QCOMPARE(ctrl().PendingCapFiles(), 0);
        // Any error message shown during the trial fails it and names its text.
        for (const auto &call : dialogs().calls)
            QVERIFY2(call.kind != QLatin1String("message") || call.icon != platform::DialogService::Icon::Error,
                     qPrintable(trial + QStringLiteral(": ") + call.text));
        int expected = 0;
        for (auto it = pressed.cbegin(); it != pressed.cend(); ++it) {
            // A series' rows are expected only when its study exists in the database, i.e. was
            // stored or saved rather than discarded.
            const bool stored = db.scalar(QStringLiteral("select count(*) from study_infor where id=?"),
                                          {studyOf.value(it.key())}).toInt() == 1;
            const int rows = db.scalar(QStringLiteral("select count(*) from media_infor where series_id=?"), {it.key()}).toInt();
            const int numbers = db.scalar(QStringLiteral("select count(distinct acqu_num) from media_infor where series_id=?"),
                                          {it.key()}).toInt();
            // A stored study must have a row for each counted press of its series; a dropped study
            // must have none.
            QVERIFY2(rows == (stored ? it.value() : 0),
                     qPrintable(QStringLiteral("%1: series %2 has %3 rows for %4 captures (study %5 %6)")
                                    .arg(trial, it.key()).arg(rows).arg(it.value())
                                    .arg(studyOf.value(it.key()), stored ? QStringLiteral("stored") : QStringLiteral("dropped"))));
            // As many distinct numbers as rows: no acquisition number is given twice within a
            // series.
            QCOMPARE(numbers, rows);
            if (stored)
                expected += it.value();
        }
        // The total must equal the presses of stored studies, so no row landed in a series that
        // was not current at its press.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from media_infor")).toInt(), expected);
        // No row may be left whose series no longer exists.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from media_infor m where not exists "
                                          "(select 1 from series_infor s where s.id=m.series_id)")).toInt(), 0);
        QSet<QString> rowFiles;
        auto &q = db.db.sql->FDQrytmpB;
        // FDQrytmpB is a spare query of the data module, used here to read every stored path.
        sql().ExeFDQry(q, QStringLiteral("select file_path from media_infor"), true);
        for (int r = 0; r < q.rowCount(); ++r) {
            const QString file = CapFileNativePath(ctrl().LocalIMG, q.valueAt(r, 0).toString());
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(trial + QStringLiteral(": no file for row ") + file));
            // Canonical paths make the two sides comparable whatever separator or relative parts
            // the stored path had.
            rowFiles.insert(QFileInfo(file).canonicalFilePath());
        }
        // Every file on disk, hidden ones included, must belong to a row, so neither a dropped
        // study's pictures nor a temporary file may remain.
        QDirIterator files(ctrl().LocalIMG, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = QFileInfo(files.next()).canonicalFilePath();
            QVERIFY2(rowFiles.contains(file), qPrintable(trial + QStringLiteral(": file without row ") + file));
        }
    }
};

} // namespace

class TestCapWindows : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void settingsWindowConnectsAndSaves()
    {
        Station st;
        TfrmCapSetting w(st.ctrl());
        w.show();
        // The label shows the format and size from the context before anything is connected.
        QCOMPARE(child<QLabel>(&w, "lblVideoSizeValue")->text(), QStringLiteral("RGB24:320X240"));
        auto *devices = child<QComboBox>(&w, "cbbVideoSource");
        QCOMPARE(devices->currentText(), platform::capture::testSourceDevice().name);
        // The test-pattern offer is hidden while a device is listed.
        QVERIFY(!child<QPushButton>(&w, "btnTestSource")->isVisible());
        QCOMPARE(child<QLineEdit>(&w, "edtMediaPath")->text(), st.ctrl().LocalIMG);

        click(&w, "btnConnect");
        QVERIFY(waitFrames(*w.capture(), 3));
        QCOMPARE(w.capture()->latestFrame().size(), QSize(320, 240));
        QCOMPARE(child<QPushButton>(&w, "btnConnect")->text(), st.ctrl().Lang.Btn_disconnect);
        // The placeholder picture is hidden while frames are shown.
        QVERIFY(!child<QLabel>(&w, "AdvPicImgSet")->isVisible());
        // The device setting buttons cannot be used while the device is streaming.
        for (const char *b : {"btnInputSource", "btnVideoFormat", "btnVideoProp"})
            QVERIFY(!child<QPushButton>(&w, b)->isEnabled());
        QVERIFY(st.log().contains(QStringLiteral("Capture device connect: source=%1 resolution=320x240 format=RGB24")
                                      .arg(testSourceIndex())));

        // A second click disconnects, and the setting buttons become usable again.
        click(&w, "btnConnect");
        QVERIFY(!w.capture()->isConnected());
        QVERIFY(st.log().contains(QLatin1String("Capture device disconnect")));
        QVERIFY(child<QPushButton>(&w, "btnVideoFormat")->isEnabled());

        // Index 3 is PNG, the format expected in the ini afterwards.
        child<QComboBox>(&w, "cbbPicFormat")->setCurrentIndex(3);
        click(&w, "btnSave");
        const QString ini = st.ctrl().IniFilePath;
        // "-" as default tells a missing key apart from an empty value.
        auto key = [&ini](const char *k) {
            return platform::iniReadString(ini, QStringLiteral("Capture"), QLatin1String(k), QStringLiteral("-"));
        };
        QCOMPARE(key("VideoSource"), QString::number(testSourceIndex()));
        QCOMPARE(key("VideoFormat"), QStringLiteral("RGB24")); // no format page opened: unchanged
        QCOMPARE(key("VideoWidth"), QStringLiteral("320"));
        QCOMPARE(key("VideoHeight"), QStringLiteral("240"));
        QCOMPARE(key("PicFormat"), QStringLiteral("3"));
        QCOMPARE(int(st.ctrl().PicFormat), 3);
        QVERIFY(st.log().contains(QLatin1String("Capture settings saved")));
        // Saving leaves the settings window open.
        QVERIFY(w.isVisible());
    }

    void formatPageConnectsWithoutStreaming()
    {
        Station st;
        TfrmCapSetting w(st.ctrl());
        w.show();
        // onNextModal answers the format page when it opens: YUY2 at 640x480 is chosen and
        // confirmed with OK.
        onNextModal([](QWidget *page) {
            auto *list = child<QListWidget>(page, "lstFormats");
            list->setCurrentItem(list->findItems(QStringLiteral("YUY2 640x480 30 fps"), Qt::MatchExactly).value(0));
            click(page, "btnOK");
        });
        click(&w, "btnVideoFormat");
        // Choosing a format connects to the device but does not start the stream, so the button
        // still offers Connect.
        QVERIFY(w.capture()->isConnected());
        QVERIFY(!w.capture()->isRunning());
        QCOMPARE(child<QPushButton>(&w, "btnConnect")->text(), st.ctrl().Lang.Btn_connect);
        QCOMPARE(child<QLabel>(&w, "lblVideoSizeValue")->text(), QStringLiteral("YUY2:640X480"));
        click(&w, "btnSave");
        QCOMPARE(platform::iniReadString(st.ctrl().IniFilePath, QStringLiteral("Capture"), QStringLiteral("VideoWidth"), {}),
                 QStringLiteral("640"));

        // Connect runs the device in the chosen format.
        click(&w, "btnConnect");
        // Connecting afterwards streams in the chosen format, 640x480 instead of 320x240.
        QVERIFY(waitFrames(*w.capture(), 2));
        QCOMPARE(w.capture()->latestFrame().size(), QSize(640, 480));
    }

    void noDeviceDisablesTheDeviceButtons()
    {
        Station st;
        st.ctrl().VideoTestSource = false;
        VideoCapture::setTestSourceEnabled(false);
        // The test needs a machine without a capture device; with the test source switched off,
        // any listed device is a real one.
        if (!VideoCapture::videoInputs().isEmpty())
            QSKIP("this machine has a capture device");
        TfrmCapSetting w(st.ctrl());
        QCOMPARE(child<QComboBox>(&w, "cbbVideoSource")->count(), 0);
        for (const char *b : {"btnConnect", "btnInputSource", "btnVideoFormat", "btnVideoProp"})
            QVERIFY(!child<QPushButton>(&w, b)->isEnabled());

        Panel p(st);
        // Without a device, Connect on the panel does nothing and shows no dialog.
        click(p.panel, "sBBtnConn");
        QVERIFY(!p.cap().isConnected());
        QCOMPARE(child<QPushButton>(p.panel, "sBBtnConn")->text(), st.ctrl().Lang.Btn_connect);
        QVERIFY(st.dialogs().calls.isEmpty());

        // The window offers the test pattern instead: taken, it is listed, chosen, stored and
        // connects; the offer goes away.
        w.show();
        auto *offer = child<QPushButton>(&w, "btnTestSource");
        QVERIFY(offer->isVisible());
        // The empty device list shows a placeholder text.
        QCOMPARE(child<QComboBox>(&w, "cbbVideoSource")->placeholderText(), st.ctrl().Lang.Lbl_nocapdevice);
        click(&w, "btnTestSource");
        QVERIFY(!offer->isVisible());
        QCOMPARE(child<QComboBox>(&w, "cbbVideoSource")->count(), 1);
        QCOMPARE(child<QComboBox>(&w, "cbbVideoSource")->currentText(), platform::capture::testSourceDevice().name);
        // Taking the offer turns the test source on in the context and writes TestSource=1 to the
        // ini at once.
        QVERIFY(st.ctrl().VideoTestSource);
        QCOMPARE(platform::iniReadString(st.ctrl().IniFilePath, QStringLiteral("Capture"), QStringLiteral("TestSource"), {}),
                 QStringLiteral("1"));
        click(&w, "btnConnect");
        QVERIFY(waitFrames(*w.capture(), 2));
        click(&w, "btnConnect");
        click(&w, "btnSave");
        // The pattern is the only listed device, so the saved source index is 0.
        QCOMPARE(platform::iniReadString(st.ctrl().IniFilePath, QStringLiteral("Capture"), QStringLiteral("VideoSource"), {}),
                 QStringLiteral("0"));
        // A window opened later lists the pattern and offers nothing.
        TfrmCapSetting again(st.ctrl());
        again.show();
        QVERIFY(!child<QPushButton>(&again, "btnTestSource")->isVisible());
        QCOMPARE(child<QComboBox>(&again, "cbbVideoSource")->count(), 1);
    }

    void liveViewWindowSizeStatusAndZoom()
    {
        Station st;
        st.ctrl().PicFormat = 3;
        TfrmCapView w(st.ctrl());
        w.show();
        // The frame size with room for the view's border and status bar, widened to show the
        // status panels whole.
        const int status = child<QStatusBar>(&w, "sStatusBar")->sizeHint().width();
        // 328 and 296 are the 320x240 frame plus 8 and 56 pixels; the width grows to the status
        // bar's wanted width if that is larger.
        QCOMPARE(w.size(), QSize(qMax(328, status), 296));
        QCOMPARE(w.windowTitle(), st.ctrl().Lang.Win_capview_cap);
        QStringList panels;
        for (int i = 0; i < 10; ++i)
            panels << child<QLabel>(&w, qPrintable(QStringLiteral("stsPanel%1").arg(i)))->text();
        const TLang &l = st.ctrl().Lang;
        // Pairs of a label and a value: the input index, width 320, height 240, the compression
        // method PNG from format 3, and the last panel empty.
        QCOMPARE(panels, (QStringList{l.Btn_inputsource, QString::number(testSourceIndex()), l.Lbl_width,
                                      QStringLiteral("320"), l.Lbl_height, QStringLiteral("240"), l.Lbl_commpmethod,
                                      QStringLiteral("PNG"), l.Btn_videocompress, QString()}));
        QVERIFY(waitFrames(*w.capture(), 2));
        // An angle delta of 120 is one notch of the wheel forward.
        QWheelEvent wheel(QPointF(50, 50), w.view()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.view(), &wheel);
        QVERIFY(w.view()->zoom() > 1.0);
    }

    void panelCapturesByButtonAndKeyIntoTheSeries()
    {
        Station st;
        Panel p(st);
        // Capture, View and Record are disabled until a device is connected.
        for (const char *b : {"sBBtnCap", "sBBtnView", "sBBtnRec"})
            QVERIFY(!child<QPushButton>(p.panel, b)->isEnabled());
        // Disconnected: Ctrl+Q does nothing.
        QTest::keyClick(&p.window, Qt::Key_Q, Qt::ControlModifier);
        // settle() returning at once with no rows shows Ctrl+Q took nothing while disconnected.
        QVERIFY(p.settle());
        QCOMPARE(st.rows(), 0);

        QVERIFY(p.connect());
        QVERIFY(!child<QLabel>(p.panel, "AdvPicImgCap")->isVisible());
        QCOMPARE(child<QPushButton>(p.panel, "sBBtnConn")->text(), st.ctrl().Lang.Btn_disconnect);
        click(p.panel, "sBBtnCap");
        QTest::keyClick(&p.window, Qt::Key_Q, Qt::ControlModifier);
        click(p.panel, "sBBtnCap");
        // Two button presses and Ctrl+Q in between are three captures; settle waits until all are
        // stored.
        QVERIFY(p.settle());

        TDMSQL &sql = st.sql();
        QCOMPARE(sql.FDQryMedia.rowCount(), 3);
        auto *list = p.panel->mediaList();
        QCOMPARE(list->count(), 3);
        for (int i = 0; i < 3; ++i) {
            sql.FDQryMedia.moveTo(i);
            const QString stored = sql.FDQryMedia.asString(QStringLiteral("file_path"));
            QCOMPARE(sql.FDQryMedia.asString(QStringLiteral("acqu_num")), QStringLiteral("0%1").arg(i + 1));
            // The stored file has the device's full frame size, whatever size the view shows.
            QCOMPARE(QImage(st.file(stored)).size(), QSize(320, 240)); // the full frame, not the view
            QCOMPARE(list->item(i).thumbnail.size(), QSize(128, 96));
            // Each caption is the acquisition number label followed by the zero-padded number.
            QCOMPARE(list->item(i).caption, st.ctrl().Lang.Grd_acqunum + QStringLiteral(":0%1").arg(i + 1));
        }
    }

    void twentyQuickCapturesAreAllKeptInOrder()
    {
        Station st;
        Panel p(st);
        QVERIFY(p.connect());
        // The frame count before the burst is kept to show the stream went on running afterwards.
        const quint64 before = p.cap().framesArrived();
        // Twenty clicks without any wait; all must be stored with numbers 01 to 20 in the order of
        // the clicks.
        for (int i = 0; i < 20; ++i)
            click(p.panel, "sBBtnCap");
        QVERIFY(p.settle());
        QStringList numbers;
        for (int i = 0; i < st.sql().FDQryMedia.rowCount(); ++i)
            numbers << st.sql().FDQryMedia.valueAt(i, st.sql().FDQryMedia.fieldIndex(QStringLiteral("acqu_num"))).toString();
        QStringList expected;
        for (int i = 1; i <= 20; ++i)
            expected << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(numbers, expected);
        QCOMPARE(st.rows(), 20);
        QVERIFY(p.cap().isRunning());
        QVERIFY(waitFrames(p.cap(), 2));
        QVERIFY(p.cap().framesArrived() > before);
    }

    void captureIntoADeletedStudyStoresNothing()
    {
        // Station(1) loads a deleted study: both Capture and Record must be refused with the same
        // message and store no row of either type.
        Station st(1);
        Panel p(st);
        QVERIFY(p.connect());
        click(p.panel, "sBBtnCap");
        click(p.panel, "sBBtnRec");
        QVERIFY(p.settle());
        QCOMPARE(st.dialogs().messages(),
                 (QStringList{st.ctrl().Lang.Msg_studyrpt_has_del, st.ctrl().Lang.Msg_studyrpt_has_del}));
        QVERIFY(!p.cap().isRecording());
        QCOMPARE(st.rows(QStringLiteral("P")) + st.rows(QStringLiteral("V")), 0);
    }

    void printMarkDeleteAndAMissingFile()
    {
        Station st;
        Panel p(st);
        QVERIFY(p.connect());
        click(p.panel, "sBBtnCap");
        click(p.panel, "sBBtnCap");
        QVERIFY(p.settle());
        TDMSQL &sql = st.sql();
        const TLang &lang = st.ctrl().Lang;
        // The image list's context menu; its Print action switches between the select and unselect
        // text by the current row's mark.
        auto *menu = child<QMenu>(p.panel, "PMenuImage");
        auto *print = menu->findChild<QAction *>(QStringLiteral("MItemPrint"));
        QVERIFY(print);

        sql.FDQryMedia.moveTo(0);
        // The list sends this before showing its menu, so the action's text follows the row at
        // index 0.
        emit p.panel->mediaList()->menuAboutToShow(0);
        QCOMPARE(print->text(), lang.Mnu_selprint);
        print->trigger();
        emit p.panel->mediaList()->menuAboutToShow(0);
        QCOMPARE(print->text(), lang.Mnu_unselprint);
        // The kind and the mark in words: "类型:图像,打印:是", not the stored "P" and "1".
        QCOMPARE(p.panel->mediaList()->item(0).notes,
                 lang.Grd_mediatype + QStringLiteral(":") + lang.Lbl_mediapicture + QStringLiteral(",") + lang.Lbl_printsel +
                     QStringLiteral(":") + lang.Lbl_printyes);
        QCOMPARE(st.db.scalar(QStringLiteral("select print_selected from media_infor where acqu_num='01'")).toInt(), 1);

        // The second image's file was removed by hand: its row goes all the same.
        sql.FDQryMedia.moveTo(1);
        const QString missing = st.file(sql.FDQryMedia.asString(QStringLiteral("file_path")));
        QVERIFY(QFile::remove(missing));
        // Answers are used in order: No for the first delete, Yes for the second.
        st.dialogs().confirmAnswers = {false, true};
        menu->findChild<QAction *>(QStringLiteral("MItemDel"))->trigger(); // No: kept
        QCOMPARE(st.rows(), 2);
        menu->findChild<QAction *>(QStringLiteral("MItemDel"))->trigger();
        QCOMPARE(st.rows(), 1);
        // A row whose file is gone is deleted all the same, and the log names the missing file.
        QVERIFY(st.log().contains(QStringLiteral("Image file missing, record only: ") + missing));
        QCOMPARE(sql.FDQryMedia.rowCount(), 1);
        // After the delete, the one remaining row is current.
        QCOMPARE(sql.FDQryMedia.currentRow(), 0);

        // A row the database refuses to delete keeps its file, and the user is told.
        const QString kept = st.file(sql.FDQryMedia.asString(QStringLiteral("file_path")));
        // A trigger makes the database refuse the delete with the given message.
        QVERIFY(st.db.exec(QStringLiteral("create trigger keep_media before delete on media_infor "
                                          "begin select raise(abort, 'disk I/O error'); end")));
        st.dialogs().confirmAnswers = {true};
        emit p.panel->mediaList()->deleteRequested(0);
        // The row stays, its file is not removed, and the error dialog carries the database's
        // message.
        QCOMPARE(st.rows(), 1);
        QVERIFY(QFile::exists(kept));
        QCOMPARE(st.dialogs().calls.last().caption, lang.Win_msgbox_cap_error);
        QVERIFY2(st.dialogs().calls.last().text.contains(QStringLiteral("disk I/O error")),
                 qPrintable(st.dialogs().calls.last().text));
        QVERIFY(st.db.exec(QStringLiteral("drop trigger keep_media")));

        // The item's own delete button on the other: its file goes too.
        st.dialogs().confirmAnswers = {true};
        // deleteRequested(0) is what the item's own delete button sends; with the trigger gone,
        // row and file both go.
        emit p.panel->mediaList()->deleteRequested(0);
        QCOMPARE(st.rows(), 0);
        QVERIFY(!QFile::exists(kept));
        QVERIFY(st.log().contains(QStringLiteral("Delete image: ") + kept));
        // The first dialog of the test was the delete confirmation.
        QCOMPARE(st.dialogs().calls.first().text, lang.Msg_media_confirm_del);
    }

    void recordAClipWhileCapturing()
    {
        Station st;
        Panel p(st);
        QVERIFY(p.connect());
        click(p.panel, "sBBtnRec");
        QVERIFY(p.cap().isRecording());
        QCOMPARE(child<QPushButton>(p.panel, "sBBtnRec")->text(), st.ctrl().Lang.Btn_stoprecord);
        // Frames go into the clip before and after the capture, so the picture is taken during a
        // recording.
        QVERIFY(waitFrames(p.cap(), 10));
        click(p.panel, "sBBtnCap");
        QVERIFY(p.settle());
        QVERIFY(waitFrames(p.cap(), 10));
        QSignalSpy stored(p.panel, &TfraCapPanel::clipStored);
        click(p.panel, "sBBtnRec");
        // The clipStored signal comes once, during the click that stops recording.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(child<QPushButton>(p.panel, "sBBtnRec")->text(), st.ctrl().Lang.Btn_record);
        QCOMPARE(st.rows(QStringLiteral("P")), 1);
        QCOMPARE(st.rows(QStringLiteral("V")), 1);
        const QString stored0 = st.db.scalar(QStringLiteral("select file_path from media_infor where media_type='V'")).toString();
        QVERIFY(stored0.endsWith(QLatin1String(".webm")));
        QVERIFY(QFileInfo(st.file(stored0)).size() > 0);
        QVERIFY(!st.db.scalar(QStringLiteral("select icon_image from media_infor where media_type='V'")).toByteArray().isEmpty());
        // The clip takes the number after the picture's 01, so pictures and clips share one
        // numbering in a series.
        QCOMPARE(st.db.scalar(QStringLiteral("select acqu_num from media_infor where media_type='V'")).toString(),
                 QStringLiteral("02"));
        // Stopping the recording leaves the stream running.
        QVERIFY(p.cap().isRunning());
    }

    void unpluggedDeviceReturnsThePanelToDisconnected()
    {
        Station st;
        Panel p(st);
        QVERIFY(p.connect());
        // failTestSource makes the test source report an error, as an unplugged device would.
        p.cap().failTestSource(QStringLiteral("Device unplugged"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.cap().isConnected(), 10000);
        QCOMPARE(child<QPushButton>(p.panel, "sBBtnConn")->text(), st.ctrl().Lang.Btn_connect);
        QVERIFY(!child<QPushButton>(p.panel, "sBBtnCap")->isEnabled());
        // The view stays visible and shows the device's message.
        QVERIFY(p.panel->view()->message().contains(QLatin1String("Device unplugged")));
        QVERIFY(p.panel->view()->isVisible());
        QVERIFY(st.log().contains(QLatin1String("Capture device lost")));
        // Connecting again works, and a capture after it is stored.
        QVERIFY(p.connect());
        click(p.panel, "sBBtnCap");
        QVERIFY(p.settle());
        QCOMPARE(st.rows(), 1);
    }

    void viewWindowTakesTheDeviceAndGivesItBack()
    {
        Station st;
        Panel p(st);
        QVERIFY(p.connect());
        QSize shown;
        bool panelReleased = false;
        // Runs while the view window is open: the panel must have let go of the device and shown
        // its placeholder, and the view must be getting 320x240 frames before it is closed.
        onNextModal([&](QWidget *w) {
            auto *view = qobject_cast<TfrmCapView *>(w);
            QVERIFY(view);
            panelReleased = !p.cap().isConnected() && child<QLabel>(p.panel, "AdvPicImgCap")->isVisible();
            waitFrames(*view->capture(), 2);
            shown = view->capture()->latestFrame().size();
            view->close();
        });
        click(p.panel, "sBBtnView");
        QVERIFY(panelReleased);
        QCOMPARE(shown, QSize(320, 240));
        // After the view window closes, the panel is connected and streaming again.
        QVERIFY(p.cap().isRunning());
        QVERIFY(waitFrames(p.cap(), 2));
        QVERIFY(!child<QLabel>(p.panel, "AdvPicImgCap")->isVisible());
    }

    // Bursts of 20 captures with a change of series, study, patient or appointment, or the
    // window closed, at random moments: 50 bursts in each format (LUMORA_BURST_SEED repeats a run).
    void burstsLandWhereTheyWereTaken_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("JPEG") << 0;
        QTest::newRow("JPEG 2000") << 1;
    }
    void burstsLandWhereTheyWereTaken()
    {
        QFETCH(int, format);
        // The seed comes from the environment when set, otherwise at random; it is printed so a
        // failing run can be repeated with it.
        const quint32 seed = qEnvironmentVariableIsSet("LUMORA_BURST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("LUMORA_BURST_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("burst seed %u (LUMORA_BURST_SEED=%u repeats it)", seed, seed);
        Burst b(seed, format);
        for (int trial = 0; trial < 50; ++trial) {
            const QString name = QStringLiteral("seed %1 trial %2").arg(seed).arg(trial);
            // A previous trial may have closed the window; a new one is opened.
            if (!b.w)
                QVERIFY2(b.open(), qPrintable(name));
            // Each trial starts with the 320x240 frames set in the Burst constructor.
            QCOMPARE(b.panel->capture()->latestFrame().size(), QSize(320, 240));
            QSet<int> moments;
            // One to three moments among presses 1 to 19; bounded(19) gives 0 to 18, so the first
            // press of a trial never has an action before it.
            const int count = 1 + int(b.rng.bounded(3));
            // The set drops repeated draws, so the loop runs until the moments are distinct.
            while (moments.size() < count)
                moments.insert(1 + int(b.rng.bounded(19)));
            for (int i = 0; i < 20; ++i) {
                if (moments.contains(i)) {
                    // The action comes before the press at a chosen moment, so that press is
                    // counted for the new state.
                    b.act();
                    if (!b.w)
                        QVERIFY2(b.open(), qPrintable(name));
                }
                b.capture();
                // Now and then the event loop runs, so that written files are stored meanwhile.
                if (b.rng.bounded(4) == 0)
                    QTest::qWait(int(b.rng.bounded(15)));
            }
            b.check(name);
            // Stops at the first failed trial, so later trials do not pile failures onto it.
            if (QTest::currentTestFailed())
                return;
        }
        int captures = 0;
        for (int n : std::as_const(b.pressed))
            captures += n;
        qInfo("%d captures, %d ways out, %d studies kept and %d dropped while being written", captures, b.actions,
              b.kept, b.dropped);
        // Over 750 of the 1000 presses must have been taken; presses the panel did not take are
        // not counted.
        QVERIFY(captures > 50 * 15);
        // Both answers must occur, so stored and dropped studies are both checked.
        QVERIFY(b.kept > 0 && b.dropped > 0);
    }

    // A clip belongs to the series current when Record was pressed; leaving the study finishes
    // and stores it first. The panel counts the captures still being written.
    void clipKeepsTheSeriesOfItsStart()
    {
        // Seed 1 with format 1 fixes the random choices; here only the window itself is used.
        Burst b(1, 1);
        QVERIFY(b.open());
        click(b.w.get(), "btnFirst");
        QCOMPARE(b.current(b.sql().FDQrySeries), QStringLiteral("SE1"));
        auto clips = [&b](const char *series) {
            return b.db.scalar(QStringLiteral("select count(*) from media_infor where media_type='V' and series_id=?"),
                               {QString::fromLatin1(series)}).toInt();
        };
        VideoCapture &cap = *b.panel->capture();
        click(b.panel, "sBBtnRec");
        QVERIFY(cap.isRecording());
        QVERIFY(waitFrames(cap, 10));
        auto *grid = child<platform::widgets::DBGrid>(b.w.get(), "DBGEhSeries");
        // Row 1 of the series grid is SE1b, the second series of S1.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QCOMPARE(b.current(b.sql().FDQrySeries), QStringLiteral("SE1b"));
        QVERIFY(waitFrames(cap, 10));
        click(b.panel, "sBBtnRec");
        // The clip started in SE1 is stored there, though SE1b was current when it ended.
        QCOMPARE(clips("SE1"), 1);
        QCOMPARE(clips("SE1b"), 0);

        // Three pictures pending on the panel, then a clip of the second series and Next.
        auto *saving = child<QLabel>(b.panel, "lblCapPending");
        QVERIFY(!saving->isVisible());
        for (int i = 0; i < 3; ++i)
            click(b.panel, "sBBtnCap");
        QVERIFY(saving->isVisible());
        // The label shows how many captures are still being written, here 3.
        QCOMPARE(saving->text(), b.ctrl().Lang.Lbl_capsaving + QStringLiteral(" 3"));
        click(b.panel, "sBBtnRec");
        QVERIFY(waitFrames(cap, 10));
        // Next leaves the study while a clip of SE1b runs and pictures may be pending: the clip is
        // stopped and stored, and the pictures are stored first.
        click(b.w.get(), "btnNext");
        QCOMPARE(b.current(b.sql().FDQryStudy), QStringLiteral("S2"));
        QVERIFY(!cap.isRecording());
        QCOMPARE(clips("SE1b"), 1);
        QCOMPARE(b.db.scalar(QStringLiteral("select count(*) from media_infor where media_type='P' and series_id='SE1b'")).toInt(), 3);
        QCOMPARE(b.ctrl().PendingCapFiles(), 0);
        QVERIFY(!saving->isVisible());
        // The pictures and the clip share numbers 01 to 04, with no gap and no repeat; sorting as
        // text holds for two digits.
        QCOMPARE(b.db.scalar(QStringLiteral("select group_concat(acqu_num) from (select acqu_num from media_infor "
                                            "where series_id='SE1b' order by acqu_num)")).toString(),
                 QStringLiteral("01,02,03,04"));
    }

    // Through the study report window: connect, three images by button and Ctrl+Q, a clip of
    // three seconds, one image marked for printing and one deleted.
    void studyWindowCaptureColumn()
    {
        Station st;
        // The global plugin table is emptied and the capture windows registered, so the window
        // gets its capture column.
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterCaptureWindows();
        // Admin is set as in the Burst constructor before the window is made.
        st.ctrl().Admin = true;
        TfrmStudyReport w(st.ctrl(), st.sql(), *st.db.lists);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *panel = qobject_cast<TfraCapPanel *>(w.CapturePanel());
        QVERIFY(panel);
        QCOMPARE(st.sql().FDQryStudy.asString(QStringLiteral("id")), st.studyId);
        // Ctrl+Q before connecting must store nothing; three pictures are expected only from the
        // presses after it.
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); // not connected: nothing
        click(panel, "sBBtnConn");
        QVERIFY(waitFrames(*panel->capture(), 2));
        click(panel, "sBBtnCap");
        QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        click(panel, "sBBtnCap");
        QVERIFY(QTest::qWaitFor([panel] { return panel->pendingCaptures() == 0; }, 20000));
        click(panel, "sBBtnRec");
        // 90 frames at 30 frames per second is about three seconds of clip.
        QVERIFY(waitFrames(*panel->capture(), 90)); // three seconds at 30 frames per second
        click(panel, "sBBtnRec");
        QCOMPARE(st.rows(QStringLiteral("P")), 3);
        QCOMPARE(st.rows(QStringLiteral("V")), 1);

        TDMSQL &sql = st.sql();
        auto *menu = child<QMenu>(panel, "PMenuImage");
        // The first picture is marked for printing and the second deleted after a Yes.
        sql.FDQryMedia.moveTo(0);
        menu->findChild<QAction *>(QStringLiteral("MItemPrint"))->trigger();
        sql.FDQryMedia.moveTo(1);
        const QString deleted = st.file(sql.FDQryMedia.asString(QStringLiteral("file_path")));
        st.dialogs().confirmAnswers = {true};
        menu->findChild<QAction *>(QStringLiteral("MItemDel"))->trigger();
        QVERIFY(!QFile::exists(deleted));

        // Rows, files and thumbnails agree.
        QCOMPARE(sql.FDQryMedia.rowCount(), 3);
        QCOMPARE(panel->mediaList()->count(), 3);
        // Row 02 was deleted; the rest are 01 marked, 03 a picture, and 04 the clip.
        const QStringList expected{"01 P 1", "03 P 0", "04 V 0"};
        for (int i = 0; i < 3; ++i) {
            auto v = [&](const char *f) { return sql.FDQryMedia.valueAt(i, sql.FDQryMedia.fieldIndex(QLatin1String(f))).toString(); };
            QCOMPARE(QStringList({v("acqu_num"), v("media_type"), v("print_selected")}).join(QLatin1Char(' ')), expected.at(i));
            QVERIFY(QFileInfo(st.file(v("file_path"))).size() > 0);
            QCOMPARE(panel->mediaList()->item(i).thumbnail.width(), 128);
        }
        // Three rows remain in the study's series, SE followed by clinic.n.
        QCOMPARE(st.db.scalar(QStringLiteral("select count(*) from media_infor where series_id=?"),
                              {QStringLiteral("SE") + QString::number(st.clinic.n)}).toInt(), 3);
        // The global plugin table is emptied again for later tests.
        StudyReportPlugins() = TStudyReportPlugins();
    }

    // The capture column of the study report window on a small screen: the live view shows the
    // whole frame (the colour bars' last, blue bar at its right edge), scaled to fit, aspect kept.
    void studyWindowShowsTheWholeFrame()
    {
        Station st;
        StudyReportPlugins() = TStudyReportPlugins();
        RegisterCaptureWindows();
        st.ctrl().Admin = true;
        TfrmStudyReport w(st.ctrl(), st.sql(), *st.db.lists);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A small window, so the live view is smaller than the frame and must be scaled down.
        w.resize(1024, 700);
        auto *panel = qobject_cast<TfraCapPanel *>(w.CapturePanel());
        QVERIFY(panel);
        click(panel, "sBBtnConn");
        QVERIFY(waitFrames(*panel->capture(), 3));
        // Waits 200 ms so that layout and painting are done before measuring and grabbing.
        QTest::qWait(200); // laid out and painted
        auto *view = child<platform::capture::VideoView>(panel, "ImgEnViewCap");
        const QSize frame = panel->capture()->latestFrame().size();
        QVERIFY(!frame.isEmpty());
        const QRect picture = view->pictureRect(frame);
        // Fitted: as wide or as high as the view, the frame's proportions kept.
        QVERIFY(picture.width() == view->width() || picture.height() == view->height());
        // The fitted picture's width to height ratio may differ from the frame's by less than
        // 0.02.
        QVERIFY(qAbs(double(picture.width()) / picture.height() - double(frame.width()) / frame.height()) < 0.02);
        // The whole picture must lie in the visible part of the view, not clipped by the layout.
        QVERIFY2(view->visibleRegion().contains(picture),
                 qPrintable(QStringLiteral("view %1x%2, visible %3 px wide")
                                .arg(view->width()).arg(view->height()).arg(view->visibleRegion().boundingRect().width())));
        const QImage shot = w.grab().toImage();
        // Given a folder in the environment, the grabbed window is also saved as a picture there.
        if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
            shot.save(dir + QStringLiteral("/studyreport_liveview.png"));
        // Two pixels inside the right edge and a quarter down; positions are scaled by the device
        // pixel ratio to find the pixel in the grabbed image.
        const QPoint right = view->mapTo(&w, QPoint(picture.right() - 2, picture.top() + picture.height() / 4));
        const QColor blue = shot.pixelColor(right * shot.devicePixelRatio());
        // The rightmost bar must be blue and, at the left edge, the first bar white, so neither
        // end of the frame is cut off.
        QVERIFY2(blue.blue() > 150 && blue.red() < 80 && blue.green() < 80, qPrintable(blue.name()));
        const QPoint left = view->mapTo(&w, QPoint(picture.left() + 2, picture.top() + picture.height() / 4));
        const QColor white = shot.pixelColor(left * shot.devicePixelRatio());
        QVERIFY2(white.red() > 150 && white.green() > 150 && white.blue() > 150, qPrintable(white.name()));
        // Disconnects before the window goes out of scope.
        click(panel, "sBBtnConn");
        StudyReportPlugins() = TStudyReportPlugins();
    }

    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        // Pictures are only made when an output folder is given in the environment.
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        // The same windows are shot once for each of two language files.
        for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
            Station st;
            QVERIFY(st.ctrl().Lang.LoadLang(st.db.db.env.appPath() + QStringLiteral("lang/") + language +
                                            QStringLiteral(".lng")));
            auto shoot = [&](QWidget &w, const QString &name) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                QTest::qWait(300); // a few frames painted
                QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + language +
                                      QStringLiteral(".png")));
            };
            // With the test source enabled, a list of one means no real device, so the settings
            // window offering the pattern can be shown.
            if (VideoCapture::videoInputs().size() == 1) {
                // No camera: the window offers the test pattern.
                st.ctrl().VideoTestSource = false;
                // Made with the test source switched off in the context, so it shows the offer;
                // the source is switched back on for the later shots.
                TfrmCapSetting w(st.ctrl());
                w.setWindowTitle(QStringLiteral("图像采集"));
                shoot(w, QStringLiteral("capset_nodevice"));
                st.ctrl().VideoTestSource = true;
                VideoCapture::setTestSourceEnabled(true);
            }
            {
                TfrmCapSetting w(st.ctrl());
                w.setWindowTitle(QStringLiteral("图像采集"));
                shoot(w, QStringLiteral("capset_disconnected"));
                click(&w, "btnConnect");
                QVERIFY(waitFrames(*w.capture(), 3));
                shoot(w, QStringLiteral("capset_connected"));
            }
            {
                TfrmCapView w(st.ctrl());
                QVERIFY(waitFrames(*w.capture(), 3));
                shoot(w, QStringLiteral("capview"));
            }
            {
                Panel p(st);
                shoot(p.window, QStringLiteral("cappanel_disconnected"));
                QVERIFY(p.connect());
                p.cap().selectInput(1);
                for (int i = 0; i < 3; ++i) {
                    QVERIFY(waitFrames(p.cap(), 5));
                    click(p.panel, "sBBtnCap");
                }
                QVERIFY(p.settle());
                // The second picture is marked for printing before the shot, so the list shows a
                // mark.
                st.sql().FDQryMedia.moveTo(1);
                st.sql().TogglePrintSelected();
                shoot(p.window, QStringLiteral("cappanel_images"));
            }
        }
    }
};

// Expands to main(): it creates the application object the windows need and runs every private
// slot in order.
QTEST_MAIN(TestCapWindows)
#include "tst_capwindows.moc"
