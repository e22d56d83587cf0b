#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/ulogin.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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
    TLog m_log;

private slots:
    void initTestCase() { Log = &m_log; }
    void cleanupTestCase() { Log = nullptr; }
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
        const QString log = QString::fromUtf8(TestEnv::readFile(m_log.CurrentFileName()));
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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
