/*
 * Narrows a search for a text anywhere in a column to the rows that hold every three-character
 * piece of it, and builds the statements that fill the piece tables again. literalRuns splits a
 * LIKE pattern into its plain runs, and piecesOf cuts those runs into distinct triples with A-Z
 * folded. candidateRows reads each piece's row count, puts the rarest first and turns them into a
 * select of rowids. rowsLike wraps that select with the LIKE itself, so the pieces only narrow the
 * rows and never decide a match.
 */
#include "db/utrigrams.h"

#include "platform/data/connection.h"

#include <algorithm>

namespace trigrams {

const Index StudyNumber{"study_infor", "study_num", "study_num_gram"};
const Index PatientName{"patient_infor", "name", "patient_name_gram"};

const std::vector<const Index *> &all()
{
    // Built once, on the first call, from the addresses of the two constants above; callers walk
    // it to treat every piece table alike.
    static const std::vector<const Index *> list{&StudyNumber, &PatientName};
    return list;
}

namespace {

// Whole characters, so that a character beyond the first plane is one, as LIKE counts it.
QStringList characters(const QString &text)
{
    QStringList chars;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is taken as one character, and an unpaired
        // surrogate stands alone; so a four-unit text made of a, an emoji pair and b gives three
        // entries.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        chars << text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
    }
    return chars;
}

} // namespace

QStringList literalRuns(const QString &pattern, QChar escape)
{
    QStringList runs;
    QString run;
    const auto end = [&] {
        if (!run.isEmpty())
            runs << run;
        run.clear();
    };
    const QStringList chars = characters(pattern);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString &c = chars.at(i);
        // The character after the escape joins the run even when it is % or _; so "%ab\%cd%" with
        // escape '\' gives the single run "ab%cd".
        if (!escape.isNull() && c == QString(escape)) {
            if (++i >= chars.size())
                break; // an escape with nothing after it matches nothing more
            run += chars.at(i);
        } else if (c == QLatin1String("%") || c == QLatin1String("_")) {
            // A wildcard closes the run, and end() drops empty runs, so "%%" or "a%%b" adds
            // nothing between the wildcards.
            end();
        } else {
            run += c;
        }
    }
    // The run still open at the end of the pattern is kept as well.
    end();
    return runs;
}

QStringList piecesOf(const QStringList &runs)
{
    QStringList pieces;
    for (const QString &run : runs) {
        QStringList chars = characters(run);
        // Only single ASCII capitals are folded; a surrogate pair (size 2) and any other letter
        // stay as they are.
        for (QString &c : chars)
            if (c.size() == 1 && c.at(0) >= QLatin1Char('A') && c.at(0) <= QLatin1Char('Z'))
                c = QChar(c.at(0).unicode() + ('a' - 'A'));
        // Pieces never span two runs, because a wildcard between them may stand for other
        // characters; a run of fewer than three characters gives none, and "abcd" gives "abc" and
        // "bcd".
        for (qsizetype i = 0; i + 2 < chars.size(); ++i) {
            const QString piece = chars.at(i) + chars.at(i + 1) + chars.at(i + 2);
            // Duplicates are skipped but first-seen order is kept, which stable_sort below keeps
            // for pieces with equal counts.
            if (!pieces.contains(piece))
                pieces << piece;
        }
    }
    return pieces;
}

namespace {

// Up to this many pieces besides the two rarest are looked up row by row; LIKE checks the rest.
constexpr int kLookedUp = 3;
// The two rarest pieces are walked side by side when the second names at most this many times
// the rows of the first; beyond, the second is looked up for each row of the first.
constexpr qint64 kWalkRatio = 16;

} // namespace

QString candidateRows(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                      QVariantMap &params, const QString &prefix)
{
    const QStringList pieces = piecesOf(literalRuns(pattern, escape));
    if (pieces.isEmpty())
        return {};
    const QString grams = QLatin1String(index.grams);
    // A piece no row holds has no count: nothing can match.
    std::vector<std::pair<qint64, QString>> counted;
    {
        QString marks;
        QVariantList values;
        for (const QString &p : pieces) {
            // One placeholder per piece, bound by position in the same order as values.
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
            values << p;
            // The count starts at 0, so a piece the count table does not name sorts first, and the
            // select it leads returns no row.
            counted.emplace_back(0, p);
        }
        auto q = conn.prepare(QStringLiteral("select gram, n from %1_count where gram in (%2)").arg(grams, marks));
        q.bindPositional(values);
        while (q.step() == platform::data::Statement::Row) {
            const QString gram = q.value(0).toString();
            // Each returned count is copied onto the piece with the same text.
            for (auto &c : counted)
                if (c.second == gram)
                    c.first = q.value(1).toLongLong();
        }
    }
    // Ascending counts: the rarest piece leads and the others only filter its rows.
    std::stable_sort(counted.begin(), counted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Pieces are bound in sorted order under the prefix and their position, e.g. :tg0 and :tg1
    // with the default prefix.
    const auto bind = [&](size_t i) {
        const QString name = prefix + QString::number(i);
        params.insert(name, counted[i].second);
        return name;
    };
    const QString first = bind(0);
    QString sql;
    size_t next = 1;
    // Example: with counts 10 and 150, 150 <= 16*10 and the two lists are intersected; with 10 and
    // 200 only the first is read and the second is looked up per row. qMax keeps a zero first
    // count from forcing lookups.
    if (counted.size() > 1 && counted[1].first <= kWalkRatio * qMax<qint64>(counted[0].first, 1)) {
        // Both lists are in row order under their piece: one walk through the two.
        sql = QStringLiteral("select rid from (select rid from %1 where gram = :%2 intersect "
                             "select rid from %1 where gram = :%3 order by 1) g0 where 1")
                  .arg(grams, first, bind(1));
        // The "where 1" lets the exists clauses below be appended with " and" in either branch.
        next = 2;
    } else {
        sql = QStringLiteral("select rid from %1 g0 where gram = :%2").arg(grams, first);
    }
    // Example: seven pieces after an intersect give next = 2, so pieces 2, 3 and 4 become exists
    // lookups and 5 and 6 are left to the LIKE.
    for (size_t i = next; i < counted.size() && i < next + kLookedUp; ++i)
        sql += QStringLiteral(" and exists (select 1 from %1 g where g.gram = :%2 and g.rid = g0.rid)").arg(grams, bind(i));
    return sql;
}

QString rowsLike(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                 const QString &param, QVariantMap &params)
{
    params.insert(param, pattern);
    // The pattern is bound, not written into the SQL; only the column name is inlined, in
    // brackets.
    QString like = QStringLiteral("[%1] like :%2").arg(QLatin1String(index.column), param);
    // The escape character is written into a quoted SQL literal, so a quote used as the escape is
    // doubled to stay inside it.
    if (!escape.isNull())
        like += QStringLiteral(" escape '%1'").arg(escape == QLatin1Char('\'') ? QStringLiteral("''") : QString(escape));
    // The piece parameters take the name param + "_g", which keeps them apart from the pattern's
    // own parameter.
    const QString rows = candidateRows(conn, index, pattern, escape, params, param + QStringLiteral("_g"));
    // No piece: the column is read row by row with LIKE alone.
    if (rows.isEmpty())
        return QStringLiteral("select rowid from %1 where %2").arg(QLatin1String(index.table), like);
    return QStringLiteral("select rowid from %1 where rowid in (%2) and %3").arg(QLatin1String(index.table), rows, like);
}

QStringList rebuildSql(const Index &index)
{
    const QString grams = QLatin1String(index.grams), table = QLatin1String(index.table),
                  column = QLatin1String(index.column);
    // The piece table is emptied and refilled: a recursive counter runs from 1 to the longest
    // value's length minus 2, each row is joined with the positions up to its own length minus 2,
    // and substr of lower() takes the triple there; ORDER BY writes them by piece, then rowid. The
    // count table is then rebuilt from it with one row per piece.
    return {
        QStringLiteral("DELETE FROM main.%1").arg(grams),
        QStringLiteral("INSERT OR IGNORE INTO main.%1 (gram, rid) "
                       "WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p "
                       "WHERE n < (SELECT max(length(%3)) FROM main.%2) - 2) "
                       "SELECT substr(lower(t.%3), p.n, 3), t.rowid FROM main.%2 t, p "
                       "WHERE p.n <= length(t.%3) - 2 ORDER BY 1, 2")
            .arg(grams, table, column),
        QStringLiteral("DELETE FROM main.%1_count").arg(grams),
        QStringLiteral("INSERT INTO main.%1_count (gram, n) SELECT gram, count(*) FROM main.%1 GROUP BY gram").arg(grams),
    };
}

} // namespace trigrams
