#pragma once
// One workstation per database. A station holds, for as long as it runs, a lock on a small file
// beside its database with its own name written in it; a second station started on the same data
// folder (another configuration pointing at it) is refused with the name of the first. The lock
// is an flock on that file, not a lock on the database itself: the station's reading connection
// must still read the database, and POSIX locks of the process on the database would be dropped
// by any other descriptor of it being closed. The kernel frees the lock when the holder ends,
// however it ends, so a file left behind blocks nobody.

#include <QString>
#include <memory>

class TDMCTRL;

namespace platform::os {
class FileLock;
}

class TStationLock
{
public:
    // The lock file of a database file: "TarskLM.db" gives "TarskLM.station" beside it.
    static QString LockFileFor(const QString &databaseFile);
    // What a station writes into the lock: its name, the machine and the workstation id.
    static QString HolderText(const TDMCTRL &ctrl);

    explicit TStationLock(const QString &lockFile);
    ~TStationLock();
    TStationLock(const TStationLock &) = delete;
    TStationLock &operator=(const TStationLock &) = delete;

    enum class TResult {
        Acquired,  // this station holds the database
        InUse,     // another station holds it: Holder() names it
        Unguarded, // the lock file cannot be used (ErrorString() says why): run without the check
    };
    TResult Acquire(const QString &holder);
    bool IsHeld() const;
    QString Holder() const { return m_holder; }
    QString ErrorString() const { return m_error; }
    QString FileName() const { return m_path; }

private:
    QString m_path;
    QString m_holder;
    QString m_error;
    std::unique_ptr<platform::os::FileLock> m_lock;
};
