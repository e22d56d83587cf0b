/*
 * Turns a captured frame into a stored media file: the encoded picture under a month folder of the
 * image folder, a PNG thumbnail and the relative path kept in the database. WriteCapFile returns a
 * TCapFile whose Error is set at the first failing step; FilePath and the compression fields are
 * filled only once the file is written. CapFileNativePath maps a stored relative path back to a
 * file path and refuses any that would lead out of the image folder.
 */
#include "capture/ucapfile.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "platform/imaging/imagecodec.h"
#include "platform/imaging/thumbnail.h"
#include "platform/os/safefile.h"
#include "platform/os/system.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <future>
#include <cstring>
#include <sys/stat.h>

namespace imaging = platform::imaging;

namespace {

// Creates one folder level; its parent must exist.
bool makeFolder(const QString &path, const QString &what, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // The process umask still applies to the 0777 mode.
    if (::mkdir(name.constData(), 0777) == 0)
        return true;
    const int err = errno;
    struct stat st;
    // An existing name counts as success only when it is a folder.
    if (err == EEXIST && ::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        *error = QStringLiteral("The %1 %2 cannot be made: a file of that name is in the way").arg(what, path);
        return false;
    }
    *error = QStringLiteral("The %1 %2 cannot be made: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

} // namespace

QString CapFileNativePath(const QString &ImageFolder, const QString &FilePath)
{
    // A stored path comes from the database: one that would lead out of the image folder is
    // no media file of ours.
    const QString rel = QString(FilePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A second character ':' marks a drive path such as "C:x", which is not an absolute path on
    // every platform.
    const bool drive = rel.size() >= 2 && rel.at(1) == QLatin1Char(':');
    const QString clean = QDir::cleanPath(rel);
    // "a/../../b.jpg" cleans to "../b.jpg" and is refused, while "x\..\y.jpg" cleans to "y.jpg"
    // and is accepted; an empty folder or path also gives an empty result.
    if (ImageFolder.isEmpty() || rel.isEmpty() || QDir::isAbsolutePath(rel) || drive || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../")))
        return QString();
    return platform::os::withSeparator(ImageFolder) + clean;
}

TCapFile WriteCapFile(const QImage &SrcBMP, const QString &ImageFolder, int PicFormat, const QDateTime &Now)
{
    TCapFile f;
    // These checks come before any thread, folder or file is made.
    if (SrcBMP.isNull()) {
        f.Error = QStringLiteral("The captured frame is empty");
        return f;
    }
    if (ImageFolder.isEmpty()) {
        f.Error = QStringLiteral("No image folder is set");
        return f;
    }
    // An unknown index is logged and saved as JPEG, so a capture is not lost to a bad setting.
    const std::optional<imaging::Format> chosen = imaging::formatFromIndex(PicFormat);
    if (!chosen)
        Log->WarnFmt(QStringLiteral("Picture format %s is not known, saving as JPEG"), {QString::number(PicFormat)});
    const imaging::FormatFacts &facts = imaging::facts(chosen.value_or(imaging::Format::Jpeg));

    // The thumbnail is made beside the encoding: a capture takes the longer of the two.
    std::future<QByteArray> thumbnail =
        std::async(std::launch::async, [SrcBMP] { return imaging::pngBytes(imaging::thumbnail(SrcBMP)); });

    const QString month = Now.toString(QStringLiteral("yyyy-MM"));
    // A lowercased GUID with the format's extension makes the file name.
    const QString name = TDMCTRL::GenGUID().toLower() + QLatin1String(facts.extension);
    const QString root = platform::os::withSeparator(ImageFolder);
    // Each call makes a single level, so the image folder's parent must exist; an early return
    // here still waits for the thumbnail, since a std::async future blocks in its destructor.
    if (!makeFolder(root, QStringLiteral("image folder"), &f.Error) ||
        !makeFolder(root + month, QStringLiteral("month folder"), &f.Error))
        return f;

    const imaging::Encoded encoded = imaging::encode(SrcBMP, facts.format);
    if (!encoded.ok()) {
        f.Error = QStringLiteral("The frame cannot be encoded: ") + encoded.error;
        return f;
    }
    // Waits for the thumbnail thread; an empty result counts as a failure.
    f.ThumbPic = thumbnail.get();
    if (f.ThumbPic.isEmpty()) {
        f.Error = QStringLiteral("The thumbnail of a %1x%2 frame cannot be made").arg(SrcBMP.width()).arg(SrcBMP.height());
        return f;
    }
    QString error;
    // The file is written with '/', but the path kept in the database uses '\', which
    // CapFileNativePath turns back.
    const QString file = root + month + QLatin1Char('/') + name;
    if (!platform::os::replaceFileContents(file, encoded.bytes, &error)) {
        f.Error = QStringLiteral("The image file cannot be written: ") + error;
        return f;
    }

    f.FilePath = month + QLatin1Char('\\') + name;
    f.CompMethod = QLatin1String(facts.method);
    f.LossyComp = facts.lossy ? 1 : 0;
    // The encoded size as a percentage of the bitmap size, rounded half to even: 25 bytes against
    // 200 gives 12.5, stored as 12.
    f.CompRatio = int(imaging::roundHalfEven(qint64(encoded.bytes.size()) * 100, imaging::bitmapSize(SrcBMP)));
    return f;
}
