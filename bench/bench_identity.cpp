// The next code of a column on a large encrypted table:
//   plain:    GetINCCode on a table of N codes with an index on the code column;
//   filtered: the same with a condition on a group column (index on group, code), as the
//             per-series and per-class codes are asked for.
// Usage: bench_identity [rows=1000000] [calls=200]

#include "benchsupport.h"

#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The time of the first call, plus the median and the slowest of all calls, in milliseconds.
struct Figures {
    double first = 0, median = 0, worst = 0;
};

// Each call is timed alone through nanoseconds. first is taken before sorting, so it keeps the
// cost of the first call; the median is the upper middle, index 100 of 200 sorted times. calls
// must be at least 1, or front() reads an empty vector.
template<typename F>
Figures measure(int calls, F &&call)
{
    std::vector<double> ms;
    ms.reserve(size_t(calls));
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer t;
        t.start();
        call();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Figures f;
    f.first = ms.front();
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.worst = ms.back();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so the table would get the CTE's single row.
    const int rows = argc > 1 ? atoi(argv[1]) : bench::pick(200000, 1000000);
    const int calls = argc > 2 ? atoi(argv[2]) : 200;

    QTemporaryDir dir;
    TLog log;
    log.SetLogDir(dir.filePath(QStringLiteral("logs")));
    // The global Log points at this logger while sql lives. The block below closes, destroying
    // sql, before Log is cleared.
    Log = &log;
    {
        TDMSQL sql(TDMSQLConfig{});
        if (!sql.FDConn.open(dir.filePath(QStringLiteral("bench.db")), QString::fromLatin1(DefaultLocalDBPassword))) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(sql.FDConn.lastError()));
            return 1;
        }
        QElapsedTimer fill;
        fill.start();
        sql.FDConn.execute(QStringLiteral("CREATE TABLE codes (id TEXT PRIMARY KEY NOT NULL, grp TEXT, code TEXT)"));
        sql.FDConn.beginTransaction();
        // One statement generates x from 1 to rows. The group cycles through 10,000 values (x =
        // 10,001 gives G00001), and the code is A plus seven digits (x = 42 gives A0000042).
        const bool filled = sql.FDConn.execute(
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<?) "
                           "INSERT INTO codes (id, grp, code) SELECT printf('%08X-0000-4000-8000-%012X', x, x*7919), "
                           "printf('G%05d', x % 10000), printf('A%07d', x) FROM c"),
            QVariantList{rows});
        sql.FDConn.commit();
        // Both indexes are built after the commit, outside the transaction, and their time falls
        // inside the fill time printed below.
        sql.FDConn.execute(QStringLiteral("CREATE INDEX idx_codes_code ON codes (code)"));
        sql.FDConn.execute(QStringLiteral("CREATE INDEX idx_codes_grp_code ON codes (grp, code)"));
        // The fill result is checked only once the indexes exist.
        if (!filled) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(sql.FDConn.lastError()));
            return 1;
        }
        std::printf("table of %d rows filled and indexed in %.1f s\n", rows, double(fill.elapsed()) / 1000.0);

        QString last;
        const Figures plain = measure(calls, [&] { last = sql.GetINCCode(QStringLiteral("codes"), QStringLiteral("code")); });
        std::printf("GetINCCode plain:    first %.3f ms, median %.3f ms, worst %.3f ms over %d calls (next %s)\n",
                    plain.first, plain.median, plain.worst, calls, qPrintable(last));
        const QByteArray what = QStringLiteral("GetINCCode on %L1 indexed rows, first call").arg(rows).toUtf8();
        // Uses the first call rather than the median for the plain case.
        bench::figure(what.constData(), plain.first, "ms", "<", 5, 3);
        int g = 0;
        const Figures filtered = measure(calls, [&] {
            // g grows by one per call, so 200 calls ask for groups G00000 through G00199, each
            // once; only at 10,000 calls would it wrap back to G00000.
            last = sql.GetINCCode(QStringLiteral("codes"), QStringLiteral("code"), QStringLiteral("grp=:grp"),
                                  {{QStringLiteral("grp"), QStringLiteral("G%1").arg(g++ % 10000, 5, 10, QLatin1Char('0'))}});
        });
        std::printf("GetINCCode filtered: first %.3f ms, median %.3f ms, worst %.3f ms over %d calls (last next %s)\n",
                    filtered.first, filtered.median, filtered.worst, calls, qPrintable(last));
        const QByteArray median = QStringLiteral("GetINCCode on %L1 indexed rows with a group condition (median)").arg(rows).toUtf8();
        // The filtered case is judged on its median, not its first call.
        bench::figure(median.constData(), filtered.median, "ms", "<", 5, 3);
    }
    Log = nullptr;
    return 0;
}
