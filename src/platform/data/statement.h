#pragma once
// One prepared statement of a Connection. Move-only; statements borrowed from the connection's
// cache go back to it (reset, bindings cleared) when the Statement is destroyed. A Statement must
// not outlive the Connection that made it.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

struct sqlite3_stmt;

namespace platform::data {

class Connection;
struct StatementCacheEntry;

class Statement
{
public:
    enum StepResult { Row, Done, Error };

    Statement() = default;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    bool isValid() const { return m_stmt != nullptr; }
    sqlite3_stmt *handle() const { return m_stmt; }
    QString sql() const;

    // True when the statement cannot change the database (SELECT, most PRAGMAs).
    bool isReadOnly() const;

    int parameterCount() const;
    QString parameterName(int index) const; // 1-based; without its ':', '@' or '$'
    bool bind(int index, const QVariant &value); // 1-based
    // Binds ?, ?NNN and named parameters in their order of appearance.
    bool bindPositional(const QVariantList &values);
    // Binds :name, @name and $name by name, ignoring case; a name without a value binds NULL.
    bool bindNamed(const QVariantMap &values);
    void clearBindings();

    StepResult step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The column's value in the current row: NULL as an invalid QVariant, INTEGER as qlonglong,
    // REAL as double, TEXT as QString, BLOB as QByteArray.
    QVariant value(int column) const;

    QString errorText() const { return m_error; }

private:
    friend class Connection;
    Statement(Connection *conn, sqlite3_stmt *stmt, StatementCacheEntry *entry);
    void release();

    Connection *m_conn = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    StatementCacheEntry *m_entry = nullptr; // null for an uncached statement
    QString m_error;
};

// Binds one value: an invalid QVariant, an invalid date or time binds NULL; bool and integers
// bind INTEGER; floating types REAL; QByteArray a BLOB (an empty one stays an empty BLOB);
// dates as "yyyy-MM-dd", date-times as "yyyy-MM-dd HH:mm:ss", everything else as text.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);
QVariant columnValue(sqlite3_stmt *stmt, int column);

} // namespace platform::data
