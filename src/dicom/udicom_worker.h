#pragma once
// The sending worker: one job or verification at a time, on the service's own thread.

#include "dicom/udicom.h"
#include "platform/dicom/worklist.h"

#include <QDir>
#include <QObject>

// The worker: one job at a time, off the interface thread.
class TDicomWorker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void run(const TDicomJob &job, std::shared_ptr<std::atomic_bool> cancel)
    {
        const TDicomJobResult result = RunDicomJob(job, cancel.get());
        // The job's files go here, not on the interface thread: a study is tens of megabytes.
        QDir(job.spool).removeRecursively();
        emit done(result);
    }
    // A performed procedure step: created IN PROGRESS first when create, then set to its final
    // state when it is one.
    void step(const QString &queueId, const platform::dicom::Node &node, platform::dicom::PerformedStep step, bool create)
    {
        TDicomJobResult result;
        result.queueId = queueId;
        const QString final = step.status;
        platform::dicom::MppsResult r;
        r.ok = true;
        if (create) {
            step.status = QStringLiteral("IN PROGRESS");
            r = platform::dicom::createPerformedStep(node, step);
            if (r.ok)
                result.mppsState = step.status;
        }
        if (r.ok && final != QLatin1String("IN PROGRESS")) {
            step.status = final;
            r = platform::dicom::setPerformedStep(node, step);
            if (r.ok)
                result.mppsState = final;
        }
        result.connected = r.connected;
        result.sent = r.ok;
        result.refused = r.connected && !r.ok && r.status != 0;
        result.error = r.error;
        emit done(result);
    }
    void echo(const QString &nodeId, const platform::dicom::Node &node)
    {
        const platform::dicom::EchoResult r = platform::dicom::echo(node);
        emit echoed(nodeId, r.ok, r.error);
    }
signals:
    void done(const TDicomJobResult &result);
    void echoed(const QString &nodeId, bool ok, const QString &error);
};

