// Marks over pictures, the per-study choice to print pictures without them, and the patient's
// earlier studies with the pictures a report prints for comparison.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QDateTime>

using platform::imaging::Annotation;

namespace {
// The local time as text with second resolution, used for modify_date and create_date.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The patient and study a picture belongs to, for its audit record.
void ownerOf(platform::data::Connection &c, const QString &mediaId, QString *patient, QString *study)
{
    // Walks from picture to series to study to reach the owners. If the statement is invalid,
    // binding fails or no row comes back, the outputs stay as the caller passed them, so
    // SaveAnnotation audits with empty ids.
    platform::data::Statement st = c.prepare(
        QStringLiteral("select si.patient_id, si.id from media_infor mi join series_infor se on se.id=mi.series_id "
                       "join study_infor si on si.id=se.study_id where mi.id=?"));
    if (st.isValid() && st.bindPositional({mediaId}) && st.step() == platform::data::Statement::Row) {
        *patient = st.value(0).toString();
        *study = st.value(1).toString();
    }
}
} // namespace

// Returns an empty Annotation when no row exists, when shapes is NULL, when the query fails, and
// when the stored text cannot be parsed. Only the parse case logs and sets Error, so an empty
// result with Error untouched means nothing usable was read.
Annotation TDMSQL::LoadAnnotation(const QString &MediaID, QString *Error)
{
    Annotation a;
    bool ok = false;
    const QVariant shapes =
        FDConn.scalar(QStringLiteral("select shapes from media_annot where media_id=?"), {MediaID}, &ok);
    if (!ok || shapes.isNull())
        return a;
    QString why;
    // On a parse failure a fresh Annotation is returned rather than a, so no half-filled marks
    // from fromJson reach the caller.
    if (!Annotation::fromJson(shapes.toString().toUtf8(), &a, &why)) {
        Log->Warn(QStringLiteral("Picture marks not readable, media %1: %2").arg(MediaID, why));
        if (Error)
            *Error = why;
        return Annotation();
    }
    return a;
}

// The store, the audit record and the commit run inside one transaction. Every failure returns
// through fail before commit, after logging it and setting Error.
bool TDMSQL::SaveAnnotation(const QString &MediaID, const Annotation &Marks, QString *Error)
{
    auto fail = [&](const QString &why) {
        Log->Error(QStringLiteral("Picture marks not stored, media %1: %2").arg(MediaID, why));
        if (Error)
            *Error = why;
        return false;
    };
    platform::data::Transaction tx(FDConn);
    if (!tx.isActive())
        return fail(FDConn.lastError());
    bool ok;
    // A set with no shapes and no positive scale is deleted rather than stored. For example, an
    // empty set with mmPerPixel 0.2 is still written, so that the scale is kept.
    if (Marks.isEmpty() && Marks.mmPerPixel <= 0)
        ok = FDConn.execute(QStringLiteral("delete from media_annot where media_id=?"), {MediaID});
    else
        ok = FDConn.execute(QStringLiteral("insert or replace into media_annot (media_id, shapes, mm_per_px, modify_date, "
                                           "modify_u_id) values (?,?,?,?,?)"),
                            {MediaID, QString::fromUtf8(Marks.toJson()), Marks.mmPerPixel, now(),
                             DMCTRL ? DMCTRL->UserID : QString()});
    if (!ok)
        return fail(FDConn.lastError());
    QString patient, study, why;
    // The lookup's failure is not checked, so the audit can run with empty patient and study.
    ownerOf(FDConn, MediaID, &patient, &study);
    // A refused audit record fails the whole save before commit, so the marks are not committed
    // without it.
    if (!Audit(QStringLiteral("update"), patient, study,
               AuditDetail({{QStringLiteral("table"), QStringLiteral("media_annot")},
                            {QStringLiteral("media_id"), MediaID},
                            {QStringLiteral("shapes"), int(Marks.shapes.size())}}),
               &why))
        return fail(why);
    if (!tx.commit())
        return fail(FDConn.lastError());
    return true;
}

bool TDMSQL::MediaAnnotated(const QString &MediaID)
{
    // A row counts only when shapes is non-empty text that contains no empty "shapes" array. A row
    // stored only for its scale therefore reads as not annotated. The test is a text pattern on
    // the stored JSON.
    return FDConn.scalar(QStringLiteral("select count(*) from media_annot where media_id=? and shapes<>'' and "
                                        "shapes not like '%\"shapes\":[]%'"),
                         {MediaID})
               .toInt() > 0;
}

bool TDMSQL::PrintOriginal(const QString &StudyID)
{
    // With no row the scalar is null and converts to 0, so by default pictures print with their
    // marks.
    return FDConn.scalar(QStringLiteral("select print_original from study_print_opt where study_id=?"), {StudyID}).toInt() == 1;
}

bool TDMSQL::SetPrintOriginal(const QString &StudyID, bool On, QString *Error)
{
    // True is stored as 1 and false as 0, matching the == 1 test in PrintOriginal.
    if (FDConn.execute(QStringLiteral("insert or replace into study_print_opt (study_id, print_original) values (?,?)"),
                       {StudyID, On ? 1 : 0}))
        return true;
    if (Error)
        *Error = FDConn.lastError();
    Log->Error(QStringLiteral("Print choice not stored: ") + FDConn.lastError());
    return false;
}

// Fills FDQryPriorStudy with the patient's other undeleted studies, newest first. study_date is
// cut to its first 10 characters, the date part. Returns 0 when the query did not open.
int TDMSQL::LoadPriorStudies(const QString &PatientID, const QString &ExceptStudyID)
{
    // Served by the index on (patient_id, study_date): a patient's few among millions.
    ExeFDQry(FDQryPriorStudy,
             QStringLiteral("select id, study_num, substr(study_date, 1, 10) study_date, parts, study_diag from study_infor "
                            "where patient_id=:patient_id and deleted=0 and id<>:except "
                            "order by study_infor.study_date desc"),
             {{QStringLiteral("patient_id"), PatientID}, {QStringLiteral("except"), ExceptStudyID}}, true);
    return FDQryPriorStudy.isActive() ? FDQryPriorStudy.rowCount() : 0;
}

int TDMSQL::LoadPriorMedia(const QString &StudyID)
{
    // Only media_type 'P' rows are listed. Sorting by length before text puts acquisition number
    // "9" ahead of "10".
    ExeFDQry(FDQryPriorMedia,
             QStringLiteral("select mi.id, mi.file_path, mi.acqu_num, mi.icon_image, se.series_num, mi.acqu_date "
                            "from series_infor se join media_infor mi on mi.series_id=se.id "
                            "where se.study_id=:study_id and mi.media_type='P' "
                            "order by se.series_num, length(mi.acqu_num), mi.acqu_num"),
             {{QStringLiteral("study_id"), StudyID}}, true);
    return FDQryPriorMedia.isActive() ? FDQryPriorMedia.rowCount() : 0;
}

bool TDMSQL::SetReferenceMedia(const QString &StudyID, const QString &MediaID, bool On, QString *Error)
{
    // Switching on inserts a link with a new id. Switching off deletes every link of the pair, so
    // any duplicates go together.
    const bool ok =
        On ? FDConn.execute(QStringLiteral("insert or ignore into study_ref_media (id, study_id, media_id, create_date) "
                                           "values (?,?,?,?)"),
                            {TDMCTRL::GenGUID(), StudyID, MediaID, now()})
           : FDConn.execute(QStringLiteral("delete from study_ref_media where study_id=? and media_id=?"), {StudyID, MediaID});
    if (!ok) {
        Log->Error(QStringLiteral("Comparison picture not stored: ") + FDConn.lastError());
        if (Error)
            *Error = FDConn.lastError();
    }
    return ok;
}

bool TDMSQL::IsReferenceMedia(const QString &StudyID, const QString &MediaID)
{
    return FDConn.scalar(QStringLiteral("select count(*) from study_ref_media where study_id=? and media_id=?"),
                         {StudyID, MediaID})
               .toInt() > 0;
}

// Joins each reference link back to the picture's own study, so every item carries the earlier
// study's number and date. Items are ordered oldest study first, then in the order they were
// chosen. A failed prepare or bind gives an empty list, the same as none.
QList<TDMSQL::TReferencePicture> TDMSQL::ReferenceMedia(const QString &StudyID)
{
    QList<TReferencePicture> list;
    platform::data::Statement st = FDConn.prepare(
        QStringLiteral("select mi.id, mi.file_path, si.study_num, si.study_date from study_ref_media r "
                       "join media_infor mi on mi.id=r.media_id join series_infor se on se.id=mi.series_id "
                       "join study_infor si on si.id=se.study_id where r.study_id=? "
                       "order by si.study_date, r.create_date"));
    if (st.isValid() && st.bindPositional({StudyID}))
        while (st.step() == platform::data::Statement::Row)
            list.append({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString()});
    return list;
}
