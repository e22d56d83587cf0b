#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/uinstance.h"
#include "app/ulogin.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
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
#include <QTimer>

#include <cstdio>

namespace {

// Answers whatever modal window start-up shows, and records which ones it saw.
struct Driver {
    QStringList seen;
    std::function<void(QWidget *)> answer;
    QTimer timer;
    Driver()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                for (QWidget *t : QApplication::topLevelWidgets())
                    if (t->isVisible() && qobject_cast<Tfmain *>(t))
                        w = t;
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
    void init() { AppResetTerminate(); }

    void fullRoadToTheMainWindow()
    {
        ContextFixture fx;
        fx.env.installDbScripts();
        Driver d;
        d.answer = [](QWidget *w) {
            if (auto *p = qobject_cast<TfrmAdminPassword *>(w)) {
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
        const int rc = RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false});
        QCOMPARE(rc, 0);
        QCOMPARE(d.seen, (QStringList{"frmAdminPassword", "flogin", "fmain"}));
        const QString log = QString::fromUtf8(TestEnv::readFile(m_log.log().CurrentFileName()));
        QVERIFY(log.contains(QStringLiteral("Administrator password set, user=admin")));
        QVERIFY(log.contains(QStringLiteral("Login OK, user=admin admin=True")));
        QVERIFY(log.contains(QStringLiteral("Main form init done")));
        QVERIFY(!DMCTRL && !DMSQL);

        // The second start goes straight to the login; cancelling it ends the program.
        d.seen.clear();
        d.answer = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); };
        QCOMPARE(RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false}), 0);
        QCOMPARE(d.seen, QStringList{"flogin"});
    }

    // Two holders of one configuration folder: only one at a time, and a crash frees it.
    void oneInstancePerConfigurationFolder()
    {
        TestEnv env;
        const QString folder = env.configPath();
        auto first = std::make_unique<TInstanceGuard>(folder);
        QCOMPARE(first->Acquire(), TInstanceGuard::TResult::First);
        TInstanceGuard second(folder);
        QCOMPARE(second.Acquire(), TInstanceGuard::TResult::Running);
        QCOMPARE(TInstanceGuard(env.root() + QStringLiteral("/other")).Acquire(), TInstanceGuard::TResult::First);

        // The later start asks the first to come forward.
        QSignalSpy asked(first.get(), &TInstanceGuard::activationRequested);
        QVERIFY(second.NotifyFirst());
        QTRY_COMPARE(asked.size(), 1);
        QVERIFY(!TInstanceGuard(env.root() + QStringLiteral("/other")).NotifyFirst(200)); // nobody there

        first.reset();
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
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-instance")});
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
        QCOMPARE(first.readAll().trimmed(), QByteArray("activated"));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!QFile::exists(fx.env.iniPath()));
        QVERIFY(!QDir(fx.env.configPath() + QStringLiteral("logs")).exists());
        QVERIFY(QDir(fx.env.volume()).isEmpty());
    }

    void failedStartsShowNoLogin_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no data drive") << "drive";
        QTest::newRow("language file missing") << "lang";
        QTest::newRow("schema missing") << "schema";
        QTest::newRow("database file that is not a database") << "password";
    }
    void failedStartsShowNoLogin()
    {
        QFETCH(QString, fault);
        ContextFixture fx(fault != QLatin1String("lang"));
        fx.env.installDbScripts();
        if (fault == QLatin1String("drive"))
            fx.drives.list.clear();
        if (fault == QLatin1String("schema"))
            QFile::remove(fx.env.configPath() + QStringLiteral("db/schema.sql"));
        if (fault == QLatin1String("password")) {
            QVERIFY(fx.start());
            TestEnv::writeFile(fx.ctrl->LocalDB + QStringLiteral("TarskLM.db"), QByteArray(8192, '\x5a'));
        }
        Driver d;
        d.answer = [](QWidget *w) {
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->reject();
        };
        const int rc = RunWorkstation(*qApp, TDMCTRL::Options{fx.env.appPath(), &fx.dialogs, &fx.drives, false});
        QCOMPARE(rc, 1);
        QVERIFY2(d.seen.isEmpty(), qPrintable(d.seen.join(QLatin1Char(','))));
        QVERIFY(!fx.dialogs.calls.isEmpty()); // the failure was shown
    }
};

// The first workstation of secondStartHandsOverToTheFirst: holds the configuration folder of
// $LUMORA_CONFIG_ROOT with a window up until a later start asks for it.
static int holdInstance()
{
    TInstanceGuard guard(TDMCTRL::DefaultConfigPath());
    if (guard.Acquire() != TInstanceGuard::TResult::First)
        return 3;
    QWidget window;
    window.show();
    QObject::connect(&guard, &TInstanceGuard::activationRequested, [] {
        std::puts("activated");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--hold-instance"))
        return holdInstance();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestStartup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_startup.moc"
