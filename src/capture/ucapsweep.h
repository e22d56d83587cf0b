#pragma once
// Leftovers of the image library after a crash or a kill: temporary files of captures and
// recordings that never finished, and pictures whose row was never stored. Temporary files go;
// a picture is never deleted, it is moved aside into "orphans" where a person can look at it.

#include <QDateTime>
#include <QSet>
#include <QString>

class TDMCTRL;
class TDMSQL;

struct TCapSweepResult {
    int Removed = 0; // temporary files deleted
    int Moved = 0;   // pictures and unfinished recordings moved into the orphans folder
    int Failed = 0;  // files that could be neither
};

// The folder, below the image folder, that receives the pictures without a row.
inline QString CapOrphanFolderName() { return QStringLiteral("orphans"); }

// Walks the month folders ("yyyy-mm") of ImageFolder. Stored holds the rows' file paths as
// stored ("yyyy-mm\name.ext"). Only files older than a day are touched (a capture may be writing
// or storing its row right now); each one handled is logged.
TCapSweepResult SweepImageLibrary(const QString &ImageFolder, const QSet<QString> &Stored, const QDateTime &Now);

// The stored file paths of every media row, as SweepImageLibrary wants them; false when they
// could not be read.
bool StoredMediaPaths(TDMSQL &sql, QSet<QString> *Paths);

// Reads the rows here and sweeps the image folder on a worker thread.
void StartImageLibrarySweep(TDMCTRL &ctrl, TDMSQL &sql);
