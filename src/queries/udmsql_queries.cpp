// Saved queries: their definition, parameters and column properties, and running their
// statements where they can only read.
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/readonly.h"

void TDMSQL::LoadQueryList(const QString &QID)
{
    ExeFDQry(FDQryQuery, QStringLiteral("select * from query_list where id=:id"), {{QStringLiteral("id"), QID}}, true);
}

void TDMSQL::LoadQueryParam()
{
    FDQryQueryParam.close();
    FDQryQueryParam.setParam(QStringLiteral("query_id"), FDQryQuery.asString(QStringLiteral("id")));
    OpenFDQry(FDQryQueryParam);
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

QString TDMSQL::ApplyQueryParams(const QString &SrcSQL, const QList<std::pair<QString, QString>> &Params)
{
    QString sql = SrcSQL;
    for (const auto &[name, value] : Params)
        if (!name.isEmpty())
            sql.replace(name, value, Qt::CaseSensitive);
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
    if (!platform::data::isReadingStatement(FDConnQuery, SQL, &why)) {
        // A statement that does not compile is the executor's failure; one that writes is refused.
        const bool compiles = FDConnQuery.prepare(SQL).isValid();
        if (compiles) {
            Log->Warn(QStringLiteral("Saved query refused (it would change the database): ") + SQL);
            if (Why)
                *Why = why;
            return TQueryRun::Refused;
        }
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
