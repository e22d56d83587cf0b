#include "platform/data/readonly.h"

#include "platform/data/connection.h"
#include "platform/data/sqlite_p.h"

namespace platform::data {

bool openReader(Connection &reader, const Connection &source, const QString &password, QString *error)
{
    if (!source.isOpen()) {
        if (error)
            *error = QStringLiteral("the database is not open");
        return false;
    }
    if (reader.isOpen() && reader.path() == source.path())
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
    return true;
}

bool isReadingStatement(Connection &conn, const QString &sql, QString *why)
{
    const Statement stmt = conn.prepare(sql);
    if (!stmt.isValid()) {
        if (why)
            *why = conn.lastError();
        return false;
    }
    if (!stmt.isReadOnly()) {
        if (why)
            *why = QStringLiteral("the statement would change the database");
        return false;
    }
    return true;
}

} // namespace platform::data
