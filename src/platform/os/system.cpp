/*
 * Maps the workstation's operating-system needs onto Linux: program and data folders, folder
 * creation and copying, a stable machine id, the kernel thread id, stderr logging and opening
 * addresses. Drive listing runs from SystemDriveProvider::drives through drivesFromMounts, which
 * parses mount-table text and asks a MountProbe about each mount point; tests can therefore feed
 * invented tables and probes. driveOfPath then picks, from such a list, the drive whose root is
 * the longest prefix of a path.
 */
#include "platform/os/system.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::os {

QString withSeparator(const QString &path)
{
    // An empty path stays empty rather than becoming "/", which would name the root folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString appPath()
{
    // /proc/self/exe links to the running binary, so e.g. /opt/app/bin/tool gives /opt/app/bin/
    // without any Qt application object.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return withSeparator(exe.absolutePath());
}

QString commonAppDataFolder()
{
    // A set environment override wins and is returned as given, with no check that it exists or is
    // writable.
    const QByteArray env = qgetenv("LUMORA_CONFIG_ROOT");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // access tests the real user's rights, so /var/lib is chosen only when this process may write
    // there.
    if (::access("/var/lib", W_OK) == 0)
        return QStringLiteral("/var/lib");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

bool makePath(const QString &path)
{
    // An empty path is refused before QDir sees it.
    if (path.isEmpty())
        return false;
    return QDir().mkpath(path);
}

bool copyFolder(const QString &from, const QString &to)
{
    // ok starts from whether the target folder could be made and can only turn false; one failed
    // copy does not stop the rest.
    bool ok = QDir().mkpath(to);
    // Only files are listed, hidden ones included; folders are made only as parents of files, so
    // empty folders are not copied.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so an existing target is removed first.
        QFile::remove(target);
        // The copy sits before && so every file is tried even after an earlier failure.
        ok = QFile::copy(file, target) && ok;
    }
    return ok;
}

QString machineId()
{
    // An id shorter than 16 characters is passed over; a good one is hashed with a fixed prefix,
    // giving an MD5 in 32 upper-case hex digits instead of the raw system id.
    for (const char *file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(file));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray id = f.readAll().trimmed();
            if (id.size() >= 16)
                return QString::fromLatin1(
                           QCryptographicHash::hash("lumora-ws:" + id, QCryptographicHash::Md5).toHex())
                    .toUpper();
        }
    }
    // No machine id: keep a generated one so restarts see the same value.
    const QString keep =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/lumora-wsid");
    QFile f(keep);
    if (f.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromLatin1(f.readAll().trimmed());
        // A kept value of any other length is ignored and overwritten below.
        if (id.size() == 32)
            return id;
        f.close();
    }
    // Id128 gives 32 hex digits without braces or dashes, the same shape as the hashed id.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    makePath(QFileInfo(keep).absolutePath());
    // A failed write is not reported; the id is still returned, but the next run then generates a
    // different one.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(id.toLatin1());
    return id;
}

quint64 currentThreadId()
{
    // thread_local runs the gettid syscall once per thread and reuses the value afterwards.
    thread_local const quint64 tid = static_cast<quint64>(::syscall(SYS_gettid));
    return tid;
}

void debuggerOutput(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stderr);
    // A line that already ends in a newline gets no second one.
    if (!bytes.endsWith('\n'))
        std::fputc('\n', stderr);
}

bool openAddress(const QString &address)
{
    // A blank or whitespace-only address opens nothing; fromUserInput turns a bare host name into
    // a web address and a local path into a file address.
    if (address.trimmed().isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

namespace {

QString unescapeMount(const QByteArray &field)
{
    // /proc/self/mounts writes blanks and tabs in octal escapes.
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // A backslash with three octal digits after it is one byte, e.g. "my\040disk" becomes "my
        // disk"; a backslash without three valid octal digits is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromLocal8Bit(out);
}

Drive::Type typeOf(const QByteArray &device, const QByteArray &fsType, const MountProbe &probe)
{
    static const QList<QByteArray> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs",
                                              "9p", "afs", "ceph", "glusterfs"};
    // A listed filesystem type is a network drive whatever its source; any other source outside
    // /dev/, such as tmpfs or proc, is Other and later dropped.
    if (network.contains(fsType))
        return Drive::Type::Network;
    if (!device.startsWith("/dev/"))
        return Drive::Type::Other;
    return probe.isRemovable(device) ? Drive::Type::Removable : Drive::Type::Fixed;
}

} // namespace

std::optional<MountProbe::Point> MountProbe::point(const QString &path) const
{
    struct stat st;
    // A path that cannot be stat'ed gives no point, and drivesFromMounts then skips that mount.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Point{S_ISDIR(st.st_mode), quint64(st.st_dev)};
}

bool MountProbe::isRemovable(const QByteArray &device) const
{
    // /dev/sdb1 -> /sys/class/block/sdb1 -> its disk's "removable" flag.
    QString name = QFileInfo(QFile::symLinkTarget(QString::fromLocal8Bit(device))).fileName();
    if (name.isEmpty())
        name = QString::fromLocal8Bit(device).section(QLatin1Char('/'), -1);
    QString sys = QStringLiteral("/sys/class/block/") + name;
    // A partition's sysfs entry has a "partition" file and links into its disk's folder, e.g.
    // …/block/sdb/sdb1, whose parent folder holds the disk's flag.
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        sys = QFileInfo(QFile::symLinkTarget(sys)).absolutePath();
    QFile removable(sys + QStringLiteral("/removable"));
    // Anything but "1", an unreadable file included, counts as not removable.
    return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
}

qint64 MountProbe::freeBytes(const QString &root) const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(root).constData(), &st) != 0)
        return 0;
    // f_bavail counts blocks free to unprivileged users in units of f_frsize, e.g. 1000 blocks of
    // 4096 bytes give 4096000.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QList<Drive> drivesFromMounts(const QByteArray &mounts, const MountProbe &probe)
{
    const QString slash = QStringLiteral("/");
    // The device of "/" is looked up once; later mounts on the same device count as part of the
    // system drive.
    const std::optional<MountProbe::Point> system = probe.point(slash);
    QList<Drive> result;
    for (const QByteArray &line : mounts.split('\n')) {
        // simplified folds runs of blanks, so the fields are device, mount point and type; lines
        // with fewer than three fields, the trailing empty line included, are skipped.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 3)
            continue;
        Drive d;
        d.root = unescapeMount(f[1]);
        d.type = typeOf(f[0], f[2], probe);
        // The lookup runs before the type check, so a mount point covered by e.g. tmpfs drops out
        // of the list even though the covering mount is not added.
        const auto same = std::find_if(result.begin(), result.end(), [&](const Drive &e) { return e.root == d.root; });
        // Mounted over: what was there before is hidden now.
        if (same != result.end())
            result.erase(same);
        if (d.type == Drive::Type::Other)
            continue;
        const std::optional<MountProbe::Point> at = probe.point(d.root);
        if (!at || !at->isFolder)
            continue;
        // E.g. a bind mount of a folder of the root filesystem has the same st_dev as "/" and is
        // left out, while "/" itself is kept.
        if (d.root != slash && system && at->device == system->device)
            continue;
        d.freeBytes = probe.freeBytes(d.root);
        result << d;
    }
    return result;
}

QString SystemDriveProvider::systemDrive() const { return QStringLiteral("/"); }

QList<Drive> SystemDriveProvider::drives() const
{
    const MountProbe probe;
    QList<Drive> result;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    // An unreadable mount table gives no drives except the extra volume below.
    if (mounts.open(QIODevice::ReadOnly))
        result = drivesFromMounts(mounts.readAll(), probe);
    const QByteArray volume = qgetenv("LUMORA_DATA_VOLUME");
    if (!volume.isEmpty()) {
        Drive d;
        d.root = QDir::cleanPath(QString::fromLocal8Bit(volume));
        // A volume folder that does not exist is still listed, as Other, and gets 0 free bytes
        // when statvfs fails.
        d.type = QDir(d.root).exists() ? Drive::Type::Fixed : Drive::Type::Other;
        d.freeBytes = probe.freeBytes(d.root);
        result << d;
    }
    return result;
}

QString driveOfPath(const QString &path, const QList<Drive> &drives)
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const Drive &d : drives) {
        const QString root = QDir::cleanPath(d.root);
        // Root "/" covers every absolute path; other roots need an exact match or a following "/",
        // so /mnt/data does not hold /mnt/database.
        const bool under = root == QLatin1String("/") ? clean.startsWith(QLatin1Char('/'))
                                                      : (clean == root || clean.startsWith(root + QLatin1Char('/')));
        // Longer roots win, e.g. /mnt/data beats "/" for /mnt/data/x; between equal roots the
        // first listed stays.
        if (under && root.size() > best.size())
            best = root;
    }
    return best;
}

} // namespace platform::os
