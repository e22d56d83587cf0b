/*
 * Keeps a persistent DICOM send queue in dicom_queue and works through it one job at a time,
 * handing jobs to a worker object on its own thread. Kick takes the earliest due queued row,
 * builds it into a spool folder and posts it to the worker. The worker's done signal reaches
 * finished, which records the outcome, sets the row's next state and calls Kick again. FCurrent,
 * FCurrentNote and FCancel describe the single job in flight; Enqueue, Retry, Cancel and a
 * 5-second timer all lead to Kick. Node records and echo tests are handled here too.
 */
#include "dicom/udicom.h"
#include "dicom/udicom_worker.h"
#include "dicom/uworklist.h"

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "db/udmlstsrc.h"
#include "reports/udmprint.h"

#include <QDir>
#include <QThread>

using platform::data::Connection;

// The destructor resets this pointer only while it still points at that instance.
TDicomService *DicomService = nullptr;

namespace {

const QString kIniSection = QStringLiteral("DICOM");
const QString kIniAETitle = QStringLiteral("AETitle");
const QString kDefaultAETitle = QStringLiteral("LUMORA");
// The cap on the retry delay: one hour in milliseconds.
constexpr qint64 kMaxRetryMs = 3600 * 1000;
// Indexed by TDicomState; the names are the texts stored in `dicom_queue.state`. Index 0 has no
// name, and StateOf looks only at indices 1 to 5.
const char *const kStates[] = {"", "queued", "sending", "sent", "failed", "cancelled"};

// Fixed-width text with milliseconds, so comparing it as a string, as in `next_try<=?`, follows
// time order.
QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }
QDateTime parse(const QVariant &v)
{
    QDateTime t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Values without milliseconds are also accepted; text in neither form gives an invalid
    // QDateTime.
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t;
}

} // namespace

TDicomService::TDicomService(TDMCTRL &ctrl, TDMSQL &sql, TDMPrint *print, QObject *parent)
    : QObject(parent), FCtrl(ctrl), FSQL(sql), FPrint(print)
{
    // Registered so these types can travel through queued connections between the worker thread
    // and this one.
    qRegisterMetaType<TDicomJob>("TDicomJob");
    qRegisterMetaType<TDicomJobResult>("TDicomJobResult");
    qRegisterMetaType<platform::dicom::Node>("platform::dicom::Node");
    qRegisterMetaType<std::shared_ptr<std::atomic_bool>>("std::shared_ptr<std::atomic_bool>");
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("dicom sender"));
    auto *worker = new TDicomWorker;
    // The worker has no parent; deleteLater frees it once the thread's event loop has finished.
    worker->moveToThread(FThread);
    connect(FThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &TDicomWorker::done, this, &TDicomService::finished);
    connect(worker, &TDicomWorker::echoed, this, &TDicomService::echoDone);
    FWorker = worker;
    FThread->start();
    // A send cut off by the end of the program is tried again.
    FSQL.FDConn.execute(QStringLiteral("update dicom_queue set state='queued' where state='sending'"));
    FWorklist = new TWorklistService(ctrl, sql, this);
    // The 5-second poll picks up rows whose `next_try` has come due. The zero-delay shot runs a
    // first Kick once the event loop runs.
    FTimer.setInterval(5000);
    connect(&FTimer, &QTimer::timeout, this, &TDicomService::Kick);
    FTimer.start();
    QTimer::singleShot(0, this, &TDicomService::Kick);
}

TDicomService::~TDicomService()
{
    // The job in flight is told to stop before the thread is asked to quit and is waited for.
    if (FCancel)
        FCancel->store(true);
    FThread->quit();
    FThread->wait();
    if (DicomService == this)
        DicomService = nullptr;
}

QString TDicomService::StationAETitle() const
{
    return FCtrl.ReadIniString(kIniSection, kIniAETitle, kDefaultAETitle);
}

bool TDicomService::SetStationAETitle(const QString &title, QString *error)
{
    // The title is trimmed but not validated here.
    return FCtrl.SaveIniValue(kIniSection, kIniAETitle, title.trimmed(), error);
}

QList<TDicomNode> TDicomService::Nodes()
{
    QList<TDicomNode> out;
    platform::data::Statement st =
        FSQL.FDConn.prepare(QStringLiteral("select id,name,ae_title,host,port,auto_send from dicom_node order by name,id"));
    // An invalid statement gives an empty list.
    while (st.isValid() && st.step() == platform::data::Statement::Row)
        out << TDicomNode{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(),
                          st.value(3).toString(),   st.value(4).toInt(),     st.value(5).toInt() != 0};
    return out;
}

TDicomNode TDicomService::nodeById(const QString &id)
{
    // Re-reads the whole node table; an unknown id gives a default node whose id is empty, which
    // Kick tests.
    for (const TDicomNode &n : Nodes())
        if (n.id == id)
            return n;
    return {};
}

bool TDicomService::SaveNode(TDicomNode &node, QString *error)
{
    // The trimmed values are written back into the caller's node.
    node.name = node.name.trimmed();
    node.aeTitle = node.aeTitle.trimmed();
    node.host = node.host.trimmed();
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // An AE title is up to 16 characters of printable ASCII without a backslash.
    static const QRegularExpression ae(QStringLiteral("^[\\x20-\\x5B\\x5D-\\x7E]{1,16}$"));
    // The field that is wrong, by its label.
    const TLang &lang = FCtrl.Lang;
    // Checks run in the order name, AE title, host, port, and `error` gets the label of the first
    // field that fails. A valid node with port 0 yields Lbl_dicomport.
    if (node.name.isEmpty())
        return fail(lang.Lbl_dicomname);
    // For example, "STORE\SCP" fails because of the backslash, and a 17-character title fails on
    // length.
    if (!ae.match(node.aeTitle).hasMatch())
        return fail(lang.Lbl_dicomaet);
    if (node.host.isEmpty())
        return fail(lang.Lbl_dicomhost);
    if (node.port < 1 || node.port > 65535)
        return fail(lang.Lbl_dicomport);
    bool ok;
    // An empty id means a new node; the generated id is written back so the caller knows it.
    if (node.id.isEmpty()) {
        node.id = TDMCTRL::GenGUID();
        ok = FSQL.FDConn.execute(QStringLiteral("insert into dicom_node (id,name,ae_title,host,port,auto_send,create_date) "
                                                "values (?,?,?,?,?,?,datetime('now','localtime'))"),
                                 {node.id, node.name, node.aeTitle, node.host, node.port, int(node.autoSend)});
    } else {
        ok = FSQL.FDConn.execute(QStringLiteral("update dicom_node set name=?,ae_title=?,host=?,port=?,auto_send=?,"
                                                "modify_date=datetime('now','localtime') where id=?"),
                                 {node.name, node.aeTitle, node.host, node.port, int(node.autoSend), node.id});
    }
    if (!ok)
        return fail(FSQL.FDConn.lastError());
    Log->InfoFmt(QStringLiteral("DICOM node saved: %s %s@%s:%d"), {node.name, node.aeTitle, node.host, node.port});
    return true;
}

bool TDicomService::DeleteNode(const QString &id)
{
    // Its waiting rows go with it; what was sent stays in the list.
    Connection &c = FSQL.FDConn;
    // Because of `&&`, the queue rows are not touched if the delete fails. queueChanged is emitted
    // either way.
    const bool ok = c.execute(QStringLiteral("delete from dicom_node where id=?"), {id}) &&
                    c.execute(QStringLiteral("update dicom_queue set state='cancelled' where node_id=? and state in "
                                             "('queued','failed')"),
                              {id});
    emit queueChanged();
    return ok;
}

platform::dicom::Node TDicomService::toNode(const TDicomNode &node) const
{
    platform::dicom::Node n;
    // The calling AE title is this station's, read from the ini file on each call.
    n.callingAeTitle = StationAETitle();
    n.calledAeTitle = node.aeTitle;
    n.host = node.host;
    n.port = quint16(node.port);
    return n;
}

void TDicomService::Echo(const TDicomNode &node)
{
    // Posted into the worker's thread together with the node id; the answer returns through the
    // echoed signal to echoDone.
    QMetaObject::invokeMethod(FWorker, [w = static_cast<TDicomWorker *>(FWorker), id = node.id, n = toNode(node)] {
        w->echo(id, n);
    });
}

platform::dicom::EchoResult TDicomService::EchoNow(const TDicomNode &node)
{
    platform::dicom::EchoResult r;
    // Blocks the caller until the echo ends. `r` is written on the temporary thread and read only
    // after `wait()`.
    QThread *t = QThread::create([&r, n = toNode(node)] { r = platform::dicom::echo(n); });
    t->start();
    t->wait();
    delete t;
    return r;
}

// ---- Queue

QString TDicomService::Enqueue(const QString &studyId, const QString &nodeId)
{
    Connection &c = FSQL.FDConn;
    // There is one row per study and node pair: an existing row is reset rather than a second one
    // added.
    QString id = c.scalar(QStringLiteral("select id from dicom_queue where study_id=? and node_id=?"), {studyId, nodeId})
                     .toString();
    bool ok;
    if (id.isEmpty()) {
        id = TDMCTRL::GenGUID();
        ok = c.execute(QStringLiteral("insert into dicom_queue (id,study_id,node_id,state,attempts,queued_date,next_try) "
                                      "values (?,?,?,'queued',0,?,?)"),
                       {id, studyId, nodeId, now(), now()});
    } else {
        if (id == FCurrent && FCancel)
            FCancel->store(true); // sent again from the start, with what the study holds now
        // Setting attempts to 0 and `next_try` to now makes the row due at once. If it was in
        // flight, finished finds it no longer 'sending' and leaves it queued for the next Kick.
        ok = c.execute(QStringLiteral("update dicom_queue set state='queued',attempts=0,last_error=null,queued_date=?,"
                                      "next_try=?,done_date=null where id=?"),
                       {now(), now(), id});
    }
    // An empty id means failure; EnqueueAuto counts only non-empty ids.
    if (!ok)
        return {};
    const QString number = c.scalar(QStringLiteral("select study_num from study_infor where id=?"), {studyId}).toString();
    Log->InfoFmt(QStringLiteral("DICOM send queued: study_num=%s node=%s"), {number, nodeById(nodeId).name});
    emit queueChanged();
    // The deferred Kick starts the send after this call has returned.
    QTimer::singleShot(0, this, &TDicomService::Kick);
    return id;
}

int TDicomService::EnqueueAuto(const QString &studyId)
{
    int n = 0;
    // Counts the auto-send nodes for which queueing succeeded.
    for (const TDicomNode &node : Nodes())
        if (node.autoSend && !Enqueue(studyId, node.id).isEmpty())
            ++n;
    return n;
}

bool TDicomService::Retry(const QString &queueId)
{
    // Rows in 'sending' or 'sent' are left alone, and a false result also covers an unknown id.
    // Attempts are not reset, so the backoff after the next failure continues from the earlier
    // count.
    const bool ok = FSQL.FDConn.execute(QStringLiteral("update dicom_queue set state='queued',next_try=? where id=? and "
                                                       "state in ('queued','failed','cancelled')"),
                                        {now(), queueId}) &&
                    FSQL.FDConn.changes() > 0;
    emit queueChanged();
    QTimer::singleShot(0, this, &TDicomService::Kick);
    return ok;
}

bool TDicomService::Cancel(const QString &queueId)
{
    // The flag is set first; when the job returns, finished sees 'cancelled' rather than 'sending'
    // and leaves the row as it is.
    if (queueId == FCurrent && FCancel)
        FCancel->store(true);
    const bool ok = FSQL.FDConn.execute(QStringLiteral("update dicom_queue set state='cancelled' where id=? and state in "
                                                       "('queued','sending','failed')"),
                                        {queueId}) &&
                    FSQL.FDConn.changes() > 0;
    if (ok)
        Log->Info(QStringLiteral("DICOM send cancelled: ") + queueId);
    emit queueChanged();
    return ok;
}

QString TDicomService::StateName(TDicomState state) { return QString::fromLatin1(kStates[int(state)]); }

TDicomState TDicomService::StateOf(const QString &name)
{
    // An unknown or empty name maps to NotSent.
    for (int i = 1; i < 6; ++i)
        if (name == QLatin1String(kStates[i]))
            return TDicomState(i);
    return TDicomState::NotSent;
}

QList<TDicomQueueRow> TDicomService::QueueRows()
{
    QList<TDicomQueueRow> out;
    platform::data::Statement st = FSQL.FDConn.prepare(QStringLiteral(
        "select q.id,q.study_id,s.study_num,s.patient_id,q.node_id,n.name,q.state,q.attempts,q.last_error,"
        "q.queued_date,q.next_try,q.done_date from dicom_queue q left join study_infor s on s.id=q.study_id "
        "left join dicom_node n on n.id=q.node_id order by q.queued_date desc"));
    while (st.isValid() && st.step() == platform::data::Statement::Row) {
        TDicomQueueRow r;
        r.id = st.value(0).toString();
        r.studyId = st.value(1).toString();
        r.studyNum = st.value(2).toString();
        r.patientId = st.value(3).toString();
        r.nodeId = st.value(4).toString();
        r.nodeName = st.value(5).toString();
        // MPPS rows have no dicom_node row, so they get a fixed name.
        if (r.nodeId == QLatin1String(kMppsNode))
            r.nodeName = QStringLiteral("MPPS");
        r.state = StateOf(st.value(6).toString());
        r.attempts = st.value(7).toInt();
        r.lastError = st.value(8).toString();
        // An empty or unparsable date, such as a null done_date, becomes an invalid QDateTime.
        r.queued = parse(st.value(9));
        r.nextTry = parse(st.value(10));
        r.done = parse(st.value(11));
        out << r;
    }
    return out;
}

TDicomQueueRow TDicomService::StudyState(const QString &studyId)
{
    // Reads the whole queue to find one study's row; MPPS rows are passed over, and a study never
    // queued gives an empty row.
    for (const TDicomQueueRow &r : QueueRows())
        if (r.studyId == studyId && r.nodeId != QLatin1String(kMppsNode))
            return r; // the most recently queued
    return {};
}

void TDicomService::Kick()
{
    // Only one job at a time: a non-empty FCurrent means the worker is busy, and finished clears
    // it before calling Kick again.
    if (!FCurrent.isEmpty())
        return;
    Connection &c = FSQL.FDConn;
    if (!c.isOpen())
        return;
    // The earliest due queued row; rows in 'failed' are never picked here.
    platform::data::Statement st = c.prepare(QStringLiteral(
        "select q.id,q.study_id,q.node_id from dicom_queue q where q.state='queued' and q.next_try<=? "
        "order by q.next_try limit 1"));
    if (!st.isValid() || !st.bindPositional({now()}) || st.step() != platform::data::Statement::Row)
        return;
    const QString id = st.value(0).toString(), studyId = st.value(1).toString(), nodeId = st.value(2).toString();
    // The read statement is dropped before the updates below run on the same connection.
    st = platform::data::Statement();
    // MPPS rows go to startStep. On failure the row becomes 'failed', attempts+1, and Kick is
    // called again for the next due row.
    if (nodeId == QLatin1String(kMppsNode)) {
        QString error;
        if (startStep(id, studyId, &error))
            return;
        c.execute(QStringLiteral("update dicom_queue set state='failed',last_error=?,attempts=attempts+1 where id=?"),
                  {error, id});
        Log->Error(QStringLiteral("MPPS not reported: ") + id + QStringLiteral(": ") + error);
        emit queueChanged();
        QTimer::singleShot(0, this, &TDicomService::Kick);
        return;
    }
    const TDicomNode node = nodeById(nodeId);
    TDicomJob job;
    job.queueId = id;
    QString error;
    // Each queue id has its own spool folder, which is emptied first so leftovers from an earlier
    // try are not sent.
    const QString spool = QDir(FCtrl.ConfigPath).filePath(QStringLiteral("dicom-out/") + id);
    QDir(spool).removeRecursively();
    // A node deleted after its row was queued makes the row fail.
    if (node.id.isEmpty()) {
        error = QStringLiteral("the node is no longer configured");
    } else if (QDir().mkpath(spool) && BuildJob(studyId, job, spool, &error)) {
        job.node = toNode(node);
        FCurrent = id;
        FCurrentNote = job.note;
        // Each job gets a fresh flag, shared with the worker, so Cancel, Enqueue and the
        // destructor can stop it.
        FCancel = std::make_shared<std::atomic_bool>(false);
        c.execute(QStringLiteral("update dicom_queue set state='sending' where id=?"), {id});
        emit queueChanged();
        // The job is copied into the call and runs on the worker thread; its result comes back
        // through done to finished.
        QMetaObject::invokeMethod(FWorker, [w = static_cast<TDicomWorker *>(FWorker), job, cancel = FCancel] {
            w->run(job, cancel);
        });
        return;
    }
    // What cannot be made into objects will not be sent by trying again.
    QDir(spool).removeRecursively();
    c.execute(QStringLiteral("update dicom_queue set state='failed',last_error=?,attempts=attempts+1 where id=?"),
              {error, id});
    Log->Error(QStringLiteral("DICOM send failed: ") + id + QStringLiteral(": ") + error);
    emit queueChanged();
    // Kick runs again so that one failed row does not hold back the others.
    QTimer::singleShot(0, this, &TDicomService::Kick);
}

void TDicomService::finished(const TDicomJobResult &r)
{
    Connection &c = FSQL.FDConn;
    const QString number =
        c.scalar(QStringLiteral("select s.study_num from dicom_queue q join study_infor s on s.id=q.study_id where q.id=?"),
                 {r.queueId})
            .toString();
    // This state is read before anything below changes it. A value other than 'sending' means
    // Cancel or Enqueue changed the row during the send.
    const QString state = c.scalar(QStringLiteral("select state from dicom_queue where id=?"), {r.queueId}).toString();
    // The note is kept because FCurrentNote is cleared below, before the row is written.
    const QString note = FCurrentNote;
    if (!r.mppsState.isEmpty()) {
        // A step the node acknowledged is recorded whatever happens to the row: it is never
        // created twice.
        const QString ids = c.scalar(QStringLiteral("select o.patient_id||'|'||o.study_id from study_order o join "
                                                    "dicom_queue q on q.study_id=o.study_id where q.id=?"),
                                     {r.queueId}).toString();
        // The joined text "patient|study" is split at the first bar, so "P1|S9" gives patient P1
        // and study S9.
        const QString patient = ids.section(QLatin1Char('|'), 0, 0), study = ids.section(QLatin1Char('|'), 1);
        // A transaction is opened only when none is active, and is committed or rolled back only
        // if it was opened here; otherwise the enclosing transaction decides.
        const bool own = !c.inTransaction() && c.beginTransaction();
        const bool ok = c.execute(QStringLiteral("update study_order set mpps_sent=? where study_id=?"), {r.mppsState, study}) &&
                        FSQL.Audit(QStringLiteral("mpps"), patient, study,
                                   TDMSQL::AuditDetail({{QStringLiteral("state"), r.mppsState}}));
        if (own && !(ok && c.commit()))
            c.rollback();
        Log->InfoFmt(QStringLiteral("MPPS reported: study_num=%s %s"), {number, r.mppsState});
    }
    // The job slot is cleared before the row update so the Kick at the end can start the next job.
    FCurrent.clear();
    FCurrentNote.clear();
    FCancel.reset();
    if (state != QLatin1String("sending")) {
        // Cancelled or queued again while it was on its way: the row says what happens next.
        Log->Info(QStringLiteral("DICOM send stopped: study_num=") + number);
    } else if (!r.mppsState.isEmpty()) {
        // `mpps_wanted` is the state the order currently asks for; the row counts as sent only
        // when the acknowledged state matches it.
        const QString wanted = c.scalar(QStringLiteral("select o.mpps_wanted from study_order o join dicom_queue q on "
                                                       "q.study_id=o.study_id where q.id=?"),
                                        {r.queueId}).toString();
        if (r.sent && wanted == r.mppsState) {
            c.execute(QStringLiteral("update dicom_queue set state='sent',attempts=attempts+1,last_error=null,done_date=? "
                                     "where id=?"),
                      {now(), r.queueId});
        } else {
            // Acknowledged in part (tried again later), or a later state asked for meanwhile
            // (sent next).
            const int attempts = c.scalar(QStringLiteral("select attempts from dicom_queue where id=?"), {r.queueId}).toInt() + 1;
            // A full acknowledgement of an older state is re-queued with no wait. Otherwise the
            // wait is FRetryBaseMs doubled per earlier attempt, with the shift capped at 20 and
            // the total at one hour; at a base of 1000 ms, the third attempt waits 4000 ms.
            const qint64 wait = r.sent ? 0 : std::min<qint64>(kMaxRetryMs, qint64(FRetryBaseMs) << std::min(attempts - 1, 20));
            // An empty error is stored as null.
            c.execute(QStringLiteral("update dicom_queue set state='queued',attempts=?,last_error=?,next_try=? where id=?"),
                      {attempts, r.error.isEmpty() ? QVariant() : QVariant(r.error),
                       QDateTime::currentDateTime().addMSecs(wait).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                       r.queueId});
        }
    } else if (r.sent) {
        // Sent; what the study holds that could not go (a clip) stays readable in the row.
        c.execute(QStringLiteral("update dicom_queue set state='sent',attempts=attempts+1,last_error=?,done_date=? "
                                 "where id=?"),
                  {note.isEmpty() ? QVariant() : QVariant(note), now(), r.queueId});
        // The note, for example about a clip that could not be sent, stays in last_error of a sent
        // row.
        Log->InfoFmt(QStringLiteral("DICOM sent: study_num=%s objects=%d"), {number, r.objects});
    } else if (r.refused) {
        // The node said no: trying again gives the same answer until someone changes something.
        c.execute(QStringLiteral("update dicom_queue set state='failed',attempts=attempts+1,last_error=? where id=?"),
                  {r.error, r.queueId});
        Log->Error(QStringLiteral("DICOM send refused: study_num=%1: %2").arg(number, r.error));
    } else {
        const int attempts = c.scalar(QStringLiteral("select attempts from dicom_queue where id=?"), {r.queueId}).toInt() + 1;
        // Attempt n waits FRetryBaseMs << (n-1). At attempt 30 the shift stops at 20, and the
        // one-hour cap applies first anyway.
        const qint64 wait = std::min<qint64>(kMaxRetryMs, qint64(FRetryBaseMs) << std::min(attempts - 1, 20));
        const QString next = QDateTime::currentDateTime().addMSecs(wait).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        c.execute(QStringLiteral("update dicom_queue set state='queued',attempts=?,last_error=?,next_try=? where id=?"),
                  {attempts, r.error, next, r.queueId});
        Log->Warn(QStringLiteral("DICOM send failed, tried again later: study_num=%1 attempt %2: %3")
                      .arg(number)
                      .arg(attempts)
                      .arg(r.error));
    }
    emit queueChanged();
    // Every result ends with a Kick, which picks up the next due row.
    QTimer::singleShot(0, this, &TDicomService::Kick);
}

