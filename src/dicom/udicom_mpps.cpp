// Performed procedure steps: a study from the hospital's worklist is reported IN PROGRESS when it
// is first saved with pictures, then COMPLETED with its series and objects, or DISCONTINUED.
// The reports go through the sending queue, one row per study, to the worklist node.

#include "dicom/udicom.h"
#include "dicom/udicom_worker.h"
#include "dicom/uworklist.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/dicom/dicomobject.h"

namespace {

const QString kInProgress = QStringLiteral("IN PROGRESS");

// Tries the stored text against each format in turn and returns the first valid parse. A value
// with milliseconds matches the first format, and a bare day matches the last one at midnight.
// Anything else gives an invalid QDateTime, which becomes a null date or an empty attribute
// downstream.
QDateTime when(const QVariant &v)
{
    const QString s = v.toString();
    for (const char *f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// Maps the stored codes "1", "2" and "9" to M, F and O. Any other code, including an empty one,
// yields an empty string, so the step carries no sex.
QString dicomSex(const QString &code)
{
    return code == QLatin1String("1") ? QStringLiteral("M")
           : code == QLatin1String("2") ? QStringLiteral("F")
           : code == QLatin1String("9") ? QStringLiteral("O")
                                        : QString();
}

} // namespace

// ifnull makes an order whose state was never set read as empty. StudySaved and ReportStep treat
// that empty string as "nothing reported yet".
QString TDicomService::StepState(const QString &studyId)
{
    return FSQL.FDConn.scalar(QStringLiteral("select ifnull(mpps_wanted,'') from study_order where study_id=?"), {studyId})
        .toString();
}

bool TDicomService::ReportStep(const QString &studyId, const QString &state)
{
    // Both the worklist node and the reporting of steps must be set up; otherwise no state is
    // recorded or queued.
    if (!FWorklist->Settings().mpps || !FWorklist->Settings().configured())
        return false;
    auto &c = FSQL.FDConn;
    platform::data::Statement st =
        c.prepare(QStringLiteral("select ifnull(mpps_wanted,''),ifnull(mpps_uid,'') from study_order where study_id=?"));
    // A study without a study_order row was not taken from the worklist, so there is no step to
    // report.
    if (!st.isValid() || !st.bindPositional({studyId}) || st.step() != platform::data::Statement::Row)
        return false;
    const QString wanted = st.value(0).toString();
    QString uid = st.value(1).toString();
    // Releases the read before the update below runs on the same connection.
    st = platform::data::Statement();
    // A step goes IN PROGRESS once, then to one final state.
    const bool follows = state == kInProgress ? wanted.isEmpty() : (wanted.isEmpty() || wanted == kInProgress);
    if (!follows)
        return false;
    // The step's UID is made on its first report and stored with the state. Later reports of the
    // same study reuse it, so every state refers to one step.
    if (uid.isEmpty())
        uid = platform::dicom::newUid(QString::fromLatin1(kUidRoot));
    if (!c.execute(QStringLiteral("update study_order set mpps_wanted=?,mpps_uid=? where study_id=?"), {state, uid, studyId}))
        return false;
    // The row goes to the pseudo node kMppsNode. An empty queue id means the row could not be
    // queued.
    return !Enqueue(studyId, QString::fromLatin1(kMppsNode)).isEmpty();
}

void TDicomService::StudySaved(const QString &studyId)
{
    // Once any state is recorded, a later save never reports IN PROGRESS again.
    if (!StepState(studyId).isEmpty())
        return;
    // Counts every media row of the study's series, clips included.
    const int pictures = FSQL.FDConn.scalar(QStringLiteral("select count(*) from media_infor m join series_infor se on "
                                                           "se.id=m.series_id where se.study_id=?"),
                                            {studyId}).toInt();
    if (pictures > 0)
        ReportStep(studyId, kInProgress);
}

bool TDicomService::startStep(const QString &queueId, const QString &studyId, QString *error)
{
    const TWorklistSettings settings = FWorklist->Settings();
    // error is written without a check, so callers must pass a valid pointer.
    if (!settings.configured() || !settings.mpps) {
        *error = QStringLiteral("no worklist node reports performed procedure steps");
        return false;
    }
    auto &c = FSQL.FDConn;
    platform::data::Statement st = c.prepare(QStringLiteral(
        "select o.mpps_uid,o.mpps_wanted,ifnull(o.mpps_sent,''),o.pat_ident,o.accession_num,o.req_proc_id,o.req_proc_desc,"
        "o.sps_id,o.sps_desc,o.study_uid,p.name,p.sex,p.birth,s.study_num,s.create_date,dc.modality,dc.image_class,"
        "s.patient_id from study_order o join study_infor s on s.id=o.study_id left join patient_infor p on "
        "p.id=s.patient_id left join dicom_class dc on dc.type_id=s.modality where o.study_id=?"));
    // Patient and workstation class are left joins, so their columns may be null and get defaults
    // below.
    if (!st.isValid() || !st.bindPositional({studyId}) || st.step() != platform::data::Statement::Row) {
        *error = QStringLiteral("the study has no order");
        return false;
    }
    platform::dicom::PerformedStep step;
    step.sopInstanceUid = st.value(0).toString();
    step.status = st.value(1).toString();
    const QString sent = st.value(2).toString();
    step.patientId = st.value(3).toString();
    step.accessionNumber = st.value(4).toString();
    step.requestedProcedureId = st.value(5).toString();
    step.requestedProcedureDescription = st.value(6).toString();
    step.spsId = st.value(7).toString();
    step.spsDescription = st.value(8).toString();
    step.studyInstanceUid = st.value(9).toString();
    step.patientName = st.value(10).toString();
    step.sex = dicomSex(st.value(11).toString());
    step.birthDate = when(st.value(12)).date();
    // The performed step id is the study number cut to 16 characters.
    step.performedStepId = st.value(13).toString().left(16);
    step.started = when(st.value(14));
    // With no workstation class, modality OT and the same class UID as kSecondaryCapture in
    // BuildJob are used.
    step.modality = st.value(15).isNull() ? QStringLiteral("OT") : st.value(15).toString();
    const QString imageClass =
        st.value(16).isNull() ? QStringLiteral("1.2.840.10008.5.1.4.1.1.7") : st.value(16).toString();
    step.stationAeTitle = StationAETitle();
    step.ended = QDateTime::currentDateTime();
    st = platform::data::Statement();
    // mpps_sent holds the state last sent. A wanted state equal to it, or none at all, leaves
    // nothing for the worker.
    if (step.status.isEmpty() || step.status == sent) {
        *error = QStringLiteral("nothing to report");
        return false;
    }
    // The series and the pictures as they are sent (clips are not).
    if (step.status == QLatin1String("COMPLETED")) {
        // The series are collected and the statement released first, because Uid runs its own
        // queries on the same connection.
        QList<QPair<QString, QString>> series;
        st = c.prepare(QStringLiteral("select se.id,ifnull(b.name,'') from series_infor se left join body_parts b on "
                                      "b.id=se.parts_id where se.study_id=? order by se.series_num,se.id"));
        if (st.isValid() && st.bindPositional({studyId}))
            while (st.step() == platform::data::Statement::Row)
                series << qMakePair(st.value(0).toString(), st.value(1).toString());
        st = platform::data::Statement();
        for (const auto &[seriesId, description] : series) {
            platform::dicom::PerformedSeries s;
            s.seriesInstanceUid = Uid(seriesId, QStringLiteral("series"));
            s.description = description;
            QStringList media;
            // Rows of media_type V are clips and are left out of the step.
            st = c.prepare(QStringLiteral("select id from media_infor where series_id=? and media_type<>'V' order by acqu_num,id"));
            if (st.isValid() && st.bindPositional({seriesId}))
                while (st.step() == platform::data::Statement::Row)
                    media << st.value(0).toString();
            st = platform::data::Statement();
            for (const QString &m : media) {
                s.sopClassUids << imageClass;
                // Kind "media" is the UID BuildJob gives a picture sent without marks drawn in.
                s.sopInstanceUids << Uid(m, QStringLiteral("media"));
            }
            step.series << s;
        }
    }
    // Setting FCurrent makes Busy() true until finished() handles the result; a fresh cancel flag
    // belongs to this row.
    FCurrent = queueId;
    FCurrentNote.clear();
    FCancel = std::make_shared<std::atomic_bool>(false);
    c.execute(QStringLiteral("update dicom_queue set state='sending' where id=?"), {queueId});
    emit queueChanged();
    // Nothing sent yet means the step is created at the node; otherwise the existing step is
    // updated.
    const bool create = sent.isEmpty();
    // The lambda captures copies and is run by FWorker's thread, so this thread does not wait for
    // the node.
    QMetaObject::invokeMethod(FWorker, [w = static_cast<TDicomWorker *>(FWorker), queueId, node = FWorklist->MppsNode(settings),
                                        step, create] { w->step(queueId, node, step, create); });
    return true;
}
