// Patients retired from new work, and two registrations of one patient made one.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

#include <QDateTime>

namespace {

// The tables whose rows belong to a patient by their patient_id, in the order a merge moves them.
const struct {
    // Each entry names a table holding patient_id rows. The entry also gives the TPatientHoldings
    // member its count goes to, and the key under which the moved ids are recorded in the audit
    // detail.
    const char *table;
    // A pointer to member, so a single loop over kHeld can fill Visits, Status, Bookings and
    // Studies in turn.
    int TDMSQL::TPatientHoldings::*count;
    const char *detail;
} kHeld[] = {{"visit_infor", &TDMSQL::TPatientHoldings::Visits, "visits"},
             {"patient_status", &TDMSQL::TPatientHoldings::Status, "status"},
             {"patient_app", &TDMSQL::TPatientHoldings::Bookings, "bookings"},
             {"study_infor", &TDMSQL::TPatientHoldings::Studies, "studies"}};

// The ids of a patient's rows in table, in storage order.
bool heldIds(platform::data::Connection &conn, const char *table, const QString &pid, QStringList &ids)
{
    // The table name is spliced in with arg because a placeholder cannot name a table. Here it
    // comes only from kHeld.
    platform::data::Statement q = conn.prepare(QStringLiteral("select id from %1 where patient_id=? order by rowid")
                                                   .arg(QLatin1String(table)));
    // A failed prepare or bind returns false; the caller reads the reason from the connection's
    // lastError.
    if (!q.isValid() || !q.bind(1, pid))
        return false;
    // Each Row result appends one id, and Error returns false. Any other step result ends the rows
    // and returns true. The ids are appended to whatever the list already holds.
    for (;;) {
        const auto r = q.step();
        if (r == platform::data::Statement::Error)
            return false;
        if (r != platform::data::Statement::Row)
            return true;
        ids << q.value(0).toString();
    }
}

} // namespace

bool TDMSQL::PatientRetired(const QString &PID)
{
    // A null retired counts as 0, so only a stored non-zero flag makes the patient retired.
    return FDConn.scalar(QStringLiteral("select ifnull(retired,0) from patient_infor where id=?"), {PID}).toInt() != 0;
}

TDMSQL::TPatientHoldings TDMSQL::PatientHoldings(const QString &PID)
{
    TPatientHoldings h;
    // One count(*) per kHeld table, written through that entry's member pointer.
    for (const auto &t : kHeld)
        h.*t.count = FDConn.scalar(QStringLiteral("select count(*) from %1 where patient_id=?").arg(QLatin1String(t.table)),
                                   {PID})
                         .toInt();
    return h;
}

TDMSQL::TMergeResult TDMSQL::MergePatients(const QString &KeepID, const QString &OtherID, TPatientHoldings *Moved,
                                           QString *Error)
{
    // Empty ids, or ids equal when case is ignored, return Same before any lock or transaction is
    // taken.
    if (KeepID.isEmpty() || OtherID.isEmpty() || KeepID.compare(OtherID, Qt::CaseInsensitive) == 0)
        return TMergeResult::Same;
    // The merge begins, commits and rolls back only when no transaction is already open. Inside a
    // caller's transaction it leaves the rollback to that caller.
    const bool own = !FDConn.inTransaction();
    auto fail = [&](const QString &why) {
        if (own && FDConn.inTransaction())
            FDConn.rollback();
        Log->ErrorFmt(QStringLiteral("Patients not merged: %s into %s: %s"), {OtherID, KeepID, why});
        if (Error)
            *Error = why.section(QStringLiteral(" | SQL: "), 0, 0);
        return TMergeResult::Failed;
    };
    // The write lock first: nothing is added to the other patient while its rows move.
    if (own && !FDConn.execute(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(FDConn.lastError());
    bool ok = false;
    // Since the ids were checked as different, a count of 2 means both patients exist.
    const int both = FDConn.scalar(QStringLiteral("select count(*) from patient_infor where id in (?,?)"),
                                   {KeepID, OtherID}, &ok)
                         .toInt();
    if (!ok)
        return fail(FDConn.lastError());
    const int retired = FDConn.scalar(QStringLiteral("select count(*) from patient_infor where id in (?,?) "
                                                     "and ifnull(retired,0)<>0"),
                                      {KeepID, OtherID}, &ok)
                            .toInt();
    if (!ok)
        return fail(FDConn.lastError());
    // NotFound takes precedence over Retired when both apply. These outcomes roll back without
    // writing a failure log.
    if (both != 2 || retired != 0) {
        if (own)
            FDConn.rollback();
        return both != 2 ? TMergeResult::NotFound : TMergeResult::Retired;
    }

    TPatientHoldings moved;
    QVariantMap detail{{QStringLiteral("kept"), KeepID}, {QStringLiteral("merged"), OtherID}};
    for (const auto &t : kHeld) {
        QStringList ids;
        if (!heldIds(FDConn, t.table, OtherID, ids))
            return fail(FDConn.lastError());
        // Row by row, so that what each row holds is recorded and a refused row stops the merge.
        for (const QString &id : ids)
            if (!FDConn.execute(QStringLiteral("update %1 set patient_id=? where id=?").arg(QLatin1String(t.table)),
                                {KeepID, id}))
                return fail(FDConn.lastError());
        // The count is the number of ids found; every one of them was updated, or the merge
        // already failed.
        moved.*t.count = int(ids.size());
        // The detail ends up holding kept, merged, and one id list per table under the kHeld
        // detail keys.
        detail.insert(QString::fromLatin1(t.detail), ids);
    }
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The other patient's row stays but is retired and points at KeepID through merged_to, with
    // the current user and time as its modifier.
    if (!FDConn.execute(QStringLiteral("update patient_infor set retired=1,merged_to=?,modify_u_id=?,modify_date=? "
                                       "where id=?"),
                        {KeepID, DMCTRL ? DMCTRL->UserID : QString(), now, OtherID}))
        return fail(FDConn.lastError());
    // Both patients' trails tell of it.
    const QString text = AuditDetail(detail);
    QString auditError;
    // The same text is audited under both ids. A failed first audit skips the second and fails the
    // merge.
    if (!Audit(QStringLiteral("merge"), KeepID, QString(), text, &auditError) ||
        !Audit(QStringLiteral("merge"), OtherID, QString(), text, &auditError))
        return fail(auditError);
    // A failed commit also goes through fail, which rolls back when the transaction is still open.
    if (own && !FDConn.commit())
        return fail(FDConn.lastError());
    Log->InfoFmt(QStringLiteral("Patients merged: %s into %s (visits=%d, status=%d, bookings=%d, studies=%d)"),
                 {OtherID, KeepID, moved.Visits, moved.Status, moved.Bookings, moved.Studies});
    // Moved is written only on Done. Every failure leaves the caller's holdings untouched.
    if (Moved)
        *Moved = moved;
    return TMergeResult::Done;
}

TDMSQL::TPatientBrief TDMSQL::PatientBrief(const QString &PID)
{
    // Returned with default fields when the statement cannot be prepared or bound, or the id has
    // no row.
    TPatientBrief b;
    // The sex text comes from the first item, in a dictionary type named 'sex', whose code equals
    // the patient's sex code. With no such item it is null.
    platform::data::Statement q = FDConn.prepare(QStringLiteral(
        "select pi.id,pi.name,pi.sex,(select dd.data_value from dic_data dd join dic_type dt on dt.id=dd.type_id "
        "where dt.dic_sys_name='sex' and dd.data_code=pi.sex limit 1),pi.birth,pi.id_number,pi.phone_numer,"
        "pi.merged_to,ifnull(pi.retired,0) from patient_infor pi where pi.id=?"));
    if (!q.isValid() || !q.bind(1, PID) || q.step() != platform::data::Statement::Row)
        return b;
    b.ID = q.value(0).toString();
    b.Name = q.value(1).toString();
    b.Sex = q.value(2).toString();
    b.SexText = q.value(3).toString();
    // Birth dates are stored as "yyyy-MM-dd", some with a time after them.
    b.Birth = q.value(4).toString().left(10);
    b.IDNumber = q.value(5).toString();
    b.Phone = q.value(6).toString();
    b.MergedTo = q.value(7).toString();
    b.Retired = q.value(8).toInt() != 0;
    return b;
}
