/*
 * Wraps one compiled SQLite statement: it binds Qt values to the statement's parameters, steps it,
 * and reads columns back as QVariants. A Statement either borrows a cache entry from its
 * Connection or owns its handle outright. release() tells the two apart by whether both m_entry
 * and m_conn are set, and either gives the entry back through Connection::giveBack or finalizes
 * the handle. Moves hand over all three pointers and null the source, so the moved-from object
 * releases nothing. bindValue and columnValue are free functions, so code holding a raw
 * sqlite3_stmt converts values the same way.
 */
#include "platform/data/statement.h"

#include "platform/data/connection.h"
#include "platform/data/sqlite_p.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace platform::data {

Statement::Statement(Connection *conn, sqlite3_stmt *stmt, StatementCacheEntry *entry)
    : m_conn(conn), m_stmt(stmt), m_entry(entry)
{
}

// The moved-from object is left with null pointers, so its destructor's release() returns at once
// and cannot give back or finalize the handle now held here.
Statement::Statement(Statement &&other) noexcept
    : m_conn(other.m_conn), m_stmt(other.m_stmt), m_entry(other.m_entry), m_error(std::move(other.m_error))
{
    other.m_conn = nullptr;
    other.m_stmt = nullptr;
    other.m_entry = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // The current handle is given back or finalized before the new one is taken. The
        // self-check stops a self-move from releasing the very handle it would then keep.
        release();
        m_conn = other.m_conn;
        m_stmt = other.m_stmt;
        m_entry = other.m_entry;
        m_error = std::move(other.m_error);
        other.m_conn = nullptr;
        other.m_stmt = nullptr;
        other.m_entry = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    if (!m_stmt)
        return;
    // A cached statement is returned, not finalized, so the connection can hand the same compiled
    // handle out again. A statement that never came from the cache, or whose connection pointer is
    // null, is finalized here.
    if (m_entry && m_conn) {
        m_conn->giveBack(m_entry);
    } else {
        sqlite3_finalize(m_stmt);
    }
    m_stmt = nullptr;
    m_entry = nullptr;
    m_conn = nullptr;
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

bool Statement::isReadOnly() const
{
    return m_stmt && sqlite3_stmt_readonly(m_stmt) != 0;
}

int Statement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

QString Statement::parameterName(int index) const
{
    // SQLite reports a name with its prefix character, so name + 1 drops it: ":id" gives "id" and
    // a numbered "?3" gives "3". A plain ? has no name and yields an empty string.
    const char *name = m_stmt ? sqlite3_bind_parameter_name(m_stmt, index) : nullptr;
    if (!name || !*name)
        return QString();
    return QString::fromUtf8(name + 1);
}

bool Statement::bind(int index, const QVariant &value)
{
    if (!m_stmt)
        return false;
    const int rc = bindValue(m_stmt, index, value);
    if (rc != SQLITE_OK) {
        m_error = QStringLiteral("Cannot bind parameter %1: %2")
                      .arg(index)
                      .arg(QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }
    return true;
}

bool Statement::bindPositional(const QVariantList &values)
{
    const int count = parameterCount();
    // The count must match exactly. With too few or too many values nothing is bound and m_error
    // says how many were expected.
    if (values.size() != count) {
        m_error = QStringLiteral("The statement takes %1 parameters, %2 given").arg(count).arg(values.size());
        return false;
    }
    // Parameter indexes are 1-based, so values.at(0) binds index 1. A failed bind stops the loop
    // and leaves the earlier parameters bound.
    for (int i = 0; i < count; ++i) {
        if (!bind(i + 1, values.at(i)))
            return false;
    }
    return true;
}

bool Statement::bindNamed(const QVariantMap &values)
{
    const int count = parameterCount();
    for (int i = 1; i <= count; ++i) {
        const QString name = parameterName(i);
        // An anonymous ? cannot be bound by name. Binding stops at it, and the parameters before
        // it stay bound.
        if (name.isEmpty()) {
            m_error = QStringLiteral("Parameter %1 has no name").arg(i);
            return false;
        }
        QVariant value;
        // An exact key wins. Only when there is none are the keys scanned ignoring case, and the
        // first match in the map's sorted key order is used. No match leaves value invalid, which
        // bindValue binds as NULL.
        auto it = values.constFind(name);
        if (it != values.constEnd()) {
            value = it.value();
        } else {
            for (auto j = values.constBegin(); j != values.constEnd(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    value = j.value();
                    break;
                }
            }
        }
        if (!bind(i, value))
            return false;
    }
    return true;
}

void Statement::clearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

Statement::StepResult Statement::step()
{
    if (!m_stmt) {
        m_error = QStringLiteral("The statement is not prepared");
        return Error;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Row;
    if (rc == SQLITE_DONE)
        return Done;
    // The message is taken from the connection first. The statement is then reset so that a later
    // step() runs it from the start.
    m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    sqlite3_reset(m_stmt);
    return Error;
}

void Statement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

QVariant Statement::value(int column) const
{
    return m_stmt ? columnValue(m_stmt, column) : QVariant();
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // An invalid QVariant and a typed null, such as a null QString, both bind SQL NULL.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        // A bool is stored as the integer 0 or 1.
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Every integer type goes through toLongLong and binds as a 64-bit INTEGER.
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(stmt, index, 0); // a null pointer would bind NULL
        // SQLITE_TRANSIENT makes SQLite copy the bytes now. This is needed because bytes is a
        // local that is destroyed when the function returns.
        return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return sqlite3_bind_null(stmt, index);
        const QByteArray text = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return sqlite3_bind_null(stmt, index);
        // The format drops milliseconds and writes no time zone, so a time of 09:05:07.250 keeps
        // only 09:05:07.
        const QByteArray text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid())
            return sqlite3_bind_null(stmt, index);
        const QByteArray text = t.toString(QStringLiteral("HH:mm:ss")).toUtf8();
        return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    // Any other type, QString included, binds as its toString() text.
    const QByteArray text = value.toString().toUtf8();
    // constData() of an empty QByteArray is "", so empty text stays text, not NULL
    return sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text pointer is fetched before its byte count, the order SQLite asks for so that the
        // count describes that same text. The explicit size keeps embedded NUL characters.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return QVariant(QString::fromUtf8(text, size));
    }
    case SQLITE_BLOB: {
        const void *blob = sqlite3_column_blob(stmt, column);
        const int size = sqlite3_column_bytes(stmt, column);
        return QVariant(QByteArray(static_cast<const char *>(blob), size));
    }
    // SQLITE_NULL arrives here and yields an invalid QVariant.
    default:
        return QVariant();
    }
}

} // namespace platform::data
