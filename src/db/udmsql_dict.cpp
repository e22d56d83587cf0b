// The data dictionary (types and items, deletion tests, import), the shared body-part set and
// the requesting-department set.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

using platform::data::Connection;
using platform::data::Dataset;
using platform::data::Transaction;

namespace {
// Column name for the primary key, shared by the dictionary-type, body-part and department
// datasets below.
const QString kId = QStringLiteral("id");
} // namespace

// Wires the dataset events that keep the dictionary, body-part and department panes consistent.
// The lambdas capture sql by reference, so they stay valid only while that TDMSQL object lives.
TDMSQL::TDictRules::TDictRules(TDMSQL &sql)
{
    // Each move to another dictionary type reloads the item pane for the new current type.
    sql.FDQryddt.setAfterScroll([&sql](Dataset &) { sql.LoadDicDetail(); });

    // A new body part gets the next code of its workstation type, three digits from the first;
    // codes are unique over all types, so one another type holds is passed over.
    sql.FDQryBodyParts.setAfterInsert([&sql](Dataset &ds) {
        // The modality parameter is the workstation type that LoadBodyParts set before opening the
        // dataset.
        const QString modality = ds.param(QStringLiteral("modality")).toString();
        ds.setValue(QStringLiteral("gen_code"),
                    sql.GetFreeINCCode(QStringLiteral("body_parts"), QStringLiteral("gen_code"),
                                       QStringLiteral("modality=:modality"), {{QStringLiteral("modality"), modality}}));
        // A new body part starts out active.
        ds.setValue(QStringLiteral("stoped"), 0);
    });
    // Id and modality are given once; an edited body part keeps both, so what refers to it stays.
    sql.FDQryBodyParts.setBeforePost([](Dataset &ds) {
        // Only a pending insert is touched; an edited row posts unchanged.
        if (ds.state() == Dataset::Insert) {
            // An id already filled in is kept; only an empty one gets a fresh GUID.
            if (ds.asString(kId).isEmpty())
                ds.setValue(kId, TDMCTRL::GenGUID());
            ds.setValue(QStringLiteral("modality"), ds.param(QStringLiteral("modality")));
        }
        return true;
    });
    // Scrolling defers to followBodyPart, which runs the follower that BodyPartScrollSW selects.
    sql.FDQryBodyParts.setAfterScroll([&sql](Dataset &) { sql.followBodyPart(); });

    sql.FDQryDept.setAfterInsert([&sql](Dataset &ds) {
        // Unlike body parts, a department code is numbered over the whole req_dept table, with no
        // filter.
        ds.setValue(QStringLiteral("gen_code"), sql.GetINCCode(QStringLiteral("req_dept"), QStringLiteral("gen_code")));
    });
    sql.FDQryDept.setBeforePost([](Dataset &ds) {
        if (ds.state() == Dataset::Insert) {
            if (ds.asString(kId).isEmpty())
                ds.setValue(kId, TDMCTRL::GenGUID());
            // A new department starts out enabled.
            ds.setValue(QStringLiteral("disabled"), 0);
        }
        return true;
    });
}

// Prefixes the code in brackets when there is one: code "01" and value "Head" give "[01]Head", and
// an empty code gives "Head" alone.
QString TDMSQL::TDicNode::text() const
{
    return code.isEmpty() ? value : QLatin1Char('[') + code + QLatin1Char(']') + value;
}

// A mode outside the follower array is ignored. Storing an empty function clears that slot, and
// followBodyPart then skips it.
void TDMSQL::SetBodyPartFollower(quint8 mode, std::function<void()> reload)
{
    if (mode < std::size(FBodyPartFollowers))
        FBodyPartFollowers[mode] = std::move(reload);
}

void TDMSQL::followBodyPart()
{
    // Does nothing when BodyPartScrollSW is out of range or its slot holds no callable.
    if (BodyPartScrollSW < std::size(FBodyPartFollowers) && FBodyPartFollowers[BodyPartScrollSW])
        FBodyPartFollowers[BodyPartScrollSW]();
}

void TDMSQL::LoadDicType()
{
    // Closing first makes OpenFDQry run the query again instead of keeping the old rows.
    FDQryddt.close();
    OpenFDQry(FDQryddt);
    // No type, no items: the item pane must not keep a vanished dictionary's rows.
    if (!FDQryddt.isActive() || FDQryddt.isEmpty())
        FDQryddlist.close();
}

void TDMSQL::LoadDicDetail()
{
    // Without a current type there is nothing to list, so the item pane is left as it is.
    if (!FDQryddt.isActive() || FDQryddt.currentRow() < 0)
        return;
    const QString typeId = FDQryddt.asString(kId);
    // When dic_struct is 1 the type is a tree and its items hang under the type id as parent. Any
    // other value lists the type's parentless items.
    LoadDicDataList(FDQryddt.asInt(QStringLiteral("dic_struct")) == 1, typeId);
}

void TDMSQL::LoadDicDataList(bool Tree, const QString &NodeID)
{
    if (Tree)
        ExeFDQry(FDQryddlist, QStringLiteral("select * from dic_data Where p_id=:node_id order by data_code"),
                 {{QStringLiteral("node_id"), NodeID}}, true);
    else
        ExeFDQry(FDQryddlist,
                 QStringLiteral("select * from dic_data Where type_id=:node_id and (p_id is null or p_id='') "
                                "order by data_code"),
                 {{QStringLiteral("node_id"), NodeID}}, true);
}

// Builds a two-level tree. The top nodes are rows whose p_id and type_id both equal the type id,
// and each one gets its direct children ordered by data_code. This costs one extra query per top
// node, and a child query that fails leaves that node without children.
QList<TDMSQL::TDicNode> TDMSQL::LoadDicTree(const QString &TypeID)
{
    QList<TDicNode> nodes;
    ExeFDQry(FDQrytmpB,
             QStringLiteral("select id,data_code,data_value from dic_data where p_id=:type_id and type_id=:type_id"),
             {{QStringLiteral("type_id"), TypeID}}, true);
    if (!FDQrytmpB.isActive())
        return nodes;
    for (int r = 0; r < FDQrytmpB.rowCount(); ++r)
        nodes.append({FDQrytmpB.valueAt(r, 0).toString(), FDQrytmpB.valueAt(r, 1).toString(),
                      FDQrytmpB.valueAt(r, 2).toString(), {}});
    for (TDicNode &node : nodes) {
        ExeFDQry(FDQrytmpA, QStringLiteral("select id,data_code,data_value from dic_data where p_id=:p_id order by data_code"),
                 {{QStringLiteral("p_id"), node.id}}, true);
        if (!FDQrytmpA.isActive())
            continue;
        node.children.reserve(FDQrytmpA.rowCount());
        for (int r = 0; r < FDQrytmpA.rowCount(); ++r)
            node.children.append({FDQrytmpA.valueAt(r, 0).toString(), FDQrytmpA.valueAt(r, 1).toString(),
                                  FDQrytmpA.valueAt(r, 2).toString(), {}});
    }
    return nodes;
}

// Only fills id and hide on a pending insert; posting is left to the caller.
void TDMSQL::SaveDicType(const QString &ID)
{
    if (FDQryddt.state() != Dataset::Insert)
        return;
    FDQryddt.setValue(kId, ID);
    FDQryddt.setValue(QStringLiteral("hide"), 0);
}

// Fills the pending insert and posts it. It returns false when no insert is pending or when the
// post fails, and failures are logged. An empty PID is stored as NULL. Otherwise the parent's leaf
// state is refreshed after a successful post.
bool TDMSQL::SaveDicData(const QString &ID, const QString &TypeID, const QString &PID, int Layer, int Leaf, int Deleted)
{
    if (FDQryddlist.state() != Dataset::Insert)
        return false;
    FDQryddlist.setValue(kId, ID);
    FDQryddlist.setValue(QStringLiteral("type_id"), TypeID);
    FDQryddlist.setValue(QStringLiteral("p_id"), PID.isEmpty() ? QVariant() : QVariant(PID));
    FDQryddlist.setValue(QStringLiteral("layer"), Layer);
    FDQryddlist.setValue(QStringLiteral("leaf"), Leaf);
    FDQryddlist.setValue(QStringLiteral("deleted"), Deleted);
    if (!FDQryddlist.post()) {
        Log->Error(QStringLiteral("Dictionary item not stored: ") + FDQryddlist.lastError());
        return false;
    }
    if (!PID.isEmpty())
        UpdateUpLvLeaf(PID);
    return true;
}

// Each relation row names a table and column. DataID counts as free only if every such column
// holds no matching row. A failed count or an inactive relation set also answers false, while an
// empty relation set answers true.
bool TDMSQL::referenceFree(Dataset &relations, const QString &DataID)
{
    if (!relations.isActive())
        return false;
    for (int r = 0; r < relations.rowCount(); ++r) {
        const QString table = relations.valueAt(r, relations.fieldIndex(QStringLiteral("relate_table"))).toString();
        const QString column = relations.valueAt(r, relations.fieldIndex(QStringLiteral("relate_col"))).toString();
        // Table and column names come from data, so they are quoted as identifiers, and DataID is
        // bound as a parameter.
        const QString sql = QStringLiteral("select count(*) from %1 where %2=:data_id")
                                .arg(Connection::quoteIdentifier(table), Connection::quoteIdentifier(column));
        if (Log->MinLevel() == llDebug)
            Log->Debug(QStringLiteral("SQL[Open]: ") + sql);
        bool ok = false;
        const QVariant n = FDConn.scalar(sql, QVariantMap{{QStringLiteral("data_id"), DataID}}, &ok);
        if (!ok) {
            Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
            return false;
        }
        if (n.toLongLong() > 0)
            return false;
    }
    return true;
}

bool TDMSQL::DeleteDataAllow(const QString &TypeKey, const QString &DataID)
{
    // This reuses FDQrytmpB, so it replaces whatever LoadDicTree or another caller last loaded
    // there.
    ExeFDQry(FDQrytmpB, QStringLiteral("select * from dic_related where type_id=:type_id"),
             {{QStringLiteral("type_id"), TypeKey}}, true);
    return referenceFree(FDQrytmpB, DataID);
}

bool TDMSQL::DeleteDicItemAllow(int DicType, const QString &TypeID, int DicLv, const QString &DataID)
{
    // For a type with DicType 1, only the relations declared for level DicLv are checked.
    if (DicType == 1)
        ExeFDQry(FDQrytmpB, QStringLiteral("select * from dic_related where type_id=:type_id and data_level=:level"),
                 {{QStringLiteral("type_id"), TypeID}, {QStringLiteral("level"), DicLv}}, true);
    else
        ExeFDQry(FDQrytmpB, QStringLiteral("select * from dic_related where type_id=:type_id"),
                 {{QStringLiteral("type_id"), TypeID}}, true);
    return referenceFree(FDQrytmpB, DataID);
}

// In tree mode only NodeID's direct children are deleted; in flat mode every item of the type is
// deleted. Success is read from FDQrytmpA's error text.
bool TDMSQL::DeleteDataList(bool Tree, const QString &TypeID, const QString &NodeID)
{
    if (Tree)
        ExeFDQry(FDQrytmpA, QStringLiteral("delete from dic_data where p_id=:p_id"), {{QStringLiteral("p_id"), NodeID}},
                 false);
    else
        ExeFDQry(FDQrytmpA, QStringLiteral("delete from dic_data where type_id=:type_id"),
                 {{QStringLiteral("type_id"), TypeID}}, false);
    return FDQrytmpA.lastError().isEmpty();
}

// Runs the whole import in one transaction, so a failing row or a failed clear leaves the table as
// it was. Columns 0 to 3 of each row are code, value, help code and standard value. Missing
// columns read as empty strings, and an empty standard value is stored as NULL.
TDMSQL::TDicImportResult TDMSQL::ImportDicData(const TDicImportTarget &Target, const QList<QStringList> &Rows,
                                               bool ClearOld, const std::function<void(int)> &Step)
{
    TDicImportResult result;
    Transaction tx(FDConn);
    if (!tx.isActive()) {
        result.error = FDConn.lastError();
        return result;
    }
    // In tree mode the old children of ParentID are cleared; in flat mode all items of the type
    // are cleared.
    if (ClearOld && !DeleteDataList(Target.Tree, Target.TypeID, Target.ParentID)) {
        result.error = FDQrytmpA.lastError();
        return result;
    }
    const QString insert = QStringLiteral(
        "insert into dic_data (id,type_id,p_id,layer,leaf,data_code,data_value,help_code,st_value,is_default,deleted) "
        "values (?,?,?,?,1,?,?,?,?,0,0)");
    const QVariant parent = Target.ParentID.isEmpty() ? QVariant() : QVariant(Target.ParentID);
    for (const QStringList &row : Rows) {
        const QVariant standard = row.value(3).isEmpty() ? QVariant() : QVariant(row.value(3));
        if (!FDConn.execute(insert, {TDMCTRL::GenGUID(), Target.TypeID, parent, Target.Layer, row.value(0),
                                     row.value(1), row.value(2), standard})) {
            result.error = FDConn.lastError();
            Log->Error(QStringLiteral("SQL execution failed: ") + result.error + QStringLiteral(" | SQL: ") + insert);
            return result; // the transaction rolls back
        }
        ++result.rows;
        // Step receives the running count, so the third stored row reports 3.
        if (Step)
            Step(result.rows);
    }
    // The parent now has children, so its leaf state is refreshed inside the same transaction.
    if (Target.Tree && !Target.ParentID.isEmpty())
        UpdateUpLvLeaf(Target.ParentID);
    if (!tx.commit()) {
        result.error = FDConn.lastError();
        // Nothing was kept, so no rows are reported.
        result.rows = 0;
        return result;
    }
    result.ok = true;
    // The item pane is re-queried only if it was open, so it shows the imported rows.
    if (FDQryddlist.isActive())
        OpenFDQry(FDQryddlist);
    return result;
}

int TDMSQL::LoadDeptList()
{
    OpenFDQry(FDQryDept);
    // An open that fails reports 0 departments.
    return FDQryDept.isActive() ? FDQryDept.rowCount() : 0;
}

void TDMSQL::LoadBodyParts(const QString &WSTypeID)
{
    // The parameter must be set before opening, because both the query and the insert handlers
    // read it.
    FDQryBodyParts.setParam(QStringLiteral("modality"), WSTypeID);
    OpenFDQry(FDQryBodyParts);
}
