#include "app/ustation.h"

#include "app/udmctrl.h"
#include "platform/os/safefile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

namespace {

// The holder's text as the refused station reads it: its first line. The holder writes it right
// after taking the lock, so an empty file is waited for a moment.
QString readHolder(const QString &path)
{
    const QDeadlineTimer deadline(1000);
    for (;;) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QString first = QString::fromUtf8(f.read(4096)).section(QLatin1Char('\n'), 0, 0).trimmed();
            if (!first.isEmpty())
                return first;
        }
        if (deadline.hasExpired())
            return QString();
        QThread::msleep(20);
    }
}

} // namespace

QString TStationLock::LockFileFor(const QString &databaseFile)
{
    const QFileInfo info(databaseFile);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".station");
}

QString TStationLock::HolderText(const TDMCTRL &ctrl)
{
    const QString name = ctrl.WSDisplayName();
    return QStringLiteral("%1 (%2, %3)")
        .arg(name.isEmpty() ? QStringLiteral("-") : name, QSysInfo::machineHostName(), ctrl.WSID);
}

TStationLock::TStationLock(const QString &lockFile) : m_path(lockFile) {}

TStationLock::~TStationLock() = default;

bool TStationLock::IsHeld() const { return m_lock && m_lock->isLocked(); }

TStationLock::TResult TStationLock::Acquire(const QString &holder)
{
    if (IsHeld())
        return TResult::Acquired;
    m_holder.clear();
    m_error.clear();
    auto lock = std::make_unique<platform::os::FileLock>(m_path);
    switch (lock->lock()) {
    case platform::os::FileLock::Result::HeldElsewhere:
        m_holder = readHolder(m_path);
        if (m_holder.isEmpty())
            m_holder = m_path; // at least where to look
        return TResult::InUse;
    case platform::os::FileLock::Result::Failed:
        m_error = lock->errorString();
        return TResult::Unguarded;
    case platform::os::FileLock::Result::Locked:
        break;
    }
    // A file left by a station that ended still names it: this station's name replaces it.
    const QByteArray text = holder.toUtf8() + "\npid=" + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    // When this fails the lock is held all the same (ErrorString() says why); a refused station
    // then names the file instead of this station.
    lock->setContents(text, &m_error);
    m_holder = holder;
    m_lock = std::move(lock);
    return TResult::Acquired;
}
