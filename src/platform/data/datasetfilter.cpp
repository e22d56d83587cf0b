/*
 * Parses a small SQL-like filter expression into a tree of FilterNode and evaluates that tree
 * against a row of QVariant values. Parser reads tokens one at a time and builds the tree by
 * recursive descent, with OR binding loosest, then AND, then NOT. parse() must succeed and then
 * resolve() must map every field name to a column before matches() is called, because evaluation
 * indexes the row by those columns. Comparisons are numeric when the literal is a number and the
 * value reads as one, and textual otherwise. NULL on either side makes a comparison false.
 */
#include "platform/data/datasetfilter.h"

#include <QRegularExpression>

namespace platform::data {

// A node of the parsed filter tree. And and Or use both children, Not uses only left, and the leaf
// kinds use field, column and either literal or pattern.
struct FilterNode
{
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull, Like };
    enum Op { Eq, Ne, Lt, Le, Gt, Ge };
    Kind kind = Compare;
    Op op = Eq;
    std::unique_ptr<FilterNode> left, right;
    QString field;
    // Stays -1 until resolveNode sets it from the field name.
    int column = -1;
    QVariant literal; // QString or double; invalid for NULL
    QString pattern;  // LIKE pattern
};

namespace {

// One lexical token. Word is used only for the keywords and, or, not, is, null and like; other
// bare words are Ident.
struct Token
{
    enum Type { End, Ident, String, Number, Op, LParen, RParen, Word };
    Type type = End;
    QString text;
};

class Parser
{
public:
    // Reads the first token at once, so m_tok always holds the lookahead that each parse step
    // inspects.
    explicit Parser(const QString &text) : m_text(text) { advance(); }

    std::unique_ptr<FilterNode> parseAll()
    {
        auto node = parseOr();
        // A complete expression followed by more tokens, such as "a=1 b=2", is an error.
        if (node && m_tok.type != Token::End)
            fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
        // Any recorded error discards the tree, even when a node was built.
        return m_error.isEmpty() ? std::move(node) : nullptr;
    }
    QString error() const { return m_error; }

private:
    bool isWord(const char *word) const
    {
        return m_tok.type == Token::Word && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void fail(const QString &message)
    {
        // Only the first error is kept, because later ones are usually side effects of it.
        if (m_error.isEmpty())
            m_error = QStringLiteral("Filter \"%1\": %2").arg(m_text, message);
    }

    void advance()
    {
        const QString &s = m_text;
        while (m_pos < s.size() && s.at(m_pos).isSpace())
            ++m_pos;
        m_tok = Token();
        if (m_pos >= s.size())
            return;
        const QChar c = s.at(m_pos);
        // Single-quoted string. A doubled quote stands for one quote, so 'O''Brien' yields
        // O'Brien, and a missing closing quote is an error.
        if (c == QLatin1Char('\'')) {
            QString value;
            ++m_pos;
            for (;;) {
                if (m_pos >= s.size()) {
                    fail(QStringLiteral("unclosed quote"));
                    return;
                }
                const QChar ch = s.at(m_pos++);
                if (ch == QLatin1Char('\'')) {
                    if (m_pos < s.size() && s.at(m_pos) == QLatin1Char('\'')) {
                        value += ch;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                value += ch;
            }
            m_tok = {Token::String, value};
            return;
        }
        // Field names may be wrapped in [..] or ".." to allow spaces or keyword names. The text
        // runs to the first closing character, with no escape.
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const qsizetype end = s.indexOf(close, m_pos + 1);
            if (end < 0) {
                fail(QStringLiteral("unclosed field name"));
                return;
            }
            m_tok = {Token::Ident, s.mid(m_pos + 1, end - m_pos - 1)};
            m_pos = end + 1;
            return;
        }
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && m_pos + 1 < s.size() && s.at(m_pos + 1).isDigit())) {
            const qsizetype start = m_pos++;
            while (m_pos < s.size() && (s.at(m_pos).isDigit() || s.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            m_tok = {Token::Number, s.mid(start, m_pos - start)};
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos++;
            while (m_pos < s.size() && (s.at(m_pos).isLetterOrNumber() || s.at(m_pos) == QLatin1Char('_')))
                ++m_pos;
            const QString word = s.mid(start, m_pos - start);
            static const QStringList keywords = {QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                                                 QStringLiteral("is"), QStringLiteral("null"), QStringLiteral("like")};
            // Keywords match in any case. A field named like a keyword must be bracketed or quoted
            // to be read as Ident.
            const bool keyword = keywords.contains(word, Qt::CaseInsensitive);
            m_tok = {keyword ? Token::Word : Token::Ident, word};
            return;
        }
        if (c == QLatin1Char('(')) {
            ++m_pos;
            m_tok = {Token::LParen, QStringLiteral("(")};
            return;
        }
        if (c == QLatin1Char(')')) {
            ++m_pos;
            m_tok = {Token::RParen, QStringLiteral(")")};
            return;
        }
        // Two-character operators come first so that "<=" is not read as "<" followed by "=".
        static const char *const ops[] = {"<>", "!=", "<=", ">=", "==", "=", "<", ">"};
        for (const char *op : ops) {
            const QLatin1String l(op);
            if (QStringView(s).mid(m_pos).startsWith(l)) {
                m_pos += l.size();
                m_tok = {Token::Op, QString(l)};
                return;
            }
        }
        fail(QStringLiteral("unexpected character '%1'").arg(c));
        // Jumping to the end makes the next advance() produce End, so parsing stops after the
        // error.
        m_pos = s.size();
    }

    std::unique_ptr<FilterNode> binary(FilterNode::Kind kind, std::unique_ptr<FilterNode> l, std::unique_ptr<FilterNode> r)
    {
        auto n = std::make_unique<FilterNode>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Left-associative: "a=1 or b=2 or c=3" builds Or(Or(a=1, b=2), c=3). A failed right side
    // aborts the whole parse.
    std::unique_ptr<FilterNode> parseOr()
    {
        auto node = parseAnd();
        while (node && isWord("or")) {
            advance();
            auto rhs = parseAnd();
            if (!rhs)
                return nullptr;
            node = binary(FilterNode::Or, std::move(node), std::move(rhs));
        }
        return node;
    }

    std::unique_ptr<FilterNode> parseAnd()
    {
        auto node = parseUnary();
        while (node && isWord("and")) {
            advance();
            auto rhs = parseUnary();
            if (!rhs)
                return nullptr;
            node = binary(FilterNode::And, std::move(node), std::move(rhs));
        }
        return node;
    }

    // NOT applies to the next unary term and may repeat, and parentheses restart at the OR level,
    // so "not (a=1 or b=2)" negates the whole group.
    std::unique_ptr<FilterNode> parseUnary()
    {
        if (isWord("not")) {
            advance();
            auto inner = parseUnary();
            if (!inner)
                return nullptr;
            return binary(FilterNode::Not, std::move(inner), nullptr);
        }
        if (m_tok.type == Token::LParen) {
            advance();
            auto inner = parseOr();
            if (!inner)
                return nullptr;
            if (m_tok.type != Token::RParen) {
                fail(QStringLiteral("missing ')'"));
                return nullptr;
            }
            advance();
            return inner;
        }
        return parseComparison();
    }

    // Accepts three shapes after a field name: IS [NOT] NULL, [NOT] LIKE 'pattern', or an operator
    // followed by a string, number or null.
    std::unique_ptr<FilterNode> parseComparison()
    {
        if (m_tok.type != Token::Ident) {
            fail(m_tok.type == Token::End ? QStringLiteral("a field name is missing")
                                          : QStringLiteral("a field name was expected before '%1'").arg(m_tok.text));
            return nullptr;
        }
        auto n = std::make_unique<FilterNode>();
        n->field = m_tok.text;
        advance();
        if (isWord("is")) {
            advance();
            bool negated = false;
            if (isWord("not")) {
                negated = true;
                advance();
            }
            if (!isWord("null")) {
                fail(QStringLiteral("'null' expected after 'is'"));
                return nullptr;
            }
            advance();
            n->kind = negated ? FilterNode::IsNotNull : FilterNode::IsNull;
            return n;
        }
        bool negatedLike = false;
        if (isWord("not")) {
            negatedLike = true;
            advance();
            if (!isWord("like")) {
                fail(QStringLiteral("'like' expected after 'not'"));
                return nullptr;
            }
        }
        if (isWord("like")) {
            advance();
            if (m_tok.type != Token::String) {
                fail(QStringLiteral("a quoted pattern is expected after 'like'"));
                return nullptr;
            }
            n->kind = FilterNode::Like;
            n->pattern = m_tok.text;
            advance();
            if (negatedLike)
                return binary(FilterNode::Not, std::move(n), nullptr);
            return n;
        }
        if (m_tok.type != Token::Op) {
            fail(QStringLiteral("a comparison is expected after '%1'").arg(n->field));
            return nullptr;
        }
        const QString op = m_tok.text;
        if (op == QLatin1String("=") || op == QLatin1String("=="))
            n->op = FilterNode::Eq;
        else if (op == QLatin1String("<>") || op == QLatin1String("!="))
            n->op = FilterNode::Ne;
        else if (op == QLatin1String("<"))
            n->op = FilterNode::Lt;
        else if (op == QLatin1String("<="))
            n->op = FilterNode::Le;
        else if (op == QLatin1String(">"))
            n->op = FilterNode::Gt;
        else
            n->op = FilterNode::Ge;
        advance();
        if (m_tok.type == Token::String) {
            n->literal = m_tok.text;
        } else if (m_tok.type == Token::Number) {
            bool ok = false;
            n->literal = m_tok.text.toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("bad number '%1'").arg(m_tok.text));
                return nullptr;
            }
        } else if (isWord("null")) {
            n->literal = QVariant(); // compares false, as in SQL
        } else {
            fail(QStringLiteral("a value is expected after '%1'").arg(op));
            return nullptr;
        }
        advance();
        return n;
    }

    QString m_text;
    qsizetype m_pos = 0;
    Token m_tok;
    QString m_error;
};

// Walks the tree and sets column on every leaf. The && stops at the first unknown field, and that
// field is named in the error.
bool resolveNode(FilterNode *n, const std::function<int(const QString &)> &fieldIndex, QString *error)
{
    if (!n)
        return true;
    if (n->kind == FilterNode::And || n->kind == FilterNode::Or || n->kind == FilterNode::Not)
        return resolveNode(n->left.get(), fieldIndex, error) && resolveNode(n->right.get(), fieldIndex, error);
    n->column = fieldIndex(n->field);
    if (n->column < 0) {
        if (error)
            *error = QStringLiteral("Filter: no field named %1").arg(n->field);
        return false;
    }
    return true;
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Turns a LIKE pattern into an anchored regular expression: % becomes .*, _ becomes . and every
// other character is escaped. So 'A_c%' matches "Abcdef" but not "xAbc". DotMatchesEverything lets
// % and _ match line breaks.
bool likeMatches(const QString &value, const QString &pattern, bool caseInsensitive)
{
    QString rx;
    rx.reserve(pattern.size() * 2 + 4);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                          (caseInsensitive ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption)
                              | QRegularExpression::DotMatchesEverythingOption);
    return re.match(value).hasMatch();
}

// And and Or short-circuit. Leaf nodes read row.at(column), so the tree must already be resolved
// and each row must be long enough.
bool evaluate(const FilterNode *n, const QList<QVariant> &row, bool ci)
{
    switch (n->kind) {
    case FilterNode::And:
        return evaluate(n->left.get(), row, ci) && evaluate(n->right.get(), row, ci);
    case FilterNode::Or:
        return evaluate(n->left.get(), row, ci) || evaluate(n->right.get(), row, ci);
    case FilterNode::Not:
        return !evaluate(n->left.get(), row, ci);
    case FilterNode::IsNull:
        return !row.at(n->column).isValid();
    case FilterNode::IsNotNull:
        return row.at(n->column).isValid();
    case FilterNode::Like: {
        const QVariant &v = row.at(n->column);
        // A NULL value never matches LIKE, so NOT LIKE over a NULL evaluates to true through the
        // Not node.
        return v.isValid() && likeMatches(v.toString(), n->pattern, ci);
    }
    case FilterNode::Compare:
        break;
    }
    const QVariant &v = row.at(n->column);
    // A NULL value or NULL literal makes every comparison false, including "<>". Wrapping it in
    // NOT therefore gives true.
    if (!v.isValid() || !n->literal.isValid())
        return false;
    int cmp = 0;
    bool numeric = false;
    // A numeric literal compares numerically when the value is numeric or is text that parses as a
    // number. For example, " 12 " against 9 gives 12 > 9, where comparing as text would put "12"
    // before "9".
    if (n->literal.typeId() == QMetaType::Double) {
        bool ok = isNumeric(v);
        double d = 0;
        if (ok) {
            d = v.toDouble();
        } else if (v.typeId() == QMetaType::QString) {
            d = v.toString().trimmed().toDouble(&ok);
        }
        if (ok) {
            const double l = n->literal.toDouble();
            cmp = d < l ? -1 : (d > l ? 1 : 0);
            numeric = true;
        }
    }
    if (!numeric) {
        // The text fallback compares strings. A double value against a string literal, or a
        // numeric literal against text that does not parse, is rendered with 15 significant
        // digits. "abc" against 5 therefore compares "abc" with "5", case-insensitively when ci is
        // set.
        const QString text = v.typeId() == QMetaType::Double && n->literal.typeId() == QMetaType::QString
            ? QString::number(v.toDouble(), 'g', 15)
            : v.toString();
        QString lit = n->literal.typeId() == QMetaType::Double ? QString::number(n->literal.toDouble(), 'g', 15)
                                                               : n->literal.toString();
        cmp = QString::compare(text, lit, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    switch (n->op) {
    case FilterNode::Eq: return cmp == 0;
    case FilterNode::Ne: return cmp != 0;
    case FilterNode::Lt: return cmp < 0;
    case FilterNode::Le: return cmp <= 0;
    case FilterNode::Gt: return cmp > 0;
    case FilterNode::Ge: return cmp >= 0;
    }
    return false;
}

} // namespace

// Defaulted here, where FilterNode is a complete type.
DatasetFilter::DatasetFilter() = default;
DatasetFilter::~DatasetFilter() = default;
DatasetFilter::DatasetFilter(DatasetFilter &&) noexcept = default;
DatasetFilter &DatasetFilter::operator=(DatasetFilter &&) noexcept = default;

bool DatasetFilter::parse(const QString &text, QString *error)
{
    // The old tree is dropped first, so a failed or blank parse leaves an empty filter that
    // matches every row. Blank text is not an error.
    m_root.reset();
    if (text.trimmed().isEmpty())
        return true;
    Parser parser(text);
    auto root = parser.parseAll();
    if (!root) {
        if (error)
            *error = parser.error();
        return false;
    }
    m_root = std::move(root);
    return true;
}

bool DatasetFilter::resolve(const std::function<int(const QString &)> &fieldIndex, QString *error)
{
    // Must succeed before matches() is called, and against the same column layout as the rows
    // later passed in.
    return resolveNode(m_root.get(), fieldIndex, error);
}

bool DatasetFilter::isEmpty() const
{
    return !m_root;
}

bool DatasetFilter::matches(const QList<QVariant> &row) const
{
    // An empty filter accepts every row. m_caseInsensitive governs both text comparisons and LIKE.
    return !m_root || evaluate(m_root.get(), row, m_caseInsensitive);
}

} // namespace platform::data
