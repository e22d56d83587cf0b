/*
 * Keeps this station's view of the hospital worklist. Settings are read from and written to the
 * Worklist ini section each time they are needed, and saving them re-arms a timer that calls
 * Refresh. Refresh builds the node and query from the settings, runs findWorklist on a short-lived
 * thread and queues the result back to finished on this object's thread. finished stores the
 * entries, records success or the error, and emits refreshed. m_busy keeps a second background
 * query from starting while one runs, and m_lastError with m_lastSuccess feed StateText.
 */
#include "dicom/uworklist.h"

#include "app/udmctrl.h"
#include "app/ulang.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QHash>
#include <QRegularExpression>
#include <QThread>

namespace {

// Every ini key this service reads or writes lives under this section.
const QString kSection = QStringLiteral("Worklist");

// The same text form as fetch_date, so StateText's mid(5, 11) cuts "MM-dd HH:mm" out of
// "yyyy-MM-dd HH:mm:ss".
QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

TWorklistService::TWorklistService(TDMCTRL &ctrl, TDMSQL &sql, QObject *parent)
    : QObject(parent), m_ctrl(ctrl), m_sql(sql)
{
    // Registers the result type under its full name so it can travel through queued connections.
    qRegisterMetaType<platform::dicom::WorklistResult>("platform::dicom::WorklistResult");
    connect(&m_timer, &QTimer::timeout, this, &TWorklistService::Refresh);
    // Armed at construction, so a configured node is asked soon after start-up without waiting a
    // full period.
    arm();
}

TWorklistService::~TWorklistService()
{
    // A query under way finishes on its own thread; it holds nothing of this object.
}

// Runs at construction and after each save. With a node and a period, it (re)starts the timer at
// period × 60000 ms (15 minutes gives 900000) and queues one immediate Refresh for when the event
// loop runs. Otherwise the timer is stopped and only explicit calls fetch.
void TWorklistService::arm()
{
    const TWorklistSettings s = Settings();
    if (s.configured() && s.refreshMinutes > 0) {
        m_timer.start(s.refreshMinutes * 60 * 1000);
        QTimer::singleShot(0, this, &TWorklistService::Refresh);
    } else {
        m_timer.stop();
    }
}

// Read fresh on each call and never cached, so a save takes effect at the next call. Missing keys
// fall back to the same defaults as TWorklistSettings.
TWorklistSettings TWorklistService::Settings() const
{
    TWorklistSettings s;
    s.aeTitle = m_ctrl.ReadIniString(kSection, QStringLiteral("AETitle"), QString());
    s.host = m_ctrl.ReadIniString(kSection, QStringLiteral("Host"), QString());
    s.port = m_ctrl.ReadIniInt(kSection, QStringLiteral("Port"), 104);
    s.ownStationOnly = m_ctrl.ReadIniBool(kSection, QStringLiteral("OwnStationOnly"), true);
    s.daysBefore = m_ctrl.ReadIniInt(kSection, QStringLiteral("DaysBefore"), 0);
    s.daysAfter = m_ctrl.ReadIniInt(kSection, QStringLiteral("DaysAfter"), 0);
    s.refreshMinutes = m_ctrl.ReadIniInt(kSection, QStringLiteral("RefreshMinutes"), 0);
    s.mpps = m_ctrl.ReadIniBool(kSection, QStringLiteral("MPPS"), false);
    s.mppsAeTitle = m_ctrl.ReadIniString(kSection, QStringLiteral("MPPSAETitle"), QString());
    s.mppsHost = m_ctrl.ReadIniString(kSection, QStringLiteral("MPPSHost"), QString());
    s.mppsPort = m_ctrl.ReadIniInt(kSection, QStringLiteral("MPPSPort"), 0);
    return s;
}

// Checks every field before writing any key. Text fields are trimmed, so what is stored is the
// trimmed value.
bool TWorklistService::SaveSettings(const TWorklistSettings &in, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    TWorklistSettings s = in;
    s.aeTitle = s.aeTitle.trimmed();
    s.host = s.host.trimmed();
    const TLang &lang = m_ctrl.Lang;
    // One to sixteen printable ASCII characters without the backslash, compiled once for all
    // calls.
    static const QRegularExpression ae(QStringLiteral("^[\\x20-\\x5B\\x5D-\\x7E]{1,16}$"));
    // No node at all is allowed: the station then works with its own bookings only.
    if (!s.aeTitle.isEmpty() || !s.host.isEmpty()) {
        // If either the AE title or the host is filled in, both must be valid: a host with an
        // empty AE title fails on the AE label.
        if (!ae.match(s.aeTitle).hasMatch())
            return fail(lang.Lbl_dicomaet);
        if (s.host.isEmpty())
            return fail(lang.Lbl_dicomhost);
    }
    // The port is checked even when no node is set, and the form's spin box already keeps it at 1
    // or more.
    if (s.port < 1 || s.port > 65535)
        return fail(lang.Lbl_dicomport);
    s.mppsAeTitle = s.mppsAeTitle.trimmed();
    s.mppsHost = s.mppsHost.trimmed();
    // An empty MPPS AE title or host is allowed and means the worklist node's value (see
    // MppsNode).
    if (!s.mppsAeTitle.isEmpty() && !ae.match(s.mppsAeTitle).hasMatch())
        return fail(QStringLiteral("MPPS ") + lang.Lbl_dicomaet);
    // 0 is allowed and means the worklist port is used.
    if (s.mppsPort < 0 || s.mppsPort > 65535)
        return fail(QStringLiteral("MPPS ") + lang.Lbl_dicomport);
    // Negative day counts and a negative period are all reported under the days label.
    if (s.daysBefore < 0 || s.daysAfter < 0 || s.refreshMinutes < 0)
        return fail(lang.Lbl_wl_days);
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("AETitle"), s.aeTitle},
        {QStringLiteral("Host"), s.host},
        {QStringLiteral("Port"), QString::number(s.port)},
        {QStringLiteral("OwnStationOnly"), s.ownStationOnly ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("DaysBefore"), QString::number(s.daysBefore)},
        {QStringLiteral("DaysAfter"), QString::number(s.daysAfter)},
        {QStringLiteral("RefreshMinutes"), QString::number(s.refreshMinutes)},
        {QStringLiteral("MPPS"), s.mpps ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("MPPSAETitle"), s.mppsAeTitle},
        {QStringLiteral("MPPSHost"), s.mppsHost},
        {QStringLiteral("MPPSPort"), QString::number(s.mppsPort)}};
    // Keys are written in list order. A failed write returns with *error as SaveIniValue left it,
    // keeps the keys already written and skips arm.
    for (const auto &[key, value] : values)
        if (!m_ctrl.SaveIniValue(kSection, key, value, error))
            return false;
    Log->InfoFmt(QStringLiteral("Worklist node saved: %s@%s:%d"), {s.aeTitle, s.host, s.port});
    // Re-reads what was just stored, so the timer period and the immediate fetch follow the saved
    // values.
    arm();
    return true;
}

// Looks up the modality registered for this workstation type and falls back to "OT" when there is
// no row or its value is empty.
QString TWorklistService::Modality()
{
    const QString m = m_sql.FDConn.scalar(QStringLiteral("select modality from dicom_class where type_id=?"),
                                          {m_ctrl.WSTYPEID}).toString();
    return m.isEmpty() ? QStringLiteral("OT") : m;
}

// The station filter is filled only with ownStationOnly. The date range runs from today minus
// daysBefore to today plus daysAfter, so 1 and 2 ask from yesterday through the day after
// tomorrow.
platform::dicom::WorklistQuery TWorklistService::Query(const TWorklistSettings &s, const QDate &today)
{
    platform::dicom::WorklistQuery q;
    if (s.ownStationOnly)
        q.stationAeTitle = m_ctrl.ReadIniString(QStringLiteral("DICOM"), QStringLiteral("AETitle"), QStringLiteral("LUMORA"));
    q.modality = Modality();
    q.from = today.addDays(-s.daysBefore);
    q.to = today.addDays(s.daysAfter);
    return q;
}

// The calling AE is this station's own DICOM AE title, with the same fallback as the station
// filter in Query.
platform::dicom::Node TWorklistService::Node(const TWorklistSettings &s)
{
    platform::dicom::Node n;
    n.callingAeTitle = m_ctrl.ReadIniString(QStringLiteral("DICOM"), QStringLiteral("AETitle"), QStringLiteral("LUMORA"));
    n.calledAeTitle = s.aeTitle;
    n.host = s.host;
    n.port = quint16(s.port);
    return n;
}

// Starts from the worklist node and overrides only what is set. With just mppsPort 105, the steps
// go to the worklist's AE title and host on port 105.
platform::dicom::Node TWorklistService::MppsNode(const TWorklistSettings &s)
{
    platform::dicom::Node n = Node(s);
    if (!s.mppsAeTitle.isEmpty())
        n.calledAeTitle = s.mppsAeTitle;
    if (!s.mppsHost.isEmpty())
        n.host = s.mppsHost;
    if (s.mppsPort > 0)
        n.port = quint16(s.mppsPort);
    return n;
}

// Runs from the timer, from arm's single shot and from the Query button. It does nothing while a
// query is running or without a node.
void TWorklistService::Refresh()
{
    const TWorklistSettings s = Settings();
    if (m_busy || !s.configured())
        return;
    m_busy = true;
    const platform::dicom::Node node = Node(s);
    const platform::dicom::WorklistQuery query = Query(s);
    // The node and query are copied into the thread, which reads no settings. The queued call runs
    // finished on this object's thread.
    QThread *t = QThread::create([this, node, query] {
        const platform::dicom::WorklistResult r = platform::dicom::findWorklist(node, query);
        QMetaObject::invokeMethod(this, [this, r] { finished(r); }, Qt::QueuedConnection);
    });
    t->setObjectName(QStringLiteral("worklist query"));
    // The thread deletes itself once its lambda returns.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    // The service waits for its query before it goes.
    connect(this, &QObject::destroyed, t, [t] { t->wait(); });
    t->start();
}

// Blocks the caller until the answer is in, then goes through finished just as a background result
// would, so storage, logging and the refreshed signal are the same.
bool TWorklistService::RefreshNow(QString *error)
{
    const TWorklistSettings s = Settings();
    if (!s.configured()) {
        if (error)
            *error = m_ctrl.Lang.Lbl_wl_node;
        return false;
    }
    platform::dicom::WorklistResult r;
    const platform::dicom::Node node = Node(s);
    const platform::dicom::WorklistQuery query = Query(s);
    // r is captured by reference; the wait below keeps it alive until the thread has written it.
    QThread *t = QThread::create([&r, node, query] { r = platform::dicom::findWorklist(node, query); });
    t->start();
    t->wait();
    delete t;
    // Set only so that finished, which clears it, leaves it false.
    m_busy = true;
    finished(r);
    if (error)
        *error = m_lastError;
    return m_lastError.isEmpty();
}

// Success needs no error from the query, a complete answer, and stored entries.
void TWorklistService::finished(const platform::dicom::WorklistResult &r)
{
    m_busy = false;
    if (r.error.isEmpty() && r.complete && StoreEntries(r.entries)) {
        m_lastError.clear();
        m_lastSuccess = QDateTime::currentDateTime();
        Log->InfoFmt(QStringLiteral("Worklist fetched: %d entries"), {int(r.entries.size())});
    } else {
        // The entries fetched before stay until an answer comes.
        m_lastError = r.error.isEmpty() ? m_sql.FDConn.lastError() : r.error;
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("no answer");
        Log->Warn(QStringLiteral("Worklist not fetched: ") + m_lastError);
    }
    // Emitted for both outcomes; listeners tell them apart by ok.
    emit refreshed(m_lastError.isEmpty(), m_lastError);
}

// Opens and ends a transaction only when none is open. Inside a caller's transaction, commit and
// rollback are left to the caller.
bool TWorklistService::StoreEntries(const QList<platform::dicom::WorklistEntry> &entries)
{
    platform::data::Connection &c = m_sql.FDConn;
    const bool own = !c.inTransaction() && c.beginTransaction();
    // An entry keeps its id from answer to answer, and the one a study being written performs
    // stays until that study is saved or dropped.
    QHash<QString, QString> ids;
    {
        // Builds a key from pat_ident, accession, sps_id and scheduled date, joined with the 0x1f
        // separator so neighbouring fields cannot run together. NULLs count as empty, so an old
        // row matches a new entry with the same four values.
        platform::data::Statement old = c.prepare(QStringLiteral(
            "select id,ifnull(pat_ident,''),ifnull(accession_num,''),ifnull(sps_id,''),ifnull(sched_date,'') from worklist_entry"));
        while (old.isValid() && old.step() == platform::data::Statement::Row)
            ids.insert(QStringList{old.value(1).toString(), old.value(2).toString(), old.value(3).toString(),
                                   old.value(4).toString()}.join(QChar(0x1f)),
                       old.value(0).toString());
    }
    // Every row except the one in WorklistEntryID is removed and the answer is inserted in their
    // place.
    bool ok = c.execute(QStringLiteral("delete from worklist_entry where id<>?"), {m_sql.WorklistEntryID});
    const QString now = stamp(QDateTime::currentDateTime());
    platform::data::Statement st = c.prepare(QStringLiteral(
        "insert into worklist_entry (id,pat_ident,name,sex,birth,accession_num,req_proc_id,req_proc_desc,sps_id,"
        "sps_desc,study_uid,sched_date,sched_time,ref_phys,req_service,modality,station_ae,fetch_date) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    ok = ok && st.isValid();
    // A null string is stored as NULL while an empty one stays ''; an invalid date or time is
    // stored as NULL.
    const auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    const auto day = [](const QDate &d) { return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(); };
    for (const platform::dicom::WorklistEntry &e : entries) {
        if (!ok)
            break;
        // Built the same way as the keys above. An entry with no match gets a new GUID.
        const QString key = QStringList{e.patientId, e.accessionNumber, e.spsId,
                                        e.scheduledDate.isValid() ? e.scheduledDate.toString(QStringLiteral("yyyy-MM-dd"))
                                                                  : QString()}.join(QChar(0x1f));
        const QString id = ids.value(key, TDMCTRL::GenGUID());
        // That row was not deleted above, so inserting it again would clash on its id.
        if (id == m_sql.WorklistEntryID)
            continue; // kept as it was
        st.reset();
        // Each entry must reach Done. The first failure ends the loop with ok false.
        ok = st.bindPositional({id, text(e.patientId), text(e.patientName), text(e.sex),
                                              day(e.birthDate), text(e.accessionNumber), text(e.requestedProcedureId),
                                              text(e.requestedProcedureDescription), text(e.spsId),
                                              text(e.spsDescription), text(e.studyInstanceUid), day(e.scheduledDate),
                                              e.scheduledTime.isValid()
                                                  ? QVariant(e.scheduledTime.toString(QStringLiteral("HH:mm")))
                                                  : QVariant(),
                                              text(e.referringPhysician), text(e.requestingService), text(e.modality),
                                              text(e.stationAeTitle), now}) &&
             st.step() == platform::data::Statement::Done;
    }
    // Releases the insert statement before the commit.
    st = platform::data::Statement();
    if (own) {
        if (ok)
            ok = c.commit();
        if (!ok)
            c.rollback();
    }
    return ok;
}

// Returns empty without a node. fetched is "MM-dd HH:mm" of the newest fetch_date still stored.
// After an error it tells since when the shown entries date. Before any success in this run it
// gives the count with that stored time, and otherwise the count with the time of the last
// success.
QString TWorklistService::StateText()
{
    const TWorklistSettings s = Settings();
    if (!s.configured())
        return {};
    const TLang &lang = m_ctrl.Lang;
    const int count = m_sql.FDConn.scalar(QStringLiteral("select count(*) from worklist_entry")).toInt();
    const QString fetched =
        m_sql.FDConn.scalar(QStringLiteral("select max(fetch_date) from worklist_entry")).toString().mid(5, 11);
    if (!m_lastError.isEmpty())
        return QString(lang.Msg_wl_unreachable).replace(QStringLiteral("%s"), fetched.isEmpty() ? QStringLiteral("-") : fetched);
    if (!m_lastSuccess.isValid())
        return QString(lang.Lbl_wl_state).arg(count).arg(fetched.isEmpty() ? QStringLiteral("-") : fetched);
    return QString(lang.Lbl_wl_state).arg(count).arg(m_lastSuccess.toString(QStringLiteral("HH:mm")));
}
