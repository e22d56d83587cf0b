#pragma once
// One encrypted SQLite database file. Every value reaches SQL as a bound parameter; the key is
// handed to the cipher directly and never appears in SQL text.

#include "platform/data/rowwrite.h"
#include "platform/data/statement.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

struct sqlite3;

namespace platform::data {

struct ConnectionPrivate;


class Connection : public QObject
{
    Q_OBJECT
public:
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Opens (and with ReadWriteCreate creates) the file with the password; an empty password
    // opens a plain database. Checks the key by reading the schema: a wrong password or a file
    // that is not a database gives false and a clear lastError(), never a crash.
    // Journal: rollback journal (DELETE) with synchronous=FULL, so an interrupted transaction
    // leaves the previous state; a file switched to a write-ahead log keeps it.
    bool open(const QString &path, const QString &password, OpenMode mode = OpenMode::ReadWriteCreate);
    void close();
    bool isOpen() const;
    QString path() const;
    sqlite3 *handle() const;

    // The text of the last failure of this connection or of a dataset on it; empty after success.
    QString lastError() const;
    void setLastError(const QString &text);

    // Prepares one statement, from the statement cache when the same text was prepared before.
    // Text holding a second statement is refused.
    Statement prepare(const QString &sql);

    // Runs one statement with positional (?) or named (:name) parameters.
    bool execute(const QString &sql, const QVariantList &params = {});
    bool execute(const QString &sql, const QVariantMap &params);
    // The first column of the first row; an invalid QVariant when there is no row or on error
    // (ok tells them apart).
    QVariant scalar(const QString &sql, const QVariantList &params = {}, bool *ok = nullptr);
    QVariant scalar(const QString &sql, const QVariantMap &params, bool *ok = nullptr);

    int changes() const;          // rows changed by the last INSERT, UPDATE or DELETE
    qint64 lastInsertRowId() const;

    // Begins IMMEDIATE (with the write lock) unless the connection is read-only.
    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    // The observer of the rows datasets write on this connection; empty for none. While one is
    // set, each write and its observation run under a savepoint of their own.
    void setWriteObserver(WriteObserver observer);
    const WriteObserver &writeObserver() const;
    void setTransactionObserver(TransactionObserver observer);

    // Re-encrypts the open database with a new password (empty: decrypts it).
    bool changePassword(const QString &newPassword);

    bool tableExists(const QString &table);
    // Quotes an identifier for SQL text ("name", inner quotes doubled).
    static QString quoteIdentifier(const QString &name);

    // Prepared statements kept for reuse (post and open reuse theirs).
    int cachedStatementCount() const;
    void clearStatementCache();

private:
    friend class Statement;
    void giveBack(StatementCacheEntry *entry);
    bool run(Statement &stmt, QVariant *first);
    // Prepares, binds through bind, and runs; the first value of the first row into first.
    bool runBound(const QString &sql, const std::function<bool(Statement &)> &bind, QVariant *first);
    std::unique_ptr<ConnectionPrivate> d;
};

// Rolls back on destruction unless committed; joins nothing: fails when a transaction is open.
class Transaction
{
public:
    explicit Transaction(Connection &conn);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool isActive() const { return m_active; }
    bool commit();
    bool rollback();

private:
    Connection &m_conn;
    bool m_active = false;
};

} // namespace platform::data
