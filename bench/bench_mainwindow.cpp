// The main window with 100,000 studies: process start to the main window shown after a scripted
// login (median of 10 child processes), and the four work figures plus the recent-report list.

#include "benchsupport.h"

#include "app/udmctrl.h"
#include "app/ulogin.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::copyFolder;
using bench::monotonicMs;

// Runs in a child process. With prepare it fills the database and returns 0. Otherwise it logs in,
// shows the main window and prints two numbers to stdout: the monotonic time when the window was
// shown and the median figure time. It returns 2, 3 or 4 at the step that failed.
int child(int argc, char **argv, bool prepare)
{
    TLog log;
    // The global Log is set before the application and data modules are created.
    Log = &log;
    QApplication app(argc, argv);
    ApplyAppLook(app);
    // The machine of the child: one data drive, the folder given by LUMORA_DATA_VOLUME.
    bench::OneDrive drives(qEnvironmentVariable("LUMORA_DATA_VOLUME"));
    platform::ScriptedDialogService dialogs;
    TDMCTRL ctrl(TDMCTRL::Options{QStringLiteral(LUMORA_BIN_DIR), &dialogs, &drives, true});
    DMCTRL = &ctrl;
    if (!ctrl.DataModuleCreate())
        return 2;
    TDMSQL sql(DatabaseConfig(ctrl));
    DMSQL = &sql;
    sql.DataModuleCreate();
    if (!sql.DBReady)
        return 3;
    if (prepare) {
        // 100,000 studies of 100,000 patients, one series each; 300 of them today.
        QString adminId;
        // The first admin without a password gets the password bench, which the login below uses.
        sql.FirstAdminWithoutPassword(&adminId);
        sql.SetUserPassword(adminId, QStringLiteral("bench"));
        sql.FDConn.beginTransaction();
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 100000; ++i) {
            const QString k = QString::number(i);
            // Studies with i % 333 == 0 are dated today; the rest go back 1 to 700 days (i = 1 and
            // i = 700 both give yesterday). The time is 8 + i % 10 hours and i % 60 minutes, so i
            // = 25 gives 13:25:00.
            const QString date = (i % 333 == 0 ? today : today.addDays(-(i % 700) - 1)).toString(QStringLiteral("yyyy-MM-dd")) +
                                 QStringLiteral(" %1:%2:00").arg(8 + i % 10, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
            sql.FDConn.execute(QStringLiteral("insert into patient_infor (id, name, sex, deleted) values (?,?,?,0)"),
                               {QStringLiteral("P") + k, QStringLiteral("患者") + k, QString::number(1 + i % 2)});
            sql.FDConn.execute(QStringLiteral("insert into visit_infor (id, patient_id, age) values (?,?,?)"),
                               {QStringLiteral("V") + k, QStringLiteral("P") + k, 20 + i % 60});
            // Study numbers are N plus eight digits (i = 5 gives N00000005), and negative cycles
            // through 01, 02 and 03 by 1 + i % 3.
            sql.FDConn.execute(QStringLiteral("insert into study_infor (id, patient_id, visit_id, study_num, study_date, negative, "
                                              "deleted) values (?,?,?,?,?,?,0)"),
                               {QStringLiteral("S") + k, QStringLiteral("P") + k, QStringLiteral("V") + k,
                                QStringLiteral("N%1").arg(i, 8, 10, QLatin1Char('0')), date,
                                QStringLiteral("0%1").arg(1 + i % 3)});
            sql.FDConn.execute(QStringLiteral("insert into series_infor (id, study_id, series_num) values (?,?,'01')"),
                               {QStringLiteral("SE") + k, QStringLiteral("S") + k});
            // Only studies dated today get a media row.
            if (i % 333 == 0)
                sql.FDConn.execute(QStringLiteral("insert into media_infor (id, series_id) values (?,?)"),
                                   {QStringLiteral("M") + k, QStringLiteral("SE") + k});
        }
        sql.FDConn.commit();
        return 0;
    }
    // The login is scripted by filling the fields and clicking; if ctrl.Logon stays false, the
    // child returns 4.
    Tflogin login(ctrl);
    login.edtUser()->setText(QStringLiteral("admin"));
    login.edtPassword()->setText(QStringLiteral("bench"));
    login.btnLogon()->click();
    if (!ctrl.Logon)
        return 4;
    Tfmain w(ctrl, sql);
    w.show();
    QCoreApplication::processEvents();
    // Taken after one pass of events following show. The parent subtracts the time it read just
    // before starting the process, so the figure includes process start-up.
    const double shown = monotonicMs();

    // The figures and the list, in the running process.
    std::vector<double> figures;
    // Nine samples of the figures and the recent-report list together; the median is sorted index
    // 4.
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer t;
        t.start();
        sql.LoadWorkBenchKpi(QDate::currentDate());
        sql.LoadWorkBenchReport();
        figures.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(figures.begin(), figures.end());
    // Two numbers separated by a space, the form the parent splits and parses.
    std::printf("%.3f %.3f\n", shown, figures[figures.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The same executable serves as parent and child; the first argument picks the mode.
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return child(argc, argv, false);
    if (argc > 1 && QByteArray(argv[1]) == "--prepare")
        return child(argc, argv, true);

    QTemporaryDir dir;
    // A config tree holding the copied db scripts and an empty data volume; both paths reach the
    // children through the environment below.
    QDir().mkpath(dir.path() + QStringLiteral("/config/Lumora"));
    QDir().mkpath(dir.path() + QStringLiteral("/volume"));
    copyFolder(QStringLiteral(LUMORA_SOURCE_DIR "/resources/db"), dir.path() + QStringLiteral("/config/Lumora/db"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LUMORA_CONFIG_ROOT"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("LUMORA_DATA_VOLUME"), dir.path() + QStringLiteral("/volume"));
    // Starts this executable in the given mode, waits up to 600,000 ms and keeps its stdout. A
    // non-zero exit prints its stderr and counts as failure.
    auto run = [&](const QString &mode, QByteArray *out) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(argv[0]), {mode});
        p.waitForFinished(600000);
        *out = p.readAllStandardOutput();
        if (p.exitCode() != 0)
            std::fprintf(stderr, "%s failed (%d): %s\n", qPrintable(mode), p.exitCode(), p.readAllStandardError().constData());
        return p.exitCode() == 0;
    };
    QByteArray out;
    std::printf("preparing 100,000 studies...\n");
    // The database is prepared once, and every timed child then opens that same data.
    if (!run(QStringLiteral("--prepare"), &out))
        return 1;
    std::vector<double> starts, figures;
    for (int i = 0, runs = bench::pick(5, 10); i < runs; ++i) {
        const double t0 = monotonicMs();
        if (!run(QStringLiteral("--child"), &out))
            return 1;
        // A missing field comes back empty from value() and parses as 0.
        const QList<QByteArray> f = out.trimmed().split(' ');
        // Start figure: the child's shown time minus this process's time just before start.
        starts.push_back(f.value(0).toDouble() - t0);
        figures.push_back(f.value(1).toDouble());
    }
    std::sort(starts.begin(), starts.end());
    std::sort(figures.begin(), figures.end());
    std::printf("process start to main window: min %.0f ms, max %.0f ms over %zu runs\n", starts.front(), starts.back(),
                starts.size());
    bench::figure("process start to main window shown after login, 100,000 studies (median)", bench::median(starts), "ms",
                  "<", 1500, 0);
    bench::figure("four work figures and the recent-report list, 100,000 studies (median)", bench::median(figures), "ms",
                  "<", 100);
    return 0;
}
