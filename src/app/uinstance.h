#pragma once
// One workstation per configuration folder. The first start holds a lock file in the folder
// (before the log, the settings or the database are touched) and listens for later starts; a
// later start tells the user, brings the first to the front and ends.

#include "app/udmctrl.h"

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace platform::os {
class FileLock;
}

class TInstanceGuard : public QObject
{
    Q_OBJECT
public:
    explicit TInstanceGuard(const QString &configPath, QObject *parent = nullptr);
    ~TInstanceGuard() override;

    enum class TResult {
        First,     // this process holds the folder and listens for later starts
        Running,   // another process holds it
        Unguarded, // the lock file cannot be used (e.g. a read-only folder): run without the check
    };
    TResult Acquire();

    // Asks the holder of the folder to come to the front; false when it cannot be reached.
    bool NotifyFirst(int timeoutMs = 2000) const;

    // Start-up's check: true when this start may go on. Otherwise the user has been told that
    // the program is already running (in the language of its settings) and the running
    // instance has been asked to come to the front.
    bool Start(const TDMCTRL::Options &options);

signals:
    // A later start asked for this instance; the active window has been brought forward.
    void activationRequested();

private:
    void bringToFront();

    QString m_configPath;
    QString m_serverName;
    std::unique_ptr<platform::os::FileLock> m_lock;
    QLocalServer *m_server = nullptr;
};
