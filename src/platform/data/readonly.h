#pragma once
// Running statements that were written outside the program (saved queries) so that they can
// only read: a second connection to the same file opened read-only, an authorizer on it that
// SQLite consults while it compiles each statement, and a check of the compiled statement before
// it steps.

#include <QString>
#include <QStringList>

namespace platform::data {

class Connection;

// Opens reader on the file of source (which must be open) read-only, with writes also switched
// off inside SQLite; keeps it when it is already open on that file. Before anything else is
// compiled on it, an authorizer lets statements only read: every PRAGMA but a few that read the
// schema, ATTACH, DETACH, functions that act (sqlcipher_export, load_extension) and every
// writing action are refused at compile time, so the cipher's own pragmas (key, rekey,
// kdf_iter, cipher_*) never act; the secret columns (secretColumns()) read as NULL. False with
// *error when the file cannot be opened so.
bool openReader(Connection &reader, const Connection &source, const QString &password, QString *error = nullptr);

// Columns no statement on a reader can see, as "table.column" in lower case: they read as NULL
// wherever a statement names them (result, condition, order, join, view), so no query can show
// them nor test their value.
const QStringList &secretColumns();

enum class StatementCheck {
    Reading,  // compiles as one statement that only reads
    Refused,  // compiles or would, but writes or uses what a reader may not
    Invalid,  // does not compile
};

// Compiles sql on conn and tells whether it only reads. *why: for Refused, what was refused as
// SQL names it ("PRAGMA key", "ATTACH", "DELETE", "sqlcipher_export()"); for Invalid, the
// compiler's message. A refusal leaves the connection as it was.
StatementCheck checkReadingStatement(Connection &conn, const QString &sql, QString *why = nullptr);

// Whether sql compiles on conn as one statement that cannot change any database.
bool isReadingStatement(Connection &conn, const QString &sql, QString *why = nullptr);

} // namespace platform::data
