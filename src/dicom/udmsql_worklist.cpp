// The order a study performs, stored with it when it comes from the hospital's worklist.

#include "app/udmctrl.h"
#include "db/udmsql.h"

// Copies the chosen worklist entry into a new study_order row tied to the study and patient. It
// then records the order's study UID against the study and writes an audit entry. It returns false
// with *Error set at the first step that fails.
bool TDMSQL::StoreStudyOrder(const QString &StudyID, const QString &PatientID, const QString &EntryID, QString *Error)
{
    auto &c = FDConn;
    // An empty reason takes the connection's last error, so database failures report the driver's
    // message rather than a fixed text.
    const auto fail = [&c, Error](const QString &why) {
        if (Error)
            *Error = why.isEmpty() ? c.lastError() : why;
        return false;
    };
    platform::data::Statement st = c.prepare(QStringLiteral(
        "select pat_ident,accession_num,req_proc_id,req_proc_desc,sps_id,sps_desc,study_uid from worklist_entry where id=?"));
    if (!st.isValid() || !st.bindPositional({EntryID}) || st.step() != platform::data::Statement::Row)
        return fail(QStringLiteral("the worklist entry is no longer there"));
    // Layout: 0 new GUID, 1 StudyID, 2 PatientID, 3 to 9 the seven selected columns (pat_ident at
    // 3, sps_id at 7, study_uid at 9), then create_date at 10: eleven values for the eleven
    // placeholders.
    QVariantList order{TDMCTRL::GenGUID(), StudyID, PatientID};
    for (int i = 0; i < 7; ++i)
        order << st.value(i);
    // Releases the select before the writes that follow on the same connection.
    st = platform::data::Statement();
    // An empty UID skips the dicom_uid step below. There, the coalesce reuses the id of the
    // study's existing 'study' row, so the replace overwrites that row instead of adding a second
    // one.
    const QString studyUid = order[9].toString();
    order << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!c.execute(QStringLiteral("insert into study_order (id,study_id,patient_id,pat_ident,accession_num,req_proc_id,"
                                  "req_proc_desc,sps_id,sps_desc,study_uid,create_date) values (?,?,?,?,?,?,?,?,?,?,?)"),
                   order))
        return fail({});
    // The archive files the study's objects under the order's UID: it is the study's from now on.
    if (!studyUid.isEmpty() &&
        !c.execute(QStringLiteral("insert or replace into dicom_uid (id,ref_id,kind,uid) values "
                                  "(coalesce((select id from dicom_uid where ref_id=? and kind='study'),?),?,'study',?)"),
                   {StudyID, TDMCTRL::GenGUID(), StudyID, studyUid}))
        return fail({});
    // The result of the whole call is the audit's result, so a failed audit also returns false.
    return Audit(QStringLiteral("worklist"), PatientID, StudyID,
                 AuditDetail({{QStringLiteral("patient_ident"), order[3]},
                              {QStringLiteral("accession"), order[4]},
                              {QStringLiteral("sps_id"), order[7]},
                              {QStringLiteral("study_uid"), studyUid}}),
                 Error);
}
