#pragma once
// One captured frame as a file of the image library: encoded once, written under a temporary
// name, flushed and renamed, so that no media row ever points at a half-written file.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <stdexcept>

// What a capture wrote, ready for its media row; or why nothing was written.
struct TCapFile {
    QString FilePath;    // relative to the image folder: "yyyy-mm\name.ext"
    QString CompMethod;  // the format's method name as stored
    int LossyComp = 0;
    int CompRatio = 0;   // the file's size in percent of the uncompressed bitmap
    QByteArray ThumbPic; // PNG, 128 pixels wide
    QString MediaID;     // the row's id once it is stored
    QString Error;       // not empty: the capture stopped here
    bool ok() const { return Error.isEmpty(); }
};

// What identifies a capture, fixed on the interface thread when the key is pressed: its row is
// stored with exactly these values, whatever the window shows by the time the file is written.
struct TCapJob {
    QString StudyID;
    QString SeriesID;
    QString AcquNum; // reserved for it in the series
    QDateTime Time;
    QString Folder;  // the image folder
    int Format = 0;  // the picture format
};

// A capture that could not be written or stored; its text is for the user.
class ECapFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Encodes SrcBMP in the picture format PicFormat (JPEG, with a warning in the log, for a number
// that names none) and writes it to ImageFolder + the month of Now + a new file name, making
// the image folder and the month folder when they are missing (one level each). Touches no
// dataset and no shared state: safe on any thread.
TCapFile WriteCapFile(const QImage &SrcBMP, const QString &ImageFolder, int PicFormat, const QDateTime &Now);

// The file of a stored relative path ("yyyy-mm\name.ext") under the image folder, with the
// platform's separator; empty for a path that would lead out of the folder.
QString CapFileNativePath(const QString &ImageFolder, const QString &FilePath);
