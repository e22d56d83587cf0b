// Media rows of captured files.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "capture/ucapfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <memory>

// Returns the greatest stored number of the series plus one, padded to at least two digits: with
// no rows, or a NULL or invalid result, the greatest counts as 0 and gives "01". A greatest of 9
// gives "10", and 123 gives "124". A failed query is only logged.
QString TDMSQL::NextAcquNum(const QString &SeriesID)
{
    // Compared as numbers: as text "99" would stay the greatest after "100".
    const QString sql = QStringLiteral("select max(cast(acqu_num as integer)) from media_infor where series_id=:series_id");
    bool ok = false;
    const QVariant greatest = FDConn.scalar(sql, QVariantMap{{QStringLiteral("series_id"), SeriesID}}, &ok);
    if (!ok)
        Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
    const qlonglong next = (greatest.isValid() ? greatest.toLongLong() : 0) + 1;
    return QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

// Takes the study and series from the current rows; each one is empty when its query is closed or
// has no current row. The reservation it makes must be matched by one ReleaseAcquNum for the same
// series, even when the series is empty.
TCapJob TDMSQL::NewCapJob()
{
    TCapJob job;
    job.Time = QDateTime::currentDateTime();
    job.StudyID = FDQryStudy.isActive() && FDQryStudy.currentRow() >= 0 ? FDQryStudy.asString(QStringLiteral("id"))
                                                                          : QString();
    job.SeriesID = FDQrySeries.isActive() && FDQrySeries.currentRow() >= 0
                       ? FDQrySeries.asString(QStringLiteral("id"))
                       : QString();
    job.AcquNum = ReserveAcquNum(job.SeriesID);
    return job;
}

// FAcquReserved keeps, per series, the greatest number handed out and how many are still
// unreleased. Example: the store's greatest is 4 and a first capture got 5. A second capture
// before the first is stored gets max(5, 5+1) = 6, i.e. "06".
QString TDMSQL::ReserveAcquNum(const QString &SeriesID)
{
    // Captures still being written hold their numbers: the stored greatest is not enough.
    TAcquReserve &r = FAcquReserved[SeriesID];
    const qlonglong next = qMax(NextAcquNum(SeriesID).toLongLong(), r.greatest + 1);
    r.greatest = next;
    ++r.pending;
    return QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

// When the last reservation is released the entry goes, so later numbers rest again on the stored
// rows alone; an unknown series is ignored.
void TDMSQL::ReleaseAcquNum(const QString &SeriesID)
{
    auto it = FAcquReserved.find(SeriesID);
    if (it != FAcquReserved.end() && --it->pending <= 0)
        FAcquReserved.erase(it);
}

// The values follow the insert's column order. An empty series is stored as NULL, both dates get
// the job's time, visual is 1 and print_selected is 0. On failure the error is logged and returned
// through Error, and the image list is not touched.
bool TDMSQL::SaveCapRow(const TCapJob &Job, const QString &ID, const QString &MediaType, const TCapFile &File,
                        QString *Error)
{
    if (Error)
        Error->clear();
    const QString when = Job.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QVariantList values{ID,
                              Job.SeriesID.isEmpty() ? QVariant() : QVariant(Job.SeriesID),
                              MediaType,
                              DMCTRL ? DMCTRL->WSID : QString(),
                              1,
                              File.FilePath,
                              File.LossyComp,
                              File.CompMethod,
                              File.CompRatio,
                              when,
                              Job.AcquNum,
                              when,
                              File.ThumbPic,
                              0};
    const bool ok = FDConn.execute(
        QStringLiteral("insert into media_infor (id,series_id,media_type,machine_id,visual,file_path,lossy_comp,"
                       "comp_method,comp_ratio,content_date,acqu_num,acqu_date,icon_image,print_selected) "
                       "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        values);
    if (!ok) {
        const QString why = FDConn.lastError();
        Log->Error(QStringLiteral("Media row not stored for ") + File.FilePath + QStringLiteral(": ") + why);
        if (Error)
            *Error = why;
        return false;
    }
    // The list shows the job's series: the new picture appears there, and only there.
    const bool shown = FDQryMedia.param(QStringLiteral("series_id")).toString() == Job.SeriesID ||
                       (FDQrySeries.isActive() && FDQrySeries.currentRow() >= 0 &&
                        FDQrySeries.asString(QStringLiteral("id")) == Job.SeriesID);
    // The list is reloaded and put on the new row only when it shows the job's series, either by
    // its bound parameter or by the current series row. A capture for another series leaves the
    // list as it is.
    if (FDQryMedia.isActive() && !Job.SeriesID.isEmpty() && shown) {
        LoadMedia(Job.SeriesID);
        FDQryMedia.locate(QStringLiteral("id"), ID);
    }
    return true;
}

// Returns false with an empty Error when the image list is closed. Otherwise the identity is taken
// now, and the number is released whatever the insert does.
bool TDMSQL::SaveFileInfoToDB(const QString &ID, const QString &FilePath, const QString &CompMethod, int LossyComp,
                              int CompRatio, const QByteArray &ThumbPic, QString *Error)
{
    if (Error)
        Error->clear();
    if (!FDQryMedia.isActive()) {
        Log->Warn(QStringLiteral("Image list not open, no media row for: ") + FilePath);
        return false;
    }
    TCapJob job = NewCapJob();
    TCapFile file;
    file.FilePath = FilePath;
    file.CompMethod = CompMethod;
    file.LossyComp = LossyComp;
    file.CompRatio = CompRatio;
    file.ThumbPic = ThumbPic;
    const bool ok = SaveCapRow(job, ID, QStringLiteral("P"), file, Error);
    ReleaseAcquNum(job.SeriesID);
    return ok;
}

// Works on the image list's current row and reports whether the row, and then its file, could be
// deleted.
TDMSQL::TMediaDelete TDMSQL::DeleteMedia()
{
    if (!FDQryMedia.isActive() || FDQryMedia.currentRow() < 0)
        return TMediaDelete::RowNotDeleted;
    const QString stored = FDQryMedia.asString(QStringLiteral("file_path"));
    const QString root = DMCTRL ? DMCTRL->LocalIMG : QString();
    // Only files inside the image folder are ours to delete.
    const QString file = CapFileNativePath(root, stored);
    Log->Info(QStringLiteral("Delete image: ") + (file.isEmpty() ? root + stored : file));
    // The row goes first, with the picture's marks and its places in later reports, in one
    // transaction: a row that cannot be deleted keeps its file and its marks, and a file left
    // behind by a failed removal is only an orphan in the folder, never a row without its picture.
    const QString mediaId = FDQryMedia.asString(QStringLiteral("id"));
    {
        // A transaction of its own is opened only when none is running; inside a caller's
        // transaction, the caller's commit or rollback decides.
        std::unique_ptr<platform::data::Transaction> tx;
        if (!FDConn.inTransaction())
            tx = std::make_unique<platform::data::Transaction>(FDConn);
        // ok starts false when the transaction of its own could not begin.
        bool ok = !tx || tx->isActive();
        // Each step runs only while ok holds, so the first failure skips the rest and its error is
        // the one reported.
        for (const char *sql : {"delete from media_annot where media_id=?", "delete from study_ref_media where media_id=?"})
            ok = ok && FDConn.execute(QString::fromLatin1(sql), {mediaId});
        QString why = ok ? QString() : FDConn.lastError();
        if (ok && !FDQryMedia.remove()) {
            ok = false;
            why = FDQryMedia.lastError();
        }
        if (ok && tx && !tx->commit()) {
            ok = false;
            why = FDConn.lastError();
        }
        if (!ok) {
            if (tx)
                tx->rollback();
            Log->Error(QStringLiteral("Media row not deleted: ") + why);
            return TMediaDelete::RowNotDeleted;
        }
    }
    TMediaDelete result = TMediaDelete::Deleted;
    const QFileInfo info(file);
    // A dangling symlink counts as present, so the link itself gets removed.
    if (file.isEmpty() || (!info.exists() && !info.isSymLink())) {
        Log->Warn(QStringLiteral("Image file missing, record only: ") + (file.isEmpty() ? root + stored : file));
        result = TMediaDelete::FileMissing;
    } else if (!QFile::remove(file)) {
        Log->Warn(QStringLiteral("Image file delete failed: ") + file);
        result = TMediaDelete::FileNotDeleted;
    }
    // The deleted row is gone, so the list is reloaded for the current series (empty when there is
    // none) and put on its first row.
    const QString seriesId = FDQrySeries.isActive() && FDQrySeries.currentRow() >= 0
                                 ? FDQrySeries.asString(QStringLiteral("id"))
                                 : QString();
    LoadMedia(seriesId);
    FDQryMedia.first();
    return result;
}

bool TDMSQL::TogglePrintSelected()
{
    if (!FDQryMedia.isActive() || FDQryMedia.currentRow() < 0)
        return false;
    // Any value other than 1 becomes 1. On a failed set or post the edit is cancelled, so the row
    // keeps its value.
    const int next = FDQryMedia.asInt(QStringLiteral("print_selected")) == 1 ? 0 : 1;
    if (!FDQryMedia.setValue(QStringLiteral("print_selected"), next) || !FDQryMedia.post()) {
        Log->Error(QStringLiteral("Media row not stored: ") + FDQryMedia.lastError());
        FDQryMedia.cancel();
        return false;
    }
    return true;
}
