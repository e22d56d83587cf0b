#pragma once
// Sending studies to the hospital's picture archive. The service lives on the interface thread:
// it keeps the archive nodes and the sending queue in the database, gives every study, series,
// picture and report its lasting UID, and turns a study's rows and files into the list of
// objects to send. The sending itself (reading pictures, writing objects, talking to the node)
// runs on a worker thread of its own; nothing in the study changes because of a send.

#include "platform/dicom/dicomnet.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class QThread;
class TWorklistService;
namespace platform::report {
struct PreparedReport;
}
class TDMCTRL;
class TDMSQL;
class TDMPrint;

struct TDicomNode {
    QString id, name, aeTitle, host;
    int port = 104;
    bool autoSend = false;
};

// One object of a study to send: where its content comes from and its attributes.
struct TDicomItem {
    enum class Kind { Picture, Clip, Report };
    Kind kind = Kind::Picture;
    QString source;  // the picture's or clip's file, or where the report's PDF is written
    // The report as the report engine laid it out (on the interface thread); drawn into its PDF
    // on the worker thread.
    std::shared_ptr<const platform::report::PreparedReport> report;
    bool lossy = false; // the stored picture lost information when it was made
    QByteArray marks;   // the picture's marks (JSON), drawn into the pixels sent; empty: as stored
    QMap<quint32, QString> attributes; // (group << 16 | element) -> value
};

struct TDicomJob {
    QString queueId, studyId, studyNum;
    platform::dicom::Node node;
    QList<TDicomItem> items;
    QString spool; // a folder of the job's own, removed when it is done
    QString note;  // what is left out (e.g. a clip), for the queue row
};

struct TDicomJobResult {
    QString queueId;
    QString mppsState; // a performed procedure step: the state the node acknowledged
    bool connected = false;
    bool sent = false;       // every object stored
    bool refused = false;    // the node answered with a failure for an object
    int objects = 0;
    QString error;
};

// The state of a study at a node, as the queue holds it.
enum class TDicomState { NotSent, Queued, Sending, Sent, Failed, Cancelled };

struct TDicomQueueRow {
    QString id, studyId, studyNum, patientId, nodeId, nodeName;
    TDicomState state = TDicomState::NotSent;
    int attempts = 0;
    QString lastError;
    QDateTime queued, nextTry, done;
};

class TDicomService : public QObject
{
    Q_OBJECT
public:
    TDicomService(TDMCTRL &ctrl, TDMSQL &sql, TDMPrint *print, QObject *parent = nullptr);
    ~TDicomService() override;

    // This station's AE title, kept in Lumora.ini.
    QString StationAETitle() const;
    bool SetStationAETitle(const QString &title, QString *error = nullptr);

    // ---- Nodes
    QList<TDicomNode> Nodes();
    // Stores a node (a new one when its id is empty, which it then gets). False with *error.
    bool SaveNode(TDicomNode &node, QString *error = nullptr);
    bool DeleteNode(const QString &id);
    // A verification of the node, on a worker thread; the answer comes with echoDone.
    void Echo(const TDicomNode &node);
    // The same, blocking (a worker thread of its own, this thread waits): for scripted use.
    platform::dicom::EchoResult EchoNow(const TDicomNode &node);

    // ---- Queue
    // Queues the study for the node (again, when it was there); the row's id.
    QString Enqueue(const QString &studyId, const QString &nodeId);
    // Queues the study for every node that sends automatically.
    int EnqueueAuto(const QString &studyId);
    bool Retry(const QString &queueId);
    bool Cancel(const QString &queueId);
    QList<TDicomQueueRow> QueueRows();
    // The study's state at its most recent node, and the reason when it failed.
    TDicomQueueRow StudyState(const QString &studyId);

    // The first interval between tries; each failed try doubles it, up to an hour.
    void SetRetryBase(int msecs) { FRetryBaseMs = msecs; }
    // Looks for due rows now (also done every few seconds).
    void Kick();
    bool Busy() const { return !FCurrent.isEmpty(); }

    // ---- Identity and mapping
    // The UID of (refId, kind), made and stored the first time it is asked for.
    QString Uid(const QString &refId, const QString &kind);
    // The objects of the study for the node: pictures as stored, clips as H.264 video (encoded
    // on the worker thread) and the report as PDF (rendered now into spool). False with *error when the study cannot be sent.
    bool BuildJob(const QString &studyId, TDicomJob &job, const QString &spool, QString *error);

    // ---- The hospital's worklist
    TWorklistService &Worklist() { return *FWorklist; }
    // Performed procedure steps of studies from the worklist, reported to the worklist node
    // through the queue (its rows have the node id kMppsNode). ReportStep queues the state
    // ("IN PROGRESS", "COMPLETED" or "DISCONTINUED") for the study when it follows what was
    // reported; false when nothing is to be reported (no order, steps not reported, a final state
    // already reported, or IN PROGRESS again).
    bool ReportStep(const QString &studyId, const QString &state);
    // A study saved: with pictures and no step reported yet, it is reported IN PROGRESS.
    void StudySaved(const QString &studyId);
    // What was reported for the study and what is to be ("" when nothing).
    QString StepState(const QString &studyId);
    static constexpr const char *kMppsNode = "mpps";

    static QString StateName(TDicomState state);
    static TDicomState StateOf(const QString &name);
    static constexpr const char *kUidRoot = "2.25";

signals:
    void echoDone(const QString &nodeId, bool ok, const QString &error);
    void queueChanged();

private:
    void finished(const TDicomJobResult &result);
    // Starts the reporting of the step the queue row asks for; false with *error when it cannot.
    bool startStep(const QString &queueId, const QString &studyId, QString *error);
    platform::dicom::Node toNode(const TDicomNode &node) const;
    TDicomNode nodeById(const QString &id);

    TDMCTRL &FCtrl;
    TDMSQL &FSQL;
    TDMPrint *FPrint;
    QTimer FTimer;
    QThread *FThread = nullptr;
    QObject *FWorker = nullptr;
    QString FCurrent; // the queue row being sent
    QString FCurrentNote; // what its job leaves out
    std::shared_ptr<std::atomic_bool> FCancel;
    int FRetryBaseMs = 30000;
    TWorklistService *FWorklist = nullptr;
};

// The program's one service while the main window lives; null before and after.
extern TDicomService *DicomService;

// Sends a job: builds each object into the job's spool folder and stores them at its node.
// Blocking; what the worker thread runs (and the benchmark).
TDicomJobResult RunDicomJob(const TDicomJob &job, const std::atomic_bool *cancel);
