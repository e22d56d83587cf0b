// The context's side of a capture: writing the frame (here or on a worker) and handing the
// file to the database module for its row; sizes of files and folders.

#include "app/udmctrl.h"

#include "app/ulogs.h"
#include "capture/ucapfile.h"
#include "db/udmsql.h"
#include "platform/os/filesize.h"

#include <QPointer>
#include <QThreadPool>

namespace {

// Stores the row of a written file; f.Error says why when it could not be stored.
void storeCapFile(TCapFile &f)
{
    if (!f.ok())
        return;
    if (!DMSQL) {
        f.Error = QStringLiteral("The media row cannot be stored: the database is not open");
        return;
    }
    const QString id = TDMCTRL::GenGUID();
    QString error;
    if (DMSQL->SaveFileInfoToDB(id, f.FilePath, f.CompMethod, f.LossyComp, f.CompRatio, f.ThumbPic, &error))
        f.MediaID = id;
    else if (!error.isEmpty())
        f.Error = QStringLiteral("The media row cannot be stored: ") + error;
}

} // namespace

void TDMCTRL::SaveCapFile(const QImage &SrcBMP)
{
    TCapFile f = WriteCapFile(SrcBMP, LocalIMG, PicFormat, QDateTime::currentDateTime());
    storeCapFile(f);
    if (!f.ok())
        throw ECapFileError(f.Error.toStdString());
}

void TDMCTRL::SaveCapFileAsync(const QImage &SrcBMP, QObject *context, std::function<void(const TCapFile &)> done)
{
    if (!FCapWriter) {
        FCapNotifier = std::make_unique<QObject>();
        FCapWriter = std::make_unique<QThreadPool>();
        // One at a time: rows are stored, and numbered, in the order the frames were taken.
        FCapWriter->setMaxThreadCount(1);
    }
    QObject *notifier = FCapNotifier.get();
    const QPointer<QObject> target(context);
    const QString folder = LocalIMG;
    const int format = PicFormat;
    const QDateTime now = QDateTime::currentDateTime();
    FCapWriter->start([=] {
        TCapFile f = WriteCapFile(SrcBMP, folder, format, now);
        QMetaObject::invokeMethod(
            notifier,
            [f, target, done]() mutable {
                // A window that is gone has abandoned or stored its study: the file stays
                // without a row, as with a closed image list.
                if (!target) {
                    Log->Warn(QStringLiteral("Capture finished after its window closed, no media row for: ") +
                              f.FilePath);
                    return;
                }
                storeCapFile(f);
                if (!f.ok())
                    Log->Error(f.Error);
                if (done)
                    done(f);
            },
            Qt::QueuedConnection);
    });
}

void TDMCTRL::WaitCapFiles()
{
    if (FCapWriter)
        FCapWriter->waitForDone();
}

qint64 TDMCTRL::GetFileSize(const QString &FilePath) { return platform::os::fileSize(FilePath); }

qint64 TDMCTRL::GetFolderSize(const QString &FolderPath) { return platform::os::folderSize(FolderPath); }
