#pragma once
// A station of its own for a benchmark: temporary configuration and data folders, the log, the
// application (with the program's look unless asked otherwise), the context, and the database
// built from the shipped scripts and started. Check ok() before using ctrl or sql.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "benchsupport.h"
#include "db/udmsql.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace bench {

class Station
{
public:
    Station(int &argc, char **argv, bool look = true)
        : m_folders(prepare(m_dir)), m_logSet(installLog(m_log, m_dir)), app(argc, argv),
          m_drives(m_dir.filePath(QStringLiteral("volume"))),
          ctrl(TDMCTRL::Options{QStringLiteral(LUMORA_BIN_DIR), &dialogs, &m_drives, false})
    {
        if (look)
            ApplyAppLook(app);
        DMCTRL = &ctrl;
        if (!ctrl.DataModuleCreate()) {
            exitCode = 2;
            return;
        }
        copyFolder(QStringLiteral(LUMORA_SOURCE_DIR "/resources/db"), ctrl.ConfigPath + QStringLiteral("db"));
        m_sql = std::make_unique<TDMSQL>(DatabaseConfig(ctrl));
        DMSQL = m_sql.get();
        if (!StartDatabase(ctrl, *m_sql))
            exitCode = 3;
    }
    ~Station()
    {
        DMSQL = nullptr;
        m_sql.reset();
        DMCTRL = nullptr;
        Log = nullptr;
    }
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    bool ok() const { return exitCode == 0; }
    // What main returns when the station could not be made: 2 the context, 3 the database.
    int exitCode = 0;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    TDMSQL &sql() { return *m_sql; }

private:
    QTemporaryDir m_dir;
    bool m_folders;
    TLog m_log;
    bool m_logSet;

public:
    QApplication app;

private:
    OneDrive m_drives;

public:
    platform::ScriptedDialogService dialogs;
    TDMCTRL ctrl;

private:
    std::unique_ptr<TDMSQL> m_sql;

    static bool prepare(const QTemporaryDir &dir)
    {
        qputenv("LUMORA_CONFIG_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("LUMORA_DATA_VOLUME", QFile::encodeName(dir.filePath(QStringLiteral("volume"))));
        return QDir().mkpath(dir.filePath(QStringLiteral("volume")));
    }
    static bool installLog(TLog &log, const QTemporaryDir &dir)
    {
        log.SetLogDir(dir.filePath(QStringLiteral("logs")));
        Log = &log;
        return true;
    }
};

// The median time of runs calls of run, in milliseconds.
template <typename F> double medianOf(int runs, F &&run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double t0 = monotonicMs();
        run();
        ms.push_back(monotonicMs() - t0);
    }
    return median(ms);
}

// Runs each statement with its row count bound (the generators read it as their one parameter),
// ":patients" standing for the number of patients, all in one transaction.
inline bool fillTables(TDMSQL &sql, const QStringList &statements, const QList<int> &rows, int patients)
{
    sql.FDConn.beginTransaction();
    for (int i = 0; i < statements.size(); ++i) {
        QString text = statements[i];
        text.replace(QStringLiteral(":patients"), QString::number(patients));
        if (!sql.FDConn.execute(text, QVariantList{rows[i]})) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(sql.FDConn.lastError()));
            sql.FDConn.rollback();
            return false;
        }
    }
    return sql.FDConn.commit();
}

// Patients with their health status, and studies (one visit and one series each) spread over
// days from 2022, one in fifty deleted: the study report window's data at any size.
inline bool fillStudies(TDMSQL &sql, int studies, int patients)
{
    const QString count = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x<?-1) ");
    const QString when = QStringLiteral("datetime('2022-01-01', '+' || (x / 1000) || ' days', '+' || (x % 1000) || ' seconds')");
    const QStringList statements{
        count + QStringLiteral("INSERT INTO patient_infor (id, name, sex, birth, deleted, create_date) "
                               "SELECT printf('P%07d', x), '患者' || x, 1 + x % 2, '1980-01-01', 0, '2022-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO patient_status (id, patient_id, genetic_disease, create_date) "
                               "SELECT printf('PS%07d', x), printf('P%07d', x), '无', '2022-01-01 08:00:00' FROM c"),
        count + QStringLiteral("INSERT INTO visit_infor (id, patient_id, age, age_type, route, create_date, deleted) "
                               "SELECT printf('V%07d', x), printf('P%07d', x % :patients), 40, '1', '01', ") + when +
            QStringLiteral(", 0 FROM c"),
        count + QStringLiteral("INSERT INTO study_infor (id, patient_id, visit_id, study_num, study_date, study_desc, "
                               "study_diag, create_date, deleted) SELECT printf('%08X-0000-4000-8000-%012X', x, x * 7919), "
                               "printf('P%07d', x % :patients), printf('V%07d', x), "
                               "substr(strftime('%Y%m%d', '2022-01-01', '+' || (x / 1000) || ' days'), 3) || printf('%04d', x % 1000 + 1), ") +
            when + QStringLiteral(", '黏膜光滑', '未见异常', ") + when + QStringLiteral(", x % 50 = 0 FROM c"),
        count + QStringLiteral("INSERT INTO series_infor (id, study_id, series_num) "
                               "SELECT printf('SE%07d', x), printf('%08X-0000-4000-8000-%012X', x, x * 7919), '01' FROM c"),
    };
    const QList<int> rows{patients, patients, studies, studies, studies};
    return fillTables(sql, statements, rows, patients);
}

struct Declared {
    QString name, ddl;
};

// The triggers that keep the search pieces, dropped (to fill the rows first and build the pieces
// after, as an upgrade of an installed database does, or to time what keeping them costs).
inline std::vector<Declared> dropPieceTriggers(TDMSQL &sql)
{
    std::vector<Declared> list;
    {
        auto q = sql.FDConn.prepare(
            QStringLiteral("select name, sql from sqlite_master where type='trigger' and name like '%\\_gram\\_%' escape '\\'"));
        while (q.step() == platform::data::Statement::Row)
            list.push_back({q.value(0).toString(), q.value(1).toString()});
    }
    for (const Declared &t : list)
        sql.FDConn.execute(QStringLiteral("drop trigger ") + t.name);
    return list;
}

inline void restoreTriggers(TDMSQL &sql, const std::vector<Declared> &list)
{
    for (const Declared &t : list)
        sql.FDConn.execute(t.ddl);
}

// One study of patient P1 (visit V1, study S1 numbered B0001, series SE1) with the first user as
// physician and creator, the one the report benchmarks prepare.
inline void addReportStudy(TDMSQL &sql, const QString &findings = QString())
{
    const QString admin = sql.FDConn.scalar(QStringLiteral("select id from user_list limit 1")).toString();
    sql.FDConn.execute(QStringLiteral("insert into patient_infor (id,name,sex,deleted) values ('P1','王某某','1',0)"));
    sql.FDConn.execute(QStringLiteral("insert into visit_infor (id,patient_id,age) values ('V1','P1',52)"));
    sql.FDConn.execute(QStringLiteral("insert into study_infor (id,patient_id,visit_id,study_num,study_date,phys_id,"
                                      "create_u_id,study_desc,study_diag,deleted) values ('S1','P1','V1','B0001',"
                                      "'2024-12-13 09:30:00',?,?,?,'慢性非萎缩性胃炎',0)"),
                       {admin, admin, findings.isNull() ? QVariant() : QVariant(findings)});
    sql.FDConn.execute(QStringLiteral("insert into series_infor (id,study_id,series_num) values ('SE1','S1','01')"));
}

} // namespace bench
