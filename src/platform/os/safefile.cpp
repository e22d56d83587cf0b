/*
 * Gives processes that share files two tools: an exclusive advisory flock() on a lock file, and a
 * replace-by-rename write that leaves the old file untouched until the new bytes are flushed and
 * closed. The lock lives in an open descriptor from a Locked result until release() or
 * destruction. setContents only works while that descriptor is open. Failures become a text built
 * from strerror(errno): lock() keeps it in the object, and the other calls write it through an
 * optional error pointer.
 */
#include "platform/os/safefile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {

namespace {

// Joins the action with the C library's message for err, as in "Cannot write /a/b: No space left
// on device".
QString describe(const QString &what, int err)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// Lets each failure path return false in one statement; a null error pointer just drops the
// message.
bool fail(QString *error, const QString &what, int err)
{
    if (error)
        *error = describe(what, err);
    return false;
}

} // namespace

FileLock::FileLock(const QString &lockPath) : m_path(lockPath) {}

FileLock::~FileLock() { release(); }

FileLock::Result FileLock::lock(int timeoutMs)
{
    // A second lock() on the same object keeps the held descriptor; opening another would make
    // flock treat this process as a different owner and fail against itself.
    if (m_fd >= 0)
        return Result::Locked;
    m_error.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // O_CREAT makes the lock file on first use; the 0666 mode is reduced by the umask.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) // someone else's lock file: reading is enough to lock it
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = describe(QStringLiteral("Cannot open lock file ") + m_path, errno);
        return Result::Failed;
    }
    // With timeoutMs 0 the deadline has already expired, so one failed try ends the loop;
    // QDeadlineTimer treats a negative value as never expiring.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // LOCK_NB turns a lock held elsewhere into EWOULDBLOCK at once, so the loop can poll
        // against the deadline instead of blocking without limit.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return Result::Locked;
        }
        const int err = errno;
        // A call cut short by a signal is retried without sleeping or looking at the deadline.
        if (err == EINTR)
            continue;
        // Any error other than contention fails at once, and contention fails only after the
        // deadline; the descriptor is closed on both paths.
        if (err != EWOULDBLOCK || deadline.hasExpired()) {
            ::close(fd);
            if (err != EWOULDBLOCK) {
                m_error = describe(QStringLiteral("Cannot lock ") + m_path, err);
                return Result::Failed;
            }
            m_error = QStringLiteral("Locked by another process: ") + m_path;
            return Result::HeldElsewhere;
        }
        // Polling every 5 ms means a lock freed elsewhere is taken within about that long.
        QThread::msleep(5);
    }
}

void FileLock::release()
{
    if (m_fd < 0)
        return;
    // Closing drops the lock; the file stays, so that no other process ever locks a file that
    // is about to be unlinked.
    ::close(m_fd);
    // Marks the object unlocked, so a second release() or the destructor does nothing.
    m_fd = -1;
}

bool FileLock::setContents(const QByteArray &bytes, QString *error)
{
    if (m_fd < 0)
        return fail(error, QStringLiteral("Not locked: ") + m_path, EBADF);
    // Truncating first drops the tail of longer earlier contents; pwrite at explicit offsets does
    // not depend on the descriptor's file position.
    if (::ftruncate(m_fd, 0) != 0)
        return fail(error, QStringLiteral("Cannot write ") + m_path, errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that reports zero bytes without an error is treated as ENOSPC, so the loop
        // cannot spin.
        if (n <= 0)
            return fail(error, QStringLiteral("Cannot write ") + m_path, n < 0 ? errno : ENOSPC);
        done += n;
    }
    return true;
}

bool replaceFileContents(const QString &path, const QByteArray &bytes, QString *error)
{
    // Through a link, the file it names is replaced, not the link.
    QString target = path;
    // canonicalFilePath is empty for a dangling link, so the link's own path is renamed over and
    // becomes a regular file.
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray name = QFile::encodeName(target);
    struct stat old;
    // The old mode is read now so the new file can carry it; a missing file is not an error.
    const bool existed = ::stat(name.constData(), &old) == 0;

    QByteArray temp;
    int fd = -1;
    // O_EXCL with a random hex suffix, e.g. "data.json.3f9a0c12.tmp", never opens an existing
    // file; a name clash is retried up to 16 times, any other error stops at once.
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temp = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a new file beside ") + target, errno);

    // Every later failure goes through here so the temporary never outlives a failed call; fd is
    // -1 once closed, so it is not closed twice.
    const auto abandon = [&](const QString &what, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return fail(error, what + QStringLiteral(" ") + target, err);
    };
    // Only a regular file's permission bits, setuid, setgid and sticky included, are copied;
    // otherwise the new file keeps 0666 less the umask.
    if (existed && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(QStringLiteral("Cannot write"), n < 0 ? errno : ENOSPC);
        done += n;
    }
    // A full disk may only show at the flush; the old file must stay until the new one is whole.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot flush"), errno);
    // close can report a delayed write error, so its result is checked before the rename.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("Cannot close"), errno);
    // rename within one folder swaps the name atomically: readers see either the whole old file or
    // the whole new one.
    if (::rename(temp.constData(), name.constData()) != 0)
        return abandon(QStringLiteral("Cannot replace"), errno);

    // Make the rename itself durable; the data is already safe either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the call.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform::os
