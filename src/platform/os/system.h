#pragma once
// Operating-system services the workstation relies on, mapped to Linux.

#include <QList>
#include <QString>
#include <optional>

namespace platform::os {

// Folder of the program file, with a trailing separator. Works before QCoreApplication exists.
QString appPath();

// The folder for application data shared by all users: $LUMORA_CONFIG_ROOT when set; otherwise
// /var/lib when it is writable, else the user's data folder. Empty when none can be had.
QString commonAppDataFolder();

// Creates a folder with its parents; true when it exists afterwards.
bool makePath(const QString &path);

// Copies every file below one folder into another (made as needed), replacing files of the
// same name. False when a file could not be copied.
bool copyFolder(const QString &from, const QString &to);

// Ensures a trailing "/" on a folder path.
QString withSeparator(const QString &path);

// A stable identifier of this machine (from /etc/machine-id, else a generated one kept in the
// user's configuration), as 32 upper-case hexadecimal digits.
QString machineId();

// The numeric id of the calling thread as the kernel knows it.
quint64 currentThreadId();

// Sends a line to the debugger output (standard error here).
void debuggerOutput(const QString &line);

// Opens an address (web page, mail, file) with the desktop's default handler.
bool openAddress(const QString &address);

// A block device's filesystem, or the stand-in data volume, as the program sees a "drive".
struct Drive {
    enum class Type { Fixed, Removable, Network, Other };
    QString root; // mount point (or the stand-in folder), without trailing separator unless "/"
    Type type = Type::Other;
    qint64 freeBytes = 0;
};

// Where drives come from; tests put invented machines in its place.
class DriveProvider
{
public:
    virtual ~DriveProvider() = default;
    // The filesystem that holds the operating system.
    virtual QString systemDrive() const = 0;
    // Every mounted drive, in mount-table order; the stand-in volume (if any) last.
    virtual QList<Drive> drives() const = 0;
};

// What the drive list asks the machine about the entries of its mount table; tests answer
// for invented machines.
class MountProbe
{
public:
    struct Point {
        bool isFolder = false;
        quint64 device = 0; // the filesystem the path lies on (st_dev)
    };
    virtual ~MountProbe() = default;
    // The path as the filesystem sees it now; empty when it cannot be looked at.
    virtual std::optional<Point> point(const QString &path) const;
    // Whether the block device (e.g. "/dev/sdb1") sits on a removable disk.
    virtual bool isRemovable(const QByteArray &device) const;
    virtual qint64 freeBytes(const QString &root) const;
};

// The drives of a mount table in the form of /proc/self/mounts. A mount point that is not a
// folder (a bind-mounted file) is no drive; a mount on the filesystem of "/" other than "/"
// itself (a bind mount of a system folder) is part of the system drive, not a drive of its
// own. When a mount point is mounted over, the later mount is the one seen there.
QList<Drive> drivesFromMounts(const QByteArray &mounts, const MountProbe &probe);

// The real machine: /proc/self/mounts, /sys/block for removable flags, statvfs for free space,
// and the folder named by $LUMORA_DATA_VOLUME as one more fixed drive.
class SystemDriveProvider : public DriveProvider
{
public:
    QString systemDrive() const override;
    QList<Drive> drives() const override;
};

// The drive that holds a path: the drive whose root is the longest prefix of it; empty when none.
QString driveOfPath(const QString &path, const QList<Drive> &drives);

} // namespace platform::os
