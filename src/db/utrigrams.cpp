#include "db/utrigrams.h"

#include "platform/data/connection.h"

#include <algorithm>

namespace trigrams {

const Index StudyNumber{"study_infor", "study_num", "study_num_gram"};
const Index PatientName{"patient_infor", "name", "patient_name_gram"};

const std::vector<const Index *> &all()
{
    static const std::vector<const Index *> list{&StudyNumber, &PatientName};
    return list;
}

QStringList literalRuns(const QString &pattern, QChar escape)
{
    QStringList runs;
    QString run;
    const auto end = [&] {
        if (!run.isEmpty())
            runs << run;
        run.clear();
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // Whole characters, so that a character beyond the first plane is one, as LIKE counts it.
        const bool pair = pattern.at(i).isHighSurrogate() && i + 1 < pattern.size() && pattern.at(i + 1).isLowSurrogate();
        const QString c = pattern.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        if (!escape.isNull() && c.size() == 1 && c.at(0) == escape) {
            if (i + 1 >= pattern.size())
                break; // an escape with nothing after it matches nothing more
            ++i;
            const bool escapedPair =
                pattern.at(i).isHighSurrogate() && i + 1 < pattern.size() && pattern.at(i + 1).isLowSurrogate();
            run += pattern.mid(i, escapedPair ? 2 : 1);
            if (escapedPair)
                ++i;
            continue;
        }
        if (c == QLatin1String("%") || c == QLatin1String("_")) {
            end();
            continue;
        }
        run += c;
    }
    end();
    return runs;
}

QStringList piecesOf(const QStringList &runs)
{
    QStringList pieces;
    for (const QString &run : runs) {
        // Characters, not UTF-16 units.
        QList<QString> chars;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const bool pair = run.at(i).isHighSurrogate() && i + 1 < run.size() && run.at(i + 1).isLowSurrogate();
            QString c = run.mid(i, pair ? 2 : 1);
            if (pair)
                ++i;
            if (c.size() == 1 && c.at(0) >= QLatin1Char('A') && c.at(0) <= QLatin1Char('Z'))
                c = QChar(c.at(0).unicode() + ('a' - 'A'));
            chars << c;
        }
        for (qsizetype i = 0; i + 2 < chars.size(); ++i) {
            const QString piece = chars.at(i) + chars.at(i + 1) + chars.at(i + 2);
            if (!pieces.contains(piece))
                pieces << piece;
        }
    }
    return pieces;
}

namespace {

// Pieces named by more rows than this are all alike for choosing the order: counting stops.
constexpr int kCountCap = 2000;
// The leading piece and up to this many more are looked up; the rest is left to LIKE.
constexpr int kLookedUp = 4;

} // namespace

QString candidateRows(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                      QVariantMap &params, const QString &prefix)
{
    const QStringList pieces = piecesOf(literalRuns(pattern, escape));
    if (pieces.isEmpty())
        return {};
    const QString grams = QLatin1String(index.grams);
    const QString count = QStringLiteral("select count(*) from (select 1 from %1 where gram = ? limit %2)")
                              .arg(grams)
                              .arg(kCountCap);
    std::vector<std::pair<qint64, QString>> counted;
    for (const QString &p : pieces) {
        bool ok = false;
        const qint64 n = conn.scalar(count, QVariantList{p}, &ok).toLongLong();
        counted.emplace_back(ok ? n : kCountCap, p);
    }
    std::stable_sort(counted.begin(), counted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const QString first = prefix + QLatin1Char('0');
    QString sql = QStringLiteral("select g0.rid from %1 g0 where g0.gram = :%2").arg(grams, first);
    params.insert(first, counted.front().second);
    for (int i = 1; i < int(counted.size()) && i <= kLookedUp; ++i) {
        const QString name = prefix + QString::number(i);
        sql += QStringLiteral(" and exists (select 1 from %1 g where g.gram = :%2 and g.rid = g0.rid)").arg(grams, name);
        params.insert(name, counted[size_t(i)].second);
    }
    return sql;
}

QString rowsLike(platform::data::Connection &conn, const Index &index, const QString &pattern, QChar escape,
                 const QString &param, QVariantMap &params)
{
    params.insert(param, pattern);
    QString like = QStringLiteral("[%1] like :%2").arg(QLatin1String(index.column), param);
    if (!escape.isNull())
        like += QStringLiteral(" escape '%1'").arg(escape == QLatin1Char('\'') ? QStringLiteral("''") : QString(escape));
    const QString rows = candidateRows(conn, index, pattern, escape, params, param + QStringLiteral("_g"));
    if (rows.isEmpty())
        return QStringLiteral("select rowid from %1 where %2").arg(QLatin1String(index.table), like);
    return QStringLiteral("select rowid from %1 where rowid in (%2) and %3").arg(QLatin1String(index.table), rows, like);
}

QString fillSql(const Index &index)
{
    return QStringLiteral("INSERT OR IGNORE INTO main.%1 (gram, rid) "
                          "WITH RECURSIVE p(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM p "
                          "WHERE n < (SELECT max(length(%3)) FROM main.%2) - 2) "
                          "SELECT substr(lower(t.%3), p.n, 3), t.rowid FROM main.%2 t, p "
                          "WHERE p.n <= length(t.%3) - 2 ORDER BY 1, 2")
        .arg(QLatin1String(index.grams), QLatin1String(index.table), QLatin1String(index.column));
}

} // namespace trigrams
