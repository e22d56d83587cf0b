#pragma once
// A small filesystem of a test's own (tmpfs), to try a full or read-only disk for real.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>

// A filesystem of its own at path, in a mount namespace of this thread: nothing outside the
// test sees it and it goes with the process. Needs the right to mount.
class OwnFilesystem
{
public:
    OwnFilesystem(const QString &path, int kib, bool readOnly) : m_path(QFile::encodeName(path))
    {
        static const bool privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m_mounted = privateMounts && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
        if (m_mounted && readOnly)
            m_mounted = ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, options.constData()) == 0;
    }
    ~OwnFilesystem()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
