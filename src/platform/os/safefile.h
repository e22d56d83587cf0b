#pragma once
// Files that several processes share and that must never be left half written: an advisory
// lock on a lock file, and a write that replaces a file only once every byte is on disk.

#include <QByteArray>
#include <QString>

namespace platform::os {

// An exclusive lock on a lock file (created as needed), held until release or destruction.
// The kernel drops it when the process ends, so a crash leaves no stale lock behind.
class FileLock
{
public:
    explicit FileLock(const QString &lockPath);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    enum class Result { Locked, HeldElsewhere, Failed };
    // Tries for up to timeoutMs (0: once). Failed when the lock file cannot be opened.
    Result lock(int timeoutMs = 0);
    void release();
    bool isLocked() const { return m_fd >= 0; }
    // Replaces the lock file's contents (who holds it) while the lock is held; other processes
    // read it with an ordinary read, which leaves the lock alone.
    bool setContents(const QByteArray &bytes, QString *error = nullptr);
    // Why the last lock() did not give Locked.
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};

// Writes bytes to a new file beside path and renames it over path once every write, the flush
// to disk and the close have succeeded. On any failure path keeps its old contents, the
// temporary file is removed and *error says why. An existing file keeps its permissions.
bool replaceFileContents(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform::os
