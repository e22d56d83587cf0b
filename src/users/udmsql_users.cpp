// The database module's operations for function permissions.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

namespace {
// The dictionary type that holds the function tree.
const QString kFuncTypeId = QStringLiteral("FE03F8B8-7377-4E6C-9793-9B0B469B518F");
} // namespace

bool TDMSQL::GetFuncAuthorize(const QString &CurUserID, const QString &FuncClsName)
{
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select allow from dic_data dd,user_auth ua where dd.[id]=ua.[func_id] and "
                            "dd.type_id=:type_id and dd.p_id is not null and ua.[uid]=:uid and dd.[st_value]=:name"),
             {{QStringLiteral("type_id"), kFuncTypeId},
              {QStringLiteral("uid"), CurUserID},
              {QStringLiteral("name"), FuncClsName}},
             true);
    if (!FDQrytmpA.isActive() || !FDQrytmpA.first())
        return false;
    return FDQrytmpA.asInt(QStringLiteral("allow")) != 0;
}

void TDMSQL::InitAuthorized(const QString &UserID)
{
    FDQryuabrow.setParam(QStringLiteral("UserID"), UserID);
    OpenFDQry(FDQryuabrow);
}

void TDMSQL::PrepareUAData(const QString &UserID)
{
    FDQryua.setParam(QStringLiteral("uid"), UserID);
    OpenFDQry(FDQryua);
}

bool TDMSQL::SaveUserAuthorize(const QString &UserID, bool Allowed)
{
    if (!FDQryuabrow.isActive() || !FDQryua.isActive() || FDQryuabrow.currentRow() < 0)
        return false;
    const QString funcId = FDQryuabrow.asString(QStringLiteral("c_id"));
    const int allow = Allowed ? 1 : 0;
    bool ok = false;
    if (FDQryua.locate(QStringLiteral("func_id"), funcId)) {
        ok = FDQryua.edit() && FDQryua.setValue(QStringLiteral("allow"), allow) && FDQryua.post();
    } else {
        ok = FDQryua.append() && FDQryua.setValue(QStringLiteral("id"), TDMCTRL::GenGUID()) &&
             FDQryua.setValue(QStringLiteral("uid"), UserID) && FDQryua.setValue(QStringLiteral("func_id"), funcId) &&
             FDQryua.setValue(QStringLiteral("allow"), allow) && FDQryua.post();
    }
    if (!ok) {
        Log->Error(QStringLiteral("Save user right failed: ") + FDQryua.lastError());
        FDQryua.cancel();
    }
    return ok;
}

void TDMSQL::DeleteUserAuthor(const QString &UserID)
{
    ExeFDQry(FDQrytmpA, QStringLiteral("Delete from user_auth where uid=:uid"), {{QStringLiteral("uid"), UserID}},
             false);
}
