#pragma once
// The database module: the local encrypted database, the connection for backup and format
// files, the scratch queries and named datasets, and every data operation of the program.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

struct TSysSettings {
    QString strHName, strHEName, strAddress, strStudyDept, strContact, strAdvert;
    QString strSNRDate, strSNRWS, strSNRLen;
};

class TDMSQL
{
public:
    TDMSQL();
    ~TDMSQL();
    TDMSQL(const TDMSQL &) = delete;
    TDMSQL &operator=(const TDMSQL &) = delete;

    // Creation handler: connects and migrates; asks the application to terminate on failure.
    void DataModuleCreate();

    bool ConnectDB();
    bool RunMigrations();
    bool IsEmptyDatabase();
    bool TableExists(const QString &name);
    bool InitEmptyDatabase();
    bool RunSeedScripts();
    void RegisterInitialMigrations();
    bool ApplyPendingMigrations();
    int ListVersionScripts(QStringList &list) const;
    int ListAppliedVersions(QStringList &list);
    bool RunSQLScript(const QString &path);
    bool RunMigrationScript(const QString &path, int version, const QString &name);
    static int SplitSQLScript(const QString &script, QStringList &list);

    // Runs one SQL text in a query: opens it (OpenMode) or executes it. Values travel as bound
    // :name parameters. Errors are logged and swallowed; the query stays closed.
    void ExeFDQry(platform::data::Dataset &FDQuery, const QString &SQL, bool OpenMode);
    void ExeFDQry(platform::data::Dataset &FDQuery, const QString &SQL, const QVariantMap &params, bool OpenMode);

    bool ConnectExpDB(const QString &FileName, const QString &EncryptionKey);
    void ResolveDBParam();
    void LoadSysSet_Sys(TSysSettings &out);

    // ---- Record identity, codes and validation (udmsql_identity.cpp) ----
    // ---- end of record identity ----

    // ---- Login, function permissions, main window (udmsql_users.cpp) ----
    // ---- end of login ----

    // The local database file and its password setting.
    QString DatabaseFile() const;
    QString DatabasePassword() const;
    QString ScriptFolder() const;

    platform::data::Connection FDConn;
    platform::data::Connection FDConnExp;
    platform::data::Dataset FDQrytmpA{&FDConn};
    platform::data::Dataset FDQrytmpB{&FDConn};
    QString strSQL;
    bool DBReady = false;

private:
    enum class ScriptKind { Plain, Migration };
    bool runScript(const QString &path, ScriptKind kind, int version, const QString &name);
    QString findVersionFile(const QString &version) const;
};

// The program-wide database module.
extern TDMSQL *DMSQL;

// The default password of the local database; the setting [Database] Password of Lumora.ini
// overrides it.
inline constexpr const char *DefaultLocalDBPassword = "QarnelWorksVKDB.1987";
