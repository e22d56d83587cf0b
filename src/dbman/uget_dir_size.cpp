#include "dbman/uget_dir_size.h"

#include <QDirIterator>
#include <QFileInfo>

namespace {
std::atomic_int gRunning{0};
}

TGetDirSize::TGetDirSize(const QString &Folder, StopFlag Stop) : FFolder(Folder), FStop(std::move(Stop)) {}

TGetDirSize *TGetDirSize::Start(const QString &Folder, StopFlag Stop)
{
    auto *t = new TGetDirSize(Folder, std::move(Stop));
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    ++gRunning;
    t->start(QThread::LowPriority);
    return t;
}

int TGetDirSize::Running() { return gRunning.load(); }

void TGetDirSize::run()
{
    qint64 total = 0;
    QDirIterator it(FFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && !FStop->load()) {
        it.next();
        total += it.fileInfo().size();
    }
    if (!FStop->load())
        emit Measured(total);
    --gRunning;
}
