// The database module's operations for the login and the main window.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/upassword.h"
#include "db/udmsql.h"

#include <QJsonObject>
#include <QJsonDocument>

namespace {
// Accounts waiting for their first password: nothing stored, or the old form of the empty
// password that an upgraded database carries (IsNoPassword).
const QString kNoPassword = QStringLiteral("(password is null or password='' or upper(password)=:nopsw)");
// Binds :nopsw in kNoPassword to the legacy hash of an empty password. Every query that splices
// kNoPassword into its text must pass these parameters with it.
QVariantMap noPasswordParams() { return {{QStringLiteral("nopsw"), LegacyPasswordMD5(QString())}}; }

// Copies the columns of the row that q stands on, so the caller must have moved q to a row first.
// Admin is set for any non-zero system value, not only 1.
void readLoginUser(const platform::data::Dataset &q, TDMSQL::TLoginUser &user)
{
    user.UserID = q.asString(QStringLiteral("id"));
    user.UDisName = q.asString(QStringLiteral("display_name"));
    user.UFName = q.asString(QStringLiteral("first_name"));
    user.ULName = q.asString(QStringLiteral("last_name"));
    user.UDuty = q.asString(QStringLiteral("duty"));
    user.Admin = q.asInt(QStringLiteral("system")) != 0;
}
} // namespace

// Returns false and leaves user untouched when the query fails or no row has this id.
bool TDMSQL::LoadLoginUser(const QString &userId, TLoginUser &user)
{
    platform::data::Dataset q(&FDConn);
    ExeFDQry(q, QStringLiteral("select * from user_list where id=:id"), {{QStringLiteral("id"), userId}}, true);
    if (!q.isActive() || !q.first())
        return false;
    readLoginUser(q, user);
    return true;
}

// The password is checked before the disabled flag. A disabled account therefore answers Disabled
// only to its right password, and BadCredentials to any other.
TDMSQL::TLoginResult TDMSQL::LoginVerify(const QString &uname, const QString &upass, TLoginUser &user)
{
    platform::data::Dataset q(&FDConn);
    ExeFDQry(q, QStringLiteral("select * from user_list where code=:uname or logon_name=:uname order by rowid"),
             {{QStringLiteral("uname"), uname}}, true);
    if (!q.isActive())
        return TLoginResult::DatabaseError;
    // The first row in table order decides when one user's code is another's logon name.
    const bool found = q.first();
    // When no row matched, the typed password is checked against an empty stored value, and that
    // check's result decides the outcome.
    const QString stored = found ? q.asString(QStringLiteral("password")) : QString();
    const PasswordCheck check = VerifyPassword(upass, stored);
    // A refused login names the account it was tried on, when there is one, and the name typed.
    const auto refused = [&](const char *why) {
        const QJsonObject d{{QStringLiteral("name"), uname}, {QStringLiteral("reason"), QLatin1String(why)}};
        const QString detail = QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact));
        AuditAs(found ? q.asString(QStringLiteral("id")) : QString(),
                found ? q.asString(QStringLiteral("display_name")) : uname, QStringLiteral("login_failed"), detail);
    };
    if (!check.ok) {
        refused("password");
        return TLoginResult::BadCredentials;
    }
    if (q.asInt(QStringLiteral("disabled")) != 0) {
        refused("disabled");
        return TLoginResult::Disabled;
    }

    readLoginUser(q, user);
    // The password was right, but a login that cannot be audited is refused as DatabaseError. By
    // this point user has already been filled.
    if (!AuditAs(user.UserID, user.UDisName, QStringLiteral("login"), QString()))
        return TLoginResult::DatabaseError;
    // The stored hash is only replaced after the login row is written. A failed upgrade is logged,
    // and the login still succeeds with the old hash kept.
    if (check.rehash && !SetUserPassword(user.UserID, upass))
        Log->Warn(QStringLiteral("Password hash upgrade failed, user=") + uname);
    return TLoginResult::Ok;
}

// True only when the count succeeded and found no administrator with a password. A table with no
// administrators at all also gives true, while a failed query gives false.
bool TDMSQL::AdminPasswordMissing()
{
    bool ok = false;
    const QVariant n =
        FDConn.scalar(QStringLiteral("select count(*) from user_list where system<>0 and not ") + kNoPassword,
                      noPasswordParams(), &ok);
    return ok && n.toLongLong() == 0;
}

// Gives the logon name, or the code when the logon name is empty. The result is empty when no such
// administrator exists or the query fails, and *id is written only when a row was found.
QString TDMSQL::FirstAdminWithoutPassword(QString *id)
{
    platform::data::Dataset q(&FDConn);
    ExeFDQry(q,
             QStringLiteral("select id, code, logon_name from user_list where system<>0 and ") + kNoPassword +
                 QStringLiteral(" order by rowid limit 1"),
             noPasswordParams(), true);
    if (!q.isActive() || !q.first())
        return QString();
    if (id)
        *id = q.asString(QStringLiteral("id"));
    const QString logon = q.asString(QStringLiteral("logon_name"));
    return logon.isEmpty() ? q.asString(QStringLiteral("code")) : logon;
}

// The update and its audit row run inside a transaction. A new transaction is opened only when
// none is open. Inside a caller's transaction, the commit and any undo are left to the caller.
bool TDMSQL::SetUserPassword(const QString &userId, const QString &password)
{
    // The new hash and its audit row stand or fall together.
    std::unique_ptr<platform::data::Transaction> tx;
    if (!FDConn.inTransaction()) {
        tx = std::make_unique<platform::data::Transaction>(FDConn);
        if (!tx->isActive())
            return false;
    }
    const QJsonObject d{{QStringLiteral("table"), QStringLiteral("user_list")}, {QStringLiteral("id"), userId}};
    // The && chain stops at the first failure, so the audit row is written only after the update.
    // changes()==1 makes an unknown id fail instead of passing silently with nothing changed. The
    // detail reads like {"table":"user_list","id":"..."}.
    const bool ok = FDConn.execute(QStringLiteral("update user_list set password=? where id=?"),
                                   {HashPassword(password), userId}) &&
                    FDConn.changes() == 1 &&
                    Audit(QStringLiteral("password"), QString(), QString(),
                          QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact)));
    // A failure returns before commit, and tx goes out of scope uncommitted. Without tx (an outer
    // transaction), ok alone is the result.
    return ok && (!tx || tx->commit());
}

// Leaves the undeleted entries of the 'sys_func' dictionary open in FDQrytmpA, ordered by
// data_code, for the caller to read.
void TDMSQL::LoadMainFunc()
{
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select dd.[data_code],dd.[st_value],dd.[data_value] from dic_data dd,dic_type dt "
                            "where dt.[id]=dd.[type_id] and dt.[dic_sys_name]='sys_func' and dd.[deleted]=0 "
                            "order by dd.[data_code]"),
             true);
}

TDMSQL::TWorkBenchKpi TDMSQL::LoadWorkBenchKpi(const QDate &today)
{
    // The day's studies by the date part of study_date. Stored dates are "yyyy-mm-dd hh:nn:ss"
    // texts, so a range on the index finds the same rows that date() then confirms.
    const QVariantMap day{{QStringLiteral("today"), today.toString(QStringLiteral("yyyy-MM-dd"))},
                          {QStringLiteral("tomorrow"), today.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))}};
    const QString base = QStringLiteral(
        "select count(*) cnt from study_infor where deleted=0 and study_date>=:today and study_date<:tomorrow "
        "and date(study_date)=:today ");
    // Every count reuses FDQrytmpA, so it replaces whatever LoadMainFunc left open there. A failed
    // query or a missing row counts as 0.
    auto count = [&](const QString &sql) {
        ExeFDQry(FDQrytmpA, sql, day, true);
        return FDQrytmpA.isActive() && FDQrytmpA.first() ? FDQrytmpA.asInt(QStringLiteral("cnt")) : 0;
    };
    TWorkBenchKpi k;
    k.TodayStudy = count(base);
    // Not yet diagnosed means negative is null, blank after trimming, or '01'.
    k.TodayUndiag = count(base + QStringLiteral("and (negative is null or trim(negative)='' or negative='01')"));
    k.TodayPositive = count(base + QStringLiteral("and negative='03'"));
    // Counts media rows linked through their series to the day's undeleted studies, using the same
    // date bounds as base.
    k.TodayMedia = count(QStringLiteral("select count(*) cnt from media_infor m,series_infor se,study_infor si "
                                        "where m.series_id=se.id and se.study_id=si.id and si.deleted=0 "
                                        "and si.study_date>=:today and si.study_date<:tomorrow "
                                        "and date(si.study_date)=:today"));
    return k;
}

// Reopens FDQryWorkReport with the query text it already holds.
void TDMSQL::LoadWorkBenchReport() { OpenFDQry(FDQryWorkReport); }
