// Studies on a database of N studies (1,000,000 with --full): the next study number, loading a
// study with everything shown beside it, and each navigation step in storage order.
//   250,000 patients with four studies each, one visit and one series per study, a health
//   status per patient; 1,000 studies a day, numbered by the shipped rule (date, four digits).
// Usage: bench_studies [studies] [calls=200]

#include "benchstation.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each call is timed on its own in nanoseconds and converted to milliseconds, and the median of
// all calls is returned. The call gets its index so that callers can pick a different input for
// each call.
double medianMs(int calls, const std::function<void(int)> &call)
{
    std::vector<double> ms;
    ms.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        call(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return bench::median(ms);
}

bool fill(TDMSQL &sql, int studies)
{
    // There is one patient per four studies, and at least one, so "x % :patients" never divides by
    // zero. For example, 1,000,000 studies give 250,000 patients.
    const int patients = qMax(1, studies / 4);
    // Each statement generates its rows with a recursive count: x = 0 .. n-1.
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) ");
    // Ids come from x through printf: x=42 gives P0000042. Study x goes to patient x % patients,
    // on day x/1000 at second x%1000. Its number is yymmdd plus (x%1000+1) on four digits, so
    // x=1500 gives 2022-01-02 00:08:20 and "2201020501". Every 50th study is stored as deleted.
    const QStringList statements{
        count + QStringLiteral("INSERT INTO patient_infor (id, name, sex, deleted, create_date) "
                               "SELECT printf('P%07d', x), '患者' || x, 1 + x % 2, 0, '2022-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO patient_status (id, patient_id, create_date) "
                               "SELECT printf('PS%07d', x), printf('P%07d', x), '2022-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO visit_infor (id, patient_id, age, age_type, create_date, deleted) "
                               "SELECT printf('V%07d', x), printf('P%07d', x % :patients), 40, '1', "
                               "datetime('2022-01-01', '+' || (x / 1000) || ' days', '+' || (x % 1000) || ' seconds'), 0 "
                               "FROM c"),
        count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, create_date, "
                               "deleted) SELECT printf('%08X-0000-4000-8000-%012X', x, x * 7919), "
                               "printf('P%07d', x % :patients), printf('V%07d', x), "
                               "substr(strftime('%Y%m%d', '2022-01-01', '+' || (x / 1000) || ' days'), 3) || printf('%04d', x % 1000 + 1), "
                               "datetime('2022-01-01', '+' || (x / 1000) || ' days', '+' || (x % 1000) || ' seconds'), "
                               "datetime('2022-01-01', '+' || (x / 1000) || ' days', '+' || (x % 1000) || ' seconds'), "
                               "x % 50 = 0 FROM c"),
        count + QStringLiteral("INSERT INTO series_infor (id, study_id, series_num) "
                               "SELECT printf('SE%07d', x), printf('%08X-0000-4000-8000-%012X', x, x * 7919), '01' FROM c"),
        // A few images for one series in a hundred.
        count + QStringLiteral("INSERT INTO media_infor (id, series_id, acqu_num) "
                               "SELECT printf('M%07d', x), printf('SE%07d', (x / 4) * 100), printf('%02d', x % 4 + 1) FROM c"),
    };
    // The row counts follow the order of the statements. There are studies/25 media rows, four per
    // series (x/4)*100, so series 0, 100, 200 and so on each get images 01 to 04.
    const QList<int> rows{patients, patients, studies, studies, studies, studies / 25};
    // The statements' :patients placeholder is left unbound here; patients is passed to fillTables
    // beside the row counts.
    return bench::fillTables(sql, statements, rows, patients);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi yields 0 for an argument that is not a number.
    const int studies = argc > 1 ? atoi(argv[1]) : bench::pick(200000, 1000000);
    const int calls = argc > 2 ? atoi(argv[2]) : 200;

    QTemporaryDir dir;
    // The shipped database scripts are copied under config/Lumora/db, and LUMORA_CONFIG_ROOT
    // points there before the controller is built, so everything runs in a throwaway tree.
    QDir().mkpath(dir.path() + QStringLiteral("/config/Lumora"));
    QDir().mkpath(dir.path() + QStringLiteral("/volume"));
    bench::copyFolder(QStringLiteral(LUMORA_SOURCE_DIR "/resources/db"), dir.path() + QStringLiteral("/config/Lumora/db"));
    qputenv("LUMORA_CONFIG_ROOT", (dir.path() + QStringLiteral("/config")).toLocal8Bit());
    TLog log;
    log.SetLogDir(dir.filePath(QStringLiteral("logs")));
    Log = &log;
    bench::OneDrive drives(dir.path() + QStringLiteral("/volume"));
    platform::ScriptedDialogService dialogs;
    TDMCTRL ctrl(TDMCTRL::Options{QStringLiteral(LUMORA_BIN_DIR), &dialogs, &drives, false});
    DMCTRL = &ctrl;
    // Each stage has its own exit code (2 to 6), so a failure shows where it happened.
    if (!ctrl.DataModuleCreate())
        return 2;
    ctrl.UserID = QStringLiteral("U1");
    TDMSQL sql(DatabaseConfig(ctrl));
    DMSQL = &sql;
    sql.DataModuleCreate();
    if (!sql.DBReady)
        return 3;

    QElapsedTimer filling;
    filling.start();
    if (!fill(sql, studies))
        return 4;
    std::printf("%d studies filled in %.1f s\n", studies, double(filling.elapsed()) / 1000.0);
    std::fflush(stdout);
    const QString size = QStringLiteral("%L1 studies").arg(studies);

    // The last day of the data has its 1,000 numbers: the next one is asked for on that day.
    const QDate lastDay = QDate(2022, 1, 1).addDays((studies - 1) / 1000);
    QString number;
    const double gen = medianMs(calls, [&](int) { number = sql.GenStudyNum(lastDay); });
    std::printf("next number on %s: %s\n", qPrintable(lastDay.toString(Qt::ISODate)), qPrintable(number));
    bench::figure(qPrintable(QStringLiteral("GenStudyNum, date rule, %1 (median)").arg(size)), gen, "ms", "<", 5, 2);
    // With snum_rule_date set to '0', the counter-only rule is timed. It is set back to '1'
    // afterwards so the later steps see the date rule again.
    sql.FDConn.execute(QStringLiteral("update sys_infor set content='0' where sys_code='snum_rule_date'"));
    const double genPlain = medianMs(calls, [&](int) { number = sql.GenStudyNum(lastDay); });
    bench::figure(qPrintable(QStringLiteral("GenStudyNum, counter only, %1 (median)").arg(size)), genPlain, "ms", "<", 5, 2);
    sql.FDConn.execute(QStringLiteral("update sys_infor set content='1' where sys_code='snum_rule_date'"));

    // Studies picked at random, each loaded as the study report window does.
    QRandomGenerator rng(7);
    std::vector<std::pair<QString, QString>> picked;
    for (int i = 0; i < calls; ++i) {
        const int x = int(rng.bounded(studies));
        // This rebuilds the study id formula of fill. x=255 gives
        // "000000FF-0000-4000-8000-0000001ED011" (255*7919 = 0x1ED011). The qint64 is needed
        // because 1,000,000*7919 overflows int. toUpper matches SQLite's %X, since QString::arg
        // writes lower-case hex.
        picked.emplace_back(QStringLiteral("%1-0000-4000-8000-%2")
                                .arg(x, 8, 16, QLatin1Char('0'))
                                .arg(qint64(x) * 7919, 12, 16, QLatin1Char('0'))
                                .toUpper(),
                            QStringLiteral("P%1").arg(x % qMax(1, studies / 4), 7, 10, QLatin1Char('0')));
    }
    QString SNum, count;
    const double init = medianMs(calls, [&](int i) { count = sql.InitStudyReport(SNum, picked[size_t(i)].first, picked[size_t(i)].second); });
    // "4" matches the four studies each patient gets when studies is a multiple of four. One
    // series row and one patient row are expected with it.
    if (count != QLatin1String("4") || SNum.isEmpty() || sql.FDQrySeries.rowCount() != 1 || sql.FDQryPatient.rowCount() != 1) {
        std::fprintf(stderr, "InitStudyReport loaded the wrong rows: %s studies, number '%s'\n", qPrintable(count),
                     qPrintable(SNum));
        return 5;
    }
    bench::figure(qPrintable(QStringLiteral("InitStudyReport, %1 (median)").arg(size)), init, "ms", "<", 20, 2);

    // Each step alone, from a loaded study; then a whole step as the window takes it (find and load).
    QString SID, PID;
    // The picked study is reloaded before each timed call, so every find starts from a loaded
    // study and not from where the previous find moved. Only find is timed, and the step stops at
    // the first empty SID.
    auto step = [&](const char *what, const std::function<void()> &find) {
        std::vector<double> times;
        for (int i = 0; i < calls; ++i) {
            sql.InitStudyReport(SNum, picked[size_t(i)].first, picked[size_t(i)].second);
            QElapsedTimer t;
            t.start();
            find();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            if (SID.isEmpty()) {
                std::fprintf(stderr, "%s found nothing\n", what);
                return false;
            }
        }
        bench::figure(qPrintable(QStringLiteral("%1, %2 (median)").arg(QLatin1String(what), size)), bench::median(times),
                      "ms", "<", 5, 2);
        return true;
    };
    bool ok = step("FindFirstStudyRecord", [&] { sql.FindFirstStudyRecord(SID, PID); });
    // step(...) comes before "&& ok" so that each step still runs after an earlier one has failed.
    ok = step("FindLastStudyRecord", [&] { sql.FindLastStudyRecord(SID, PID); }) && ok;
    ok = step("FindNextStudyRecord", [&] { sql.FindNextStudyRecord(SID, PID); }) && ok;
    ok = step("FindPriorStudyRecord", [&] { sql.FindPriorStudyRecord(SID, PID); }) && ok;
    ok = step("FindStudyRecord by number", [&] {
        // SID is cleared first, so a lookup that finds nothing leaves it empty instead of keeping
        // the previous id.
        SID.clear();
        // With 200,000 studies this looks up "2207190500", the study with x%1000 = 499 on the last
        // day.
        sql.FindStudyRecord(lastDay.toString(QStringLiteral("yyMMdd")) + QStringLiteral("0500"), SID, PID);
    }) && ok;
    // The next button: the next study found and loaded.
    sql.FindFirstStudyRecord(SID, PID);
    sql.InitStudyReport(SNum, SID, PID);
    // SID is not reset between calls, so the calls walk forward one study each, starting from the
    // first study.
    const double walk = medianMs(calls, [&](int) {
        sql.FindNextStudyRecord(SID, PID);
        sql.InitStudyReport(SNum, SID, PID);
    });
    bench::info(qPrintable(QStringLiteral("next button (find and load), %1 (median)").arg(size)), walk, "ms", 2);
    DMSQL = nullptr;
    DMCTRL = nullptr;
    Log = nullptr;
    // A failed navigation step exits with 6 after all figures are printed.
    return ok ? 0 : 6;
}
