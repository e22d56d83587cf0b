/*
 * Keeps a single running workstation per configuration folder by pairing a lock file with a local
 * socket named from the folder. Acquire takes the lock and, while it holds it, listens on the
 * socket; each "activate" line emits activationRequested, which the constructor connects to
 * bringToFront. Start calls Acquire and, when another process holds the folder, shows a message in
 * that folder's language and then sends the line through NotifyFirst. Start then tells start-up to
 * stop; First and Unguarded both let it go on.
 */
#include "app/uinstance.h"

#include "app/uappstate.h"
#include "app/uinput_box.h"
#include "app/ulang.h"
#include "platform/os/inifile.h"
#include "platform/os/safefile.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

namespace {

// The newline is part of the message, because readLine returns a line with its newline and the
// comparison is exact.
const QByteArray kActivate = "activate\n";

} // namespace

TInstanceGuard::TInstanceGuard(const QString &configPath, QObject *parent)
    : QObject(parent), m_configPath(platform::os::withSeparator(configPath))
{
    // One name per folder, short enough for a socket path wherever the temporary folder is.
    const QString folder = QDir::cleanPath(QDir(m_configPath).absolutePath());
    // "lumora-" plus 20 hex digits of a SHA-1 digest gives 27 characters. Cleaning the absolute
    // path makes different spellings of one folder, such as a trailing separator or "..", share a
    // name.
    m_serverName = QStringLiteral("lumora-") +
                   QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
    connect(this, &TInstanceGuard::activationRequested, this, &TInstanceGuard::bringToFront);
}

TInstanceGuard::~TInstanceGuard() = default;

TInstanceGuard::TResult TInstanceGuard::Acquire()
{
    // A repeated call keeps the existing lock and server and just reports First.
    if (m_server)
        return TResult::First;
    platform::os::makePath(m_configPath);
    auto lock = std::make_unique<platform::os::FileLock>(m_configPath + QStringLiteral("Lumora.lock"));
    switch (lock->lock()) {
    case platform::os::FileLock::Result::HeldElsewhere:
        return TResult::Running;
    case platform::os::FileLock::Result::Failed:
        return TResult::Unguarded;
    case platform::os::FileLock::Result::Locked:
        break;
    }
    // The lock is kept in m_lock only once it has been taken, so a refused or failed attempt keeps
    // nothing.
    m_lock = std::move(lock);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that died is ours to replace: the lock says nobody listens.
    QLocalServer::removeServer(m_serverName);
    m_server->listen(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Reads one line per call; a line other than kActivate is consumed and ignored. It
            // runs once right away for data that arrived with the connection. After activation the
            // socket disconnects, and disconnected then deletes it.
            const auto read = [this, socket] {
                if (socket->canReadLine() && socket->readLine() == kActivate) {
                    socket->disconnectFromServer();
                    emit activationRequested();
                }
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
    return TResult::First;
}

bool TInstanceGuard::NotifyFirst(int timeoutMs) const
{
    // The first may have taken the lock a moment ago and not be listening yet.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverName);
        // qMax keeps the wait at 1 ms or more. For waitForConnected, -1 would mean waiting without
        // limit, so an expired deadline must not pass it on. Retries come every 50 ms until the
        // 2000 ms default runs out.
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(kActivate);
    // The write gets at least 100 ms, even when connecting used up the deadline.
    const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(deadline.remainingTime(), 100)));
    socket.disconnectFromServer();
    return sent;
}

bool TInstanceGuard::Start(const TDMCTRL::Options &options)
{
    if (Acquire() != TResult::Running)
        return true;

    // Only read: the settings belong to the running instance.
    const QString appPath = options.appPath.isEmpty() ? platform::os::appPath()
                                                      : platform::os::withSeparator(options.appPath);
    // Only read here: the key defaults to "2052.lng" when the settings file or the key is missing.
    const QString language = platform::iniReadString(m_configPath + QStringLiteral("Lumora.ini"),
                                                     QStringLiteral("Global"), QStringLiteral("Language"),
                                                     QStringLiteral("2052.lng"));
    TLang lang;
    lang.LoadLang(appPath + QStringLiteral("lang/") + language);
    std::unique_ptr<platform::DialogService> owned;
    platform::DialogService *dialogs = options.dialogs;
    if (!dialogs) {
        owned = std::make_unique<TAppDialogService>(lang);
        dialogs = owned.get();
    }
    // Built-in texts stand in when the language file is missing or lacks these keys.
    const QString caption = lang.Win_msgbox_cap_info.isEmpty() ? QString::fromLatin1(AppTitle) : lang.Win_msgbox_cap_info;
    const QString text = lang.Msg_DMCtrl_running.isEmpty() ? QStringLiteral("The program is already running.")
                                                           : lang.Msg_DMCtrl_running;
    // The message box blocks, so the running instance is asked to come forward only after the user
    // closes it. Whether it could be reached is not used.
    dialogs->information(nullptr, caption, text);
    NotifyFirst();
    return false;
}

void TInstanceGuard::bringToFront()
{
    // A modal window (the login, a function window) is the one the user must get back to.
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    if (!w) {
        for (QWidget *t : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = t->windowType();
            if (t->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
                w = t;
                break;
            }
        }
    }
    if (!w)
        return;
    // Only the minimized flag is cleared; the rest of the window state is kept.
    if (w->isMinimized())
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->raise();
    w->activateWindow();
    // Where the desktop refuses to hand over the focus, the task bar entry at least asks for it.
    QApplication::alert(w);
}
