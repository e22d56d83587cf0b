// Appointments: booking with the day's next number, the day's task list, the days that hold
// bookings, and one patient's bookings.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

#include <QDateTime>

namespace {
const QString kDay = QStringLiteral("yyyy-MM-dd");
} // namespace

QString TDMSQL::SavePatientAppt(const QString &PID, const QString &req_date, const QString &exp_date,
                                const QString &ws_id, const QString &part_id, const QString &phys_id, QString *Error)
{
    auto fail = [&](const QString &text) {
        Log->Error(QStringLiteral("Appointment not booked: ") + text);
        // The reason without the statement, for the user.
        if (Error)
            *Error = text.section(QStringLiteral(" | SQL: "), 0, 0);
        return QString();
    };
    if (PID.isEmpty())
        return fail(QStringLiteral("no patient"));
    if (!QDate::fromString(req_date, kDay).isValid())
        return fail(QStringLiteral("the day \"%1\" is not a date").arg(req_date));

    // The write lock is taken before the day's greatest number is read, so another program on
    // the same file waits for this booking instead of reading the same number.
    const bool own = !FDConn.inTransaction();
    if (own && !FDConn.execute(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(FDConn.lastError());
    const QString id = TDMCTRL::GenGUID();
    const QVariantMap params{
        {QStringLiteral("id"), id},
        {QStringLiteral("patient_id"), PID},
        {QStringLiteral("req_date"), req_date},
        {QStringLiteral("exp_date"), exp_date},
        {QStringLiteral("ws_id"), ws_id},
        {QStringLiteral("parts_id"), part_id},
        {QStringLiteral("phys_id"), phys_id},
        {QStringLiteral("create_u_id"), DMCTRL ? DMCTRL->UserID : QString()},
        {QStringLiteral("create_date"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    bool ok = FDConn.execute(
        QStringLiteral("insert into patient_app(id,patient_id,req_date,exp_date,status,ws_id,parts_id,phys_id,num,"
                       "create_u_id,create_date) "
                       "select :id,:patient_id,:req_date,:exp_date,0,:ws_id,:parts_id,:phys_id,ifnull(max(num),0)+1,"
                       ":create_u_id,:create_date from patient_app where req_date=:req_date and ws_id=:ws_id"),
        params);
    QVariant num;
    if (ok)
        num = FDConn.scalar(QStringLiteral("select num from patient_app where id=?"), {id}, &ok);
    // The booking and its record stand or fall together.
    if (ok)
        ok = Audit(QStringLiteral("insert"), PID, QString(),
                   AuditDetail({{QStringLiteral("table"), QStringLiteral("patient_app")}, {QStringLiteral("id"), id},
                                {QStringLiteral("changes"), QVariantMap{{QStringLiteral("req_date"), req_date},
                                                                        {QStringLiteral("ws_id"), ws_id},
                                                                        {QStringLiteral("num"), num}}}}));
    if (ok && own)
        ok = FDConn.commit();
    if (!ok || num.isNull()) {
        const QString text = FDConn.lastError().isEmpty() ? QStringLiteral("the booking was not stored")
                                                          : FDConn.lastError();
        if (own && FDConn.inTransaction())
            FDConn.rollback();
        return fail(text);
    }
    return QString::number(num.toLongLong());
}

QString TDMSQL::LoadPatientsAppt(const QString &ApptDate, bool WithWorklist)
{
    FDQryPatientAppt.close();
    FDQryPatientAppt.setParam(QStringLiteral("req_date"), ApptDate);
    FDQryPatientAppt.setParam(QStringLiteral("with_worklist"), int(WithWorklist));
    OpenFDQry(FDQryPatientAppt);
    return QString::number(FDQryPatientAppt.isActive() ? FDQryPatientAppt.rowCount() : 0);
}

QMap<QDate, int> TDMSQL::LoadPatientsApptEvent(const QDate &From, const QDate &To)
{
    QMap<QDate, int> days;
    // A range of the (req_date, ws_id) index: only the days asked for are read.
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select req_date,count(req_date) hint from patient_app "
                            "where req_date between :from and :to group by req_date"),
             {{QStringLiteral("from"), From.toString(kDay)}, {QStringLiteral("to"), To.toString(kDay)}}, true);
    if (!FDQrytmpA.isActive())
        return days;
    for (int r = 0; r < FDQrytmpA.rowCount(); ++r) {
        const QDate day = QDate::fromString(FDQrytmpA.valueAt(r, 0).toString(), kDay);
        if (day.isValid())
            days.insert(day, FDQrytmpA.valueAt(r, 1).toInt());
    }
    FDQrytmpA.close();
    return days;
}

void TDMSQL::LoadPatientApptAdd(const QString &PID)
{
    FDQryPatientAppAdd.close();
    FDQryPatientAppAdd.setParam(QStringLiteral("patient_id"), PID);
    FDQryPatientAppAdd.setParam(QStringLiteral("wsname"), DMCTRL ? DMCTRL->WSDisplayName() : QString());
    OpenFDQry(FDQryPatientAppAdd);
}
