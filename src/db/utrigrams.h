#pragma once
// Three-character pieces of the study numbers and patient names, kept by triggers in a table of
// their own per column (gram, rowid of the row). A search for a text anywhere in the column
// (LIKE '%key%') looks up the rows holding every piece of the key instead of reading the whole
// column, and still checks LIKE on them, so the rows found are exactly those of the plain search.
// A key with no run of three characters outside the wildcards has no pieces: it reads the column.

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace platform::data {
class Connection;
}

namespace trigrams {

struct Index
{
    const char *table;  // the searched table
    const char *column; // its searched column
    const char *grams;  // the table of pieces: (gram, rid) with rid the table's rowid; and
                        // <grams>_count: (gram, n) with n the rows holding the piece
};

extern const Index StudyNumber;
extern const Index PatientName;
const std::vector<const Index *> &all();

// The runs of plain characters of a LIKE pattern, between its wildcards % and _. With an escape
// character, an escaped character is a plain one (as LIKE ... ESCAPE takes it).
QStringList literalRuns(const QString &pattern, QChar escape = QChar());

// The distinct three-character pieces of the runs, with A-Z folded to a-z as LIKE and lower()
// fold them (other letters keep their case, as they do in LIKE without ICU).
QStringList piecesOf(const QStringList &runs);

// A select of the rowids of index.table that may match the pattern, binding its pieces into
// params as :<prefix>0, :<prefix>1 ...; empty when the pattern has no piece (then the column is
// read). The rarest pieces lead, as their counts say.
QString candidateRows(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                      QVariantMap &params, const QString &prefix = QStringLiteral("tg"));

// A select of the rowids of index.table whose column is LIKE the pattern bound as :param (with
// ESCAPE when escape is given): through the table of pieces when the pattern has any.
QString rowsLike(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                 const QString &param, QVariantMap &params);

// The statements that build the table of pieces and their counts again from the whole table,
// the pieces in order so that the table is written front to back.
QStringList rebuildSql(const Index &index);

} // namespace trigrams
