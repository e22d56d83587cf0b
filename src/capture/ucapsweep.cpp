/*
 * Clears leftovers from the image library: StoredMediaPaths reads every media row's file path on
 * the calling thread, StartImageLibrarySweep passes that set and the folder to the global thread
 * pool, and SweepImageLibrary walks the month folders there. Stale ".tmp" files are deleted, while
 * stale ".part" files and stale files with no matching row are moved into the orphans folder. The
 * worker gets the folder and the path set by value and reports only through the log and its
 * counts.
 */
#include "capture/ucapsweep.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

// Stored must hold paths with backslashes, as StoredMediaPaths produces them, because the lookup
// joins the month and the name with '\\'.
TCapSweepResult SweepImageLibrary(const QString &ImageFolder, const QSet<QString> &Stored, const QDateTime &Now)
{
    TCapSweepResult r;
    if (ImageFolder.isEmpty())
        return r;
    const QDir root(ImageFolder);
    // Made static so it is compiled once; it admits only four digits, a dash and two digits.
    static const QRegularExpression month(QStringLiteral("^\\d{4}-\\d{2}$"));
    // A file modified within the 24 hours before Now is skipped, so a capture still in progress is
    // left alone.
    const QDateTime before = Now.addDays(-1);
    // Hidden is included so that a hidden month folder is swept as well.
    const QStringList months = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &m : months) {
        if (!month.match(m).hasMatch())
            continue; // the orphans folder and anything a person put there
        const QDir folder(root.filePath(m));
        // Hidden and system files are listed too; subfolders of a month are not entered.
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &info : files) {
            if (info.lastModified() > before)
                continue;
            const QString name = info.fileName();
            // rel uses '/' and serves only the log lines.
            const QString rel = m + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1String(".tmp"))) {
                // A capture's file that was never renamed into place.
                if (QFile::remove(info.absoluteFilePath())) {
                    ++r.Removed;
                    Log->Info(QStringLiteral("Unfinished capture file removed: ") + rel);
                } else {
                    ++r.Failed;
                    Log->Warn(QStringLiteral("Unfinished capture file not removed: ") + rel);
                }
                continue;
            }
            // An unfinished recording (".part") may still hold a patient's video: moved, not deleted.
            if (!name.endsWith(QLatin1String(".part")) && Stored.contains(m + QLatin1Char('\\') + name))
                continue;
            // The orphans folder mirrors the month, as in "orphans/yyyy-mm".
            const QString target = root.filePath(CapOrphanFolderName() + QLatin1Char('/') + m);
            QString dest = target + QLatin1Char('/') + name;
            // A file already in the orphans folder is never overwritten: a clash becomes "1-name",
            // then "2-name", and so on until a free name is found.
            for (int n = 1; QFileInfo::exists(dest); ++n)
                dest = target + QLatin1Char('/') + QStringLiteral("%1-%2").arg(n).arg(name);
            // mkpath also succeeds when the folder exists; if either step fails, the file stays
            // where it was and counts as failed.
            if (QDir().mkpath(target) && QFile::rename(info.absoluteFilePath(), dest)) {
                ++r.Moved;
                Log->Warn(QStringLiteral("Picture without a record moved to %1: %2")
                              .arg(CapOrphanFolderName() + QLatin1Char('/') + m, rel));
            } else {
                ++r.Failed;
                Log->Warn(QStringLiteral("Picture without a record could not be moved: ") + rel);
            }
        }
    }
    return r;
}

// Paths is cleared first, so it is empty on failure. Each '/' becomes '\\' so that every stored
// path matches the key the sweep builds.
bool StoredMediaPaths(TDMSQL &sql, QSet<QString> *Paths)
{
    Paths->clear();
    platform::data::Dataset q(&sql.FDConn);
    q.setSql(QStringLiteral("select file_path from media_infor"));
    if (!q.open())
        return false;
    Paths->reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        Paths->insert(q.valueAt(r, 0).toString().replace(QLatin1Char('/'), QLatin1Char('\\')));
    return true;
}

void StartImageLibrarySweep(TDMCTRL &ctrl, TDMSQL &sql)
{
    QSet<QString> stored;
    // Without the rows every picture would look like an orphan.
    if (ctrl.LocalIMG.isEmpty() || !sql.FDConn.isOpen() || !StoredMediaPaths(sql, &stored))
        return;
    const QString folder = ctrl.LocalIMG;
    // The lambda outlives this call, so it captures the folder and the set by value; a summary is
    // logged only when the sweep did something.
    QThreadPool::globalInstance()->start([folder, stored] {
        const TCapSweepResult r = SweepImageLibrary(folder, stored, QDateTime::currentDateTime());
        if (r.Removed + r.Moved + r.Failed > 0)
            Log->InfoFmt(QStringLiteral("Image library swept: %d removed, %d moved aside, %d failed"),
                         {r.Removed, r.Moved, r.Failed});
    });
}
