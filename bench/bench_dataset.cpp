// Dataset costs against the bare sqlite3 API on one encrypted file:
//   open: loading every row of "select *" into a dataset vs stepping the statement and reading
//         each column;
//   post: appending and posting rows one by one (each its own durable transaction) vs the same
//         prepared INSERT bound and stepped.
// Usage: bench_dataset [rows=100000] [posts=1000] [runs=5] (quick: 20000 300 3)

#include "benchsupport.h"

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/sqlite_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using platform::data::Connection;
using platform::data::Dataset;

namespace {

// Column names in table order. insertSql joins them, and the position of each name is the col
// index that cell() takes for that column.
const char *const Columns[] = {"id", "series_id", "media_type", "machine_id", "file_path", "comp_method",
                               "acqu_num", "acqu_date", "media_desc", "visual", "comp_ratio"};
// Must equal the number of entries in Columns and the number of columns in createSql, because the
// bind and setValue loops run from 0 to ColumnCount-1.
constexpr int ColumnCount = 11;

using bench::median;

// Builds the same value every time for a given row and column, so each table can be rebuilt row by
// row. For column 0 the row is written as 8 hex digits and row*7919 as 12 decimal digits. Row 1
// gives "00000001-4E5B-9C1D-000000007919", so each row number gets its own primary key.
QVariant cell(int row, int col)
{
    switch (col) {
    case 0: return QStringLiteral("%1-4E5B-9C1D-%2").arg(row, 8, 16, QLatin1Char('0')).arg(row * 7919, 12, 10, QLatin1Char('0'));
    // Ten consecutive rows share a series: rows 0 to 9 give SERIES-0 and rows 10 to 19 give
    // SERIES-1.
    case 1: return QStringLiteral("SERIES-%1").arg(row / 10);
    case 2: return QStringLiteral("JPG");
    case 3: return QStringLiteral("WS-0001");
    // The row in hex is padded on the left with 'a' to 32 characters, so every path has the same
    // length. For example, row 255 gives thirty 'a's followed by "ff".
    case 4: return QStringLiteral("2024-05\\%1.jpg").arg(row, 32, 16, QLatin1Char('a'));
    case 5: return QStringLiteral("ISO_10918_1");
    // Two digits from row % 100, so row 7 gives "07" and row 107 also gives "07".
    case 6: return QStringLiteral("%1").arg(row % 100, 2, 10, QLatin1Char('0'));
    // The minute comes from row % 60 and the second from row % 59. Row 61 gives minute 01 and
    // second 02.
    case 7: return QStringLiteral("2024-05-17 10:%1:%2").arg(row % 60, 2, 10, QLatin1Char('0')).arg(row % 59, 2, 10, QLatin1Char('0'));
    case 8: return QStringLiteral("胃窦 图像 %1").arg(row);
    // The integer 1 here and the double from the default (15.5 to 24.5) are the only non-text
    // cells. They make bareOpen's SQLITE_INTEGER and SQLITE_FLOAT branches run on every row.
    case 9: return 1;
    default: return 15.5 + row % 10;
    }
}

// The same schema serves media, which is read, and posted, which is written. Because id is the
// primary key, inserting the same row number twice into one table fails.
QString createSql(const QString &table)
{
    return QStringLiteral("CREATE TABLE %1 (id TEXT PRIMARY KEY NOT NULL, series_id TEXT, media_type TEXT, machine_id TEXT, "
                          "file_path TEXT, comp_method TEXT, acqu_num TEXT, acqu_date TEXT, media_desc TEXT, "
                          "visual INTEGER DEFAULT 0, comp_ratio REAL)").arg(table);
}

// For ColumnCount 11 the placeholder list is "?," repeated 11 times with the last comma chopped,
// giving eleven ?s that match the eleven names.
QString insertSql(const QString &table)
{
    QStringList cols;
    for (const char *c : Columns)
        cols << QString::fromLatin1(c);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')),
                                                                QString(QStringLiteral("?,")).repeated(ColumnCount).chopped(1));
}

// Reads every column as an application must: by type, touching the bytes.
double bareOpen(sqlite3 *db, qint64 *checksum)
{
    // The timer starts before prepare, so compiling the statement is counted, just as the
    // dataset's open is counted in datasetOpen.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select * from media", -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    qint64 sum = 0;
    // TEXT adds its first byte and its length, so every string is actually read. NULL cells fall
    // to default and add nothing.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sum += sqlite3_column_text(st, c)[0] + sqlite3_column_bytes(st, c); break;
            case SQLITE_BLOB: sum += sqlite3_column_bytes(st, c); break;
            default: break;
            }
        }
    }
    // Finalizing before returning leaves no statement open on the connection while the dataset run
    // that follows reads the same table.
    sqlite3_finalize(st);
    *checksum = sum;
    // Nanoseconds become fractional milliseconds: 12,345,678 ns gives 12.345678 ms.
    return t.nsecsElapsed() / 1e6;
}

double datasetOpen(Connection &conn, int *rows)
{
    QElapsedTimer t;
    t.start();
    // ds is constructed inside the timed span, so its setup counts toward the time.
    Dataset ds(&conn);
    ds.setSql(QStringLiteral("select * from media"));
    if (!ds.open())
        qFatal("%s", qPrintable(ds.lastError()));
    *rows = ds.rowCount();
    // The time is read before ds goes out of scope, so releasing the loaded rows is not counted.
    const double ms = t.nsecsElapsed() / 1e6;
    return ms;
}

// base offsets every row number. Together with main advancing base after each call, this keeps
// primary keys in posted from colliding across calls.
double barePost(Connection &conn, int posts, int base)
{
    sqlite3 *db = conn.handle();
    const QByteArray sql = insertSql(QStringLiteral("posted")).toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    // Prepared once and reused. sqlite3_reset after each step lets the same statement run again
    // with the next row's bindings.
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int r = 0; r < posts; ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            platform::data::bindValue(st, c + 1, cell(base + r, c));
        // With no transaction open, each step commits on its own, as the header's "each its own
        // durable transaction" requires. Any other result than SQLITE_DONE, such as a duplicate
        // key, aborts the program.
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("bare insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return t.nsecsElapsed() / 1e6;
}

// Unlike datasetOpen, opening is not timed here. "where 0" matches no row, so the dataset gets its
// columns without loading anything.
double datasetPost(Connection &conn, int posts, int base)
{
    Dataset ds(&conn);
    ds.setSql(QStringLiteral("select * from posted where 0"));
    if (!ds.open())
        qFatal("%s", qPrintable(ds.lastError()));
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < posts; ++r) {
        // Each row goes through append, then setValue for each column by index, then post. A
        // failed post aborts the program.
        ds.append();
        for (int c = 0; c < ColumnCount; ++c)
            ds.setValue(c, cell(base + r, c));
        if (!ds.post())
            qFatal("post: %s", qPrintable(ds.lastError()));
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Arguments are positional. When an argument is missing, bench::pick supplies the quick or
    // full default listed in the header.
    const int rows = args.size() > 1 ? args[1].toInt() : bench::pick(20000, 100000);
    const int posts = args.size() > 2 ? args[2].toInt() : bench::pick(300, 1000);
    const int runs = args.size() > 3 ? args[3].toInt() : bench::pick(3, 5);
    QTextStream out(stdout);

    QTemporaryDir dir;
    Connection conn;
    // The database file lives in a temporary directory that is removed when dir is destroyed at
    // the end of main.
    if (!conn.open(dir.filePath(QStringLiteral("bench.db")), QStringLiteral("QarnelWorksVKDB.1987")))
        qFatal("%s", qPrintable(conn.lastError()));
    conn.execute(createSql(QStringLiteral("media")));
    conn.execute(createSql(QStringLiteral("posted")));
    // All seed rows go in one transaction, so seeding pays for one commit instead of one per row.
    conn.beginTransaction();
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        for (int c = 0; c < ColumnCount; ++c)
            values << cell(r, c);
        conn.execute(insertSql(QStringLiteral("media")), values);
    }
    conn.commit();
    out << "rows " << rows << ", posts " << posts << ", runs " << runs << " (median of runs; encrypted file, synchronous=FULL)\n";

    std::vector<double> bare, mine;
    qint64 checksum = 0;
    int loaded = 0;
    // This untimed pass pulls the table into the page cache, so the first timed run of either
    // reader does not also pay for disk reads.
    bareOpen(conn.handle(), &checksum); // warm the page cache for both
    // Bare and dataset runs alternate, so drift on the machine affects both series alike.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareOpen(conn.handle(), &checksum));
        mine.push_back(datasetOpen(conn, &loaded));
    }
    const double bo = median(bare), mo = median(mine);
    out << QStringLiteral("open %1 rows: bare %2 ms, dataset %3 ms\n").arg(loaded).arg(bo, 0, 'f', 1).arg(mo, 0, 'f', 1);
    out.flush();
    // The ratio is dataset time over bare time. For example, bare 50 ms and dataset 90 ms gives
    // 1.8 against the bound of 2.0.
    bench::figure(qPrintable(QStringLiteral("open %1 rows, dataset vs bare sqlite3").arg(loaded)), mo / bo, "ratio", "<=", 2.0, 2);

    bare.clear();
    mine.clear();
    // base is shared by both posters. With posts 1000, run 0 uses rows 0 to 999 for bare and 1000
    // to 1999 for the dataset, and run 1 starts at 2000.
    int base = 0;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(barePost(conn, posts, base));
        base += posts;
        mine.push_back(datasetPost(conn, posts, base));
        base += posts;
        // With BENCH_VERBOSE set, each run's times are printed together with
        // sqlite3_get_autocommit. A nonzero value there shows no transaction was left open.
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            out << "  run " << i << ": bare " << bare.back() << " ms, dataset " << mine.back() << " ms, autocommit "
                << sqlite3_get_autocommit(conn.handle()) << "\n";
    }
    const double bp = median(bare), mp = median(mine);
    out << QStringLiteral("post %1 rows: bare %2 ms, dataset %3 ms\n").arg(posts).arg(bp, 0, 'f', 1).arg(mp, 0, 'f', 1);
    out.flush();
    // Posting allows a smaller margin over bare sqlite3 than opening does: 1.5 instead of 2.0.
    bench::figure(qPrintable(QStringLiteral("post %1 rows durably, dataset vs bare sqlite3").arg(posts)), mp / bp, "ratio",
                  "<=", 1.5, 2);
    return 0;
}
