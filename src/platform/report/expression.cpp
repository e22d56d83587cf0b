/*
 * Replaces bracketed expressions in report texts with their values. expand finds each balanced [
 * ... ] and passes its inside to evaluate, which runs a Parser over it. Every value is a string
 * and '+' joins strings. Any failure yields no value, and expand then keeps the bracketed text as
 * it is and records it as unresolved. The parser reads Dataset.Field at the row the context gives
 * for that dataset, names as variables (whose text is parsed in turn), page counters, date or
 * time, and name(...) as one of two functions.
 */
#include "platform/report/expression.h"

#include <QDate>
#include <QDateTime>

namespace platform::report {

// The search is linear and case-insensitive, and the first match wins: with fields Name and NAME,
// 'name' finds index 0.
int DataTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Replacing a dataset keeps its first position in the order; only a new name is appended.
void ReportData::setDataset(const QString &name, const DataTable &table)
{
    if (!m_datasets.contains(name))
        m_datasetOrder.append(name);
    m_datasets.insert(name, table);
}

const DataTable *ReportData::dataset(const QString &name) const
{
    auto it = m_datasets.constFind(name);
    return it == m_datasets.constEnd() ? nullptr : &it.value();
}

void ReportData::setVariable(const QString &name, const QString &expression) { m_variables.insert(name, expression); }

std::optional<QString> ReportData::variable(const QString &name) const
{
    auto it = m_variables.constFind(name);
    if (it == m_variables.constEnd())
        return std::nullopt;
    return it.value();
}

// Each apostrophe is doubled, which the parser's quoted() undoes: it's becomes 'it''s'.
QString quotedText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

namespace {

// Dates and date-times use the ISO forms that FormatDate reads back. Doubles print with 15
// significant digits, so 0.1 + 0.2 shows as 0.3 rather than 0.30000000000000004.
QString valueText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double: {
        const double d = v.toDouble();
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

// A recursive-descent reader of one expression.
class Parser
{
public:
    // m_s and m_ctx are references, so the text and context must outlive the parser. Each parser
    // here is used only within the statement that creates it.
    Parser(const QString &s, const EvalContext &ctx, int depth) : m_s(s), m_ctx(ctx), m_depth(depth) {}

    std::optional<QString> parseAll()
    {
        // The whole text must be consumed: in '1 2' the parser reads 1, and 2 is left over, so the
        // result is no value.
        auto v = sum();
        skipSpace();
        if (!v || m_pos != m_s.size())
            return std::nullopt;
        return v;
    }

private:
    const QString &m_s;
    const EvalContext &m_ctx;
    int m_depth;
    qsizetype m_pos = 0;

    void skipSpace()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    bool take(QChar c)
    {
        skipSpace();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The only operator is '+', and it joins text: 1 + 2 gives '12', not 3, because a number term
    // is already text.
    std::optional<QString> sum()
    {
        auto v = term();
        while (v && take(QLatin1Char('+'))) {
            auto next = term();
            if (!next)
                return std::nullopt;
            *v += *next;
        }
        return v;
    }

    // 'text' with '' for a quote; nothing when unterminated.
    std::optional<QString> quoted(QChar quote)
    {
        QString out;
        // Called with m_pos on the opening quote. A doubled quote becomes a single one, so 'it''s'
        // reads as it's.
        ++m_pos;
        while (m_pos < m_s.size()) {
            if (m_s[m_pos] == quote) {
                if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == quote) {
                    out += quote;
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return out;
            }
            out += m_s[m_pos++];
        }
        return std::nullopt;
    }

    static bool nameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c.unicode() > 0x7F;
    }

    // A bare or double-quoted name.
    std::optional<QString> name()
    {
        skipSpace();
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('"'))
            return quoted(QLatin1Char('"'));
        const qsizetype start = m_pos;
        // A dot ends a name, so Orders.Total splits into a dataset and a field. A space also ends
        // it, so a name containing spaces must be double-quoted.
        while (m_pos < m_s.size() && nameChar(m_s[m_pos]) && !m_s[m_pos].isSpace() &&
               m_s[m_pos] != QLatin1Char('.'))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_s.mid(start, m_pos - start);
    }

    std::optional<QString> term()
    {
        skipSpace();
        if (m_pos >= m_s.size())
            return std::nullopt;
        const QChar c = m_s[m_pos];
        if (c == QLatin1Char('\''))
            return quoted(c);
        if (c == QLatin1Char('(')) {
            ++m_pos;
            auto v = sum();
            // Parentheses and nested brackets only group: (a) and [a] both give a's value.
            return v && take(QLatin1Char(')')) ? v : std::nullopt;
        }
        if (c == QLatin1Char('[')) { // a nested [expression]
            ++m_pos;
            auto v = sum();
            return v && take(QLatin1Char(']')) ? v : std::nullopt;
        }
        if (c.isDigit() || c == QLatin1Char('-')) {
            const qsizetype start = m_pos++;
            while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            const double d = m_s.mid(start, m_pos - start).toDouble(&ok);
            return ok ? std::optional<QString>(QString::number(d, 'g', 15)) : std::nullopt;
        }
        const bool quotedFirst = c == QLatin1Char('"');
        auto first = name();
        if (!first)
            return std::nullopt;
        skipSpace();
        if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('.')) {
            ++m_pos;
            auto field = name();
            if (!field)
                return std::nullopt;
            return fieldValue(*first, *field);
        }
        // A double-quoted name is never taken as a function call; only a bare name followed by '('
        // is.
        if (!quotedFirst && take(QLatin1Char('(')))
            return call(*first);
        return identifier(*first);
    }

    std::optional<QString> fieldValue(const QString &datasetName, const QString &field) const
    {
        if (!m_ctx.data)
            return std::nullopt;
        const DataTable *t = m_ctx.data->dataset(datasetName);
        if (!t)
            return std::nullopt;
        const int col = t->fieldIndex(field);
        if (col < 0)
            return std::nullopt;
        // A dataset with no entry in rows is read at row 0.
        const int row = m_ctx.rows.value(datasetName, 0);
        if (row < 0 || row >= t->rows.size())
            return QString(); // a known field of an empty dataset prints as nothing
        return valueText(t->rows[row].value(col));
    }

    std::optional<QString> identifier(const QString &id) const
    {
        if (m_ctx.data) {
            // Variables are checked before the built-in names, so a variable called Page hides the
            // page number.
            if (auto v = m_ctx.data->variable(id)) {
                // Depth counts nested variable expansions; past 8, the lookup fails instead of
                // recursing forever.
                if (m_depth > 8) // a variable that names itself
                    return std::nullopt;
                return Parser(*v, m_ctx, m_depth + 1).parseAll();
            }
        }
        // Page# and TotalPages# match only in exactly this case, while Page and TotalPages match
        // in any case.
        if (id.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0 || id == QLatin1String("Page#"))
            return QString::number(m_ctx.page);
        if (id.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0 || id == QLatin1String("TotalPages#"))
            return m_ctx.totalPages;
        if (id.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (id.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            return QTime::currentTime().toString(QStringLiteral("HH:mm"));
        return std::nullopt;
    }

    std::optional<QString> call(const QString &function)
    {
        QStringList args;
        // Arguments are full sums, so Trim(' a' + 'b ') works. An empty list () is accepted but
        // matches no function, and a wrong argument count fails as well.
        if (!take(QLatin1Char(')'))) {
            do {
                auto a = sum();
                if (!a)
                    return std::nullopt;
                args << *a;
            } while (take(QLatin1Char(',')));
            if (!take(QLatin1Char(')')))
                return std::nullopt;
        }
        if (function.compare(QLatin1String("FormatDate"), Qt::CaseInsensitive) == 0 && args.size() == 2) {
            const QString &s = args[1];
            // The second argument is read first as date and time, then as a bare date at midnight.
            QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            return dt.isValid() ? dt.toString(args[0]) : s; // not a date: shown as it is
        }
        if (function.compare(QLatin1String("Trim"), Qt::CaseInsensitive) == 0 && args.size() == 1)
            return args[0].trimmed();
        return std::nullopt;
    }
};

// Escape is applied only to evaluated values. The text around them and any unresolved brackets are
// copied unchanged.
template <typename Escape>
QString expand(const QString &text, const EvalContext &ctx, QStringList *unresolved, Escape escape)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // The matching bracket, skipping quoted parts and nested brackets.
        qsizetype j = i + 1;
        int depth = 1;
        QChar quote;
        // Brackets inside quotes do not count. In 'a [x] b', i is 2 and j stops at 5, one past the
        // ']', so expr is mid(3, 1) = x.
        while (j < text.size() && depth > 0) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']')) {
                --depth;
            }
            ++j;
        }
        // An unclosed quote inside a bracket also ends up here, because the loop runs to the end
        // of the text.
        if (depth > 0) { // no closing bracket: plain text
            out += text.mid(i);
            break;
        }
        const QString expr = text.mid(i + 1, j - i - 2);
        if (auto v = evaluate(expr, ctx)) {
            out += escape(*v);
        } else {
            // The output keeps the failed expression with its brackets, while the unresolved list
            // receives only its inside.
            out += text.mid(i, j - i);
            if (unresolved)
                unresolved->append(expr);
        }
        i = j;
    }
    return out;
}

} // namespace

std::optional<QString> evaluate(const QString &expression, const EvalContext &ctx)
{
    // A blank expression such as [ ] gives no value, so it stays unresolved rather than printing
    // as empty text.
    if (expression.trimmed().isEmpty())
        return std::nullopt;
    return Parser(expression, ctx, 0).parseAll();
}

QString expandText(const QString &text, const EvalContext &ctx, QStringList *unresolved)
{
    return expand(text, ctx, unresolved, [](const QString &s) { return s; });
}

QString expandHtml(const QString &html, const EvalContext &ctx, QStringList *unresolved)
{
    // Newlines in a value become <br/>, so multi-line fields keep their line breaks in rich text.
    return expand(html, ctx, unresolved, [](const QString &s) {
        QString e = s.toHtmlEscaped();
        e.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        return e;
    });
}

} // namespace platform::report
