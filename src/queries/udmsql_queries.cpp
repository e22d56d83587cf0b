// Saved queries: their definition, parameters and column properties, and running their
// statements where they can only read.
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/readonly.h"

void TDMSQL::LoadQueryList(const QString &QID)
{
    ExeFDQry(FDQryQuery, QStringLiteral("select * from query_list where id=:id"), {{QStringLiteral("id"), QID}}, true);
}

QString TDMSQL::ResolveQueryDate(const QString &value, const QDate &today)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    if (value == QLatin1String(QueryDateToday))
        return today.toString(format);
    if (value == QLatin1String(QueryDateMonthStart))
        return QDate(today.year(), today.month(), 1).toString(format);
    if (value == QLatin1String(QueryDateYearStart))
        return QDate(today.year(), 1, 1).toString(format);
    return value;
}

void TDMSQL::LoadQueryParam()
{
    FDQryQueryParam.close();
    FDQryQueryParam.setParam(QStringLiteral("query_id"), FDQryQuery.asString(QStringLiteral("id")));
    OpenFDQry(FDQryQueryParam);
    if (!FDQryQueryParam.isActive())
        return;
    // A date named relative to today is shown, and goes into the query, as that day; the name
    // stays stored until the user types a date over it.
    const int type = FDQryQueryParam.fieldIndex(QStringLiteral("data_type"));
    const int value = FDQryQueryParam.fieldIndex(QStringLiteral("defualt_value"));
    const QDate today = QDate::currentDate();
    for (int r = 0; r < FDQryQueryParam.rowCount(); ++r) {
        if (FDQryQueryParam.valueAt(r, type).toString() != QLatin1String("2"))
            continue;
        const QString stored = FDQryQueryParam.valueAt(r, value).toString();
        const QString day = ResolveQueryDate(stored, today);
        if (day != stored)
            FDQryQueryParam.setLoadedValue(r, value, day);
    }
}

void TDMSQL::LoadTableColProp()
{
    const QString id = FDQryQuery.isActive() ? FDQryQuery.asString(QStringLiteral("id")) : QString();
    if (id.isEmpty()) {
        FDQryTableCol.close();
        return;
    }
    ExeFDQry(FDQryTableCol, QStringLiteral("select * from query_col where query_id=:query_id order by col_index"),
             {{QStringLiteral("query_id"), id}}, true);
}

namespace {

// The statement text as pieces: the author's text, or the value of parameter row `param`. A
// value is never searched for placeholders again, so a value holding another placeholder's
// text stays as typed.
struct TSqlPiece
{
    QString text;
    int param = -1;
};

// Where the author's text leaves a value: in a string literal, a quoted name, or elsewhere.
enum class TQuoteState { Code, Literal, QuotedName, Bracket, Backtick, LineComment, BlockComment };

// Runs the lexical state over one piece of the author's text. A quote doubled inside a
// literal stays in it; a quote at the end of a piece closes it (the piece after is a value).
TQuoteState scanText(const QString &text, TQuoteState state)
{
    using S = TQuoteState;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case S::Code:
            if (c == QLatin1Char('\''))
                state = S::Literal;
            else if (c == QLatin1Char('"'))
                state = S::QuotedName;
            else if (c == QLatin1Char('['))
                state = S::Bracket;
            else if (c == QLatin1Char('`'))
                state = S::Backtick;
            else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                state = S::LineComment;
                ++i;
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = S::BlockComment;
                ++i;
            }
            break;
        case S::Literal:
        case S::QuotedName: {
            const QChar quote = state == S::Literal ? QLatin1Char('\'') : QLatin1Char('"');
            if (c == quote && next == quote)
                ++i;
            else if (c == quote)
                state = S::Code;
            break;
        }
        case S::Bracket:
            if (c == QLatin1Char(']'))
                state = S::Code;
            break;
        case S::Backtick:
            if (c == QLatin1Char('`'))
                state = S::Code;
            break;
        case S::LineComment:
            if (c == QLatin1Char('\n'))
                state = S::Code;
            break;
        case S::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = S::Code;
                ++i;
            }
            break;
        }
    }
    return state;
}

} // namespace

QString TDMSQL::ApplyQueryParams(const QString &SrcSQL, const QList<std::pair<QString, QString>> &Params)
{
    // Each row in order replaces its placeholder wherever it stands in the author's text left
    // by the rows before it (a shorter placeholder inside a longer one included).
    QList<TSqlPiece> pieces{{SrcSQL}};
    for (int p = 0; p < Params.size(); ++p) {
        const QString &name = Params[p].first;
        if (name.isEmpty())
            continue;
        QList<TSqlPiece> next;
        for (const TSqlPiece &piece : pieces) {
            if (piece.param >= 0) {
                next.append(piece);
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at; (at = piece.text.indexOf(name, from, Qt::CaseSensitive)) >= 0; from = at + name.size()) {
                next.append({piece.text.mid(from, at - from)});
                next.append({QString(), p});
            }
            next.append({piece.text.mid(from)});
        }
        pieces = next;
    }
    // A value inside quotes is quoted as SQL does it (the quote doubled), so it cannot end the
    // literal or name it stands in; elsewhere it goes in as typed, where the author put it.
    QString sql;
    TQuoteState state = TQuoteState::Code;
    for (const TSqlPiece &piece : std::as_const(pieces)) {
        if (piece.param < 0) {
            sql += piece.text;
            state = scanText(piece.text, state);
            continue;
        }
        QString value = Params[piece.param].second;
        if (state == TQuoteState::Literal)
            value.replace(QLatin1Char('\''), QStringLiteral("''"));
        else if (state == TQuoteState::QuotedName)
            value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        sql += value;
    }
    return sql;
}

QString TDMSQL::ApplyQueryParams(const QString &SrcSQL)
{
    QList<std::pair<QString, QString>> params;
    if (FDQryQueryParam.isActive()) {
        FDQryQueryParam.checkBrowseMode();
        for (int r = 0; r < FDQryQueryParam.rowCount(); ++r)
            params.append({FDQryQueryParam.valueAt(r, FDQryQueryParam.fieldIndex(QStringLiteral("param_name"))).toString(),
                           FDQryQueryParam.valueAt(r, FDQryQueryParam.fieldIndex(QStringLiteral("defualt_value"))).toString()});
    }
    return ApplyQueryParams(SrcSQL, params);
}

TDMSQL::TQueryRun TDMSQL::RunQueryTable(const QString &SQL, QString *Why)
{
    FDQryQTable.close();
    QString why;
    if (!platform::data::openReader(FDConnQuery, FDConn, DatabasePassword(), &why)) {
        Log->Error(QStringLiteral("Saved query: the database cannot be opened for reading: ") + why);
        if (Why)
            *Why = why;
        return TQueryRun::Failed;
    }
    // A statement that does not compile is the executor's failure (it logs it); one that writes
    // or uses what a reader may not is refused before it runs, and the connection stays usable.
    if (platform::data::checkReadingStatement(FDConnQuery, SQL, &why) == platform::data::StatementCheck::Refused) {
        // The text may hold parameter values (names): the query's id goes to the log instead.
        Log->Warn(QStringLiteral("Saved query %1 refused: it uses %2")
                      .arg(FDQryQuery.isActive() ? FDQryQuery.asString(QStringLiteral("id")) : QString(), why));
        if (Why)
            *Why = why;
        return TQueryRun::Refused;
    }
    ExeFDQry(FDQryQTable, SQL, true);
    if (!FDQryQTable.isActive()) {
        if (Why)
            *Why = FDQryQTable.lastError();
        return TQueryRun::Failed;
    }
    return TQueryRun::Opened;
}

namespace {

bool storeQueryRow(TDMSQL::TNamedDataset &ds, const QVariantMap &values)
{
    if (!ds.isActive() || ds.rowCount() == 0)
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ds.setValue(it.key(), it.value());
    if (ds.post())
        return true;
    Log->Error(QStringLiteral("Saved query settings not stored: ") + ds.lastError());
    ds.cancel();
    return false;
}

} // namespace

bool TDMSQL::SaveQueryFont(const QString &FontName, int FontSize, quint32 FontColor)
{
    return storeQueryRow(FDQryQuery, {{QStringLiteral("font_name"), FontName},
                                      {QStringLiteral("font_size"), FontSize},
                                      {QStringLiteral("font_color"), qlonglong(FontColor)}});
}

bool TDMSQL::SaveQueryRowHeight(int RowHeight)
{
    return storeQueryRow(FDQryQuery, {{QStringLiteral("row_height"), RowHeight}});
}
