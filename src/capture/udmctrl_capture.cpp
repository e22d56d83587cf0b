// The context's side of a capture: writing the frame (here or on a worker) and handing the
// file to the database module for its row; sizes of files and folders.

#include "app/udmctrl.h"

#include "app/ulogs.h"
#include "capture/ucapfile.h"
#include "db/udmsql.h"
#include "platform/os/filesize.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

namespace {

// Stores the row of a file written for Job, with the job's series, number and time; f.Error says
// why when it could not be stored.
void storeCapRow(const TCapJob &Job, TCapFile &f)
{
    if (!f.ok())
        return;
    if (!DMSQL) {
        f.Error = QStringLiteral("The media row cannot be stored: the database is not open");
        return;
    }
    const QString id = TDMCTRL::GenGUID();
    QString error;
    if (DMSQL->SaveCapRow(Job, id, QStringLiteral("P"), f, &error))
        f.MediaID = id;
    else
        f.Error = QStringLiteral("The media row cannot be stored: ") + error;
}

} // namespace

void TDMCTRL::SaveCapFile(const QImage &SrcBMP)
{
    if (DMSQL && !DMSQL->FDQryMedia.isActive()) {
        // No image list to file it under: the file is written, without a row.
        const TCapFile f = WriteCapFile(SrcBMP, LocalIMG, PicFormat, QDateTime::currentDateTime());
        if (!f.ok())
            throw ECapFileError(f.Error.toStdString());
        Log->Warn(QStringLiteral("Image list not open, no media row for: ") + f.FilePath);
        return;
    }
    // The identity is taken before the file is written, as for a capture on the writer.
    const TCapJob job = DMSQL ? DMSQL->NewCapJob() : TCapJob();
    TCapFile f = WriteCapFile(SrcBMP, LocalIMG, PicFormat, job.Time.isValid() ? job.Time : QDateTime::currentDateTime());
    storeCapRow(job, f);
    if (DMSQL)
        DMSQL->ReleaseAcquNum(job.SeriesID);
    if (!f.ok())
        throw ECapFileError(f.Error.toStdString());
}

struct TDMCTRL::TCapQueue {
    struct Written {
        quint64 Seq = 0;
        TCapJob Job;
        TCapFile File;
    };
    struct Waiting {
        QPointer<QObject> Target;
        std::function<void(const TCapFile &)> Done;
    };
    QMutex Lock;
    QList<Written> Finished; // filled by the worker, under Lock
    // The interface thread's side.
    quint64 NextSeq = 0;
    QHash<quint64, Waiting> Callbacks;
    QHash<QString, int> Pending; // by study
    QSet<QString> Dropped;       // abandoned studies
    bool DrainQueued = false;
};

void TDMCTRL::SaveCapFileAsync(const QImage &SrcBMP, QObject *context, std::function<void(const TCapFile &)> done)
{
    if (!FCapWriter) {
        FCapQueue = std::make_shared<TCapQueue>();
        FCapNotifier = std::make_unique<QObject>();
        FCapWriter = std::make_unique<QThreadPool>();
        // One at a time: files are written in the order the frames were taken.
        FCapWriter->setMaxThreadCount(1);
    }
    // The identity is taken here, at the key press, never when the file is done.
    TCapJob job = DMSQL ? DMSQL->NewCapJob() : TCapJob();
    if (!job.Time.isValid())
        job.Time = QDateTime::currentDateTime();
    job.Folder = LocalIMG;
    job.Format = PicFormat;
    const quint64 seq = ++FCapQueue->NextSeq;
    FCapQueue->Callbacks.insert(seq, {QPointer<QObject>(context), std::move(done)});
    ++FCapQueue->Pending[job.StudyID];
    const std::shared_ptr<TCapQueue> queue = FCapQueue;
    QObject *notifier = FCapNotifier.get();
    FCapWriter->start([=, this] {
        TCapQueue::Written w{seq, job, WriteCapFile(SrcBMP, job.Folder, job.Format, job.Time)};
        {
            QMutexLocker lock(&queue->Lock);
            queue->Finished.append(std::move(w));
        }
        QMetaObject::invokeMethod(notifier, [this] { drainCapFiles(true); }, Qt::QueuedConnection);
    });
}

void TDMCTRL::drainCapFiles(bool Queued)
{
    if (!FCapQueue)
        return;
    TCapQueue &q = *FCapQueue;
    // Not inside another operation's transaction (a Save showing a box): its rollback would take
    // the row along. Later, from the event loop.
    if (Queued && DMSQL && DMSQL->FDConn.inTransaction()) {
        if (!q.DrainQueued) {
            q.DrainQueued = true;
            QTimer::singleShot(50, FCapNotifier.get(), [this] {
                FCapQueue->DrainQueued = false;
                drainCapFiles(true);
            });
        }
        return;
    }
    QList<TCapQueue::Written> written;
    {
        QMutexLocker lock(&q.Lock);
        written.swap(q.Finished);
    }
    for (TCapQueue::Written &w : written) {
        TCapFile &f = w.File;
        const TCapQueue::Waiting waiting = q.Callbacks.take(w.Seq);
        if (q.Dropped.contains(w.Job.StudyID)) {
            // Its study was abandoned while the file was being written: the file goes too.
            const QString file = CapFileNativePath(w.Job.Folder, f.FilePath);
            if (f.ok() && !file.isEmpty() && !QFile::remove(file))
                Log->Warn(QStringLiteral("Image file delete failed: ") + file);
            Log->Info(QStringLiteral("Capture of an abandoned study dropped: ") + f.FilePath);
            f.FilePath.clear();
        } else {
            storeCapRow(w.Job, f);
        }
        if (DMSQL)
            DMSQL->ReleaseAcquNum(w.Job.SeriesID);
        auto pending = q.Pending.find(w.Job.StudyID);
        if (pending != q.Pending.end() && --*pending <= 0)
            q.Pending.erase(pending);
        if (!f.ok())
            Log->Error(f.Error);
        if (waiting.Target && waiting.Done)
            waiting.Done(f);
    }
}

int TDMCTRL::PendingCapFiles(const QString &StudyID) const
{
    if (!FCapQueue)
        return 0;
    if (!StudyID.isEmpty())
        return FCapQueue->Pending.value(StudyID);
    int all = 0;
    for (int n : std::as_const(FCapQueue->Pending))
        all += n;
    return all;
}

bool TDMCTRL::WaitCapFiles(int Msecs)
{
    if (!FCapWriter)
        return true;
    FCapWriter->waitForDone(Msecs);
    drainCapFiles(false);
    return PendingCapFiles() == 0;
}

void TDMCTRL::DropCapFiles(const QString &StudyID)
{
    if (FCapQueue && !StudyID.isEmpty() && FCapQueue->Pending.contains(StudyID))
        FCapQueue->Dropped.insert(StudyID);
}

qint64 TDMCTRL::GetFileSize(const QString &FilePath) { return platform::os::fileSize(FilePath); }

qint64 TDMCTRL::GetFolderSize(const QString &FolderPath) { return platform::os::folderSize(FolderPath); }
