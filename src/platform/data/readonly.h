#pragma once
// Running statements that were written outside the program (saved queries) so that they can
// only read: a second connection to the same file opened read-only, and a check of the compiled
// statement before it steps.

#include <QString>

namespace platform::data {

class Connection;

// Opens reader on the file of source (which must be open) read-only, with writes also switched
// off inside SQLite; keeps it when it is already open on that file. False with *error when the
// file cannot be opened so.
bool openReader(Connection &reader, const Connection &source, const QString &password, QString *error = nullptr);

// Whether sql compiles on conn as one statement that cannot change any database. False with
// *why: the compiler's message, or that the statement would write.
bool isReadingStatement(Connection &conn, const QString &sql, QString *why = nullptr);

} // namespace platform::data
