/*
 * Loads the lookup lists behind the program's combo boxes and pick lists from dictionary and
 * master tables. Each named list is a dataset on the main connection, refilled through loadList,
 * which also records the row flagged is_default into a field of CbbDefaultItem; each LoadXxxCbb
 * method refills the group one window needs. FillFromSQL and the PKList methods copy a query's
 * rows into TPickItems through the shared FDQryTmp. LoadQueryParam runs an installation-written
 * statement on the separate reading connection. Every statement run here is also left in strSQL.
 */
#include "db/udmlstsrc.h"

#include "app/ulogs.h"
#include "platform/data/readonly.h"

using platform::data::Dataset;

TDMList *DMList = nullptr;

namespace {

// One dictionary's items by its system name, in the database's order.
const char *const kDicListSql =
    "select dd.[id],dd.[data_code],dd.[help_code],dd.[data_value],dd.[is_default] from dic_type dt,dic_data dd "
    "where dt.[id]=dd.[type_id] and dt.dic_sys_name=:sys_name";
// %1 takes the division level (1, 2 or 3 here); levels 2 and 3 append a parent filter with a bound
// p_id.
const char *const kDivSql =
    "select dd.[id],dd.[data_code],dd.[help_code],dd.[data_value],dd.[is_default] from dic_type dt,dic_data dd "
    "where dt.[id]=dd.[type_id] and dt.dic_sys_name='admin_div' and dd.layer=%1";

} // namespace

// Every list shares the main connection; FDQryTmp is the one list left out of the read-only loop
// below.
TDMList::TDMList(TDMSQL &sql)
    : FDQrySex(&sql.FDConn, "FDQrySex"), FDQryIDType(&sql.FDConn, "FDQryIDType"),
      FDQryInsType(&sql.FDConn, "FDQryInsType"), FDQryMilitary(&sql.FDConn, "FDQryMilitary"),
      FDQryBranch(&sql.FDConn, "FDQryBranch"), FDQryContry(&sql.FDConn, "FDQryContry"),
      FDQryDiv1(&sql.FDConn, "FDQryDiv1"), FDQryDiv2(&sql.FDConn, "FDQryDiv2"), FDQryDiv3(&sql.FDConn, "FDQryDiv3"),
      FDQryOcc(&sql.FDConn, "FDQryOcc"), FDQryNation(&sql.FDConn, "FDQryNation"),
      FDQryRelig(&sql.FDConn, "FDQryRelig"), FDQrySpecial(&sql.FDConn, "FDQrySpecial"),
      FDQryRoute(&sql.FDConn, "FDQryRoute"), FDQryPregnancy(&sql.FDConn, "FDQryPregnancy"),
      FDQryAgeType(&sql.FDConn, "FDQryAgeType"), FDQryDept(&sql.FDConn, "FDQryDept"),
      FDQryNegative(&sql.FDConn, "FDQryNegative"), FDQryBodyParts(&sql.FDConn, "FDQryBodyParts"),
      FDQryLaterality(&sql.FDConn, "FDQryLaterality"), FDQryPPos(&sql.FDConn, "FDQryPPos"),
      FDQryAOT(&sql.FDConn, "FDQryAOT"), FDQryPrintFmt(&sql.FDConn, "FDQryPrintFmt"),
      FDQryPhys(&sql.FDConn, "FDQryPhys"), FDQryTmp(&sql.FDConn, "FDQryTmp"), m_sql(sql)
{
    // Lists are only read: a lookup box must never write into them.
    for (TList *list : {&FDQrySex, &FDQryIDType, &FDQryInsType, &FDQryMilitary, &FDQryBranch, &FDQryContry,
                        &FDQryDiv1, &FDQryDiv2, &FDQryDiv3, &FDQryOcc, &FDQryNation, &FDQryRelig, &FDQrySpecial,
                        &FDQryRoute, &FDQryPregnancy, &FDQryAgeType, &FDQryDept, &FDQryNegative, &FDQryBodyParts,
                        &FDQryLaterality, &FDQryPPos, &FDQryAOT, &FDQryPrintFmt, &FDQryPhys})
        list->setReadOnly(true);
}

// Refills list with the statement and its parameters. When the query is not active, target keeps
// its old value. Otherwise target is cleared and takes column from the first row whose is_default
// is 1; for flags 0, 1, 1 that is the second row. It stays empty when either column is missing.
void TDMList::loadList(TList &list, const QString &SQL, const QVariantMap &params, QString *target,
                       const QString &column)
{
    strSQL = SQL;
    m_sql.ExeFDQry(list, SQL, params, true);
    if (!target || !list.isActive())
        return;
    // The list as it stands now decides: a default that was taken away (or restored without
    // one) is no default any more.
    target->clear();
    const int flag = list.fieldIndex(QStringLiteral("is_default"));
    const int value = list.fieldIndex(column);
    if (flag < 0 || value < 0)
        return;
    for (int r = 0; r < list.rowCount(); ++r) {
        if (list.valueAt(r, flag).toInt() == 1) {
            *target = list.valueAt(r, value).toString();
            return;
        }
    }
}

// Binds sysName as :sys_name in the shared dictionary statement.
void TDMList::loadDic(TList &list, const char *sysName, QString *target)
{
    loadList(list, QString::fromLatin1(kDicListSql), {{QStringLiteral("sys_name"), QString::fromLatin1(sysName)}},
             target);
}

// Only the first level of divisions is loaded here, with its default kept as an id; levels 2 and 3
// follow a chosen parent through LoadAdminDiv2 and LoadAdminDiv3.
void TDMList::LoadPatientCbb()
{
    TCbbDefaultItem &d = CbbDefaultItem;
    loadDic(FDQrySex, "sex", &d.Sex);
    loadDic(FDQryIDType, "id_type", &d.IDType);
    loadDic(FDQryInsType, "insurance", &d.InsType);
    loadDic(FDQryMilitary, "military", &d.Military);
    loadDic(FDQryBranch, "branch", &d.Branch);
    loadDic(FDQryContry, "contry", &d.Contry);
    loadList(FDQryDiv1, QString::fromLatin1(kDivSql).arg(1), {}, &d.Div1, QStringLiteral("id"));
    loadDic(FDQryOcc, "occupation", &d.Occ);
    loadDic(FDQryNation, "nation", &d.Nation);
    loadDic(FDQryRelig, "religious", &d.Relig);
    loadDic(FDQrySpecial, "special", &d.Special);
}

void TDMList::LoadPatientVisitCbb()
{
    TCbbDefaultItem &d = CbbDefaultItem;
    loadDic(FDQryRoute, "route", &d.Route);
    // Departments track no default.
    loadList(FDQryDept, QStringLiteral("select * from req_dept where disabled=0"));
    loadDic(FDQryPregnancy, "pregnancy", &d.Pregnancy);
    loadDic(FDQryAgeType, "age_type", &d.AgeType);
}

// Laterality, patient position and orientation pass no target, so no default is kept for them.
void TDMList::LoadStudyReportCbb(const QString &WSID)
{
    TCbbDefaultItem &d = CbbDefaultItem;
    loadDic(FDQrySex, "sex", &d.Sex);
    loadDic(FDQryRoute, "route", &d.Route);
    loadList(FDQryDept, QStringLiteral("select * from req_dept where disabled=0"));
    loadDic(FDQryPregnancy, "pregnancy", &d.Pregnancy);
    loadDic(FDQryNegative, "negative", &d.Negative);
    loadList(FDQryBodyParts, QStringLiteral("select id,gen_code,help_code,name,sex from body_parts where stoped=0"));
    loadDic(FDQryLaterality, "laterality", nullptr);
    loadDic(FDQryPPos, "patient_pos", nullptr);
    loadDic(FDQryAOT, "anato_orien_type", nullptr);
    // Wrapped in a lambda so that the same load can run a second time.
    const auto loadPrintFmt = [&] {
        loadList(FDQryPrintFmt, QStringLiteral("select * from print_fmt where template=0 and machine_id=:machine_id"),
                 {{QStringLiteral("machine_id"), WSID}}, &d.PrintFmt, QStringLiteral("id"));
    };
    loadPrintFmt();
    // A workstation without copies gets one of every master the first time it needs the list.
    if (FDQryPrintFmt.isActive() && FDQryPrintFmt.isEmpty() && m_sql.GenRptPrintFmtList(WSID) > 0)
        loadPrintFmt();
    loadDic(FDQryAgeType, "age_type", &d.AgeType);
    // The columns are aliased to data_code and data_value, the names the dictionary lists use.
    loadList(FDQryPhys, QStringLiteral("select [id],code [data_code],display_name [data_value] from user_list "
                                       "where disabled=0"));
}

void TDMList::LoadSex() { loadDic(FDQrySex, "sex", &CbbDefaultItem.Sex); }

// Lists the level 2 divisions under parent PID; LoadAdminDiv3 does the same for level 3.
void TDMList::LoadAdminDiv2(const QString &PID)
{
    loadList(FDQryDiv2, QString::fromLatin1(kDivSql).arg(2) + QStringLiteral(" and p_id=:p_id"),
             {{QStringLiteral("p_id"), PID}}, &CbbDefaultItem.Div2, QStringLiteral("id"));
}

void TDMList::LoadAdminDiv3(const QString &PID)
{
    loadList(FDQryDiv3, QString::fromLatin1(kDivSql).arg(3) + QStringLiteral(" and p_id=:p_id"),
             {{QStringLiteral("p_id"), PID}}, &CbbDefaultItem.Div3, QStringLiteral("id"));
}

// Only body parts of the given modality that are not stopped; no default is kept.
void TDMList::LoadBodyParts(const QString &WSTypeID)
{
    loadList(FDQryBodyParts, QStringLiteral("select bp.* from body_parts bp where bp.[modality]=:modality and bp.[stoped]=0"),
             {{QStringLiteral("modality"), WSTypeID}});
}

// Makes one item per row. keys is filled only when StoredCol is given. With no DefaultCol,
// defaultIndex is 0; with one, it is the first row flagged 1, or -1 when no row is flagged or the
// column is missing. An inactive or empty query returns the items untouched.
TPickItems TDMList::FillFromSQL(const QString &SQL, const QString &ShownCol, const QString &StoredCol,
                                const QString &DefaultCol)
{
    TPickItems items;
    strSQL = SQL;
    m_sql.ExeFDQry(FDQryTmp, SQL, true);
    if (!FDQryTmp.isActive() || FDQryTmp.isEmpty())
        return items;
    const int shown = FDQryTmp.fieldIndex(ShownCol);
    const int stored = StoredCol.isEmpty() ? -1 : FDQryTmp.fieldIndex(StoredCol);
    const int flag = DefaultCol.isEmpty() ? -1 : FDQryTmp.fieldIndex(DefaultCol);
    items.defaultIndex = DefaultCol.isEmpty() ? 0 : -1;
    for (int r = 0; r < FDQryTmp.rowCount(); ++r) {
        items.texts.append(FDQryTmp.valueAt(r, shown).toString());
        if (!StoredCol.isEmpty())
            items.keys.append(FDQryTmp.valueAt(r, stored).toString());
        if (flag >= 0 && items.defaultIndex < 0 && FDQryTmp.valueAt(r, flag).toInt() == 1)
            items.defaultIndex = r;
    }
    return items;
}

TPickItems TDMList::LoadOperateList()
{
    TPickItems items = FillFromSQL(QStringLiteral("select id,display_name from user_list"),
                                   QStringLiteral("display_name"), QStringLiteral("id"));
    // Overridden so that no operator is preselected.
    items.defaultIndex = -1;
    return items;
}

// Runs no query: a single item for this workstation, preselected.
TPickItems TDMList::LoadWSList(const QString &WSDisplayName, const QString &WSID)
{
    TPickItems items;
    items.texts << WSDisplayName;
    items.keys << WSID;
    items.defaultIndex = 0;
    return items;
}

// One entry per row, in the dataset's order; empty when the query is not active.
QList<TQueryListItem> TDMList::LoadQueryList()
{
    QList<TQueryListItem> list;
    strSQL = QStringLiteral("select * from query_list");
    m_sql.ExeFDQry(FDQryTmp, strSQL, true);
    if (!FDQryTmp.isActive())
        return list;
    // first() is false for an empty result, so no entry is added.
    for (bool more = FDQryTmp.first(); more; more = FDQryTmp.next())
        list.append({FDQryTmp.asString(QStringLiteral("id")), FDQryTmp.asString(QStringLiteral("name")),
                     FDQryTmp.asString(QStringLiteral("code")), FDQryTmp.asString(QStringLiteral("title")),
                     FDQryTmp.asString(QStringLiteral("description"))});
    return list;
}

TPickItems TDMList::LoadQueryParam(const QString &InitSQL)
{
    // Written by the installation like the saved queries, so compiled and run only on their
    // reading connection: the cipher acts on some statements while they are compiled.
    namespace data = platform::data;
    strSQL = InitSQL;
    QString why;
    // The statement must open the reader and pass checkReadingStatement before it is prepared; any
    // other result returns an empty list and logs why.
    if (!data::openReader(m_sql.FDConnQuery, m_sql.FDConn, m_sql.DatabasePassword(), &why) ||
        data::checkReadingStatement(m_sql.FDConnQuery, InitSQL, &why) != data::StatementCheck::Reading) {
        Log->Error(QStringLiteral("Query parameter list refused (not a reading statement): ") + why);
        return {};
    }
    TPickItems items;
    data::Statement stmt = m_sql.FDConnQuery.prepare(InitSQL);
    // Takes the first column named "name" in any case; without one, each row adds an empty text,
    // so the count still matches the rows.
    int name = -1;
    for (int c = 0; c < stmt.columnCount() && name < 0; ++c)
        if (stmt.columnName(c).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            name = c;
    data::Statement::StepResult step;
    while ((step = stmt.step()) == data::Statement::Row)
        items.texts.append(name >= 0 ? stmt.value(name).toString() : QString());
    // An error ends the loop; the rows read so far are kept and returned.
    if (step == data::Statement::Error)
        Log->Error(QStringLiteral("Query parameter list failed: ") + stmt.errorText());
    return items;
}

TPickItems TDMList::PKListSex()
{
    // FillFromSQL binds no parameters, so the placeholder is replaced in the text by a quoted
    // literal.
    return FillFromSQL(QString::fromLatin1(kDicListSql).replace(QStringLiteral(":sys_name"), QStringLiteral("'sex'")),
                       QStringLiteral("data_value"), QStringLiteral("data_code"));
}

TPickItems TDMList::PKListBodyPart()
{
    // Unlike LoadStudyReportCbb, this lists every body part, stopped ones included.
    return FillFromSQL(QStringLiteral("select id,name from body_parts"), QStringLiteral("name"), QStringLiteral("id"));
}

TPickItems TDMList::PKListLaterality()
{
    return FillFromSQL(
        QString::fromLatin1(kDicListSql).replace(QStringLiteral(":sys_name"), QStringLiteral("'laterality'")),
        QStringLiteral("data_value"), QStringLiteral("data_code"));
}

TPickItems TDMList::PKListStudyDiag()
{
    return FillFromSQL(QStringLiteral("select id,content from diag_lib"), QStringLiteral("content"),
                       QStringLiteral("id"));
}
