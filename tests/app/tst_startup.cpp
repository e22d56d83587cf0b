/*
 * Drives the workstation start-up end to end through RunWorkstation. A polling Driver answers each
 * window the start-up shows, and the test then checks the recorded dialogs, the log, the ini
 * settings and the global controller pointers. The same executable also serves as its own helper
 * process: main sends "--hold-instance" to holdInstance, which keeps a TInstanceGuard on a
 * configuration folder, and "--station" to runStation, which runs a real start-up that waits on
 * standard input. Tests launch these helpers with QProcess and wait for the "ready" line they
 * print before going on, so the helper holds its folder or database before the test's own start-up
 * runs.
 */
#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/uinstance.h"
#include "app/ulogin.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "platform/os/inifile.h"
#include "platform/os/system.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Answers whatever modal window start-up shows, and records which ones it saw.
struct Driver {
    // Object names of the windows answered, in the order they appeared; the check in the timer
    // keeps a window from being added twice on consecutive ticks.
    QStringList seen;
    // Must be set before any event loop runs. The timer is already started, and calling an empty
    // std::function would throw.
    std::function<void(QWidget *)> answer;
    QTimer timer;
    Driver()
    {
        // The driver polls every 20 ms. Start-up opens its windows with their own event loops
        // inside RunWorkstation, where no test code runs, and a timer tick is the only way to
        // reach them.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A modal dialog wins; failing that, a visible Tfmain is used, because the main window
            // is not modal. If there are several, the last one in topLevelWidgets order is taken.
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                for (QWidget *t : QApplication::topLevelWidgets())
                    if (t->isVisible() && qobject_cast<Tfmain *>(t))
                        w = t;
            // A dialog stays active until its answer takes effect, so it is seen on several ticks.
            // Without this check it would be answered again on each tick. A consequence is that
            // two windows in a row with the same object name are recorded and answered only once.
            if (!w || (!seen.isEmpty() && seen.last() == w->objectName()))
                return;
            seen << w->objectName();
            answer(w);
        });
        timer.start();
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Called by QtTest before every test function, so each RunWorkstation call starts after
    // AppResetTerminate rather than from whatever the previous test left.
    void init() { AppResetTerminate(); }

    void fullRoadToTheMainWindow()
    {
        ContextFixture fx;
        // Without these scripts the start fails, as the "schema" row of failedStartsShowNoLogin
        // shows.
        fx.env.installDbScripts();
        Driver d;
        // A fresh configuration goes through three windows: set the administrator password, log
        // in, then the main window, which is closed to end the run.
        d.answer = [](QWidget *w) {
            if (auto *p = qobject_cast<TfrmAdminPassword *>(w)) {
                // The login below types the same text, so the login succeeds only if the password
                // was stored exactly as typed, including the quote.
                p->edtNew()->setText(QStringLiteral("初始'pw"));
                p->edtConfirm()->setText(QStringLiteral("初始'pw"));
                p->accept();
            } else if (auto *l = qobject_cast<Tflogin *>(w)) {
                l->edtUser()->setText(QStringLiteral("admin"));
                l->edtPassword()->setText(QStringLiteral("初始'pw"));
                l->btnLogon()->click();
            } else if (auto *m = qobject_cast<Tfmain *>(w)) {
                m->close(); // closing the main window ends the program
            }
        };
        // Message boxes go to fx.dialogs, which records each call, and drive lookups go to
        // fx.drives.
        const int rc = RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false});
        QCOMPARE(rc, 0);
        // Exactly these three windows, each once, in this order.
        QCOMPARE(d.seen, (QStringList{"frmAdminPassword", "flogin", "fmain"}));
        // m_log owns the log the start-up wrote to; the test reads back its current file.
        const QString log = QString::fromUtf8(TestEnv::readFile(m_log.log().CurrentFileName()));
        QVERIFY(log.contains(QStringLiteral("Administrator password set, user=admin")));
        QVERIFY(log.contains(QStringLiteral("Login OK, user=admin admin=True")));
        QVERIFY(log.contains(QStringLiteral("Main form init done")));
        // After the run returns, both global pointers are null again, so the run tears down the
        // controller and SQL module it created.
        QVERIFY(!DMCTRL && !DMSQL);
        // The first start stored the default workstation type and the login's name.
        QCOMPARE(platform::iniReadString(fx.env.iniPath(), QStringLiteral("Workstation"), QStringLiteral("WSTYPEID"), {}),
                 QString::fromLatin1(IniKeys::DefaultWSTypeID));
        QCOMPARE(platform::iniReadString(fx.env.iniPath(), QStringLiteral("Global"), QStringLiteral("LogonName"), {}),
                 QStringLiteral("admin"));

        // The second start goes straight to the login; cancelling it ends the program.
        d.seen.clear();
        d.answer = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); };
        // Cancelling the login still returns 0, the same code as a normal close of the main
        // window.
        QCOMPARE(RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false}), 0);
        QCOMPARE(d.seen, QStringList{"flogin"});
    }

    // Two holders of one configuration folder: only one at a time, and a crash frees it.
    void oneInstancePerConfigurationFolder()
    {
        TestEnv env;
        const QString folder = env.configPath();
        // Held through unique_ptr so it can be destroyed partway through the test to free the
        // folder.
        auto first = std::make_unique<TInstanceGuard>(folder);
        QCOMPARE(first->Acquire(), TInstanceGuard::TResult::First);
        TInstanceGuard second(folder);
        // A second guard on the same folder reports Running while the first still holds it.
        QCOMPARE(second.Acquire(), TInstanceGuard::TResult::Running);
        // A different folder is independent; this temporary guard is destroyed at the end of the
        // statement.
        QCOMPARE(TInstanceGuard(env.root() + QStringLiteral("/other")).Acquire(), TInstanceGuard::TResult::First);

        // The later start asks the first to come forward.
        QSignalSpy asked(first.get(), &TInstanceGuard::activationRequested);
        // QTRY_COMPARE spins the event loop until the first guard's activationRequested signal has
        // fired once.
        QVERIFY(second.NotifyFirst());
        QTRY_COMPARE(asked.size(), 1);
        // No guard holds this folder, so NotifyFirst, given the argument 200, returns false
        // instead of reaching anyone.
        QVERIFY(!TInstanceGuard(env.root() + QStringLiteral("/other")).NotifyFirst(200)); // nobody there

        first.reset();
        // Once the first guard is destroyed, the same second object acquires the folder and
        // becomes First.
        QCOMPARE(second.Acquire(), TInstanceGuard::TResult::First);
    }

    // A second start on a running workstation's folder: it says so, brings the first forward
    // and ends without touching the log, the settings or the database.
    void secondStartHandsOverToTheFirst()
    {
        ContextFixture fx;
        fx.env.installDbScripts();
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // QProcess hands the child this process's environment, so holdInstance resolves
        // DefaultConfigPath from the same variables.
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-instance")});
        // Waiting for "ready" ensures the helper holds the folder before RunWorkstation runs;
        // otherwise this start would become First itself.
        QVERIFY(first.waitForReadyRead(30000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("ready"));

        Driver d;
        d.answer = [](QWidget *w) {
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->reject();
        };
        QCOMPARE(RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false}), 0);
        QVERIFY2(d.seen.isEmpty(), qPrintable(d.seen.join(QLatin1Char(','))));
        TLang lang;
        QVERIFY(lang.LoadLang(fx.env.appPath() + QStringLiteral("lang/2052.lng")));
        QCOMPARE(fx.dialogs.calls.size(), 1);
        QVERIFY(fx.dialogs.calls[0].icon == platform::DialogService::Icon::Information);
        QCOMPARE(fx.dialogs.calls[0].caption, lang.Win_msgbox_cap_info);
        QCOMPARE(fx.dialogs.calls[0].text, lang.Msg_DMCtrl_running);
        QVERIFY(!lang.Msg_DMCtrl_running.isEmpty());

        QVERIFY(first.waitForFinished(30000));
        // "activated" on the helper's stdout shows that the activation request reached the holder,
        // which then quit with 0.
        QCOMPARE(first.readAll().trimmed(), QByteArray("activated"));
        QCOMPARE(first.exitCode(), 0);
        // No ini file, no logs folder and an empty data volume: the second start stopped before
        // creating any of them.
        QVERIFY(!QFile::exists(fx.env.iniPath()));
        QVERIFY(!QDir(fx.env.configPath() + QStringLiteral("logs")).exists());
        QVERIFY(QDir(fx.env.volume()).isEmpty());
    }

    void failedStartsShowNoLogin_data()
    {
        // Each row names one fault, which the test function injects before start-up.
        QTest::addColumn<QString>("fault");
        QTest::newRow("no data drive") << "drive";
        QTest::newRow("language file missing") << "lang";
        QTest::newRow("schema missing") << "schema";
        QTest::newRow("database file that is not a database") << "password";
        QTest::newRow("recorded data folder without its disk") << "moved";
    }
    void failedStartsShowNoLogin()
    {
        QFETCH(QString, fault);
        // The fixture's argument is false only for the "lang" row; every other row keeps it true
        // and injects its fault below.
        ContextFixture fx(fault != QLatin1String("lang"));
        fx.env.installDbScripts();
        if (fault == QLatin1String("drive"))
            fx.drives.list.clear();
        if (fault == QLatin1String("schema"))
            QFile::remove(fx.env.configPath() + QStringLiteral("db/schema.sql"));
        if (fault == QLatin1String("password")) {
            // A normal start first creates the database; its file is then overwritten with 8192
            // copies of one byte, so it exists but cannot be opened as a database.
            QVERIFY(fx.start());
            TestEnv::writeFile(fx.ctrl->LocalDB + QStringLiteral("TarskLM.db"), QByteArray(8192, '\x5a'));
        }
        if (fault == QLatin1String("moved"))
            QVERIFY(platform::iniWriteString(fx.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"),
                                             fx.env.root() + QStringLiteral("/disk/Lumora/")));
        Driver d;
        d.answer = [](QWidget *w) {
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->reject();
        };
        const int rc = RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false});
        // Every fault ends the run with 1 and no window, and each failure is reported through the
        // dialog service.
        QCOMPARE(rc, 1);
        QVERIFY2(d.seen.isEmpty(), qPrintable(d.seen.join(QLatin1Char(','))));
        QVERIFY(!fx.dialogs.calls.isEmpty()); // the failure was shown
        if (fault == QLatin1String("moved")) {
            // The missing folder gives exactly one "retry" prompt, and rejecting it leaves the
            // volume empty instead of creating a fresh database there.
            QCOMPARE(fx.dialogs.calls.size(), 1);
            QCOMPARE(fx.dialogs.calls[0].kind, QStringLiteral("retry"));
            QVERIFY(QDir(fx.env.volume()).isEmpty()); // no new database on the data drive
        }
    }

    // Two stations whose settings name one data folder: the second is refused, naming the
    // first, until the first has ended, however it ended.
    void secondStationOnOneDatabaseIsRefused_data()
    {
        // true ends station A with kill(), false asks it to quit through standard input.
        QTest::addColumn<bool>("killed");
        QTest::newRow("first station closes") << false;
        QTest::newRow("first station is killed") << true;
    }
    void secondStationOnOneDatabaseIsRefused()
    {
        QFETCH(bool, killed);
        ContextFixture fx; // this process is station B
        fx.env.installDbScripts();
        Driver d;
        d.answer = [](QWidget *w) {
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->reject();
        };
        const TDMCTRL::Options options{fx.env.appPath(), &fx.dialogs, &fx.drives, false};
        // B's first start makes the database (and leaves its station file behind).
        QCOMPARE(RunWorkstation(*qApp, options), 0);
        QCOMPARE(d.seen, QStringList{"frmAdminPassword"});
        const QString dataPath =
            platform::iniReadString(fx.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), {});
        const QString stationFile = dataPath + QStringLiteral("Database/TarskLM.station");
        QVERIFY(QFile::exists(dataPath + QStringLiteral("Database/TarskLM.db")));
        QVERIFY(QFile::exists(stationFile));

        // Station A: another configuration folder on the same data folder, in its own process.
        const QString aRoot = fx.env.root() + QStringLiteral("/stationA");
        const QString aConfig = aRoot + QStringLiteral("/Lumora/");
        // A gets its own copy of the db scripts and an ini whose DataPath is B's data folder.
        QVERIFY(platform::os::copyFolder(fx.env.configPath() + QStringLiteral("db"), aConfig + QStringLiteral("db")));
        for (const auto &[key, value] : {std::pair{"DataPath", dataPath}, std::pair{"Language", QStringLiteral("2052.lng")}})
            QVERIFY(platform::iniWriteString(aConfig + QStringLiteral("Lumora.ini"), QStringLiteral("Global"),
                                             QString::fromLatin1(key), value));
        // WSCODE and WSMODEL make the "01-East" part of A's name checked below.
        for (const auto &[key, value] : {std::pair{"WSCODE", "01"}, std::pair{"WSMODEL", "East"}})
            QVERIFY(platform::iniWriteString(aConfig + QStringLiteral("Lumora.ini"), QStringLiteral("Workstation"),
                                             QString::fromLatin1(key), QString::fromLatin1(value)));
        QProcess a;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points A's default configuration path at aRoot; see runStation.
        env.insert(QStringLiteral("LUMORA_CONFIG_ROOT"), aRoot);
        a.setProcessEnvironment(env);
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // runStation prints "ready" only when its first dialog is up, which shows that A got past
        // the database check.
        a.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--station"), fx.env.appPath()});
        QVERIFY(a.waitForReadyRead(60000));
        QCOMPARE(a.readLine().trimmed(), QByteArray("ready")); // B's stale station file did not block A

        // B is refused before it touches the database, with A's name.
        const QByteArray ini = TestEnv::readFile(fx.env.iniPath());
        d.seen.clear();
        fx.dialogs.calls.clear();
        QCOMPARE(RunWorkstation(*qApp, options), 1);
        QVERIFY2(d.seen.isEmpty(), qPrintable(d.seen.join(QLatin1Char(','))));
        TLang lang;
        QVERIFY(lang.LoadLang(fx.env.appPath() + QStringLiteral("lang/2052.lng")));
        // A runs on this machine, so its name is "WSCODE-WSMODEL (host, machine id)" built from
        // this process's host name and machine id.
        const QString a_name = QStringLiteral("01-East (%1, %2)").arg(QSysInfo::machineHostName(), platform::os::machineId());
        QCOMPARE(fx.dialogs.calls.size(), 1);
        QVERIFY(fx.dialogs.calls[0].icon == platform::DialogService::Icon::Error);
        QCOMPARE(fx.dialogs.calls[0].caption, lang.Win_msgbox_cap_error);
        // The message is Msg_DMCtrl_dbinuse with each "%s" replaced by A's name.
        QCOMPARE(fx.dialogs.calls[0].text, QString(lang.Msg_DMCtrl_dbinuse).replace(QStringLiteral("%s"), a_name));
        QVERIFY(fx.dialogs.calls[0].text.startsWith(QStringLiteral("数据库正在被工作站 01-East")));
        QCOMPARE(TestEnv::readFile(fx.env.iniPath()), ini);
        const QString log = fx.log();
        QVERIFY(log.contains(QStringLiteral("Database in use by workstation ") + a_name));
        // The log has nothing about the database file after the in-use line, so B was refused
        // before it looked at the database.
        QVERIFY(!log.section(QStringLiteral("Database in use by workstation"), 1).contains(QStringLiteral("Database file exists")));

        // A ends; B starts and names itself in the file.
        if (killed) {
            // A killed process cannot clean up, so this path proves the station file alone does
            // not keep A's claim alive.
            a.kill();
        } else {
            // The line wakes runStation's notifier, which rejects A's dialog; closing the channel
            // also makes stdin readable at its end.
            a.write("quit\n");
            a.closeWriteChannel();
        }
        QVERIFY(a.waitForFinished(60000));
        if (!killed) {
            QCOMPARE(a.exitStatus(), QProcess::NormalExit);
            QCOMPARE(a.exitCode(), 0);
        }
        // The station file is still there after either ending, so B cannot rely on its mere
        // presence.
        QVERIFY(QFile::exists(stationFile));
        d.seen.clear();
        fx.dialogs.calls.clear();
        QCOMPARE(RunWorkstation(*qApp, options), 0);
        QCOMPARE(d.seen, QStringList{"frmAdminPassword"});
        QVERIFY(fx.dialogs.calls.isEmpty());
        // B now writes its own name into the file, followed by a newline; here the code and model
        // parts read N/A-N/A.
        QVERIFY(TestEnv::readFile(stationFile).startsWith(
            QStringLiteral("N/A-N/A (%1, %2)\n").arg(QSysInfo::machineHostName(), platform::os::machineId()).toUtf8()));
    }
};

// The first workstation of secondStartHandsOverToTheFirst: holds the configuration folder of
// $LUMORA_CONFIG_ROOT with a window up until a later start asks for it.
static int holdInstance()
{
    TInstanceGuard guard(TDMCTRL::DefaultConfigPath());
    // Exit code 3 means the folder was already held; in that case "ready" is never printed.
    if (guard.Acquire() != TInstanceGuard::TResult::First)
        return 3;
    QWidget window;
    window.show();
    // The first activation request prints "activated" and ends the event loop with code 0.
    QObject::connect(&guard, &TInstanceGuard::activationRequested, [] {
        std::puts("activated");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    // If no request comes within 60 s, the helper exits with 2, which fails the parent's exitCode
    // check instead of hanging.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    std::puts("ready");
    // stdout to a pipe is block-buffered, so the flush is needed for the parent's waitForReadyRead
    // to see the line.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Station A of secondStationOnOneDatabaseIsRefused: the real start-up on the configuration of
// $LUMORA_CONFIG_ROOT, held at its first window until a line on standard input (or its end).
static int runStation(const QString &appPath)
{
    TLog log;
    // The global Log points at a local object and is cleared before return, while that object
    // still exists.
    Log = &log;
    platform::ScriptedDialogService dialogs;
    FakeDrives drives;
    // The system drive is set to a path that does not exist.
    drives.system = QStringLiteral("/nonexistent-system");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Kept disabled until a dialog exists, so input has a dialog to reject when it arrives.
    input.setEnabled(false);
    Driver d;
    d.answer = [&input](QWidget *w) {
        auto *dlg = qobject_cast<QDialog *>(w);
        if (!dlg)
            return;
        // dlg is the connection's context, so the connection goes away with the dialog; disabling
        // the notifier on the first activation makes one line or end of input reject only once.
        QObject::connect(&input, &QSocketNotifier::activated, dlg, [&input, dlg] {
            input.setEnabled(false);
            dlg->reject();
        });
        input.setEnabled(true);
        // "ready" is printed only after the notifier is armed, so the parent's "quit" line is not
        // missed.
        std::puts("ready");
        std::fflush(stdout);
    };
    const int rc = RunWorkstation(*qApp, TDMCTRL::Options{appPath, &dialogs, &drives, false});
    // Each message the dialog service recorded is printed to stdout for the parent's output.
    for (const QString &m : dialogs.messages())
        std::printf("message: %s\n", qPrintable(m));
    Log = nullptr;
    return rc;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The helper modes are checked before QTest::qExec, so their arguments never reach QtTest's
    // option parsing.
    if (app.arguments().value(1) == QLatin1String("--hold-instance"))
        return holdInstance();
    if (app.arguments().value(1) == QLatin1String("--station"))
        return runStation(app.arguments().value(2));
    // Set only in test mode, before any test window is created.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStartup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_startup.moc"
