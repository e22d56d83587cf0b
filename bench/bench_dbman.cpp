// Backup and restore throughput beside the cipher's own export of the whole database into an
// encrypted file, measured side by side on the same database; the database window's opening
// time over a large image folder. Quick size by default, 1,000,000 studies with --full, any number
// with --studies N (to see how the throughput follows the size).

#include "benchstation.h"
#include "dbman/udbman.h"
#include "dbman/uget_dir_size.h"
#include "dbman/uload_local_infor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

namespace {

bool fill(TDMSQL &sql, int studies)
{
    // There is one patient per four studies, at least one: 20000 studies give 5000 patients.
    const int patients = qMax(1, studies / 4);
    // The recursive CTE yields x from 0 to n-1, where n is bound to ?. For n = 3 it yields 0, 1
    // and 2.
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) ");
    const QStringList statements{
        count + QStringLiteral("INSERT INTO patient_infor (id, name, sex, phone_numer, st_address, deleted, create_date) "
                               "SELECT printf('P%07d', x), '患者' || x, 1 + x % 2, '1380000' || x, '北京市某区某街道' || x, 0, "
                               "'2022-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO visit_infor (id, patient_id, age, age_type, create_date, deleted) "
                               "SELECT printf('V%07d', x), printf('P%07d', x % :patients), 40, '1', "
                               "datetime('2022-01-01', '+' || (x / 1000) || ' days'), 0 FROM c"),
        count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, study_desc, "
                               "study_diag, create_date, deleted) SELECT printf('%08X-0000-4000-8000-%012X', x, x * 7919), "
                               "printf('P%07d', x % :patients), printf('V%07d', x), printf('%010d', x), "
                               "datetime('2022-01-01', '+' || (x / 1000) || ' days'), '胃窦黏膜光滑，未见溃疡及肿物。', "
                               "'慢性浅表性胃炎', datetime('2022-01-01', '+' || (x / 1000) || ' days'), 0 FROM c"),
        count + QStringLiteral("INSERT INTO series_infor (id, study_id, series_num) "
                               "SELECT printf('SE%07d', x), printf('%08X-0000-4000-8000-%012X', x, x * 7919), '01' FROM c"),
        count + QStringLiteral("INSERT INTO media_infor (id, series_id, acqu_num) "
                               "SELECT printf('M%07d', x), printf('SE%07d', x / 2), printf('%02d', x % 2 + 1) FROM c"),
    };
    // One count per statement, in order: the patients, then one visit, study and series per study,
    // then two media per series.
    const QList<int> rows{patients, studies, studies, studies, studies * 2};
    return bench::fillTables(sql, statements, rows, patients);
}

// The rows of data: the search pieces, built from them, are not counted (the export copies them
// and the restore builds them again, both in the times compared).
qint64 allRows(platform::data::Connection &c)
{
    QStringList tables;
    // Only names from sqlite_master with type 'table' are counted, and names containing "gram" are
    // skipped.
    auto st = c.prepare(QStringLiteral("select name from sqlite_master where type='table' and name not like '%gram%'"));
    while (st.step() == platform::data::Statement::Row)
        tables << st.value(0).toString();
    qint64 n = 0;
    for (const QString &t : tables)
        n += c.scalar(QStringLiteral("select count(*) from ") + platform::data::Connection::quoteIdentifier(t)).toLongLong();
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    int chosen = 0;
    // Arguments are read before Station is built, so LUMORA_BENCH_FULL is already set when it
    // starts. If --studies is followed by a non-number, toInt gives 0 and pick decides the size.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--full")
            qputenv("LUMORA_BENCH_FULL", "1");
        if (QByteArray(argv[i]) == "--studies" && i + 1 < argc)
            chosen = QByteArray(argv[i + 1]).toInt();
    }
    bench::Station st(argc, argv);
    if (!st.ok())
        return st.exitCode;
    TDMSQL &sql = st.sql();
    const int studies = chosen > 0 ? chosen : bench::pick(20000, 1000000);
    if (!fill(sql, studies))
        return 4;
    // The file size in MiB, after fill.
    std::printf("database: %d studies, %.0f MB\n", studies, QFileInfo(sql.FDConn.path()).size() / 1048576.0);
    QStringList groups;
    {
        // The backup groups are read in code order. The same list is passed to every BackupDB and
        // RecoveryDB call.
        auto q = sql.FDConn.prepare(QStringLiteral("select id from backup_item order by code"));
        while (q.step() == platform::data::Statement::Row)
            groups << q.value(0).toString();
    }

    // Each of the three is run three times and its median taken: one run of a second or two on a
    // shared machine can be a fifth off.
    constexpr int kRuns = 3;
    const auto median = [](std::vector<double> v) { return bench::median(std::move(v)); };

    // The cipher's export of everything into a new encrypted file.
    const qint64 rowsAll = allRows(sql.FDConn);
    std::vector<double> exports, backups, restores;
    for (int i = 0; i < kRuns; ++i) {
        // Each run exports into its own new file: export0.db, export1.db and so on.
        const QString exportFile = st.path(QStringLiteral("export%1.db").arg(i));
        const double t0 = bench::monotonicMs();
        // Attach, export and detach are chained on ok. If attach fails the export is skipped, and
        // if the export fails the detach is skipped too. The program then exits with 5.
        bool ok = sql.FDConn.execute(QStringLiteral("ATTACH DATABASE ? AS bak KEY ?"), {exportFile, sql.BackupPassword});
        if (ok)
            sql.FDConn.scalar(QStringLiteral("SELECT sqlcipher_export('bak')"), QVariantList(), &ok);
        ok = ok && sql.FDConn.execute(QStringLiteral("DETACH DATABASE bak"));
        exports.push_back(bench::monotonicMs() - t0);
        if (!ok) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(sql.FDConn.lastError()));
            return 5;
        }
    }
    const double exportMs = median(exports);
    // Rows per second: 1,000,000 rows in 2000 ms give 500,000 rows/s.
    bench::info("sqlcipher_export rows/s", rowsAll / (exportMs / 1000.0), "rows/s", 0);

    const QString bak = st.path(QStringLiteral("all.bak"));
    TDMSQL::TDBManResult b, r;
    for (int i = 0; i < kRuns; ++i) {
        const double t0 = bench::monotonicMs();
        // Every run writes the same all.bak. b keeps the last run's result, and its Rows is the
        // one used below.
        b = sql.BackupDB(groups, bak);
        backups.push_back(bench::monotonicMs() - t0);
        if (!b.ok) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(b.Message));
            return 6;
        }
    }
    const double backupMs = median(backups);
    bench::info("backup rows/s", b.Rows / (backupMs / 1000.0), "rows/s", 0);
    const QByteArray what = QStringLiteral("backup of %1 studies, throughput vs sqlcipher_export").arg(studies).toUtf8();
    // Backup rows per ms over export rows per ms. Backup at 300 rows/ms against export at 500
    // rows/ms gives 0.6, which meets ">= 0.5".
    bench::figure(what.constData(), (b.Rows / backupMs) / (rowsAll / exportMs), "ratio", ">=", 0.5, 2);

    for (int i = 0; i < kRuns; ++i) {
        const double t0 = bench::monotonicMs();
        // Each restore reads all.bak as the last backup run left it.
        r = sql.RecoveryDB(groups, bak);
        restores.push_back(bench::monotonicMs() - t0);
        if (!r.ok) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(r.Message));
            return 7;
        }
    }
    const double restoreMs = median(restores);
    bench::info("restore rows/s", r.Rows / (restoreMs / 1000.0), "rows/s", 0);
    const QByteArray what2 = QStringLiteral("restore of %1 studies, throughput vs sqlcipher_export").arg(studies).toUtf8();
    bench::figure(what2.constData(), (r.Rows / restoreMs) / (rowsAll / exportMs), "ratio", ">=", 0.5, 2);

    // The window over a large image folder.
    const int files = bench::pick(20000, 200000);
    // The trailing slash matters because folder names are appended straight to LocalIMG.
    st.ctrl.LocalIMG = st.path(QStringLiteral("Imglib/"));
    for (int i = 0; i < files; ++i) {
        // Both the year part (20 + i/40000) and the month part (1 + (i/4000) % 10) change only
        // when i/4000 changes. So each folder holds 4000 files, and mkpath at i % 4000 == 0
        // creates each folder before its first file.
        const QString folder = st.ctrl.LocalIMG + QStringLiteral("20%1-%2/").arg(20 + i / 40000).arg(1 + (i / 4000) % 10, 2, 10, QLatin1Char('0'));
        if (i % 4000 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("%1.jpg").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("jpeg");
    }
    // Each of the 5 runs constructs and shows the window and processes events once. The window is
    // destroyed at the end of the lambda.
    const double openMs = bench::medianOf(5, [&] {
        TfrmDBMan w(st.ctrl, sql);
        w.show();
        QCoreApplication::processEvents();
    });
    // Waits until the background work counted by Running() has finished, so it does not overlap
    // the next measurement.
    while (TGetDirSize::Running() + TLoadLocalInfor::Running() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The facts of the database arrive later, read on their own connection.
    const double t0 = bench::monotonicMs();
    {
        TfrmDBMan w(st.ctrl, sql);
        QLabel *count = w.findChild<QLabel *>(QStringLiteral("lblStudyCount"));
        // Spins until the label no longer shows "...". If the label is not found, the wait ends at
        // once.
        while (count && count->text() == QStringLiteral("...")) {
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
    }
    bench::info("database facts shown after", bench::monotonicMs() - t0, "ms", 0);
    while (TGetDirSize::Running() + TLoadLocalInfor::Running() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QByteArray what3 =
        QStringLiteral("database window opens, %1 studies and %2 image files").arg(studies).arg(files).toUtf8();
    bench::figure(what3.constData(), openMs, "ms", "<", 300, 0);
    return 0;
}
