/*
 * Reads summary figures of the local database on a self-deleting low-priority thread with its own
 * read-only connection. Start queues Loaded to the caller's Context before starting. run opens the
 * file, reads through ReadLocalDBInfor, closes, and emits only if the stop flag stayed clear,
 * lowering a process-wide counter in every case.
 */
#include "dbman/uload_local_infor.h"

namespace {
std::atomic_int gRunning{0};
}

TDMSQL::TLocalDBInfor ReadLocalDBInfor(platform::data::Connection &conn)
{
    // Counts through the smallest index and the dates through their index; only the study
    // numbers, compared as integers, need a scan (of their index). A study without a number has
    // none to show, not 0.
    TDMSQL::TLocalDBInfor out;
    // Six slots in select order: study count, first date, last date, lowest number, highest
    // number, media count. A null value leaves its slot at "--".
    QStringList values(6, QStringLiteral("--"));
    auto st = conn.prepare(QStringLiteral("select (select count(*) from study_infor),"
                                          "date((select min(study_date) from study_infor)),"
                                          "date((select max(study_date) from study_infor)),"
                                          "(select min(cast(nullif(study_num,'') as integer)) from study_infor),"
                                          "(select max(cast(nullif(study_num,'') as integer)) from study_infor),"
                                          "(select count(*) from media_infor)"));
    // A failed prepare or missing row leaves all six slots at "--".
    if (st.isValid() && st.step() == platform::data::Statement::Row)
        for (int i = 0; i < 6; ++i) {
            const QVariant v = st.value(i);
            if (!v.isNull())
                values[i] = v.toString();
        }
    // Ranges read "low ～ high"; with no dated study the period reads "-- ～ --".
    const QString sep = QStringLiteral(" ～ ");
    out.strStudyCount = values[0];
    out.strStudyPeriod = values[1] + sep + values[2];
    out.strStudyNum = values[3] + sep + values[4];
    out.strMediaCount = values[5];
    return out;
}

TLoadLocalInfor::TLoadLocalInfor(const QString &DatabaseFile, const QString &Password, TGetDirSize::StopFlag Stop)
    : FFile(DatabaseFile), FPassword(Password), FStop(std::move(Stop))
{
}

void TLoadLocalInfor::Start(const QString &DatabaseFile, const QString &Password, TGetDirSize::StopFlag Stop,
                            QObject *Context, std::function<void(const TDMSQL::TLocalDBInfor &)> Done)
{
    auto *t = new TLoadLocalInfor(DatabaseFile, Password, std::move(Stop));
    connect(t, &TLoadLocalInfor::Loaded, Context, std::move(Done), Qt::QueuedConnection);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    ++gRunning;
    t->start(QThread::LowPriority);
}

int TLoadLocalInfor::Running() { return gRunning.load(); }

void TLoadLocalInfor::run()
{
    platform::data::Connection conn;
    // The flag is checked before opening and again after reading, so a stop that arrives during
    // the read still drops the result.
    if (!FStop->load()) {
        // A file that cannot be read shows "--" for every fact.
        conn.open(FFile, FPassword, platform::data::Connection::OpenMode::ReadOnly);
        const TDMSQL::TLocalDBInfor infor = ReadLocalDBInfor(conn);
        conn.close();
        if (!FStop->load())
            emit Loaded(infor);
    }
    --gRunning;
}
