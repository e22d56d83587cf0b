#pragma once
// The sending worker: one job or verification at a time, on the service's own thread.

#include "dicom/udicom.h"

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
    void echo(const QString &nodeId, const platform::dicom::Node &node)
    {
        const platform::dicom::EchoResult r = platform::dicom::echo(node);
        emit echoed(nodeId, r.ok, r.error);
    }
signals:
    void done(const TDicomJobResult &result);
    void echoed(const QString &nodeId, bool ok, const QString &error);
};

