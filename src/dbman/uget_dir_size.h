#pragma once
// Measures the size of a folder tree on a thread of its own. The result goes out as a signal
// only: a window that connects it with itself as the context never hears of a result that comes
// after it is gone, and setting the shared stop flag ends the walk early.

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TGetDirSize : public QThread
{
    Q_OBJECT
public:
    using StopFlag = std::shared_ptr<std::atomic_bool>;
    // Starts the measurement with Done connected to Context first, so that no result is missed;
    // the thread deletes itself when it has finished.
    static void Start(const QString &Folder, StopFlag Stop, QObject *Context, std::function<void(qint64)> Done);
    // Measurements still running in this process.
    static int Running();

signals:
    void Measured(qint64 Bytes);

protected:
    void run() override;

private:
    TGetDirSize(const QString &Folder, StopFlag Stop);
    QString FFolder;
    StopFlag FStop;
};
