#pragma once
// The facts of the local database (study count, dates and numbers, media count) read on a thread
// of its own with a connection of its own: on a large database they take seconds to count, and
// the window must open at once. Delivered like the folder size: through a signal that a destroyed
// window no longer hears, and not at all once the stop flag is set.

#include "db/udmsql.h"
#include "dbman/uget_dir_size.h"

#include <QThread>

// The facts as the window shows them, "--" where there is nothing, read on conn.
TDMSQL::TLocalDBInfor ReadLocalDBInfor(platform::data::Connection &conn);

class TLoadLocalInfor : public QThread
{
    Q_OBJECT
public:
    // Starts the read with Done connected to Context first; the thread deletes itself when done.
    static void Start(const QString &DatabaseFile, const QString &Password, TGetDirSize::StopFlag Stop,
                      QObject *Context, std::function<void(const TDMSQL::TLocalDBInfor &)> Done);
    // Reads still running in this process.
    static int Running();

signals:
    void Loaded(const TDMSQL::TLocalDBInfor &Infor);

protected:
    void run() override;

private:
    TLoadLocalInfor(const QString &DatabaseFile, const QString &Password, TGetDirSize::StopFlag Stop);
    QString FFile, FPassword;
    TGetDirSize::StopFlag FStop;
};
