// The database module's operations for the installation-wide settings, the required-field
// settings and the workstation type list.

#include "app/ulogs.h"
#include "db/udmsql.h"

using platform::data::Dataset;

// Hooks FDQryTable's after-scroll so that each move in the table list reloads the field list. sql
// is captured by reference.
TDMSQL::TUserRules::TUserRules(TDMSQL &sql)
{
    sql.FDQryTable.setAfterScroll([&sql](Dataset &) { sql.FDQryTableAfterScroll(); });
}

// Reads the nine setting rows and rewrites the content of each row whose sys_code matches a name
// in values, then commits. A code with no stored row is not inserted. On failure the reason is
// logged, copied to error when given, and false is returned.
bool TDMSQL::SaveSysSet_Sys(const TSysSettings &in, QString *error)
{
    const QList<std::pair<const char *, QString>> values{
        {"hospital_name", in.strHName},     {"hospital_en_name", in.strHEName}, {"hospital_address", in.strAddress},
        {"study_dept", in.strStudyDept},    {"dept_contact", in.strContact},    {"advert", in.strAdvert},
        {"snum_rule_date", in.strSNRDate}, {"snum_rule_ws", in.strSNRWS},      {"snum_rule_len", in.strSNRLen}};
    Dataset q(&FDConn);
    ExeFDQry(q,
             QStringLiteral("select * from sys_infor where sys_code in ('hospital_name','hospital_en_name',"
                            "'hospital_address','study_dept','dept_contact','advert','snum_rule_date',"
                            "'snum_rule_ws','snum_rule_len')"),
             true);
    QString failure = q.isActive() ? QString() : q.lastError();
    // All nine or none: rules half stored would number studies by a mix of old and new.
    platform::data::Transaction tx(FDConn);
    if (failure.isEmpty() && !tx.isActive())
        failure = FDConn.lastError();
    // The loop stops at the first failure, and later rows are left as they were. If failure was
    // set before the loop, q.first() is never called.
    for (bool more = failure.isEmpty() && q.first(); more && failure.isEmpty(); more = q.next()) {
        const QString code = q.asString(QStringLiteral("sys_code"));
        for (const auto &[name, value] : values) {
            if (code != QLatin1String(name))
                continue;
            if (!q.edit() || !q.setValue(QStringLiteral("content"), value) || !q.post())
                failure = q.lastError();
            // Each stored row matches at most one name, so the search ends at the first match.
            break;
        }
    }
    if (failure.isEmpty() && !tx.commit())
        failure = FDConn.lastError();
    if (failure.isEmpty())
        return true;
    // Drops a row still left in edit by a failed setValue or post.
    q.cancel();
    Log->Error(QStringLiteral("Save system settings failed: ") + failure);
    if (error)
        *error = failure;
    return false;
}

// Reloads FDQryColumn with the fields of the current FDQryTable row, ordered by sort. With no
// current row or an empty id, it closes the field list instead.
void TDMSQL::FDQryTableAfterScroll()
{
    // A tick not yet stored is stored before the list shows another table's fields.
    if (FDQryColumn.state() == Dataset::Edit && !FDQryColumn.checkBrowseMode())
        Log->Error(QStringLiteral("Required field not stored: ") + FDQryColumn.lastError());
    const QString id = FDQryTable.currentRow() >= 0 ? FDQryTable.asString(QStringLiteral("id")) : QString();
    if (id.isEmpty()) {
        FDQryColumn.close();
        return;
    }
    ExeFDQry(FDQryColumn, QStringLiteral("select * from require_field where table_id=:table_id order by sort"),
             {{QStringLiteral("table_id"), id}}, true);
}

// Fills items and ids in parallel, in data_code order, so the same index in each list belongs to
// one type. Example: help_code "CT" with data_value "Scanner" gives the item "(CT)Scanner", and a
// null help_code gives "()Scanner". A failed query returns both lists empty.
TDMSQL::TWSTypeList TDMSQL::LoadWSTypeList()
{
    TWSTypeList list;
    Dataset q(&FDConn);
    ExeFDQry(q,
             QStringLiteral("select dd.[data_code],dd.[id],('(' || ifnull(dd.[help_code],'') || ')' || ifnull(dd.[data_value],'')) item "
                            "from dic_type dt,dic_data dd where dt.[id]=dd.[type_id] and "
                            "dt.[dic_sys_name]='dev_type' order by dd.[data_code]"),
             true);
    if (!q.isActive())
        return list;
    for (bool more = q.first(); more; more = q.next()) {
        list.items << q.asString(QStringLiteral("item"));
        list.ids << q.asString(QStringLiteral("id"));
    }
    return list;
}
