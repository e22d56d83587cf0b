/*
 * Copies the rows of a select on one connection into a table on another by column position, using
 * raw sqlite3 calls on each connection's handle. tableColumns reads a table's declared columns.
 * copyRows uses that count both to detect a missing table and to refuse a select whose width
 * differs. Each source row's values are bound straight into one prepared INSERT, which is stepped
 * and reset per row. No transaction is opened here.
 */
#include "platform/data/tablecopy.h"

#include "platform/data/connection.h"
#include "platform/data/sqlite_p.h"

namespace platform::data {

namespace {

QString message(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// A statement of our own, finalized on every path.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    // sqlite3_finalize accepts a null handle, so a Stmt whose prepare failed is destroyed without
    // harm.
    ~Stmt() { sqlite3_finalize(s); }
};

} // namespace

QStringList tableColumns(Connection &conn, const QString &table)
{
    QStringList names;
    Stmt st;
    const QByteArray sql = (QStringLiteral("PRAGMA table_info(") + Connection::quoteIdentifier(table) + QLatin1Char(')')).toUtf8();
    if (!conn.handle() || sqlite3_prepare_v2(conn.handle(), sql.constData(), -1, &st.s, nullptr) != SQLITE_OK)
        return names;
    while (sqlite3_step(st.s) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)));
    // An unknown table yields no rows and so an empty list, and a failed prepare does the same.
    // copyRows reads either as a table that does not exist.
    return names;
}

CopyResult copyRows(Connection &source, const QString &selectSql, const QVariantList &params, Connection &target,
                    const QString &table, const std::function<bool(qint64)> &step, int stepEvery)
{
    CopyResult r;
    if (!source.handle() || !target.handle()) {
        r.error = QStringLiteral("The database is not open");
        return r;
    }
    Stmt src;
    const QByteArray sel = selectSql.toUtf8();
    if (sqlite3_prepare_v2(source.handle(), sel.constData(), -1, &src.s, nullptr) != SQLITE_OK || !src.s) {
        r.error = QStringLiteral("Cannot read %1 from %2: %3").arg(table, source.path(), message(source.handle()));
        return r;
    }
    // Parameters bind 1-based in list order.
    for (int i = 0; i < params.size(); ++i)
        bindValue(src.s, i + 1, params[i]);
    const int columns = sqlite3_column_count(src.s);
    // The target's column count is checked against the select's before anything is written, so a
    // mismatch fails with no rows copied.
    const int targetColumns = int(tableColumns(target, table).size());
    if (targetColumns == 0) {
        r.error = QStringLiteral("The table %1 does not exist in %2").arg(table, target.path());
        return r;
    }
    if (targetColumns != columns) {
        r.error = QStringLiteral("The table %1 has %2 columns in %3 but %4 in %5: rows cannot be copied by position")
                      .arg(table)
                      .arg(columns)
                      .arg(source.path())
                      .arg(targetColumns)
                      .arg(target.path());
        return r;
    }
    // One placeholder per column, so three columns give INSERT INTO <table> VALUES (?,?,?).
    QString insert = QStringLiteral("INSERT INTO ") + Connection::quoteIdentifier(table) + QStringLiteral(" VALUES (");
    for (int i = 0; i < columns; ++i)
        insert += i ? QStringLiteral(",?") : QStringLiteral("?");
    insert += QLatin1Char(')');
    Stmt ins;
    const QByteArray insUtf8 = insert.toUtf8();
    if (sqlite3_prepare_v2(target.handle(), insUtf8.constData(), -1, &ins.s, nullptr) != SQLITE_OK) {
        r.error = QStringLiteral("Cannot write %1 into %2: %3").arg(table, target.path(), message(target.handle()));
        return r;
    }
    // A stepEvery of 0 or less becomes 1, so the modulo below never divides by zero.
    if (stepEvery < 1)
        stepEvery = 1;
    for (;;) {
        const int rc = sqlite3_step(src.s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            r.error = QStringLiteral("Cannot read %1 from %2: %3").arg(table, source.path(), message(source.handle()));
            return r;
        }
        // A column value of one statement binds directly into another: SQLite copies it.
        for (int i = 0; i < columns; ++i)
            sqlite3_bind_value(ins.s, i + 1, sqlite3_column_value(src.s, i));
        if (sqlite3_step(ins.s) != SQLITE_DONE) {
            r.error = QStringLiteral("Cannot write %1 into %2: %3").arg(table, target.path(), message(target.handle()));
            return r;
        }
        // The reset lets the same INSERT run for the next row. Every column is bound again before
        // each step, so no value carries over from the previous row.
        sqlite3_reset(ins.s);
        ++r.rows;
        if (step && r.rows % stepEvery == 0 && !step(r.rows)) {
            r.error = QStringLiteral("Stopped");
            return r;
        }
    }
    // A last progress call covers a remainder, and its return value is not used. With stepEvery
    // 1024 and 2500 rows, step sees 1024, 2048 and then 2500. With exactly 2048 rows there is no
    // extra call.
    if (step && r.rows % stepEvery != 0)
        step(r.rows);
    r.ok = true;
    return r;
}

} // namespace platform::data
