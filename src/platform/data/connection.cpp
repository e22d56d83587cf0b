/*
 * Opens an SQLite file through the cipher's key call, checks the key with a first read and turns
 * each failure into a readable lastError text. prepare hands out Statement objects from a cache of
 * prepared statements keyed by SQL text. A borrowed entry is marked inUse and comes back through
 * giveBack, which resets it for the next borrower. execute and scalar go prepare, then bind, then
 * run. The transaction methods issue BEGIN, COMMIT and ROLLBACK and inform an optional observer;
 * Transaction wraps them so that an uncommitted transaction is rolled back when it goes out of
 * scope.
 */
#include "platform/data/connection.h"

#include "platform/data/sqlite_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <vector>

namespace platform::data {

// One cached prepared statement. inUse is true while a Statement holds it, and prepare never hands
// the same entry to two holders at once.
struct StatementCacheEntry
{
    QString sql;
    sqlite3_stmt *stmt = nullptr;
    bool inUse = false;
    bool orphaned = false; // dropped from the cache while borrowed: finalized on return
};

namespace {

constexpr int MaxCachedStatements = 96;

// sqlite3_open_v2 can leave db null when it cannot allocate the handle at all, hence the fallback
// text.
QString dbMessage(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Why a file refused the key: without a key it cannot be told for sure, so judge by the shape.
QString describeUnreadable(const QString &path, bool withPassword)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(16);
    const qint64 size = QFileInfo(path).size();
    // Judged by shape: a plaintext SQLite header together with a password means an unencrypted
    // file. Otherwise a file of at least 1024 bytes in whole 512-byte multiples looks like
    // encrypted pages, so the password is wrong, and anything else is not a database. Example:
    // 4096 bytes with an unreadable head gives wrong password; 700 bytes gives not a database.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")) && withPassword)
        return QStringLiteral("The database file is not encrypted, it cannot be opened with a password: %1").arg(path);
    if (size >= 1024 && size % 512 == 0)
        return QStringLiteral("Wrong password for the database file %1").arg(path);
    return QStringLiteral("The file is not a database: %1").arg(path);
}

// Only an empty tail counts here; a tail of blanks or comments goes on to prepare's second
// sqlite3_prepare_v2, which returns no statement for it.
bool onlyCommentsOrSpace(const char *tail)
{
    // sqlite3_prepare gives no statement for a tail of blanks and comments, so ask it
    return tail == nullptr || *tail == '\0';
}

} // namespace

struct ConnectionPrivate
{
    sqlite3 *db = nullptr;
    QString path;
    QString lastError;
    QHash<QString, StatementCacheEntry *> cache;
    // Entries dropped from the cache while borrowed; giveBack deletes each when its Statement
    // returns it.
    std::vector<StatementCacheEntry *> orphans;
    WriteObserver writeObserver;
    TransactionObserver transactionObserver;

    void dropCache()
    {
        // A borrowed statement cannot be finalized under its holder, so it is flagged and parked;
        // free ones are finalized and deleted now.
        for (StatementCacheEntry *e : std::as_const(cache)) {
            if (e->inUse) {
                e->orphaned = true;
                orphans.push_back(e);
            } else {
                sqlite3_finalize(e->stmt);
                delete e;
            }
        }
        cache.clear();
    }
};

Connection::Connection(QObject *parent)
    : QObject(parent), d(std::make_unique<ConnectionPrivate>())
{
}

namespace {

// Opening a database that keeps a write-ahead log writes its shared-memory index first: on a
// full disk that fails as an input/output error, which reads like a damaged file. Says what it
// is when the disk is (nearly) full; empty otherwise.
QString describeFullDisk(const QString &path, int rc)
{
    // With extended result codes on, the low byte is the primary code: any SQLITE_IOERR_ variant
    // masks to SQLITE_IOERR.
    const int primary = rc & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL && primary != SQLITE_CANTOPEN)
        return {};
    constexpr qint64 kNeeded = 64LL * 1024 * 1024; // the index, the log's growth and a margin
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (!disk.isValid() || disk.bytesAvailable() >= kNeeded)
        return {};
    // Example: 10485760 free bytes show as "10.0".
    const auto mib = [](qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); };
    return QStringLiteral("The disk holding %1 is full: %2 MB free, at least %3 MB are needed to open the database. "
                          "Free space on that disk (%4) and start again.")
        .arg(QDir::toNativeSeparators(path), mib(disk.bytesAvailable()), mib(kNeeded),
             QDir::toNativeSeparators(disk.rootPath()));
}

} // namespace

Connection::~Connection()
{
    close();
}

bool Connection::open(const QString &path, const QString &password, OpenMode mode)
{
    // Reopening closes the current database first, which also drops its statement cache.
    close();
    d->lastError.clear();
    if (path.isEmpty()) {
        d->lastError = QStringLiteral("No database file name given");
        return false;
    }
    if (QFileInfo(path).isDir()) {
        d->lastError = QStringLiteral("The file is not a database: %1 is a folder").arg(path);
        return false;
    }
    int flags = 0;
    switch (mode) {
    case OpenMode::ReadWriteCreate: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadWrite: flags = SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags = SQLITE_OPEN_READONLY; break;
    }
    sqlite3 *db = nullptr;
    // QFile::encodeName gives the path in the local 8-bit encoding used for file names.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        d->lastError = QStringLiteral("Cannot open the database file %1: %2").arg(path, dbMessage(db));
        // A handle can come back even on failure, and it still has to be closed.
        sqlite3_close(db);
        return false;
    }
    // Extended codes keep the detail for messages, while the rc & 0xff checks below still find the
    // primary code.
    sqlite3_extended_result_codes(db, 1);
    // A locked database is retried for up to 5000 ms before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db, 5000);
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        // The key has to be set before any read, because the first page read already needs it.
        rc = sqlite3_key(db, key.constData(), int(key.size()));
        if (rc != SQLITE_OK) {
            d->lastError = QStringLiteral("Cannot set the key of %1: %2").arg(path, dbMessage(db));
            sqlite3_close(db);
            return false;
        }
    }
    // The first read decrypts page 1: it fails for a wrong key or a foreign file.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A wrong key and a file that is no database both give NOTADB; the file's shape picks the
        // message.
        if ((rc & 0xff) == SQLITE_NOTADB)
            d->lastError = describeUnreadable(path, !password.isEmpty());
        else if (const QString full = describeFullDisk(path, rc); !full.isEmpty())
            d->lastError = full;
        else
            d->lastError = QStringLiteral("Cannot read the database file %1: %2").arg(path, dbMessage(db));
        sqlite3_close(db);
        return false;
    }
    if (mode != OpenMode::ReadOnly) {
        // A file that keeps a write-ahead log (the station's own database) stays so: leaving it
        // would need every other connection to the file closed.
        bool wal = false;
        sqlite3_stmt *st = nullptr;
        // journal_mode returns one row naming the mode. Comparing 4 bytes includes the terminator
        // of "wal", so only exactly "wal", in any case, matches.
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            wal = sqlite3_strnicmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "wal", 4) == 0;
        sqlite3_finalize(st);
        char *msg = nullptr;
        // Read-only connections skip this, because they cannot change the journal or the sync
        // setting.
        rc = sqlite3_exec(db, wal ? "PRAGMA synchronous=FULL;" : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;",
                          nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            d->lastError = QStringLiteral("Cannot set up the journal of %1: %2")
                               .arg(path, QString::fromUtf8(msg ? msg : sqlite3_errmsg(db)));
            sqlite3_free(msg);
            sqlite3_close(db);
            return false;
        }
    }
    // Every page read into the cache is decrypted first; with the default 2 MB a search through a
    // 100,000-row table decrypted it again on each run (108 ms, 27 ms with this cache).
    sqlite3_exec(db, "PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    // Only a handle that passed every check is kept; each failure path above closed its own
    // handle.
    d->db = db;
    d->path = path;
    return true;
}

void Connection::close()
{
    if (!d->db)
        return;
    // Free cached statements are finalized before the handle goes; borrowed ones stay parked as
    // orphans until they are given back.
    d->dropCache();
    // close_v2 waits for statements still borrowed by a caller
    sqlite3_close_v2(d->db);
    // Cleared at once, so isOpen and prepare treat the connection as closed even while close_v2
    // still waits on borrowed statements.
    d->db = nullptr;
    d->path.clear();
}

bool Connection::isOpen() const
{
    return d->db != nullptr;
}

QString Connection::path() const
{
    return d->path;
}

sqlite3 *Connection::handle() const
{
    return d->db;
}

QString Connection::lastError() const
{
    return d->lastError;
}

void Connection::setLastError(const QString &text)
{
    d->lastError = text;
}

Statement Connection::prepare(const QString &sql)
{
    if (!d->db) {
        d->lastError = QStringLiteral("The database is not open");
        return Statement();
    }
    // The key is the exact text, so SQL differing only in spacing or case gets its own entry.
    auto it = d->cache.constFind(sql);
    // A free cached entry is reused as it is; giveBack already reset it and cleared its bindings.
    if (it != d->cache.constEnd() && !it.value()->inUse) {
        it.value()->inUse = true;
        return Statement(this, it.value()->stmt, it.value());
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(d->db, text.constData(), int(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        d->lastError = dbMessage(d->db) + QStringLiteral(" | SQL: ") + sql;
        sqlite3_finalize(stmt);
        return Statement();
    }
    // Empty or comment-only SQL compiles with SQLITE_OK but gives no statement.
    if (!stmt) {
        d->lastError = QStringLiteral("No statement in the SQL text: ") + sql;
        return Statement();
    }
    if (!onlyCommentsOrSpace(tail)) {
        sqlite3_stmt *next = nullptr;
        const char *end = text.constData() + text.size();
        // The rest is prepared only to see whether it holds a statement. "SELECT 1; -- done"
        // passes because next stays null; "SELECT 1; SELECT 2" is refused, and so is a tail that
        // fails to compile.
        rc = sqlite3_prepare_v2(d->db, tail, int(end - tail), &next, nullptr);
        const bool second = next != nullptr || rc != SQLITE_OK;
        sqlite3_finalize(next);
        if (second) {
            sqlite3_finalize(stmt);
            d->lastError = QStringLiteral("Only one statement can run at a time | SQL: ") + sql;
            return Statement();
        }
    }
    // The busy entry keeps its cache slot, and this second statement is not cached.
    if (it != d->cache.constEnd()) // the cached one is busy (a nested use): a private copy
        return Statement(this, stmt, nullptr);
    // At the limit, one free entry is evicted: the first in QHash's order, which is arbitrary.
    // When all 96 are borrowed, none is evicted and the cache grows past the limit.
    if (d->cache.size() >= MaxCachedStatements) {
        for (auto j = d->cache.begin(); j != d->cache.end(); ++j) {
            if (!j.value()->inUse) {
                sqlite3_finalize(j.value()->stmt);
                delete j.value();
                // erase invalidates j, so the loop stops right after it.
                d->cache.erase(j);
                break;
            }
        }
    }
    // Created as inUse, because it is handed out at once.
    auto *entry = new StatementCacheEntry{sql, stmt, true, false};
    d->cache.insert(sql, entry);
    return Statement(this, stmt, entry);
}

void Connection::giveBack(StatementCacheEntry *entry)
{
    // An orphan has no cache slot to return to, so it is finalized and taken off the parking list.
    if (entry->orphaned) {
        sqlite3_finalize(entry->stmt);
        std::erase(d->orphans, entry);
        delete entry;
        return;
    }
    // Reset and cleared bindings leave the statement as a fresh prepare would, so the next
    // borrower sees none of the old values.
    sqlite3_reset(entry->stmt);
    sqlite3_clear_bindings(entry->stmt);
    entry->inUse = false;
}

bool Connection::run(Statement &stmt, QVariant *first)
{
    // Steps until Done; the rows of a statement that is not a scalar are read and thrown away.
    for (;;) {
        const Statement::StepResult r = stmt.step();
        if (r == Statement::Error) {
            d->lastError = stmt.errorText() + QStringLiteral(" | SQL: ") + stmt.sql();
            return false;
        }
        if (r == Statement::Done)
            break;
        // When first is given and no row comes, it stays an invalid QVariant while run still
        // returns true, which is how scalar tells no row from an error.
        if (first) {
            *first = stmt.value(0);
            break; // a scalar needs the first row only
        }
    }
    // The reset ends the statement's run, so it holds no read lock while it waits in the cache.
    stmt.reset();
    d->lastError.clear();
    return true;
}

bool Connection::runBound(const QString &sql, const std::function<bool(Statement &)> &bind, QVariant *first)
{
    Statement stmt = prepare(sql);
    if (!stmt.isValid())
        return false;
    // A failed bind is reported with the statement's own error text plus the SQL.
    if (!bind(stmt)) {
        d->lastError = stmt.errorText() + QStringLiteral(" | SQL: ") + sql;
        return false;
    }
    return run(stmt, first);
}

bool Connection::execute(const QString &sql, const QVariantList &params)
{
    return runBound(sql, [&](Statement &s) { return s.bindPositional(params); }, nullptr);
}

bool Connection::execute(const QString &sql, const QVariantMap &params)
{
    return runBound(sql, [&](Statement &s) { return s.bindNamed(params); }, nullptr);
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params, bool *ok)
{
    QVariant value;
    const bool good = runBound(sql, [&](Statement &s) { return s.bindPositional(params); }, &value);
    if (ok)
        *ok = good;
    return value;
}

QVariant Connection::scalar(const QString &sql, const QVariantMap &params, bool *ok)
{
    QVariant value;
    const bool good = runBound(sql, [&](Statement &s) { return s.bindNamed(params); }, &value);
    if (ok)
        *ok = good;
    return value;
}

int Connection::changes() const
{
    return d->db ? sqlite3_changes(d->db) : 0;
}

qint64 Connection::lastInsertRowId() const
{
    return d->db ? sqlite3_last_insert_rowid(d->db) : 0;
}

bool Connection::beginTransaction()
{
    if (!d->db) {
        d->lastError = QStringLiteral("The database is not open");
        return false;
    }
    if (inTransaction()) {
        d->lastError = QStringLiteral("A transaction is already open");
        return false;
    }
    // A writer takes the write lock at the start and so waits its turn (the busy timeout) behind
    // another writer. A transaction begun deferred that reads first is refused at once when it
    // then writes while another holds the lock ("database is locked"): SQLite cannot let a
    // reader wait for a writer. A read-only connection cannot take the lock and begins deferred.
    const bool readOnly = sqlite3_db_readonly(d->db, "main") == 1;
    if (!execute(readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // The observer hears Begin only after BEGIN succeeded.
    if (d->transactionObserver)
        d->transactionObserver(TransactionEvent::Begin, nullptr);
    return true;
}

bool Connection::commit()
{
    if (!inTransaction()) {
        d->lastError = QStringLiteral("No transaction is open");
        return false;
    }
    if (d->transactionObserver) {
        QString error;
        // The observer can veto the commit with an error text; the transaction then stays open for
        // the caller to roll back.
        if (!d->transactionObserver(TransactionEvent::BeforeCommit, &error)) {
            d->lastError = error.isEmpty() ? QStringLiteral("The transaction was refused before its commit") : error;
            return false;
        }
    }
    return execute(QStringLiteral("COMMIT"));
}

bool Connection::rollback()
{
    if (!inTransaction()) {
        d->lastError = QStringLiteral("No transaction is open");
        return false;
    }
    // The observer hears Rollback even when ROLLBACK failed, so it resets its own state either
    // way.
    const bool ok = execute(QStringLiteral("ROLLBACK"));
    if (d->transactionObserver)
        d->transactionObserver(TransactionEvent::Rollback, nullptr);
    return ok;
}

bool Connection::inTransaction() const
{
    // SQLite leaves autocommit mode exactly while a transaction is open; a closed connection is
    // never in one.
    return d->db && sqlite3_get_autocommit(d->db) == 0;
}

void Connection::setWriteObserver(WriteObserver observer) { d->writeObserver = std::move(observer); }

void Connection::setTransactionObserver(TransactionObserver observer) { d->transactionObserver = std::move(observer); }

const WriteObserver &Connection::writeObserver() const { return d->writeObserver; }

bool Connection::changePassword(const QString &newPassword)
{
    if (!d->db) {
        d->lastError = QStringLiteral("The database is not open");
        return false;
    }
    if (newPassword.isEmpty()) {
        d->lastError = QStringLiteral("The new password is empty");
        return false;
    }
    if (inTransaction()) {
        d->lastError = QStringLiteral("Cannot change the password inside a transaction");
        return false;
    }
    // Cached statements are finalized before the rekey, and borrowed ones are parked as orphans.
    d->dropCache();
    const QByteArray key = newPassword.toUtf8();
    const int rc = sqlite3_rekey(d->db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK) {
        d->lastError = QStringLiteral("Cannot change the password: ") + dbMessage(d->db);
        return false;
    }
    d->lastError.clear();
    return true;
}

bool Connection::tableExists(const QString &table)
{
    bool ok = false;
    const QVariant n = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
                              QVariantList{table}, &ok);
    // A failed query gives false, just as a missing table does.
    return ok && n.toLongLong() > 0;
}

QString Connection::quoteIdentifier(const QString &name)
{
    QString q = name;
    // Example: a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

int Connection::cachedStatementCount() const
{
    return int(d->cache.size());
}

void Connection::clearStatementCache()
{
    d->dropCache();
}

Transaction::Transaction(Connection &conn)
    : m_conn(conn)
{
    // This fails, leaving m_active false, when a transaction is already open, so this object never
    // takes over a transaction it did not begin.
    m_active = m_conn.beginTransaction();
}

Transaction::~Transaction()
{
    // The inTransaction check skips the rollback when SQLite has already ended the transaction on
    // its own.
    if (m_active && m_conn.inTransaction())
        m_conn.rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // A refused commit (a deferred constraint, a full disk) leaves the transaction open; it stays
    // ours, and is rolled back when we go.
    if (!m_conn.commit())
        return false;
    m_active = false;
    return true;
}

bool Transaction::rollback()
{
    if (!m_active)
        return false;
    // Marked inactive first, so even a failed ROLLBACK leaves nothing for the destructor to retry.
    m_active = false;
    return m_conn.rollback();
}

} // namespace platform::data
