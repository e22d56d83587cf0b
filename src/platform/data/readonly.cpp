#include "platform/data/readonly.h"

#include "platform/data/connection.h"
#include "platform/data/sqlite_p.h"

#include <QObject>
#include <QStringList>

#include <cstring>

namespace platform::data {

namespace {

// Columns that hold secrets, as "table.column" in lower case; a new secret is one more line.
const QStringList kSecretColumns = {
    QStringLiteral("user_list.password"),
};

// PRAGMAs that only read the schema: allowed with any argument (a table or index name).
constexpr const char *kSchemaPragmas[] = {"table_info", "index_list", "index_info", "index_xinfo", "foreign_key_list"};
// PRAGMAs allowed only to read their value: with an argument they would set it.
constexpr const char *kValuePragmas[] = {"user_version", "encoding", "collation_list", "database_list"};
// Functions that act on the connection or the files instead of computing a value.
constexpr const char *kActingFunctions[] = {"sqlcipher_export", "load_extension", "fts3_tokenizer"};

template<std::size_t N>
bool listed(const char *const (&names)[N], const char *name)
{
    for (const char *n : names)
        if (name && sqlite3_stricmp(n, name) == 0)
            return true;
    return false;
}

// The SQL words of an action SQLite asks about, for the refusal shown to the user.
QString actionName(int action, const char *arg1, const char *arg2)
{
    const auto text = [](const char *s) { return QString::fromUtf8(s ? s : ""); };
    // Creating or dropping is first asked as a write of the schema table.
    const bool schema = arg1 && (sqlite3_stricmp(arg1, "sqlite_master") == 0 || sqlite3_stricmp(arg1, "sqlite_temp_master") == 0);
    if (schema && (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE))
        return QStringLiteral("CREATE/DROP/ALTER");
    switch (action) {
    case SQLITE_PRAGMA:
        return QStringLiteral("PRAGMA ") + text(arg1);
    case SQLITE_FUNCTION:
        return text(arg2) + QStringLiteral("()");
    case SQLITE_ATTACH:
        return QStringLiteral("ATTACH");
    case SQLITE_DETACH:
        return QStringLiteral("DETACH");
    case SQLITE_INSERT:
        return QStringLiteral("INSERT");
    case SQLITE_UPDATE:
        return QStringLiteral("UPDATE");
    case SQLITE_DELETE:
        return QStringLiteral("DELETE");
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return text(arg1).toUpper();
    case SQLITE_ALTER_TABLE:
        return QStringLiteral("ALTER TABLE");
    case SQLITE_REINDEX:
        return QStringLiteral("REINDEX");
    case SQLITE_ANALYZE:
        return QStringLiteral("ANALYZE");
    case SQLITE_CREATE_VTABLE:
        return QStringLiteral("CREATE VIRTUAL TABLE");
    case SQLITE_DROP_VTABLE:
        return QStringLiteral("DROP VIRTUAL TABLE");
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
        return QStringLiteral("CREATE INDEX");
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
        return QStringLiteral("CREATE TABLE");
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
        return QStringLiteral("CREATE TRIGGER");
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        return QStringLiteral("CREATE VIEW");
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
        return QStringLiteral("DROP INDEX");
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
        return QStringLiteral("DROP TABLE");
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
        return QStringLiteral("DROP TRIGGER");
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
        return QStringLiteral("DROP VIEW");
    default:
        return QStringLiteral("operation %1").arg(action);
    }
}

// Lives as a child of the reading connection, so it outlasts the handle it is installed on
// (the connection closes its handle in its own destructor, before its children go).
class ReaderGuard : public QObject
{
public:
    explicit ReaderGuard(Connection *conn) : QObject(conn) { setObjectName(QStringLiteral("readerGuard")); }

    void install(sqlite3 *db)
    {
        sqlite3_set_authorizer(db, &ReaderGuard::authorize, this);
        m_installedOn = db;
    }
    bool isInstalledOn(sqlite3 *db) const { return db && m_installedOn == db; }
    // The first refusal since the last clear.
    QString refused() const { return m_refused; }
    void clear() { m_refused.clear(); }

private:
    static int authorize(void *self, int action, const char *arg1, const char *arg2, const char *, const char *)
    {
        auto *guard = static_cast<ReaderGuard *>(self);
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            // Read as NULL rather than refused: a query that lists a table with * keeps working,
            // and a condition on the column can tell nothing about it.
            if (arg1 && arg2 && kSecretColumns.contains(QString::fromUtf8(arg1).toLower() + QLatin1Char('.') +
                                                        QString::fromUtf8(arg2).toLower()))
                return SQLITE_IGNORE;
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (!listed(kActingFunctions, arg2))
                return SQLITE_OK;
            break;
        case SQLITE_PRAGMA:
            if (listed(kSchemaPragmas, arg1) || (listed(kValuePragmas, arg1) && !arg2))
                return SQLITE_OK;
            break;
        default:
            break;
        }
        if (guard->m_refused.isEmpty())
            guard->m_refused = actionName(action, arg1, arg2);
        return SQLITE_DENY;
    }

    sqlite3 *m_installedOn = nullptr;
    QString m_refused;
};

ReaderGuard *guardOf(const Connection &conn)
{
    return dynamic_cast<ReaderGuard *>(conn.findChild<QObject *>(QStringLiteral("readerGuard"), Qt::FindDirectChildrenOnly));
}

} // namespace

const QStringList &secretColumns()
{
    return kSecretColumns;
}

bool openReader(Connection &reader, const Connection &source, const QString &password, QString *error)
{
    if (!source.isOpen()) {
        if (error)
            *error = QStringLiteral("the database is not open");
        return false;
    }
    ReaderGuard *guard = guardOf(reader);
    if (reader.isOpen() && reader.path() == source.path() && guard && guard->isInstalledOn(reader.handle()))
        return true;
    reader.close();
    if (!reader.open(source.path(), password, Connection::OpenMode::ReadOnly)) {
        if (error)
            *error = reader.lastError();
        return false;
    }
    // A second lock: even a statement that slipped past the check cannot write through here.
    if (!reader.execute(QStringLiteral("PRAGMA query_only=1"))) {
        if (error)
            *error = reader.lastError();
        reader.close();
        return false;
    }
    if (!guard)
        guard = new ReaderGuard(&reader);
    guard->install(reader.handle());
    // What was compiled before the authorizer was never asked about: not reused.
    reader.clearStatementCache();
    return true;
}

StatementCheck checkReadingStatement(Connection &conn, const QString &sql, QString *why)
{
    ReaderGuard *guard = guardOf(conn);
    if (guard)
        guard->clear();
    const Statement stmt = conn.prepare(sql);
    if (!stmt.isValid()) {
        // The authorizer stops the compiler at the first refused action; the compiler's message
        // then only says "not authorized".
        const QString refused = guard ? guard->refused() : QString();
        if (why)
            *why = refused.isEmpty() ? conn.lastError() : refused;
        return refused.isEmpty() ? StatementCheck::Invalid : StatementCheck::Refused;
    }
    if (!stmt.isReadOnly()) {
        if (why)
            *why = QStringLiteral("a change to the database");
        return StatementCheck::Refused;
    }
    return StatementCheck::Reading;
}

bool isReadingStatement(Connection &conn, const QString &sql, QString *why)
{
    return checkReadingStatement(conn, sql, why) == StatementCheck::Reading;
}

} // namespace platform::data
