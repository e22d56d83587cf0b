// The database module's operations for function permissions.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QDateTime>

namespace {
// The dictionary type that holds the function tree.
const QString kFuncTypeId = QStringLiteral("FE03F8B8-7377-4E6C-9793-9B0B469B518F");
} // namespace

// True only when a user_auth row of this user points at a child entry (p_id not null) of the
// function tree whose st_value is FuncClsName, and its allow is nonzero. No such row or a failed
// query gives false. FDQrytmpA is shared, so its previous contents are replaced.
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

// Opens the user's function list; TfrmUserAuthor builds its ticks from this dataset's allow
// column.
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

// Writes allow (1 or 0) for the function on FDQryuabrow's current row into FDQryua. It updates the
// user's row for that func_id, or appends one with a new GUID when none is found. Example: Allowed
// true and no row gives a new row with id, uid, func_id and allow=1. It needs both datasets active
// and a current row, otherwise it returns false.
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
    // Cancel drops the half-written edit or append, so FDQryua returns to browsing.
    if (!ok) {
        Log->Error(QStringLiteral("Save user right failed: ") + FDQryua.lastError());
        FDQryua.cancel();
    }
    return ok;
}

// Failure is not returned; callers read FDQrytmpA.lastError() afterwards, as DeleteCurrentUser
// does.
void TDMSQL::DeleteUserAuthor(const QString &UserID)
{
    ExeFDQry(FDQrytmpA, QStringLiteral("Delete from user_auth where uid=:uid"), {{QStringLiteral("uid"), UserID}},
             false);
}

// ---- User accounts

int TDMSQL::LoadUserList()
{
    // Returns 0 when the list fails to open, just as for an empty list.
    OpenFDQry(FDQryUser);
    return FDQryUser.isActive() ? FDQryUser.rowCount() : 0;
}

// Only fills the row being inserted into FDQryUser and does not post it. In any other state it
// returns false. create_date is stored as yyyy-MM-dd HH:mm:ss text.
bool TDMSQL::SaveUser(const QString &ID, const QString &PassWord)
{
    if (FDQryUser.state() != platform::data::Dataset::Insert)
        return false;
    return FDQryUser.setValue(QStringLiteral("id"), ID) &&
           FDQryUser.setValue(QStringLiteral("create_date"),
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) &&
           FDQryUser.setValue(QStringLiteral("password"), PassWord);
}

// Counts this user and the other users among enabled system accounts. Example: self=1 and others=0
// gives true, while self=0 (not an enabled administrator) gives false.
bool TDMSQL::IsLastEnabledAdmin(const QString &UserID)
{
    bool okSelf = false, okOthers = false;
    const int self = FDConn.scalar(QStringLiteral("select count(*) from user_list where id=? and system<>0 and disabled=0"),
                                   {UserID}, &okSelf)
                         .toInt();
    const int others =
        FDConn.scalar(QStringLiteral("select count(*) from user_list where id<>? and system<>0 and disabled=0"),
                      {UserID}, &okOthers)
            .toInt();
    if (!okSelf || !okOthers)
        return true; // on doubt the account stays
    return self > 0 && others == 0;
}

bool TDMSQL::UserExists(const QString &UserID)
{
    bool ok = false;
    const QVariant n = FDConn.scalar(QStringLiteral("select count(*) from user_list where id=?"), {UserID}, &ok);
    return !ok || n.toInt() > 0; // a failed look-up is no proof that it is gone
}

// The checks run in a fixed order: no current row gives Failed, then last enabled administrator,
// then any system account, then a row that still refers to the user through user_id gives
// Referenced. The last-administrator case comes first because it is the narrower reason.
TDMSQL::TUserDelete TDMSQL::CheckUserDelete()
{
    const platform::data::Dataset &ds = FDQryUser;
    if (!ds.isActive() || ds.currentRow() < 0)
        return TUserDelete::Failed;
    const QString id = ds.asString(QStringLiteral("id"));
    if (IsLastEnabledAdmin(id))
        return TUserDelete::LastAdministrator;
    if (ds.asInt(QStringLiteral("system")) != 0)
        return TUserDelete::Administrator;
    if (!DeleteDataAllow(QStringLiteral("user_id"), id))
        return TUserDelete::Referenced;
    return TUserDelete::Allowed;
}

// Any result of CheckUserDelete other than Allowed is returned unchanged, and nothing is deleted.
TDMSQL::TUserDelete TDMSQL::DeleteCurrentUser(QString *error)
{
    const TUserDelete allowed = CheckUserDelete();
    if (allowed != TUserDelete::Allowed)
        return allowed;
    platform::data::Dataset &ds = FDQryUser;
    const QString id = ds.asString(QStringLiteral("id"));
    QString failure;
    bool removed = false;
    {
        // Rights and account together: a half-done delete would leave rights of nobody behind.
        platform::data::Transaction tx(FDConn);
        if (!tx.isActive()) {
            failure = FDConn.lastError();
        } else {
            DeleteUserAuthor(id);
            // An error left in FDQrytmpA by DeleteUserAuthor counts as failure. removed records
            // that the row already left FDQryUser, even if the commit fails afterwards.
            if (!FDQrytmpA.lastError().isEmpty())
                failure = FDQrytmpA.lastError();
            else if (!(removed = ds.remove()))
                failure = ds.lastError();
            else if (!tx.commit())
                failure = FDConn.lastError();
        }
    }
    if (failure.isEmpty())
        return TUserDelete::Deleted;
    Log->Error(QStringLiteral("Delete user failed: ") + failure);
    // The row left the list before the commit failed: the account is still stored, so it is shown.
    if (removed) {
        // Reloads the list and puts the cursor back on the account that is still stored.
        LoadUserList();
        FDQryUser.locate(QStringLiteral("id"), id);
    }
    if (error)
        *error = failure;
    return TUserDelete::Failed;
}
