/*
 * Measures a folder tree's total file size on a low-priority thread that deletes itself when it
 * finishes. A process-wide counter tracks walks in flight, and a shared stop flag both ends the
 * walk and suppresses the result.
 */
#include "dbman/uget_dir_size.h"

#include <QDirIterator>

namespace {
std::atomic_int gRunning{0};
}

TGetDirSize::TGetDirSize(const QString &Folder, StopFlag Stop) : FFolder(Folder), FStop(std::move(Stop)) {}

void TGetDirSize::Start(const QString &Folder, StopFlag Stop, QObject *Context, std::function<void(qint64)> Done)
{
    auto *t = new TGetDirSize(Folder, std::move(Stop));
    // The connection is queued, so Done runs in Context's thread; it is made before `start()`, so
    // the signal cannot come earlier.
    connect(t, &TGetDirSize::Measured, Context, std::move(Done), Qt::QueuedConnection);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    // The counter is raised before the thread starts and lowered at the end of run, on every path.
    ++gRunning;
    t->start(QThread::LowPriority);
}

int TGetDirSize::Running() { return gRunning.load(); }

void TGetDirSize::run()
{
    qint64 total = 0;
    QDirIterator it(FFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    // The stop flag is tested before each file. Symlinks are neither followed nor counted.
    while (it.hasNext() && !FStop->load()) {
        it.next();
        total += it.fileInfo().size();
    }
    // Once stopped, no result is emitted, even if the walk had already ended.
    if (!FStop->load())
        emit Measured(total);
    --gRunning;
}
