/*
 * Drives the main window Tfmain against a fixture database. Seeded studies are checked through the
 * workbench figures and the recent-report grid, launcher buttons are clicked, and window geometry
 * and status panels are measured. Each test builds its own DbFixture or ListsDb and ClinicData. It
 * sets the logon fields on the control object before constructing Tfmain, whose labels show them
 * from the start, and then asserts on child widgets found by object name. Modal windows are closed
 * from inside their own event loop, by onNextModal callbacks or by timers that fire while the loop
 * runs. Launcher registrations are removed at the end of the tests that make them, and
 * styleSheetIsApplied clears the application style sheet it sets.
 */
#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "app/upassword.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "studies/ustudyreport.h"
#include "studies/ustudywindows.h"
#include "platform/data/datasetmodel.h"
#include "support/clinic.h"
#include "support/testenv.h"
#include "support/uitest.h"
#include "platform/widgets/dbgrid.h"
#include "users/uuser_auth_edit.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Finds a label under the window by object name and returns its text, so figures are compared as
// the user sees them, as strings rather than numbers.
QString figure(Tfmain &w, const char *name) { return w.findChild<QLabel *>(QString::fromLatin1(name))->text(); }

} // namespace

// Qt Test case run by QTEST_MAIN: each private slot is one test function, run in declaration
// order, and m_log lives as long as the test object, across all of them.
class TestMainWindow : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Seeds today's, yesterday's and old studies, then checks that the KPI query and the window
    // pick out the right ones for the figures and for the recent-report list.
    void figuresAndRecentReports()
    {
        DbFixture db;
        QVERIFY(db.open());
        ClinicData c{*db.sql};
        // Seeded times are built from the current date, so the today figures hold whenever the
        // test runs.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // The checks below expect studies numbered in call order: this first call is N1, the
        // deleted 13:00 study is N7 and the 14:00 study without series is N9.
        c.study(today + QStringLiteral(" 08:00:00"), QVariant(), 0, true, 2);         // not classified (null)
        c.study(today + QStringLiteral(" 09:00:00"), QStringLiteral(""), 0, true, 1); // empty
        c.study(today + QStringLiteral(" 09:30:00"), QStringLiteral("  "));           // blank
        c.study(today + QStringLiteral(" 10:00:00"), QStringLiteral("01"));
        c.study(today + QStringLiteral(" 11:00:00"), QStringLiteral("02"));
        c.study(today + QStringLiteral(" 12:00:00"), QStringLiteral("03"), 0, true, 3);
        c.study(today + QStringLiteral(" 13:00:00"), QStringLiteral("03"), 1, true, 5); // deleted: counts nowhere
        c.study(yesterday + QStringLiteral(" 13:00:00"), QStringLiteral("03"), 0, true, 4);
        c.study(today + QStringLiteral(" 14:00:00"), QStringLiteral("01"), 0, false); // no series: not in the list
        // Sixty studies from 2020, one per minute, push the list past its cap of 50 rows while
        // adding nothing to today's figures.
        for (int i = 0; i < 60; ++i)
            c.study(QStringLiteral("2020-01-01 00:%1:00").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("02"));

        const TDMSQL::TWorkBenchKpi k = db.sql->LoadWorkBenchKpi(QDate::currentDate());
        // Seven live studies today: the 13:00 deleted one and yesterday's are left out, while the
        // study without series still counts.
        QCOMPARE(k.TodayStudy, 7);
        QCOMPARE(k.TodayUndiag, 5);
        // The 12:00 study is the only live 03 study of today; the other two 03 studies are deleted
        // or from yesterday.
        QCOMPARE(k.TodayPositive, 1);
        // The last arguments 2, 1 and 3 of today's live studies add up to 6; the 5 of the deleted
        // study and the 4 of yesterday's are not counted.
        QCOMPARE(k.TodayMedia, 6);

        // Logon and admin are set before the window is built, and the greeting below is made from
        // UDisName.
        db.ctrl->Logon = db.ctrl->Admin = true;
        db.ctrl->UDisName = QStringLiteral("王医生");
        Tfmain w(*db.ctrl, *db.sql);
        QCOMPARE(figure(w, "lblTodayStudy"), QStringLiteral("7"));
        QCOMPARE(figure(w, "lblTodayUndiag"), QStringLiteral("5"));
        QCOMPARE(figure(w, "lblTodayPositive"), QStringLiteral("1"));
        QCOMPARE(figure(w, "lblTodayMedia"), QStringLiteral("6"));
        QCOMPARE(figure(w, "lblHello"), QStringLiteral("您好，王医生"));
        // The date label holds the date, an ideographic space and the weekday name in the current
        // language.
        QVERIFY(figure(w, "lblToday").endsWith(QStringLiteral("　") + Tfmain::WeekdayName(QDate::currentDate(), db.ctrl->Lang)));
        QCOMPARE(figure(w, "lblToday").left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(!db.ctrl->SysName.isEmpty()); // the workstation type resolved from the dictionary

        // The list is read back both from the dataset behind the grid and through the grid's
        // model. Both hold 50 rows, the cap, since 67 studies with series qualify.
        platform::data::Dataset &r = db.sql->FDQryWorkReport;
        QCOMPARE(r.rowCount(), 50);
        QCOMPARE(w.gridReport()->model()->rowCount(), 50);
        // first() moves to the newest row. N6 is the 12:00 study, because N7 at 13:00 is deleted
        // and N9 at 14:00 has no series.
        r.first();
        QCOMPARE(r.asString(QStringLiteral("study_num")), QStringLiteral("N6")); // newest first, deleted left out
        // The patient name keeps the quote it was stored with.
        QCOMPARE(r.asString(QStringLiteral("pname")), QStringLiteral("患者'6"));
        QVERIFY(!r.asString(QStringLiteral("sex")).isEmpty());
        // Walks every row, so the study without series is caught wherever it would sort.
        for (bool more = r.first(); more; more = r.next())
            QVERIFY(r.asString(QStringLiteral("study_num")) != QStringLiteral("N9"));
        QCOMPARE(w.gridReport()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("检查号"));
        // The window writes this line to the fixture's log once its construction has finished.
        QVERIFY(db.log().contains(QStringLiteral("Main form init done")));
    }

    // The workbench follows the day: a double click on a recent report opens that study, and
    // the figures and the list show what was done in it once it closes (and after any window
    // of the launcher).
    void workbenchFollowsTheDay()
    {
        ListsDb d;
        QVERIFY(d.ok);
        ClinicData c{d.sql()};
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        c.study(today + QStringLiteral(" 08:00:00"), QStringLiteral("01"));
        c.study(today + QStringLiteral(" 09:00:00"), QStringLiteral("02"));
        d.db.ctrl->Logon = d.db.ctrl->Admin = true;
        // Registers the study windows, so a double click on a report row can open TfrmStudyReport.
        RegisterStudyWindows();
        Tfmain w(*d.db.ctrl, d.sql());
        // The window must be shown and active for the mouse events below to reach the grid.
        QVERIFY(showActive(&w));
        QCOMPARE(figure(w, "lblTodayStudy"), QStringLiteral("2"));
        QTableView *grid = w.gridReport();
        // The click goes to the second row's second column. The study number is read from column 0
        // of that row to compare with the study the report window loads.
        const QPoint second = grid->visualRect(grid->model()->index(1, 1)).center();
        const QString number = grid->model()->index(1, 0).data().toString();
        QString shown;
        // Runs when the next modal widget appears, inside its event loop. It records which study
        // the report window loaded, adds a study as if done meanwhile, and rejects the window so
        // the double click returns.
        onNextModal([&](QWidget *modal) {
            if (auto *study = qobject_cast<TfrmStudyReport *>(modal)) {
                shown = d.sql().FDQryStudy.asString(QStringLiteral("study_num"));
                c.study(today + QStringLiteral(" 10:00:00"), QStringLiteral("02")); // done meanwhile
                study->reject();
            }
        });
        // The single click selects the row first; the double click then opens it and returns only
        // after the modal window has closed.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(shown, number);
        // Figures and list are refreshed once the report window closes, so 3 includes the study
        // added while it was open.
        QCOMPARE(figure(w, "lblTodayStudy"), QStringLiteral("3"));
        QCOMPARE(grid->model()->rowCount(), 3);
        // Any launched window: the same.
        RegisterLauncherWindow(QStringLiteral("btnPInfor"), [&](QWidget *parent) -> QDialog * {
            auto *dlg = new QDialog(parent);
            // A zero-delay timer fires only after the dialog's event loop is running, so the study
            // is added while the launcher window is open.
            QTimer::singleShot(0, dlg, [dlg, &c, today] {
                c.study(today + QStringLiteral(" 11:00:00"), QStringLiteral("03"));
                dlg->reject();
            });
            return dlg;
        });
        w.LaunchFunction(w.LauncherButton(QStringLiteral("btnPInfor")));
        // Four studies now. The new one, classified 03, is the only 03 study of today, and the
        // positive figure counts it.
        QCOMPARE(figure(w, "lblTodayStudy"), QStringLiteral("4"));
        QCOMPARE(figure(w, "lblTodayPositive"), QStringLiteral("1"));
        // Both registrations are removed so later tests do not open these windows.
        RegisterLauncherWindow(QStringLiteral("btnPInfor"), nullptr);
        RegisterLauncherWindow(QStringLiteral("btnStudy"), nullptr);
    }

    // The program's look includes its style sheet: the greeting is drawn bold and large.
    void styleSheetIsApplied()
    {
        // ApplyAppLook sets the application style sheet, which must hold a rule for the greeting's
        // object name.
        ApplyAppLook(*qApp);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#lblHello")));
        QWidget w;
        auto *hello = new QLabel(QStringLiteral("您好"), &w);
        hello->setObjectName(QStringLiteral("lblHello"));
        // Polishing applies the style sheet to the widgets now, without showing them, so the font
        // can be read right away.
        w.ensurePolished();
        hello->ensurePolished();
        QVERIFY(hello->font().bold());
        QCOMPARE(hello->font().pointSizeF(), 14.0);
        // The style sheet is application-wide, so it is cleared to leave later tests with the
        // default look.
        qApp->setStyleSheet(QString());
    }

    // Pictures of the windows for a person to look at (LUMORA_SHOT_DIR set).
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        // Without a directory the test is skipped, so normal runs write no files.
        if (dir.isEmpty())
            QSKIP("LUMORA_SHOT_DIR not set");
        ApplyAppLook(*qApp); // as the program looks
        DbFixture db;
        QVERIFY(db.open());
        ClinicData c{*db.sql};
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Twelve studies from 08:15 to 17:15. Every third one is classified 03, and the last
        // argument cycles from 0 to 3, so the figures and the list are not empty.
        for (int i = 0; i < 12; ++i)
            c.study(today + QStringLiteral(" %1:15:00").arg(8 + i % 10, 2, 10, QLatin1Char('0')),
                    i % 3 == 0 ? QStringLiteral("03") : QStringLiteral("01"), 0, true, i % 4);
        db.sql->FDConn.execute(QStringLiteral("update patient_infor set name='张三丰' where id='P1'"));
        db.ctrl->WSCODE = QStringLiteral("03");
        db.ctrl->WSROOM = QStringLiteral("内镜二室");
        db.ctrl->WSMODEL = QStringLiteral("EVIS X1");
        // One picture with an administrator logged on and one with an operator. Each uses a fresh
        // window so it is built with that user's name, duty and rights.
        for (bool admin : {true, false}) {
            db.ctrl->Logon = true;
            db.ctrl->Admin = admin;
            db.ctrl->UDisName = admin ? QStringLiteral("系统管理员") : QStringLiteral("李医生");
            db.ctrl->UDuty = admin ? QStringLiteral("系统管理员") : QStringLiteral("主治医师");
            Tfmain w(*db.ctrl, *db.sql);
            // Clearing the window state first keeps a maximised or full-screen state from
            // overriding the fixed 1400x860 geometry.
            w.setWindowState(Qt::WindowNoState);
            w.setGeometry(0, 0, 1400, 860);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(w.grab().save(dir + (admin ? QStringLiteral("/main_admin.png") : QStringLiteral("/main_operator.png"))));
        }
        // As placed on the screen it runs on, in both languages.
        for (const char *file : {"1033.lng", "2052.lng"}) {
            // The language file is loaded into the control object before the window is built, so
            // its captions come from that language.
            QVERIFY(db.ctrl->Lang.LoadLang((TestEnv::sourceDir() + QStringLiteral("/resources/lang/")) + QLatin1String(file)));
            Tfmain w(*db.ctrl, *db.sql);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // A short wait lets layout and painting settle before the grab.
            QTest::qWait(200);
            // Files are named after the first four characters of the language file, 1033 or 2052.
            QVERIFY(w.grab().save(dir + QStringLiteral("/main_screen_%1.png").arg(QLatin1String(file).left(4))));
            // What a 1366x768 screen with a task bar and a title bar leaves.
            w.setWindowState(Qt::WindowNoState);
            // 1366x698 is what a 1366x768 screen leaves, as worked out in the comment above
            // fitsASmallScreen.
            w.resize(1366, 698);
            QTest::qWait(200);
            QVERIFY(w.grab().save(dir + QStringLiteral("/main_small_%1.png").arg(QLatin1String(file).left(4))));
        }
        // Builds the permission rows for this user id before the permission window shows them.
        // Rows 0 and 3 are ticked so the picture has checked boxes.
        db.sql->InitAuthorized(QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3"));
        TfrmUserAuthor a(*db.ctrl, *db.sql, QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3"));
        a.grid()->setRowChecked(0, true);
        a.grid()->setRowChecked(3, true);
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        QVERIFY(a.grab().save(dir + QStringLiteral("/userauthor.png")));
    }

    void links()
    {
        DbFixture db;
        QVERIFY(db.open());
        db.ctrl->Logon = db.ctrl->Admin = true;
        // A contact address is set so the contact link has something to open.
        db.ctrl->ContactURL = QStringLiteral("https://example.org/联系");
        Tfmain w(*db.ctrl, *db.sql);
        w.show();
        // About and contact open their modal windows; the timer closes whatever opened.
        for (const char *link : {"lnkAbout", "lnkContact"}) {
            QString opened;
            // The click below runs a modal loop and blocks. This timer fires inside that loop 50
            // ms later, records the modal's class name and closes it so the click returns.
            QTimer::singleShot(50, [&opened] {
                if (QWidget *m = QApplication::activeModalWidget()) {
                    opened = QString::fromLatin1(m->metaObject()->className());
                    m->close();
                }
            });
            w.findChild<QPushButton *>(QString::fromLatin1(link))->click();
            QCOMPARE(opened, QString::fromLatin1(qstrcmp(link, "lnkAbout") == 0 ? "TfrmAbout" : "TfrmQRCode"));
        }
        // Help without an address fails silently; exit closes the main window.
        w.findChild<QPushButton *>(QStringLiteral("lnkHelp"))->click();
        QVERIFY(w.isVisible());
        w.findChild<QPushButton *>(QStringLiteral("lnkExit"))->click();
        QVERIFY(!w.isVisible());
    }

    // A 1366x768 screen less a 40-pixel task bar and a 30-pixel title bar leaves 698 pixels.
    void fitsASmallScreen()
    {
        DbFixture db;
        QVERIFY(db.open());
        db.ctrl->Logon = db.ctrl->Admin = true;
        Tfmain w(*db.ctrl, *db.sql);
        // Any maximised state is cleared first so resize sets the size.
        w.setWindowState(Qt::WindowNoState);

        // With room, the launcher keeps its design places.
        w.resize(1400, 940);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // These y values and geometries are the launcher's design places at 1400x940; lblSysGroup
        // sits between btnMedia and btnDataDic.
        QCOMPARE(w.LauncherButton(QStringLiteral("btnStudy"))->y(), 43);
        QCOMPARE(w.LauncherButton(QStringLiteral("btnMedia"))->y(), 243);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblSysGroup"))->y(), 297);
        QCOMPARE(w.LauncherButton(QStringLiteral("btnDataDic"))->y(), 326);
        QCOMPARE(w.LauncherButton(QStringLiteral("btnDiagDic"))->geometry(), QRect(12, 686, 166, 34));
        QCOMPARE(w.LauncherButton(QStringLiteral("btnAuditLog"))->geometry(), QRect(12, 726, 166, 34));

        // On the small screen every button stays in sight, none shorter than a line of text.
        w.resize(1366, 698);
        // The window takes exactly the requested height, so nothing pushes it taller than the
        // small screen.
        QCOMPARE(w.height(), 698);
        // -1 lets the first button start at any y from 0.
        int previousBottom = -1;
        // LauncherButtons must come in top-to-bottom order: each button's top must lie below the
        // previous button's last pixel row.
        for (QPushButton *b : w.LauncherButtons()) {
            QCOMPARE(b->visibleRegion(), QRegion(b->rect())); // not cut by the window or a scrolled view
            const int top = b->mapTo(&w, QPoint(0, 0)).y();
            QVERIFY2(top > previousBottom, qPrintable(b->objectName())); // no overlap
            // A button at least four pixels taller than a line of text keeps its caption readable
            // when the layout squeezes it.
            QVERIFY(b->height() >= b->fontMetrics().height() + 4);
            // Last pixel row of this button: for example, top 43 and height 34 give 76.
            previousBottom = top + b->height() - 1;
        }
    }

    // The whole window, title bar included, lies on the work area of the screen.
    void frameOnTheWorkArea()
    {
        DbFixture db;
        QVERIFY(db.open());
        db.ctrl->Logon = db.ctrl->Admin = true;
        Tfmain w(*db.ctrl, *db.sql);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // availableGeometry is the screen less its task bars; frameGeometry includes the title bar
        // and borders.
        const QRect work = w.screen()->availableGeometry();
        QVERIFY2(work.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                .arg(w.frameGeometry().x()).arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width()).arg(w.frameGeometry().height())
                                .arg(work.width()).arg(work.height())));
        // Within 2 pixels of the work area's size in each direction, so the window fills the work
        // area as well as fitting on it.
        QVERIFY(w.frameGeometry().width() >= work.width() - 2);
        QVERIFY(w.frameGeometry().height() >= work.height() - 2);
    }

    // Panels take the width their text needs, in any language.
    void statusPanelsFitTheirText()
    {
        DbFixture db;
        QVERIFY(db.open());
        // English captions and long room and model names give text that would overflow panels
        // sized only to their minimum widths.
        QVERIFY(db.ctrl->Lang.LoadLang((TestEnv::sourceDir() + QStringLiteral("/resources/lang/1033.lng"))));
        db.ctrl->Logon = db.ctrl->Admin = true;
        db.ctrl->WSROOM = QStringLiteral("Endoscopy room 2");
        db.ctrl->WSMODEL = QStringLiteral("Video processor XR-2200 series");
        Tfmain w(*db.ctrl, *db.sql);
        w.setWindowState(Qt::WindowNoState);
        w.resize(1366, 698);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Minimum widths of ssbPanel0 to ssbPanel10, in that order. A panel may grow past these
        // but never below them.
        const int widths[] = {27, 80, 70, 70, 70, 70, 80, 80, 70, 150, 50};
        for (int i = 0; i < 11; ++i) {
            auto *panel = w.findChild<QLabel *>(QStringLiteral("ssbPanel%1").arg(i));
            QVERIFY(panel);
            QVERIFY2(panel->width() >= widths[i], qPrintable(panel->objectName()));
            // Pixels the text needs in the panel's own font. contentsRect excludes frame and
            // margins, so the text must fit inside them.
            const int needed = panel->fontMetrics().horizontalAdvance(panel->text());
            QVERIFY2(panel->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                    .arg(panel->objectName(), panel->text())
                                    .arg(panel->contentsRect().width())
                                    .arg(needed)));
        }
        // Panel 1 shows the local-database caption and panel 3 the administrator caption of the
        // loaded language.
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("ssbPanel1"))->text(), db.ctrl->Lang.Lbl_localDB);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("ssbPanel3"))->text(), db.ctrl->Lang.Lbl_admin);
    }

    // WeekdayName takes its names from the language passed in. 13 December 2026 is a Sunday and
    // the 19th the Saturday after it, so both ends of the week are covered.
    void weekdays()
    {
        TLang zh, en;
        QVERIFY(zh.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/2052.lng")));
        QVERIFY(en.LoadLang(TestEnv::sourceDir() + QStringLiteral("/resources/lang/1033.lng")));
        QCOMPARE(Tfmain::WeekdayName(QDate(2026, 12, 13), zh), QStringLiteral("星期日"));
        QCOMPARE(Tfmain::WeekdayName(QDate(2026, 12, 14), zh), QStringLiteral("星期一"));
        QCOMPARE(Tfmain::WeekdayName(QDate(2026, 12, 19), zh), QStringLiteral("星期六"));
        QCOMPARE(Tfmain::WeekdayName(QDate(2026, 12, 13), en), QStringLiteral("Sunday"));
        QCOMPARE(Tfmain::WeekdayName(QDate(2026, 12, 19), en), QStringLiteral("Saturday"));
    }

    // Checks that launching needs a stored allow=1 right unless the user is an administrator, that
    // rights are saved through TfrmUserAuthor, and that captions follow the function dictionary.
    void launcherRightsAndCaptions()
    {
        DbFixture db;
        QVERIFY(db.open());
        TDMSQL &sql = *db.sql;
        TDMCTRL &ctrl = *db.ctrl;
        // An operator account (system=0) with a hashed password and no rights yet.
        QVERIFY(sql.FDConn.execute(QStringLiteral("insert into user_list (id, code, logon_name, password, system) "
                                                  "values ('OP1', '201', 'op', ?, 0)"),
                                   {HashPassword(QStringLiteral("x"))}));
        // A renamed function: the caption changes, the right's name stays.
        QVERIFY(sql.FDConn.execute(
            QStringLiteral("update dic_data set data_value='内镜报告' where type_id=? and st_value='btnStudy'"), {seed::FuncTypeId}));
        // Counts calls to the btnStudy factory and records the title of the dialog it made, to
        // show which caption the launcher passes on.
        int opened = 0;
        QString openedCaption;
        RegisterLauncherWindow(QStringLiteral("btnStudy"), [&](QWidget *parent) -> QDialog * {
            auto *d = new QDialog(parent);
            ++opened;
            QTimer::singleShot(0, d, [d, &openedCaption] {
                openedCaption = d->windowTitle();
                d->reject();
            });
            return d;
        });

        ctrl.Logon = true;
        ctrl.UserID = QStringLiteral("OP1");
        ctrl.Admin = false;
        Tfmain w(ctrl, sql);
        // A non-admin user still sees 17 buttons; rights are checked on launch, not by hiding
        // buttons.
        QCOMPARE(w.LauncherButtons().size(), 17);
        QPushButton *study = w.LauncherButton(QStringLiteral("btnStudy"));
        QCOMPARE(study->text(), QStringLiteral("内镜报告"));
        QCOMPARE(w.LauncherButton(QStringLiteral("btnPInfor"))->text(), QStringLiteral("患者登记"));

        // No row: refused with the current caption in the message.
        w.LaunchFunction(study);
        // With no user_auth row the factory is never called. The deny message puts the current
        // caption in place of %s.
        QCOMPARE(opened, 0);
        QCOMPARE(db.dialogs.messages().last(),
                 QString(ctrl.Lang.Msg_author_access_deny).replace(QStringLiteral("%s"), QStringLiteral("内镜报告")));
        QVERIFY(!sql.GetFuncAuthorize(QStringLiteral("OP1"), QStringLiteral("btnStudy")));

        // Rights granted through the permission window.
        sql.InitAuthorized(QStringLiteral("OP1"));
        QCOMPARE(sql.FDQryuabrow.rowCount(), 18); // the launcher's 16, signing reports and the audit log
        {
            // Each permission window is scoped so it is destroyed before the stored rows are
            // counted.
            TfrmUserAuthor a(ctrl, sql, QStringLiteral("OP1"));
            QCOMPARE(a.grid()->checkedRows().size(), 0);
            a.btnSaveClick(); // nothing ticked: a row with allow=0 for every function
        }
        // Saving writes one row per function, 18 in all, even with nothing ticked.
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select count(*) from user_auth where uid='OP1' and allow=0")).toInt(), 18);
        w.LaunchFunction(study);
        QCOMPARE(opened, 0); // allow=0 is refused like no row
        // The permission rows are built again before each new permission window.
        sql.InitAuthorized(QStringLiteral("OP1"));
        {
            TfrmUserAuthor a(ctrl, sql, QStringLiteral("OP1"));
            // locate moves the dataset to code 0101, which the checks after saving show to be
            // btnStudy's row. That row and row 1 are ticked.
            sql.FDQryuabrow.locate(QStringLiteral("c_code"), QStringLiteral("0101"));
            a.grid()->setRowChecked(sql.FDQryuabrow.currentRow(), true);
            a.grid()->setRowChecked(1, true);
            a.btnSaveClick();
            // A successful save accepts the dialog.
            QCOMPARE(a.result(), int(QDialog::Accepted));
        }
        // Still 18 rows after a second save, two of them now allowed, so saving replaces the
        // user's rows rather than adding to them.
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select count(*) from user_auth where uid='OP1'")).toInt(), 18);
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select count(*) from user_auth where uid='OP1' and allow=1")).toInt(), 2);
        QVERIFY(sql.GetFuncAuthorize(QStringLiteral("OP1"), QStringLiteral("btnStudy")));
        // A uid with a quote and trailing dashes is not taken for OP1: no right is found for it.
        QVERIFY(!sql.GetFuncAuthorize(QStringLiteral("OP1'--"), QStringLiteral("btnStudy")));
        w.LaunchFunction(study);
        // The factory is called once now, and the opened dialog's title is the renamed caption.
        QCOMPARE(opened, 1);
        QCOMPARE(openedCaption, QStringLiteral("内镜报告"));

        // Reopening shows what was stored; select all and clear.
        sql.InitAuthorized(QStringLiteral("OP1"));
        {
            TfrmUserAuthor a(ctrl, sql, QStringLiteral("OP1"));
            // Reopening ticks the two stored rights and leaves the dataset on its first row.
            QCOMPARE(a.grid()->checkedRows().size(), 2);
            QCOMPARE(sql.FDQryuabrow.currentRow(), 0);
            a.btnSelectAllClick();
            // Select all ticks all 18 rows; clear then unticks them all.
            QCOMPARE(a.grid()->checkedRows().size(), 18);
            a.btnClearClick();
            QCOMPARE(a.grid()->checkedRows().size(), 0);
        }

        // Administrators pass every check; a function not built yet says so.
        ctrl.Admin = true;
        // An administrator skips the right check. btnDBMan has no window yet, so exactly one
        // message is added, naming its caption.
        const int before = int(db.dialogs.calls.size());
        w.LaunchFunction(w.LauncherButton(QStringLiteral("btnDBMan")));
        QCOMPARE(int(db.dialogs.calls.size()), before + 1);
        QVERIFY(db.dialogs.messages().last().contains(w.LauncherButton(QStringLiteral("btnDBMan"))->text()));
        // No workstation type: the body-part button asks for one.
        ctrl.WSTYPEID.clear();
        // btnBodyList needs a workstation type, so with WSTYPEID empty it shows Msg_init_wstype.
        w.LaunchFunction(w.LauncherButton(QStringLiteral("btnBodyList")));
        QCOMPARE(db.dialogs.messages().last(), ctrl.Lang.Msg_init_wstype);

        // Removes every right stored for OP1; the btnStudy registration is then dropped for later
        // tests.
        sql.DeleteUserAuthor(QStringLiteral("OP1"));
        QCOMPARE(sql.FDConn.scalar(QStringLiteral("select count(*) from user_auth where uid='OP1'")).toInt(), 0);
        RegisterLauncherWindow(QStringLiteral("btnStudy"), nullptr);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every test slot.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
