// Appointments: booking with the day's next number, the day's task list, the days that hold
// bookings, and one patient's bookings.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

#include <QDateTime>

namespace {
// The stored form of req_date and exp_date, also used for the today parameters below.
const QString kDay = QStringLiteral("yyyy-MM-dd");
} // namespace

// Returns the new booking's number as text, or empty when refused or failed, with *Error set when
// Error is given; the patient, the day and retirement are checked in that order.
QString TDMSQL::SavePatientAppt(const QString &PID, const QString &req_date, const QString &exp_date,
                                const QString &ws_id, const QString &part_id, const QString &phys_id, QString *Error)
{
    // Every failure is logged in full; the user text drops what follows " | SQL: ", so "reason |
    // SQL: statement" leaves "reason".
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
    if (PatientRetired(PID))
        return fail(QStringLiteral("the patient is retired"));

    // The write lock is taken before the day's greatest number is read, so another program on
    // the same file waits for this booking instead of reading the same number.
    const bool own = !FDConn.inTransaction();
    // When the caller already holds a transaction this one joins it: nothing is begun here, and
    // commit or rollback is left to the caller.
    if (own && !FDConn.execute(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(FDConn.lastError());
    // The fresh id lets the number chosen inside the insert be read back.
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
    // The aggregate select always yields one row, so the number is the greatest for that day and
    // workstation plus one: none booked gives 1, numbers 1, 2 and 5 give 6.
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
    // Only a transaction begun here is committed here.
    if (ok && own)
        ok = FDConn.commit();
    // A null number counts as failure too; the generic text is used when the connection reports no
    // error, and only an own, still-open transaction is rolled back.
    if (!ok || num.isNull()) {
        const QString text = FDConn.lastError().isEmpty() ? QStringLiteral("the booking was not stored")
                                                          : FDConn.lastError();
        if (own && FDConn.inTransaction())
            FDConn.rollback();
        return fail(text);
    }
    return QString::number(num.toLongLong());
}

// Reopens the shared day's list for ApptDate and returns its row count as text, "0" when the query
// did not open. TaskList sets every to 0 and with_worklist to 1; false sets them the other way
// round.
QString TDMSQL::LoadPatientsAppt(const QString &ApptDate, bool TaskList)
{
    // Closed first so the reopen runs with the new parameters.
    FDQryPatientAppt.close();
    FDQryPatientAppt.setParam(QStringLiteral("req_date"), ApptDate);
    FDQryPatientAppt.setParam(QStringLiteral("every"), TaskList ? 0 : 1);
    FDQryPatientAppt.setParam(QStringLiteral("today"), QDate::currentDate().toString(kDay));
    FDQryPatientAppt.setParam(QStringLiteral("with_worklist"), TaskList ? 1 : 0);
    OpenFDQry(FDQryPatientAppt);
    return QString::number(FDQryPatientAppt.isActive() ? FDQryPatientAppt.rowCount() : 0);
}

// Maps each day from From to To, both included, to its number of bookings; days without bookings
// are absent. Status 3 is what MoveAppt gives the old row.
QMap<QDate, int> TDMSQL::LoadPatientsApptEvent(const QDate &From, const QDate &To)
{
    QMap<QDate, int> days;
    // A range of the (req_date, ws_id) index: only the days asked for are read.
    // A moved booking counts on its new day only.
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select req_date,count(req_date) hint from patient_app "
                            "where req_date between :from and :to and ifnull(status,0)<>3 group by req_date"),
             {{QStringLiteral("from"), From.toString(kDay)}, {QStringLiteral("to"), To.toString(kDay)}}, true);
    // An empty map when the query did not open.
    if (!FDQrytmpA.isActive())
        return days;
    for (int r = 0; r < FDQrytmpA.rowCount(); ++r) {
        const QDate day = QDate::fromString(FDQrytmpA.valueAt(r, 0).toString(), kDay);
        // Rows whose day does not parse are skipped.
        if (day.isValid())
            days.insert(day, FDQrytmpA.valueAt(r, 1).toInt());
    }
    // FDQrytmpA is a shared scratch query and is closed once read.
    FDQrytmpA.close();
    return days;
}

// Opens FDQryPatientAppAdd for one patient, with the workstation's display name and today as
// parameters; the rows stay in that dataset and nothing is returned.
void TDMSQL::LoadPatientApptAdd(const QString &PID)
{
    FDQryPatientAppAdd.close();
    FDQryPatientAppAdd.setParam(QStringLiteral("patient_id"), PID);
    FDQryPatientAppAdd.setParam(QStringLiteral("wsname"), DMCTRL ? DMCTRL->WSDisplayName() : QString());
    FDQryPatientAppAdd.setParam(QStringLiteral("today"), QDate::currentDate().toString(kDay));
    OpenFDQry(FDQryPatientAppAdd);
}

// ---- Cancelling, moving and changing a booking

namespace {

using TResult = TDMSQL::TApptChangeResult;
using TChange = TDMSQL::TApptChange;

// A booking as stored, read inside the change's transaction.
struct TBooking {
    QString patient, day, exp, ws, part, phys;
    // Read through ifnull, so a null status arrives as 0.
    int status = 0;
    qlonglong num = 0;
    bool studied = false; // a study (not deleted) was made from it
};

// Returns false only when the statement cannot be prepared, bound or stepped; returns true with
// found false when no row has the id.
bool readBooking(platform::data::Connection &conn, const QString &id, TBooking &b, bool &found)
{
    found = false;
    platform::data::Statement q = conn.prepare(QStringLiteral(
        "select patient_id,req_date,exp_date,ws_id,parts_id,phys_id,ifnull(status,0),num,"
        "exists(select 1 from study_infor si where si.request_id=pa.id and ifnull(si.deleted,0)=0) "
        "from patient_app pa where id=?"));
    if (!q.isValid() || !q.bind(1, id))
        return false;
    const auto r = q.step();
    if (r == platform::data::Statement::Error)
        return false;
    // Any step result other than Row or Error means the id matched nothing.
    if (r != platform::data::Statement::Row)
        return true;
    found = true;
    b.patient = q.value(0).toString();
    b.day = q.value(1).toString();
    b.exp = q.value(2).toString();
    b.ws = q.value(3).toString();
    b.part = q.value(4).toString();
    b.phys = q.value(5).toString();
    b.status = q.value(6).toInt();
    b.num = q.value(7).toLongLong();
    b.studied = q.value(8).toInt() != 0;
    return true;
}

// The write lock taken before the booking is read, and undone unless committed.
class TChangeTx
{
public:
    // A transaction is begun only when none is open; ok is true when an outer one is joined or
    // BEGIN IMMEDIATE succeeded.
    explicit TChangeTx(platform::data::Connection &conn) : m_conn(conn), m_own(!conn.inTransaction())
    {
        m_ok = !m_own || conn.execute(QStringLiteral("BEGIN IMMEDIATE"));
    }
    // Any return after construction and before commit rolls back a transaction begun here, so a
    // half-written change is not kept.
    ~TChangeTx()
    {
        if (m_own && !m_done && m_conn.inTransaction())
            m_conn.rollback();
    }
    bool ok() const { return m_ok; }
    bool commit()
    {
        // Marked done before committing, so the destructor leaves the transaction alone
        // afterwards; a joined transaction reports success and is committed by its owner.
        m_done = true;
        return !m_own || m_conn.commit();
    }

private:
    platform::data::Connection &m_conn;
    bool m_own, m_ok = false, m_done = false;
};

// Only the outcome and error text are set; ID and Num stay as the default-constructed result has
// them.
TResult result(TChange change, const QString &error = QString())
{
    TResult r;
    r.Result = change;
    r.Error = error;
    return r;
}

} // namespace

// Reads the booking under the write lock and tells what stands in the way of changing it; the
// caller goes on only on Done.
static TResult openBooking(TDMSQL &sql, TChangeTx &tx, const QString &id, TBooking &b)
{
    // The order matters: lock failure, read failure, no row, then state. A booking with a live
    // study reports Performed whatever its status, and any status other than Waiting reports
    // Closed.
    if (!tx.ok())
        return result(TChange::Failed, sql.FDConn.lastError());
    bool found = false;
    if (!readBooking(sql.FDConn, id, b, found))
        return result(TChange::Failed, sql.FDConn.lastError());
    if (!found)
        return result(TChange::NotFound);
    if (b.status == int(TDMSQL::TApptState::Processed) || b.studied)
        return result(TChange::Performed);
    if (b.status != int(TDMSQL::TApptState::Waiting))
        return result(TChange::Closed);
    return result(TChange::Done);
}

// The log gets the full error with what failed and the id; the result carries only the part before
// the statement.
static TResult failed(TDMSQL &sql, const char *what, const QString &id)
{
    const QString error = sql.FDConn.lastError();
    Log->ErrorFmt(QStringLiteral("Appointment not %s: id=%s %s"), {QString::fromLatin1(what), id, error});
    return result(TChange::Failed, error.section(QStringLiteral(" | SQL: "), 0, 0));
}

// Cancels a waiting booking with its reason; on success the Done result from openBooking is
// returned.
TDMSQL::TApptChangeResult TDMSQL::CancelAppt(const QString &ApptID, const QString &Reason)
{
    const QString reason = Reason.trimmed();
    // An empty or blank reason is refused before any lock is taken.
    if (reason.isEmpty())
        return result(TChange::Refused);
    TChangeTx tx(FDConn);
    TBooking b;
    TResult r = openBooking(*this, tx, ApptID, b);
    if (r.Result != TChange::Done)
        return r;
    // Status 2 with the reason, its audit entry and the commit are chained: the first false skips
    // the rest, and tx rolls back when it goes out of scope.
    const bool ok =
        FDConn.execute(QStringLiteral("update patient_app set status=2,reason=? where id=?"), {reason, ApptID}) &&
        Audit(QStringLiteral("update"), b.patient, QString(),
              AuditDetail({{QStringLiteral("table"), QStringLiteral("patient_app")},
                           {QStringLiteral("id"), ApptID},
                           {QStringLiteral("changes"), QVariantMap{{QStringLiteral("status"), 2},
                                                                   {QStringLiteral("reason"), reason}}}})) &&
        tx.commit();
    if (!ok)
        return failed(*this, "cancelled", ApptID);
    Log->InfoFmt(QStringLiteral("Appointment cancelled: id=%s patient=%s day=%s num=%s"),
                 {ApptID, b.patient, b.day, QString::number(b.num)});
    return r;
}

// Marks a waiting booking moved and inserts a copy on Day with that day's next number; the result
// carries the copy's id and number.
TDMSQL::TApptChangeResult TDMSQL::MoveAppt(const QString &ApptID, const QDate &Day, const QDate &Today)
{
    // Past and invalid days are refused before any lock.
    if (!Day.isValid() || Day < Today)
        return result(TChange::Refused);
    TChangeTx tx(FDConn);
    TBooking b;
    TResult r = openBooking(*this, tx, ApptID, b);
    if (r.Result != TChange::Done)
        return r;
    const QString day = Day.toString(kDay);
    const QDate oldDay = QDate::fromString(b.day, kDay);
    // The stored day text is compared as written, so a move to the booked day is refused.
    if (day == b.day)
        return result(TChange::Refused);
    // The expiry keeps its distance from the booked day; one that is no date becomes the day.
    const QDate oldExp = QDate::fromString(NormalizeDateText(b.exp), kDay);
    // Booked day D with expiry D+3 moved to day N gets expiry N+3; an expiry before D, or one that
    // is no date, gives N.
    const QDate exp = oldDay.isValid() && oldExp.isValid() && oldExp >= oldDay ? Day.addDays(oldDay.daysTo(oldExp)) : Day;
    const QString id = TDMCTRL::GenGUID();
    const QVariantMap params{
        {QStringLiteral("id"), id},
        {QStringLiteral("old"), ApptID},
        {QStringLiteral("req_date"), day},
        {QStringLiteral("exp_date"), exp.toString(kDay)},
        {QStringLiteral("ws_id"), b.ws},
        {QStringLiteral("create_u_id"), DMCTRL ? DMCTRL->UserID : QString()},
        {QStringLiteral("create_date"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    // The copy takes patient, workstation, body part and physician from the old row, starts at
    // status 0, and gets the new day's greatest number for that workstation plus one.
    bool ok = FDConn.execute(
        QStringLiteral("insert into patient_app(id,patient_id,req_date,exp_date,status,ws_id,parts_id,phys_id,num,"
                       "create_u_id,create_date) "
                       "select :id,o.patient_id,:req_date,:exp_date,0,o.ws_id,o.parts_id,o.phys_id,"
                       "(select ifnull(max(num),0)+1 from patient_app where req_date=:req_date and ws_id=:ws_id),"
                       ":create_u_id,:create_date from patient_app o where o.id=:old"),
        params);
    QVariant num;
    if (ok)
        num = FDConn.scalar(QStringLiteral("select num from patient_app where id=?"), {id}, &ok);
    // The old row gets status 3 with moved_to pointing at the copy, and both rows are audited; the
    // first false skips the rest and the destructor undoes the insert.
    ok = ok && !num.isNull() &&
         FDConn.execute(QStringLiteral("update patient_app set status=3,moved_to=? where id=?"), {id, ApptID}) &&
         Audit(QStringLiteral("update"), b.patient, QString(),
               AuditDetail({{QStringLiteral("table"), QStringLiteral("patient_app")},
                            {QStringLiteral("id"), ApptID},
                            {QStringLiteral("changes"), QVariantMap{{QStringLiteral("status"), 3},
                                                                    {QStringLiteral("moved_to"), id}}}})) &&
         Audit(QStringLiteral("insert"), b.patient, QString(),
               AuditDetail({{QStringLiteral("table"), QStringLiteral("patient_app")},
                            {QStringLiteral("id"), id},
                            {QStringLiteral("changes"), QVariantMap{{QStringLiteral("req_date"), day},
                                                                    {QStringLiteral("exp_date"), exp.toString(kDay)},
                                                                    {QStringLiteral("num"), num},
                                                                    {QStringLiteral("moved_from"), ApptID}}}})) &&
         tx.commit();
    if (!ok)
        return failed(*this, "moved", ApptID);
    // r still holds Done from openBooking.
    r.ID = id;
    r.Num = QString::number(num.toLongLong());
    Log->InfoFmt(QStringLiteral("Appointment moved: id=%s patient=%s from %s num=%s to %s num=%s"),
                 {ApptID, b.patient, b.day, QString::number(b.num), day, r.Num});
    return r;
}

// Updates expiry, body part and physician of a waiting booking; refused when the expiry is no date
// or precedes the booked day, or when part or physician is empty.
TDMSQL::TApptChangeResult TDMSQL::ChangeAppt(const QString &ApptID, const QString &exp_date, const QString &part_id,
                                             const QString &phys_id)
{
    const QDate exp = QDate::fromString(exp_date, kDay);
    if (!exp.isValid() || part_id.isEmpty() || phys_id.isEmpty())
        return result(TChange::Refused);
    TChangeTx tx(FDConn);
    TBooking b;
    TResult r = openBooking(*this, tx, ApptID, b);
    if (r.Result != TChange::Done)
        return r;
    const QDate day = QDate::fromString(NormalizeDateText(b.day), kDay);
    // A booked day that does not parse skips this check.
    if (day.isValid() && exp < day)
        return result(TChange::Refused);
    QVariantMap changes;
    // Fields are compared as stored text; only those that differ enter the audit.
    if (b.exp != exp_date)
        changes.insert(QStringLiteral("exp_date"), exp_date);
    if (b.part != part_id)
        changes.insert(QStringLiteral("parts_id"), part_id);
    if (b.phys != phys_id)
        changes.insert(QStringLiteral("phys_id"), phys_id);
    // When nothing differs, Done returns with no write, and tx rolls back the unused transaction.
    if (changes.isEmpty())
        return r;
    // All three columns are written, though the audit lists only those that changed.
    const bool ok = FDConn.execute(QStringLiteral("update patient_app set exp_date=?,parts_id=?,phys_id=? where id=?"),
                                   {exp_date, part_id, phys_id, ApptID}) &&
                    Audit(QStringLiteral("update"), b.patient, QString(),
                          AuditDetail({{QStringLiteral("table"), QStringLiteral("patient_app")},
                                       {QStringLiteral("id"), ApptID},
                                       {QStringLiteral("changes"), changes}})) &&
                    tx.commit();
    if (!ok)
        return failed(*this, "changed", ApptID);
    // Names come in the map's sorted key order, so a new physician and expiry log
    // "exp_date,phys_id".
    Log->InfoFmt(QStringLiteral("Appointment changed: id=%s patient=%s fields=%s"),
                 {ApptID, b.patient, changes.keys().join(QLatin1Char(','))});
    return r;
}
