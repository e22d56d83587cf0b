// The dataset's talk with the database: running the query, the update table, writing rows.

#include "platform/data/dataset.h"

#include "platform/data/connection.h"
#include "platform/data/datasetfilter.h"
#include "platform/data/sqlite_p.h"

#include <QRegularExpression>

namespace platform::data {

namespace {

// Matches the three names SQLite accepts for a table's implicit row id, ignoring case. load() uses
// it for both a column's result name and its origin name.
bool isRowidName(const QString &name)
{
    return name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0;
}

// Strips one matching pair of [ ], " " or ` ` delimiters: "[Order]" gives Order. A mismatched
// pair, or a name shorter than two characters, comes back unchanged, and doubled quotes inside are
// left as they are.
QString unquoteName(const QString &name)
{
    if (name.size() >= 2) {
        const QChar a = name.front(), b = name.back();
        if ((a == QLatin1Char('[') && b == QLatin1Char(']')) || (a == QLatin1Char('"') && b == QLatin1Char('"'))
            || (a == QLatin1Char('`') && b == QLatin1Char('`')))
            return name.mid(1, name.size() - 2);
    }
    return name;
}

// Stricter than QVariant equality: NULL equals only NULL, and values of different types differ, so
// int 1 and text "1" count as a change. It decides which assigned columns an UPDATE writes and
// which changes an observer is told.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a.typeId() == b.typeId() && a == b;
}

} // namespace

// ---- Running the query

bool Dataset::open()
{
    // The hooks run only after a successful load. afterOpen comes first, so its rule sees the new
    // rows before afterScroll reacts to the current one.
    if (!load())
        return false;
    if (m_afterOpen)
        m_afterOpen(*this);
    if (m_cur >= 0)
        runAfterScroll();
    return true;
}

// Clears every row, edit and write state before preparing, so any failure below leaves an empty,
// Inactive dataset. m_write is dropped because the new query may have other fields.
bool Dataset::load()
{
    m_lastError.clear();
    if (!m_conn || !m_conn->isOpen())
        return fail(QStringLiteral("%1: the database is not open").arg(objectName()));
    if (m_sql.trimmed().isEmpty())
        return fail(QStringLiteral("%1: no SQL text to open").arg(objectName()));

    // Kept because the state is already forced to Inactive: on failure stateChanged is sent only
    // when the views had seen an active state.
    const bool wasActive = m_state != Inactive;
    if (notify())
        emit rowsAboutToBeReset();
    m_rows.clear();
    m_view.clear();
    m_fields.clear();
    m_backup.clear();
    m_assigned.clear();
    m_modified = false;
    m_cur = -1;
    m_state = Inactive;
    m_write = WriteInfo();

    // The shared failure path clears rows and fields again, since a step error can come after some
    // rows were loaded. It ends the reset the views were told of with rowsAboutToBeReset.
    auto finishFailed = [&](const QString &text) {
        m_rows.clear();
        m_fields.clear();
        if (notify()) {
            emit rowsReset();
            if (wasActive)
                emit stateChanged(m_state);
        }
        return fail(text);
    };

    Statement stmt = m_conn->prepare(m_sql);
    if (!stmt.isValid())
        return finishFailed(m_conn->lastError());
    const int columns = stmt.columnCount();
    // A statement without result columns (an INSERT, say) is refused instead of being run with no
    // rows to show.
    if (columns == 0)
        return finishFailed(QStringLiteral("The statement returns no rows; run it with execute() | SQL: ") + m_sql);
    if (!stmt.bindNamed(m_params))
        return finishFailed(stmt.errorText() + QStringLiteral(" | SQL: ") + m_sql);

    sqlite3_stmt *st = stmt.handle();
    m_fields.resize(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        Field &f = m_fields[size_t(c)];
        f.name = QString::fromUtf8(sqlite3_column_name(st, c));
        // SQLite gives NULL table and origin names for expressions and computed columns. Such
        // fields keep empty origins, and ensureWriteInfo never stores them.
        const char *table = sqlite3_column_table_name(st, c);
        const char *origin = sqlite3_column_origin_name(st, c);
        f.originTable = table ? QString::fromUtf8(table) : QString();
        f.originColumn = origin ? QString::fromUtf8(origin) : QString();
        // An alias alone does not make a rowid. In "select name as rowid" the origin is name, so
        // the field stays ordinary, while "select rowid" has a rowid origin.
        f.rowid = isRowidName(f.name) && (f.originColumn.isEmpty() || isRowidName(f.originColumn));
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return finishFailed(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))) + QStringLiteral(" | SQL: ") + m_sql);
        Row row;
        // load() does not reset m_nextSerial, so the rows of a new load get serials that no
        // earlier row had.
        row.serial = m_nextSerial++;
        row.values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.values.append(columnValue(st, c));
        m_rows.push_back(std::move(row));
    }
    stmt.reset();

    inferUpdateTable();
    // applyFilter leaves its reason in m_lastError. It is copied before finishFailed hands it to
    // fail(), and a filter that cannot be applied fails the whole open.
    if (m_filtered && !applyFilter()) {
        const QString text = m_lastError;
        return finishFailed(text);
    }
    m_state = Browse;
    // The first visible row becomes current. With no rows m_cur is -1 and both bof and eof hold.
    m_cur = rowCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = rowCount() == 0;
    if (notify()) {
        emit rowsReset();
        emit stateChanged(m_state);
        emit currentRowChanged(m_cur);
    }
    return true;
}

// Closing first drops any unposted change. The loop steps until Done, so any rows the statement
// yields are stepped over unread.
bool Dataset::execute()
{
    m_lastError.clear();
    close();
    if (!m_conn || !m_conn->isOpen())
        return fail(QStringLiteral("%1: the database is not open").arg(objectName()));
    Statement stmt = m_conn->prepare(m_sql);
    if (!stmt.isValid())
        return fail(m_conn->lastError());
    if (!stmt.bindNamed(m_params))
        return fail(stmt.errorText() + QStringLiteral(" | SQL: ") + m_sql);
    for (;;) {
        const Statement::StepResult r = stmt.step();
        if (r == Statement::Error)
            return fail(stmt.errorText() + QStringLiteral(" | SQL: ") + m_sql);
        if (r == Statement::Done)
            break;
    }
    // Set only on success. A failed execute keeps the count from before.
    m_rowsAffected = m_conn->changes();
    return true;
}

void Dataset::close()
{
    // A repeated close sends no signals and runs no rule.
    if (m_state == Inactive)
        return;
    if (notify())
        emit rowsAboutToBeReset();
    m_rows.clear();
    m_view.clear();
    m_fields.clear();
    m_backup.clear();
    m_assigned.clear();
    m_modified = false;
    m_cur = -1;
    m_bof = m_eof = true;
    m_state = Inactive;
    m_write = WriteInfo();
    if (notify()) {
        emit rowsReset();
        emit stateChanged(m_state);
        emit currentRowChanged(-1);
    }
}

bool Dataset::refresh()
{
    // An inactive dataset is simply opened, so open()'s hooks apply as usual.
    if (m_state == Inactive)
        return open();
    // An unposted change is dropped with the old rows, as closing drops it. The row to come back
    // to: the edited row by its key as loaded, or the row a new one was added from.
    const int key = fieldIndex(m_keyField);
    const bool inserting = m_state == Insert;
    QVariant keyValue;
    if (key >= 0) {
        // The key is taken from the backup because the edit may have changed it. If id was edited
        // from 5 to 9 and not posted, the refresh returns to row 5.
        if (m_state == Edit && key < m_backup.size())
            keyValue = m_backup.at(key);
        else
            keyValue = valueAt(inserting ? m_returnRow : m_cur, key);
    }
    const bool hadRow = !inserting && m_cur >= 0;
    // With controls held, the views see a single reset with the returned-to row already current,
    // not the first row and then a jump.
    disableControls();
    const bool ok = load();
    int found = -1;
    if (ok && keyValue.isValid()) {
        found = find({m_keyField}, {keyValue});
        if (found >= 0)
            setCurrent(found, false);
    }
    enableControls();
    if (!ok)
        return false;
    if (m_afterOpen)
        m_afterOpen(*this);
    // a new row being added is always left; otherwise only a row that is not the same one counts
    const bool same = !inserting && (keyValue.isValid() ? found >= 0 : !hadRow && m_cur < 0);
    // afterScroll also runs when the reload leaves no rows but a row was current before, since the
    // current row became none.
    if (!same && (m_cur >= 0 || hadRow || inserting))
        runAfterScroll();
    return true;
}

// ---- The update table

void Dataset::inferUpdateTable()
{
    // Cleared first, so a query that no longer matches keeps no stale table.
    m_inferredTable.clear();
    // simplified() turns each whitespace run into one space and trims the ends, so the patterns
    // can anchor on "select" at the start.
    const QString sql = m_sql.simplified();
    static const QRegularExpression multi(
        QStringLiteral(R"(\b(join|union|intersect|except|distinct|group\s+by|having)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // The keyword test is textual. A join, union or group by anywhere, even inside a subquery or a
    // string literal, makes the dataset infer no table.
    if (multi.match(sql).hasMatch())
        return;
    static const QString rowidPart = QStringLiteral(R"((?:\w+\.)?(?:rowid|oid|_rowid_))");
    // "select a.* from t a where x=1" captures prefix a, table t and alias a. "select rowid,* from
    // [My T]" captures the table "[My T]", which is unquoted to My T. The lookahead keeps where,
    // left and the like from being read as an alias.
    static const QRegularExpression single(
        QStringLiteral(R"(^select\s+(?:%1\s*,\s*)?(?:(\w+)\.)?\*(?:\s*,\s*%1)?\s+from\s+(\[[^\]]+\]|"[^"]+"|`[^`]+`|\w+))"
                       R"((?:\s+(?:as\s+)?(?!(?:where|order|limit|left|right|inner|cross|natural|outer|on|using)\b)(\w+))?)"
                       R"(\s*(?:$|;|where\b|order\b|limit\b))")
            .arg(rowidPart),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = single.match(sql);
    if (!m.hasMatch())
        return;
    const QString prefix = m.captured(1);
    const QString table = unquoteName(m.captured(2));
    const QString alias = m.captured(3);
    // A prefix must name the alias or the table itself, so "select b.* from t a" infers nothing.
    if (!prefix.isEmpty() && prefix.compare(alias, Qt::CaseInsensitive) != 0
        && prefix.compare(table, Qt::CaseInsensitive) != 0)
        return;
    m_inferredTable = table;
}

bool Dataset::ensureWriteInfo()
{
    if (m_write.loaded)
        return true;
    const QString table = updateTable();
    if (table.isEmpty() || m_readOnly)
        return fail(QStringLiteral("%1 is read-only: its rows cannot be stored (no single update table)").arg(objectName()));
    Statement stmt = m_conn->prepare(QStringLiteral("PRAGMA table_info(%1)").arg(Connection::quoteIdentifier(table)));
    if (!stmt.isValid())
        return fail(m_conn->lastError());
    QHash<QString, bool> columns; // lower-case name -> has a default
    QHash<QString, QString> spelled;
    while (stmt.step() == Statement::Row) {
        const QString name = stmt.value(1).toString();
        columns.insert(name.toLower(), stmt.value(4).isValid());
        spelled.insert(name.toLower(), name);
    }
    if (columns.isEmpty())
        return fail(QStringLiteral("The update table %1 does not exist").arg(table));
    WriteInfo info;
    info.table = table;
    const size_t n = m_fields.size();
    info.stored.assign(n, 0);
    info.columns.assign(n, QString());
    info.hasDefault.assign(n, 0);
    // A field is stored only when it comes from the update table and that table has its column.
    // Names are matched lower-case but written in the table's own spelling: a field NAME from
    // t.Name maps to Name.
    for (size_t c = 0; c < n; ++c) {
        const Field &f = m_fields[c];
        if (f.rowid)
            continue;
        // a column of another table (a join) or an expression is never written
        if (f.originTable.isEmpty() || f.originTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        // The origin name is preferred because the result name may be an alias.
        const QString col = (f.originColumn.isEmpty() ? f.name : f.originColumn).toLower();
        auto it = columns.constFind(col);
        if (it == columns.constEnd())
            continue;
        info.stored[c] = 1;
        info.columns[c] = spelled.value(col);
        info.hasDefault[c] = it.value() ? 1 : 0;
    }
    info.loaded = true;
    m_write = std::move(info);
    return true;
}

// Uses the key field when it is a stored column, and otherwise the first rowid field of the
// result. With original set, the key comes from the backup, so an edit that changed the key still
// updates the row under its loaded key.
bool Dataset::keyCondition(const Row &row, bool original, QString *where, QVariant *key)
{
    int keyCol = fieldIndex(m_keyField);
    QString column;
    if (keyCol >= 0 && m_write.stored[size_t(keyCol)]) {
        column = Connection::quoteIdentifier(m_write.columns[size_t(keyCol)]);
    } else {
        keyCol = -1;
        for (size_t c = 0; c < m_fields.size(); ++c) {
            if (m_fields[c].rowid) {
                keyCol = int(c);
                column = QStringLiteral("rowid");
                break;
            }
        }
    }
    if (keyCol < 0)
        return fail(QStringLiteral("%1: the key field %2 is not among the fields").arg(objectName(), m_keyField));
    *key = (original && !m_backup.isEmpty()) ? m_backup.at(keyCol) : row.values.at(keyCol);
    // A NULL key is refused: "col=?" bound to NULL matches no row.
    if (!key->isValid())
        return fail(QStringLiteral("%1: the row has no %2").arg(objectName(), m_keyField));
    *where = column + QStringLiteral("=?");
    return true;
}

// Only assigned stored fields are listed, so unset columns take the table's defaults, and with
// none assigned the statement is DEFAULT VALUES. Two assigned fields a and b give "INSERT INTO t
// (a,b) VALUES (?,?)".
bool Dataset::writeInsertRow(Row &row)
{
    if (!ensureWriteInfo())
        return false;
    QStringList cols;
    QVariantList values;
    for (size_t c = 0; c < m_fields.size(); ++c) {
        if (m_write.stored[c] && m_assigned[c]) {
            cols << Connection::quoteIdentifier(m_write.columns[c]);
            values << row.values.at(int(c));
        }
    }
    QString sql = QStringLiteral("INSERT INTO ") + Connection::quoteIdentifier(m_write.table);
    if (cols.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        // For three columns, "?," repeated gives "?,?,?," and chopped(1) leaves "?,?,?".
        sql += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
            + QString(QStringLiteral("?,")).repeated(cols.size()).chopped(1) + QLatin1Char(')');
    }
    if (!m_conn->execute(sql, values))
        return fail(m_conn->lastError());
    // Rowid fields take the new rowid directly. Unassigned columns with defaults are read back by
    // that rowid, so the row shows what the table stored.
    const qint64 rowid = m_conn->lastInsertRowId();
    // fill in what the table chose: the rowid and the defaults of columns left unset
    QStringList fetch;
    std::vector<int> fetched;
    for (size_t c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].rowid) {
            row.values[int(c)] = QVariant(qlonglong(rowid));
        } else if (m_write.stored[c] && !m_assigned[c] && m_write.hasDefault[c]) {
            fetch << Connection::quoteIdentifier(m_write.columns[c]);
            fetched.push_back(int(c));
        }
    }
    if (!fetch.isEmpty()) {
        Statement stmt = m_conn->prepare(QStringLiteral("SELECT ") + fetch.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                                         + Connection::quoteIdentifier(m_write.table) + QStringLiteral(" WHERE rowid=?"));
        // The read-back is best-effort: if it fails, those fields keep their values and the insert
        // still succeeds.
        if (stmt.isValid() && stmt.bind(1, qlonglong(rowid)) && stmt.step() == Statement::Row) {
            for (size_t i = 0; i < fetched.size(); ++i)
                row.values[fetched[i]] = stmt.value(int(i));
        }
    }
    return true;
}

bool Dataset::writeUpdateRow(Row &row)
{
    if (!ensureWriteInfo())
        return false;
    QStringList sets;
    QVariantList values;
    for (size_t c = 0; c < m_fields.size(); ++c) {
        // A field set back to its loaded value is not written, so an edit that changes nothing
        // issues no UPDATE and succeeds.
        if (m_write.stored[c] && m_assigned[c] && !sameValue(row.values.at(int(c)), m_backup.value(int(c)))) {
            sets << Connection::quoteIdentifier(m_write.columns[c]) + QStringLiteral("=?");
            values << row.values.at(int(c));
        }
    }
    if (sets.isEmpty())
        return true; // nothing changed: nothing to write
    QString where;
    QVariant key;
    if (!keyCondition(row, true, &where, &key))
        return false;
    values << key;
    const QString sql = QStringLiteral("UPDATE ") + Connection::quoteIdentifier(m_write.table) + QStringLiteral(" SET ")
        + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") + where;
    if (!m_conn->execute(sql, values))
        return fail(m_conn->lastError());
    // Zero changed rows means no row had the key. It is reported as a failure rather than as a
    // stored row.
    if (m_conn->changes() == 0)
        return fail(QStringLiteral("The row %1 of %2 is no longer in the table; it was not stored")
                        .arg(key.toString(), m_write.table));
    return true;
}

bool Dataset::writeDeleteRow(const Row &row)
{
    if (!ensureWriteInfo())
        return false;
    QString where;
    QVariant key;
    // A delete keys on the row's current values, not on the backup.
    if (!keyCondition(row, false, &where, &key))
        return false;
    const QString sql = QStringLiteral("DELETE FROM ") + Connection::quoteIdentifier(m_write.table) + QStringLiteral(" WHERE ") + where;
    if (!m_conn->execute(sql, QVariantList{key}))
        return fail(m_conn->lastError());
    if (m_conn->changes() == 0)
        return fail(QStringLiteral("The row %1 of %2 is no longer in the table").arg(key.toString(), m_write.table));
    return true;
}

// ---- Observed writes: the write and what its observer records stand or fall together.

RowWrite Dataset::describeWrite(RowWrite::Kind kind, const Row &row) const
{
    // The observer gets the whole stored row keyed by lower-case column, plus a change list. For
    // an insert that list holds the assigned non-NULL values with a NULL old value; for an update
    // it holds the assigned columns that differ from the backup.
    RowWrite w;
    w.kind = kind;
    w.table = m_write.table;
    const int keyCol = fieldIndex(m_keyField);
    // w.key stays invalid when the key field is not among the fields.
    if (keyCol >= 0)
        w.key = row.values.at(keyCol);
    for (size_t c = 0; c < m_fields.size(); ++c) {
        if (!m_write.stored[c])
            continue;
        const QString column = m_write.columns[c];
        const QVariant now = row.values.at(int(c));
        w.row.insert(column.toLower(), now);
        if (kind == RowWrite::Insert && m_assigned[c] && now.isValid())
            w.changes.append({column, QVariant(), now});
        else if (kind == RowWrite::Update && m_assigned[c] && !sameValue(now, m_backup.value(int(c))))
            w.changes.append({column, m_backup.value(int(c)), now});
    }
    return w;
}

bool Dataset::observed(RowWrite::Kind kind, Row &row, const std::function<bool()> &write)
{
    // Without an observer the write runs bare. With one, the write and the observer's record share
    // a savepoint, so a refused record rolls the write back as well.
    const WriteObserver observer = m_conn ? m_conn->writeObserver() : WriteObserver();
    if (!observer)
        return write();
    if (!ensureWriteInfo())
        return false;
    // An update that changes nothing writes nothing and is not told. A deleted row is described
    // before it goes; an update's changes before the row's backup is dropped.
    RowWrite before;
    if (kind != RowWrite::Insert) {
        before = describeWrite(kind, row);
        if (kind == RowWrite::Update && before.changes.isEmpty())
            return write();
    }
    // Read before the savepoint opens, so deferred tells the observer whether an outer transaction
    // was already open.
    const bool deferred = m_conn->inTransaction();
    if (!m_conn->execute(QStringLiteral("SAVEPOINT dataset_write")))
        return fail(m_conn->lastError());
    QString error;
    bool ok = write();
    if (ok) {
        // After the write: an insert's row now holds what the table chose.
        RowWrite w = kind == RowWrite::Delete ? std::move(before) : describeWrite(kind, row);
        // The update's reported changes are the ones taken against the backup before the write.
        if (kind == RowWrite::Update)
            w.changes = before.changes;
        w.deferred = deferred;
        if (!observer(w, &error)) {
            ok = false;
            fail(error.isEmpty() ? QStringLiteral("%1: the write was not recorded").arg(objectName()) : error);
        }
    } else {
        // The reason is saved before the rollback statements run. It is then put back into
        // m_lastError and the connection's last error, so the caller sees why the write failed.
        error = m_lastError;
    }
    if (!ok) {
        m_conn->execute(QStringLiteral("ROLLBACK TO dataset_write"));
        m_conn->execute(QStringLiteral("RELEASE dataset_write"));
        m_lastError = error.isEmpty() ? m_lastError : error;
        if (m_conn)
            m_conn->setLastError(m_lastError);
        return false;
    }
    // If the release fails, the write is rolled back as well, so the data and its record are not
    // kept apart.
    if (!m_conn->execute(QStringLiteral("RELEASE dataset_write"))) {
        const QString e = m_conn->lastError();
        m_conn->execute(QStringLiteral("ROLLBACK TO dataset_write"));
        m_conn->execute(QStringLiteral("RELEASE dataset_write"));
        return fail(e);
    }
    return true;
}

bool Dataset::writeInsert(Row &row)
{
    return observed(RowWrite::Insert, row, [&] { return writeInsertRow(row); });
}

bool Dataset::writeUpdate(Row &row)
{
    return observed(RowWrite::Update, row, [&] { return writeUpdateRow(row); });
}

bool Dataset::writeDelete(const Row &row)
{
    // observed() takes a mutable row, so the description works on a copy while the delete reads
    // the caller's row.
    Row copy = row;
    return observed(RowWrite::Delete, copy, [&] { return writeDeleteRow(row); });
}

} // namespace platform::data
