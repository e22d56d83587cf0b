// What beginning transactions IMMEDIATE (with the write lock, so that a second writer waits its
// turn instead of being refused) costs against the deferred BEGIN, on the station's kind of file
// (encrypted, write-ahead log, synchronous=FULL):
//   write: a small transaction as a Save makes one (read a number, insert a row, commit);
//   read:  a transaction that only reads (it now takes the write lock too).
// Blocks of the two kinds alternate; the figure is the ratio of their medians.
// Usage: bench_transactions [transactions per block=200] [blocks=9] (quick: 100 5)

#include "benchsupport.h"

#include "platform/data/connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using platform::data::Connection;

namespace {

const QString Password = QStringLiteral("bench key");

// Milliseconds per transaction over one block; begin is the deferred "BEGIN" or the connection's own.
double block(Connection &conn, bool immediate, bool write, int count)
{
    const double t0 = bench::monotonicMs();
    for (int i = 0; i < count; ++i) {
        const bool begun = immediate ? conn.beginTransaction() : conn.execute(QStringLiteral("BEGIN"));
        if (!begun) {
            std::fprintf(stderr, "begin failed: %s\n", qPrintable(conn.lastError()));
            return -1;
        }
        const int next = conn.scalar(QStringLiteral("SELECT coalesce(max(n), 0) + 1 FROM numbers")).toInt();
        if (write)
            conn.execute(QStringLiteral("INSERT INTO numbers (n, v) VALUES (?, ?)"), {next, QString(80, QLatin1Char('x'))});
        if (!conn.commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(conn.lastError()));
            return -1;
        }
    }
    return (bench::monotonicMs() - t0) / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : bench::pick(100, 200);
    const int blocks = args.size() > 2 ? args[2].toInt() : bench::pick(5, 9);

    QTemporaryDir dir;
    Connection conn;
    if (!conn.open(dir.filePath(QStringLiteral("tx.db")), Password)) {
        std::fprintf(stderr, "%s\n", qPrintable(conn.lastError()));
        return 1;
    }
    conn.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    conn.execute(QStringLiteral("CREATE TABLE numbers (n INTEGER PRIMARY KEY, v TEXT)"));

    for (const bool write : {true, false}) {
        std::vector<double> deferred, immediate;
        block(conn, true, write, count / 4 + 1); // warm the cache and the log
        for (int b = 0; b < blocks; ++b) {
            deferred.push_back(block(conn, false, write, count));
            immediate.push_back(block(conn, true, write, count));
        }
        const double d = bench::median(deferred), i = bench::median(immediate);
        if (d <= 0 || i <= 0)
            return 1;
        char what[160];
        std::snprintf(what, sizeof what, "%s transaction (%d per block): IMMEDIATE %.3f ms vs deferred %.3f ms",
                      write ? "write" : "read-only", count, i, d);
        if (write)
            bench::figure(what, i / d, "ratio", "<=", 1.1, 2);
        else
            bench::info(what, i / d, "ratio", 2);
    }
    return 0;
}
