#pragma once
// The database module: the local encrypted database, the connection for backup and format
// files, the scratch queries and named datasets, and every data operation of the program.

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/tablecopy.h"
#include "platform/imaging/annotation.h"

#include <QDate>
#include <QLocale>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

struct TCapFile;
struct TCapJob;

// What the database module needs from the application, given when it is created.
struct TDMSQLConfig {
    QString DatabaseFile; // the local database file
    QString Password;     // its password
    QString ScriptFolder; // schema.sql, seed/ and version/; ends with '/'
    QString ImageFolder;  // the image library: media files are deleted inside it only
};

struct TSysSettings {
    QString strHName, strHEName, strAddress, strStudyDept, strContact, strAdvert;
    QString strSNRDate, strSNRWS, strSNRLen;
};

// A booking never performed whose expiry day (its booked day when the stored expiry is no date)
// is before the parameter today ("yyyy-mm-dd"; the local date when it is not given).
#define APPT_LAPSED                                                                                        \
    "(pa.[status]=0 AND ifnull(date(replace(replace(pa.[exp_date],'/','-'),'.','-')),"                       \
    "date(replace(pa.[req_date],'/','-')))<ifnull(:today,date('now','localtime')))"

class TDMSQL
{
public:
    // The connections come first: every dataset below is built on one of them.
    platform::data::Connection FDConn;
    platform::data::Connection FDConnExp;

    explicit TDMSQL(const TDMSQLConfig &config);
    ~TDMSQL();
    TDMSQL(const TDMSQL &) = delete;
    TDMSQL &operator=(const TDMSQL &) = delete;
    const TDMSQLConfig &Config() const { return FConfig; }

    // Why the database could not be started: the scripts failed (the start routine shows
    // Msg_DMSQL_dbinitfail), or opening or migrating raised an error (StartError has its text).
    enum class TStartFailure { None, InitFailed, Raised };
    // Creation handler: connects and migrates; DBReady tells the outcome, StartFailure and
    // StartError why it failed. Shows nothing: the start routine reports and ends.
    void DataModuleCreate();
    TStartFailure StartFailure = TStartFailure::None;
    QString StartError;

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
    // Opens (again) a named query on its own SQL and parameters; errors logged as above.
    bool OpenFDQry(platform::data::Dataset &FDQuery);

    bool ConnectExpDB(const QString &FileName, const QString &EncryptionKey);
    // The workstation type's name and the hospital texts, for the context to keep.
    struct TDBParams {
        QString SysName, HospitalName, HospitalEName, Advert;
    };
    TDBParams ResolveDBParam(const QString &WSTYPEID);
    void LoadSysSet_Sys(TSysSettings &out);

    // ---- Record identity, codes and validation (udmsql_identity.cpp) ----
    // Raised by GetINCCode when the largest code holds no number (or one too long for 64 bits);
    // its text is meant for the error box of the action that asked for the code.
    class EConvertError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // One control that shows a configured field in a window (LoadRequireCtrlList).
    struct TRequireCtrl {
        QString name;     // the field's label text
        QString control;  // objectName of the control
        QString ctrl_type; // "lbl" for the label; anything else is the input control
        bool required = false;
    };

    // A named dataset of the module: on FDConn, named for its messages, with its fixed SQL.
    class TNamedDataset : public platform::data::Dataset
    {
    public:
        TNamedDataset(platform::data::Connection *connection, const char *name, const char *sql = nullptr);
    };

    // The next code of a text column: keeps the prefix and the digit width; "01" for no row, empty
    // when the digits overflow their width. Fliter is SQL written by the program, with :name
    // placeholders whose values come in Params. Throws EConvertError when the maximum holds no
    // digit. Table and column names come from the program.
    QString GetINCCode(const QString &TName, const QString &ColName, const QString &Fliter = QString(),
                       const QVariantMap &Params = QVariantMap());
    // The digit rule alone: the code after M ("01" for an empty M).
    static QString NextINCCode(const QString &M);
    // The next code within the rows Fliter selects (at least three digits), unless another row of
    // the table holds it already: then the next code no row of the table holds. For codes that
    // must be unique over a table whose rows are listed in groups (body parts per workstation
    // type, diagnoses per body part). Empty when no free code is found.
    QString GetFreeINCCode(const QString &TName, const QString &ColName, const QString &Fliter,
                           const QVariantMap &Params);
    // The position of a study's next diagnosis entry: its greatest diag_num plus one, 1 when it
    // has none. diag_num is a whole number (1 .. 9, 10, ...), which the digit rule above would
    // overflow at the tenth entry. Reads through the connection, so a scratch query that the
    // caller is walking stays as it is; a database error is logged and gives 1.
    int NextDiagNum(const QString &studyId);
    // True when some row already holds Code in Column. Code is bound as :repeat_code, so a Filter
    // must not use that name.
    bool CheckCodeRepeat(const QString &Table, const QString &Column, const QString &Code,
                         const QString &Filter = QString(), const QVariantMap &Params = QVariantMap());
    // The label of the first required field that is empty in the row being saved, or empty.
    QString CheckDataNull(const platform::data::Dataset &DS, const QString &TName);
    // The controls of a window that show configured fields, ordered by type and field; the rows
    // also stay open in FDQrytmpA.
    QList<TRequireCtrl> LoadRequireCtrlList(const QString &FName);
    void LoadRequireList();
    // Makes the current row the only one whose flag is 1, in one transaction: false, with the
    // stored flags and the list as they were, when a row could not be stored.
    bool SetRecordDefault(platform::data::Dataset &DataSet, const QString &FieldName);
    void UpdateUpLvLeaf(const QString &p_id);
    // Removes the series, images (with their files) and diagnosis rows of a study that is
    // abandoned before its first save.
    void DelTempRecord();

    TNamedDataset FDQrySeries{&FDConn, "FDQrySeries",
                              "SELECT *\nFROM series_infor\nWHERE study_id=:study_id\nORDER BY series_num"};
    TNamedDataset FDQryMedia{&FDConn, "FDQryMedia"};
    TNamedDataset FDQryStudyDiag{&FDConn, "FDQryStudyDiag"};
    TNamedDataset FDQryTable{&FDConn, "FDQryTable"};
    TNamedDataset FDQryColumn{&FDConn, "FDQryColumn"};
    // Set while series rows are walked or deleted, so that the image list is not reloaded.
    bool NotRefreshMedia = false;

private:
    // Deletes the current media row and, inside the image folder only, its file.
    bool deleteMediaRow();
    void deleteMediaFile(const QString &storedPath);

public:
    // ---- end of record identity ----

    // ---- Login, function permissions, main window (app/udmsql_app.cpp, users/udmsql_users.cpp) ----
    struct TLoginUser {
        QString UserID, UDisName, UFName, ULName, UDuty;
        bool Admin = false;
    };
    enum class TLoginResult { Ok, BadCredentials, Disabled, DatabaseError };
    // Looks the user up by code or logon name (bound, exact) and checks the password against
    // the stored hash; a hash of the old form is stored again in the new form on success.
    TLoginResult LoginVerify(const QString &uname, const QString &upass, TLoginUser &user);
    // The stored names, duty and administrator flag of the user with this id, as a login reads
    // them; false when no such user is stored (or the table cannot be read).
    bool LoadLoginUser(const QString &userId, TLoginUser &user);
    // True when no administrator account has a password yet (a fresh installation).
    bool AdminPasswordMissing();
    // The logon name (or code) of the first administrator account without a password.
    QString FirstAdminWithoutPassword(QString *id = nullptr);
    // Stores a new password hash for the user; false on a database error.
    bool SetUserPassword(const QString &userId, const QString &password);

    void LoadMainFunc();
    struct TWorkBenchKpi {
        int TodayStudy = 0, TodayUndiag = 0, TodayPositive = 0, TodayMedia = 0;
    };
    TWorkBenchKpi LoadWorkBenchKpi(const QDate &today);
    void LoadWorkBenchReport();

    bool GetFuncAuthorize(const QString &CurUserID, const QString &FuncClsName);
    void InitAuthorized(const QString &UserID);
    void PrepareUAData(const QString &UserID);
    bool SaveUserAuthorize(const QString &UserID, bool Allowed);
    void DeleteUserAuthor(const QString &UserID);

    // The 50 newest studies that have a patient, a visit and a series are picked on the
    // (deleted, study_date) index first; only those are joined and grouped.
    TNamedDataset FDQryWorkReport{&FDConn, "FDQryWorkReport",
                                  "select si.[study_num],pi.[name] pname,\n"
                                  "(select dd.[data_value] from dic_type dt,dic_data dd\n"
                                  "where dt.[id]=dd.[type_id] and dt.[dic_sys_name]='sex'\n"
                                  "and dd.[data_code]=pi.[sex]) sex,vi.[age],\n"
                                  "(select rd.[name] from req_dept rd where vi.[dept_id]=rd.[id]) dept_name,\n"
                                  "(select bd.[name] from body_parts bd where sei.[parts_id]=bd.[id]) body_parts,\n"
                                  "(select u.[display_name] from user_list u where si.[phys_id]=u.[id]) phys_name,\n"
                                  "si.[study_date],\n"
                                  "min(2,(select count(*) from report_sign rs where rs.[study_id]=si.[id])) report_state\n"
                                  "from (select s.* from study_infor s where s.[deleted]=0\n"
                                  "and exists (select 1 from series_infor x where x.[study_id]=s.[id])\n"
                                  "and exists (select 1 from patient_infor p where p.[id]=s.[patient_id])\n"
                                  "and exists (select 1 from visit_infor v where v.[id]=s.[visit_id])\n"
                                  "order by s.[study_date] desc limit 50) si,\n"
                                  "patient_infor pi,visit_infor vi,series_infor sei\n"
                                  "where si.[patient_id]=pi.[id] and si.[visit_id]=vi.[id]\n"
                                  "and si.[id]=sei.[study_id]\n"
                                  "group by si.[id]\n"
                                  "order by si.[study_date] desc limit 50"};
    // The permission rows of one user (parameter UserID), one per function.
    TNamedDataset FDQryuabrow{&FDConn, "FDQryuabrow",
                              "SELECT c_id,p_code,p_name,c_code,c_name,(CASE WHEN ua.[allow] IS NULL THEN 0 ELSE "
                              "ua.[allow] END) allow\n"
                              "FROM (\n"
                              "SELECT dd1.id\n"
                              "c_id,dd2.[data_code] p_code,dd2.[data_value] p_name,dd1.[data_code]\n"
                              "c_code,dd1.[data_value] c_name\n"
                              "FROM dic_data dd1,dic_data dd2\n"
                              "WHERE dd1.[p_id]=dd2.[id] AND dd1.[type_id]='FE03F8B8-7377-4E6C-9793-9B0B469B518F') dd\n"
                              "LEFT JOIN (\n"
                              "SELECT uat.[func_id],\n"
                              "uat.allow\n"
                              "FROM user_auth uat\n"
                              "WHERE uat.[uid]=:UserID) ua \n"
                              "ON dd.[c_id]=ua.[func_id]\n"
                              "ORDER BY p_code,c_code"};
    TNamedDataset FDQryua{&FDConn, "FDQryua", "SELECT *\nFROM user_auth\nWHERE uid=:uid"};
    // ---- end of login ----

    // ---- Dictionaries, body parts, requesting departments (db/udmsql_dict.cpp) ----
    // The dictionary types shown in the dictionary window, and the items of the one chosen.
    TNamedDataset FDQryddt{&FDConn, "FDQryddt", "select * from dic_type Where hide=0"};
    TNamedDataset FDQryddlist{&FDConn, "FDQryddlist"};
    // Every requesting department, enabled or not.
    TNamedDataset FDQryDept{&FDConn, "FDQryDept", "select * from req_dept order by gen_code"};
    // The enabled body parts of one workstation type (parameter modality).
    TNamedDataset FDQryBodyParts{&FDConn, "FDQryBodyParts",
                                 "SELECT bp.*\nFROM body_parts bp\nWHERE bp.[modality]=:modality AND bp.[stoped]=0"};
    // What follows the current body part: 0 its description templates, 1 its diagnoses.
    quint8 BodyPartScrollSW = 0;
    // The reload that a mode runs when the current body part changes; set by the template and
    // diagnosis modules.
    void SetBodyPartFollower(quint8 mode, std::function<void()> reload);

    void LoadDicType();
    // Reloads the item set for the current type: its first level (a tree's root children).
    void LoadDicDetail();
    void LoadDicDataList(bool Tree, const QString &NodeID);
    struct TDicNode {
        QString id, code, value;
        QList<TDicNode> children;
        // "[code]value", or the value alone without a code.
        QString text() const;
    };
    // The first two levels of a tree dictionary, for its tree view.
    QList<TDicNode> LoadDicTree(const QString &TypeID);
    void SaveDicType(const QString &ID);
    // Stores the inserted item with its place in the dictionary; false when it was not stored.
    bool SaveDicData(const QString &ID, const QString &TypeID, const QString &PID, int Layer, int Leaf, int Deleted);
    // Whether nothing listed in dic_related under TypeKey holds DataID. A check that cannot run
    // counts as a reference: nothing is deleted on doubt.
    bool DeleteDataAllow(const QString &TypeKey, const QString &DataID);
    bool DeleteDicItemAllow(int DicType, const QString &TypeID, int DicLv, const QString &DataID);
    bool DeleteDataList(bool Tree, const QString &TypeID, const QString &NodeID);

    // Where imported items go: a tree parent (empty for a list dictionary) and its layer.
    struct TDicImportTarget {
        QString TypeID, ParentID;
        int Layer = 1;
        bool Tree = false;
    };
    struct TDicImportResult {
        bool ok = false;
        int rows = 0;
        QString error; // the database's message when not ok
    };
    // Stores the rows (code, value, help code, standard value) in one transaction, after
    // clearing the target's items when asked: on any failure the dictionary stays as it was.
    // Step is called after each stored row.
    TDicImportResult ImportDicData(const TDicImportTarget &Target, const QList<QStringList> &Rows, bool ClearOld,
                                   const std::function<void(int)> &Step = {});

    // Reopens the department set; its row count.
    int LoadDeptList();
    // Reopens the body-part set on the workstation type's enabled body parts.
    void LoadBodyParts(const QString &WSTypeID);

private:
    bool referenceFree(platform::data::Dataset &relations, const QString &DataID);
    void followBodyPart();
    std::function<void()> FBodyPartFollowers[2];
    // Installs the rules of the datasets above once, when the module is made.
    struct TDictRules {
        explicit TDictRules(TDMSQL &sql);
    } FDictRules{*this};

public:
    // ---- end of dictionaries ----

    // ---- User accounts, system and workstation settings (users/udmsql_users.cpp,
    // users/udmsql_settings.cpp) ----
    // Every account, by code; the user windows share it.
    TNamedDataset FDQryUser{&FDConn, "FDQryUser", "select * from user_list order by code"};
    // Reopens FDQryUser; its row count.
    int LoadUserList();
    // While FDQryUser inserts a row: its id, creation time and password hash (empty: none yet).
    // Does not post; false when no row is being inserted.
    bool SaveUser(const QString &ID, const QString &PassWord);
    // True when the account is an enabled administrator and no other enabled administrator is
    // left: without it nobody could administer the station.
    bool IsLastEnabledAdmin(const QString &UserID);
    // Whether the account is still stored (another run may have deleted it meanwhile).
    bool UserExists(const QString &UserID);
    enum class TUserDelete { Allowed, Administrator, LastAdministrator, Referenced, Deleted, Failed };
    // Whether the current account of FDQryUser may be deleted: Allowed, or why not (an
    // administrator, the last enabled one, or one that stored data refers to).
    TUserDelete CheckUserDelete();
    // Checks again, then deletes the current account, its rights first, in one transaction:
    // Deleted, a refusal, or Failed with the database's text in *error.
    TUserDelete DeleteCurrentUser(QString *error = nullptr);

    // Writes the nine settings in one transaction (a setting without its row is not stored);
    // false with the database's text in *error, and nothing changed, when a row could not be written.
    bool SaveSysSet_Sys(const TSysSettings &in, QString *error = nullptr);
    // Follows the current row of FDQryTable: its fields in FDQryColumn.
    void FDQryTableAfterScroll();
    // The workstation types of "dev_type": "(" + help code + ")" + name, and their ids.
    struct TWSTypeList {
        QStringList items, ids;
    };
    TWSTypeList LoadWSTypeList();

private:
    // Installs the rules of the datasets above once, when the module is made.
    struct TUserRules {
        explicit TUserRules(TDMSQL &sql);
    } FUserRules{*this};

public:
    // ---- end of user accounts and settings ----

    // ---- Captured files and media rows (capture/udmsql_capture.cpp) ----
    // The identity of a capture taken now: the shown study and series, and the series' next
    // acquisition number (after those still being written), reserved until ReleaseAcquNum.
    // Empty ids while no study is shown.
    TCapJob NewCapJob();
    QString ReserveAcquNum(const QString &SeriesID);
    void ReleaseAcquNum(const QString &SeriesID);
    // Stores the media row of a file written for Job with exactly the job's series, number and
    // time, never the series shown now; when that series' images are shown, they are read again
    // with the new row current. False (*Error says why) when the row could not be stored.
    bool SaveCapRow(const TCapJob &Job, const QString &ID, const QString &MediaType, const TCapFile &File,
                    QString *Error = nullptr);
    // Stores the media row of a file just written to the image library, under the current
    // series with its next acquisition number. False when the image list is not open (nothing
    // written, a warning logged) or the row could not be stored (*Error says why).
    bool SaveFileInfoToDB(const QString &ID, const QString &FilePath, const QString &CompMethod, int LossyComp,
                          int CompRatio, const QByteArray &ThumbPic, QString *Error = nullptr);
    // The acquisition number after the series' greatest, compared as numbers: "01" ... "99",
    // then "100", "101" ... (the two-digit code rule would give an empty number after 99).
    QString NextAcquNum(const QString &SeriesID);
    // What deleting the current image did; the row is deleted in every case but the last.
    enum class TMediaDelete { Deleted, FileMissing, FileNotDeleted, RowNotDeleted };
    // Deletes the current image's file (inside the image folder only) and its row, logs which
    // case it was, reloads the image list and goes to its first row.
    TMediaDelete DeleteMedia();
    // Flips print_selected of the current image and stores the row; false when it was not stored.
    bool TogglePrintSelected();

private:
    // Per series: the greatest number handed to a capture not stored yet, and how many those are.
    struct TAcquReserve {
        qlonglong greatest = 0;
        int pending = 0;
    };
    QHash<QString, TAcquReserve> FAcquReserved;

public:
    // ---- end of captured files ----

    // ---- Patients, visits and health status (patients/udmsql_patients.cpp) ----
    // The patient being registered or examined; its rules give new rows their id and defaults
    // and check the required fields before a store.
    TNamedDataset FDQryPatient{&FDConn, "FDQryPatient"};
    // Patient search results (read-only: a join).
    TNamedDataset FDQryPQuery{&FDConn, "FDQryPQuery"};
    // The visits of the current patient.
    TNamedDataset FDQryVisit{&FDConn, "FDQryVisit"};
    // The health-status rows of one patient (parameter patient_id).
    TNamedDataset FDQryPStatus{&FDConn, "FDQryPStatus", "SELECT *\nFROM patient_status\nWHERE patient_id=:patient_id"};

    // Patients registered from BeginDate to EndDate (whole days), oldest first, into FDQryPatient.
    void LoadPatientInfo(const QString &BeginDate, const QString &EndDate);
    // Patients not retired whose fields contain the non-empty texts (matched literally, any case
    // of Latin letters), into FDQryPQuery; the number of rows found as text.
    QString QueryPatient(const QString &name, const QString &phone, const QString &card_id, const QString &ins_id,
                         const QString &address);
    // True when a patient has exactly this name.
    bool CheckPatientName(const QString &PName);
    // The id of a stored patient not retired, other than ExceptID, with this name, sex and birth
    // date (an empty birth matches an empty one); empty when there is none.
    QString FindSamePatient(const QString &PName, const QString &Sex, const QDate &Birth, const QString &ExceptID);
    // The remembered military rank and service branch defaults into the current patient row.
    void LoadMiliDefault();
    // "2024/5/6" and "2024.05.06" become "2024-05-06"; text that is no date comes back trimmed,
    // with its separators replaced.
    static QString NormalizeDateText(const QString &text);
    // The current patient's visits into FDQryVisit.
    void LoadPatientVisit();
    // The current patient's health-status rows into FDQryPStatus.
    void LoadPatientStatus();
    // c_age for an age in its unit ("1" years, "2" months, "3" days); invalid for another unit.
    static QVariant ComputeCAge(const QVariant &age, const QVariant &ageType);
    // The message of the last store of these three datasets that a required field refused (the
    // message was shown); empty when the last store got past that check.
    QString PostRefusal;

private:
    struct TPatientRules {
        explicit TPatientRules(TDMSQL &sql);
    } FPatientRules{*this};

public:
    // ---- end of patients ----

    // ---- Studies: study numbers, study records, series and their images (studies/udmsql_studies.cpp) ----
    // The next study number: the date part ("yymmdd" of today when snum_rule_date is "1"), the
    // workstation code (when snum_rule_ws is "1") and a counter snum_rule_len digits wide (1 to
    // 11; a length that is not a whole number counts as 4). With a code of digits only the whole
    // number counts on, so a day's last counter carries into the date; a code holding other
    // characters stays as it is and only the counter counts on. A number that a stored study
    // already holds is never given again.
    QString GenStudyNum(const QDate &today = QDate::currentDate());
    // All studies, deleted ones included; 0 when the table cannot be read.
    int StudyCount();

    // The studies of the shown patient with their rowid (InitStudyReport), or the new study being
    // prepared (LoadStudyReport). Navigation starts from the rowid of its current row. Its rules
    // and the series rules leave a refused store's message in PostRefusal, as the patient rules do.
    TNamedDataset FDQryStudy{&FDConn, "FDQryStudy"};
    // The appointments of one day (parameter req_date). Their status is the booking's state as
    // shown (TApptState): a booking never performed whose expiry is before the day given as
    // parameter today reads as lapsed. With parameter every 0 (the study report window's task
    // list) only what may be performed or was performed is listed: no lapsed, cancelled or moved
    // booking, and no waiting booking of a retired patient; without it, every booking of the day.
    // With the parameter with_worklist 1, the worklist's entries of that day follow the bookings
    // (src 1; aid is then the entry's id and status 1 once a study performs it).
    TNamedDataset FDQryPatientAppt{&FDConn, "FDQryPatientAppt",
                                   "SELECT pa.[id] aid,pi.[id] pid, bp.[id] bid,pi.[name],substr\n"
                                   "(dd.[data_value],1,2) sex,pa.[num], bp.[name] part,\n"
                                   "CASE WHEN " APPT_LAPSED " THEN 4 ELSE pa.[status] END status,\n"
                                   "0 src,NULL pat_ident,pi.[birth] birth,NULL accession_num,NULL sched_time,\n"
                                   "NULL ref_phys,NULL req_service,\n"
                                   "pa.[exp_date], pa.[reason], pa.[req_date], pa.[phys_id]\n"
                                   "FROM patient_app pa,patient_infor PI,dic_data dd, dic_type dt,\n"
                                   "body_parts bp\n"
                                   "WHERE pa.[patient_id]=pi.[id] AND dt.[id]=dd.[type_id] AND dd.[data_code]=pi.[sex] "
                                   "AND pa.[parts_id]=bp.[id] AND\n"
                                   "dt.[dic_sys_name]='sex' AND pa.[req_date]=:req_date\n"
                                   "AND (ifnull(:every,1)=1 OR pa.[status]=1 OR (pa.[status]=0 AND NOT " APPT_LAPSED
                                   " AND ifnull(pi.[retired],0)=0))\n"
                                   "UNION ALL\n"
                                   "SELECT we.[id],NULL,NULL,we.[name],substr(ifnull((SELECT d.[data_value] FROM dic_data d,\n"
                                   "dic_type t WHERE t.[id]=d.[type_id] AND t.[dic_sys_name]='sex' AND d.[data_code]=\n"
                                   "CASE we.[sex] WHEN 'M' THEN '1' WHEN 'F' THEN '2' WHEN 'O' THEN '9' ELSE '0' END),''),1,2),\n"
                                   "NULL,we.[req_proc_desc],EXISTS (SELECT 1 FROM study_order so,study_infor s WHERE\n"
                                   "so.[accession_num]=we.[accession_num] AND ifnull(so.[sps_id],'')=ifnull(we.[sps_id],'')\n"
                                   "AND s.[id]=so.[study_id] AND ifnull(s.[deleted],0)=0),1,we.[pat_ident],we.[birth],\n"
                                   "we.[accession_num],we.[sched_time],we.[ref_phys],we.[req_service],\n"
                                   "NULL,NULL,NULL,NULL\n"
                                   "FROM worklist_entry we WHERE we.[sched_date]=:req_date AND :with_worklist=1\n"
                                   "ORDER BY src,num,sched_time"};
    // Set while the study being prepared was started from an appointment: storing the study
    // records the appointment performed (PatientAppID, fixed when it was performed, whatever
    // row the task list shows by then) in it and marks that appointment done.
    bool PatientAppSelected = false;
    QString PatientAppID;
    // The worklist entry the study being prepared performs (empty when none): storing the study
    // stores the entry's order with it (StoreStudyOrder).
    QString WorklistEntryID;
    void SetApptStatus(const QString &ApptID, int Status);

    // Loads study SID of patient PID with its series, visit, health status and patient. Gives the
    // number of the patient's studies as text; SNum := the study's number, empty when none.
    QString InitStudyReport(QString &SNum, const QString &SID, const QString &PID);
    // Prepares a new visit, study and series for patient PID, or for a new patient when PID is
    // empty. Gives an empty text. With TakeTodaysVisit the patient's visit registered today that
    // no study uses yet (the newest such) is taken instead of a new one.
    QString LoadStudyReport(const QString &PID, bool TakeTodaysVisit = false);
    // The id of patient PID's newest visit registered today that no study refers to; empty when
    // there is none.
    QString TodaysUnusedVisit(const QString &PID, const QDate &today = QDate::currentDate());
    // Drops the unsaved changes of the patient, status, visit, study, series and image rows.
    void StudyReportCancel();
    // The study to move to in storage order and its patient; both empty when there is none.
    void FindFirstStudyRecord(QString &SID, QString &PID);
    void FindLastStudyRecord(QString &SID, QString &PID);
    void FindNextStudyRecord(QString &SID, QString &PID);
    void FindPriorStudyRecord(QString &SID, QString &PID);
    // The study with exactly this number; SID and PID stay as they are when there is none or
    // when no study is loaded.
    void FindStudyRecord(const QString &SNUM, QString &SID, QString &PID);
    // The diagnosis entries of the current study.
    void LoadStudyDiag();
    // How many required fields of patient_infor, patient_status and visit_infor the study
    // report window has no control for, as decimal text.
    void ReadStudyRequireCount(QString &PInfor, QString &PStatus, QString &PVisit);

    void LoadSeries(const QString &SID);
    // Stores the series of the study being saved (those without a study get its id) and writes
    // the study's body-part summary; false when a rule refused a series or the study.
    bool SaveSeriesID();
    // The body-part names of a study's series in series order, joined with ",".
    QString GetPartsName(const QString &StudyID);
    // Gives the images of the list that have no series the current series.
    void AttachMedia();
    // The images of a series in capture order (acquisition numbers past 99 included).
    void LoadMedia(const QString &SeriesID);
    // How many stored images name the series; -1 when that cannot be read.
    int SeriesMediaCount(const QString &SeriesID);
    void LoadMediaFromID(const QString &MID);

private:
    bool findStudy(const QString &sql, const QVariantMap &params, QString &SID, QString &PID);
    // Installs the rules of the study, series and diagnosis datasets once, when the module is made.
    struct TStudyRules {
        explicit TStudyRules(TDMSQL &sql);
    } FStudyRules{*this};

public:
    // ---- end of studies ----

    // ---- Appointments (appointments/udmsql_appts.cpp); the day's task list FDQryPatientAppt and
    // SetApptStatus are with the studies ----
    // The appointments of one patient (parameter patient_id); every row shows the workstation's
    // display name (parameter wsname) when it has one, else the stored workstation id.
    TNamedDataset FDQryPatientAppAdd{&FDConn, "FDQryPatientAppAdd",
                                     "SELECT pa.[req_date],pa.[exp_date],\n"
                                     "COALESCE(NULLIF(:wsname,''),pa.[ws_id]) ws_code,\n"
                                     "phys.[display_name] phys_name, bp.[name] part_name,\n"
                                     "pa.[num], CASE WHEN " APPT_LAPSED " THEN 4 ELSE pa.[status] END status,\n"
                                     "pa.[id] aid, pa.[reason]\n"
                                     "FROM patient_app pa,user_list phys, body_parts bp\n"
                                     "WHERE phys.[id]=pa.[phys_id] AND pa.[parts_id]=bp.[id]\n"
                                     "AND pa.[patient_id]=:patient_id"};
    // Books the patient for req_date ("yyyy-mm-dd") at workstation ws_id: the day's next number at
    // that workstation is taken and the row stored in one transaction. Gives the number as text;
    // empty when nothing was booked, with the database's text in *Error.
    QString SavePatientAppt(const QString &PID, const QString &req_date, const QString &exp_date,
                            const QString &ws_id, const QString &part_id, const QString &phys_id,
                            QString *Error = nullptr);
    // The appointments of ApptDate ("yyyy-mm-dd") into FDQryPatientAppt; their number as text.
    // All of them (the calendar), or for the task list only those it offers, followed by the
    // worklist's entries of that day.
    QString LoadPatientsAppt(const QString &ApptDate, bool TaskList = false);
    // How many appointments each day from From to To (both included) holds; days without any are
    // left out.
    QMap<QDate, int> LoadPatientsApptEvent(const QDate &From, const QDate &To);
    // The appointments of patient PID into FDQryPatientAppAdd.
    void LoadPatientApptAdd(const QString &PID);

    // A booking is cancelled (with its reason kept) or moved to another day, where it is booked
    // again under that day's next number and the old row stays, marked moved and naming the new
    // one, so that its number is never given again. Its body part, physician and expiry may be
    // changed. A booking performed (or with a study) is neither cancelled, moved nor changed; a
    // cancelled or moved one no more. Each runs in one transaction with its audit rows.
    enum class TApptState { Waiting = 0, Processed = 1, Cancelled = 2, Moved = 3, Lapsed = 4 };
    enum class TApptChange { Done, NotFound, Performed, Closed, Refused, Failed };
    struct TApptChangeResult {
        TApptChange Result = TApptChange::Failed;
        QString ID, Num, Error; // the booking made by a move and its number; the database's text
    };
    TApptChangeResult CancelAppt(const QString &ApptID, const QString &Reason);
    // Day must be today or later and not the booked day; the expiry keeps its distance from it.
    TApptChangeResult MoveAppt(const QString &ApptID, const QDate &Day, const QDate &Today = QDate::currentDate());
    // exp_date "yyyy-mm-dd", not before the booked day; part and physician not empty.
    TApptChangeResult ChangeAppt(const QString &ApptID, const QString &exp_date, const QString &part_id,
                                 const QString &phys_id);
    // ---- end of appointments ----

    // ---- Retired and merged patients (patients/udmsql_merge.cpp) ----
    // A retired patient is offered for no new work (searches, bookings); the stored studies stay.
    bool PatientRetired(const QString &PID);
    // What a patient holds: visits, health-status rows, bookings and studies (deleted ones too).
    struct TPatientHoldings {
        int Visits = 0, Status = 0, Bookings = 0, Studies = 0;
    };
    TPatientHoldings PatientHoldings(const QString &PID);
    // What tells two registrations apart: the sex code and its text, the birth date as stored.
    struct TPatientBrief {
        QString ID, Name, Sex, SexText, Birth, IDNumber, Phone, MergedTo;
        bool Retired = false;
    };
    TPatientBrief PatientBrief(const QString &PID);
    // Two registrations of one patient made one: every visit, health-status row, booking and study
    // of OtherID moves to KeepID, and OtherID is retired naming KeepID, in one transaction with
    // its audit rows; nothing moves when any of it fails. *Moved: what moved.
    enum class TMergeResult { Done, Same, NotFound, Retired, Failed };
    TMergeResult MergePatients(const QString &KeepID, const QString &OtherID, TPatientHoldings *Moved = nullptr,
                               QString *Error = nullptr);
    // ---- end of retired and merged patients ----

    // ---- Description templates and the diagnosis dictionary (templates/udmsql_templates.cpp) ----
    // The templates of one body part of one workstation type (parameters type_id, parts_id).
    TNamedDataset FDQryDescDic{&FDConn, "FDQryDescDic",
                               "SELECT *\nFROM desc_lib\nWHERE modality=:type_id AND parts_id=:parts_id\nORDER BY code"};
    // The diagnosis library of one body part of one workstation type; stores go to diag_lib.
    TNamedDataset FDQryDiagDic{&FDConn, "FDQryDiagDic",
                               "SELECT dl.*\nFROM diag_lib dl\nJOIN body_parts bp ON bp.id = dl.parts_id\n"
                               "WHERE dl.parts_id=:parts_id AND bp.modality=:type_id\nORDER BY dl.code"};
    TNamedDataset FDQryDiagDicCls{&FDConn, "FDQryDiagDicCls", "SELECT *\nFROM diag_class\nORDER BY code"};
    // The common words of one class (parameter class_id).
    TNamedDataset FDQryDiagWord{&FDConn, "FDQryDiagWord", "SELECT *\nFROM diag_word\nWHERE class_id=:class_id\nORDER BY code"};
    // Keyword search results over the library and over the common words (read-only joins).
    TNamedDataset FDQryDiagQuery{&FDConn, "FDQryDiagQuery"};
    TNamedDataset FDQryDiagComnQuery{&FDConn, "FDQryDiagComnQuery"};
    // Code and title of the current template, code and help code of the current word, as stored:
    // an edited row is checked for repeats only in what changed.
    QString DescDicCode, DescDicTitle, DiagWordCode, DiagWordHCode;

    // The workstation type the body-part set was loaded for; empty when none is set.
    QString BodyPartType() const;
    // Reopens the templates of the current body part; leaves them when no type or no part is set.
    void LoadDescDic();
    void LoadDiagDic();
    void LoadDiagComnDicCls();
    // Reopens the words of the current class; leaves them when there is no class.
    void LoadDiagComnDic();
    // KeyType 0 searches help codes, 1 codes; the keyword is matched literally anywhere in the
    // column (Latin letters in any case). Library entries only of the body-part set's type.
    // The number of rows found.
    int QueryDiagDic(const QString &KeyWord, int KeyType);
    int QueryDiagComnDic(const QString &KeyWord, int KeyType);
    // Why the template or word row being stored is refused (empty texts, repeats), or empty.
    QString DescDicRefusal();
    QString DiagWordRefusal();

    // Writes the current template into the current study row (left in edit): replaced, or
    // appended with a line break after it; raises the template's use count. False when there
    // is no template or no study row.
    bool InsertDescTemplate(bool Replace);
    // Appends and stores a diagnosis entry of the current study; raises the entry's use count
    // when asked. False when nothing was stored.
    bool AddStudyDiag(const QString &DiagID, bool RaiseFreq);
    // Appends "n.phrase" to the study's common-word lines (the study row is left in edit), n
    // following the study's diagnosis numbers and the lines already there; raises the word's use
    // count when WordID is given. False without a study row.
    bool AddStudyDiagWord(const QString &Phrase, const QString &WordID = QString());
    // The diagnosis text: each entry of the study's list as "num.content" on its own line, then
    // the common-word lines, with trailing blanks and line breaks removed.
    QString ComposeStudyDiag();
    // The library texts of the current study's diagnosis entries, by library id.
    QHash<QString, QString> StudyDiagContents();
    // Lines of a memo's text as the memo counts them: none for an empty text; a final line break
    // opens no line.
    static int MemoLineCount(const QString &text);

private:
    bool raiseFreq(const char *table, const QString &id);
    struct TTemplateRules {
        explicit TTemplateRules(TDMSQL &sql);
    } FTemplateRules{*this};

public:
    // ---- end of description templates and diagnosis dictionary ----

    // ---- Study search, image search and study copy (studies/udmsql_search.cpp) ----
    // The search results the two search windows show (read-only joins). Kept apart from the
    // scratch queries, which other operations reuse while a grid still shows its rows.
    TNamedDataset FDQryStudySearch{&FDConn, "FDQryStudySearch"};
    TNamedDataset FDQryMediaSearch{&FDConn, "FDQryMediaSearch"};
    // Studies joined with patient, visit and series, one row per series, deleted studies
    // included, by study number, into FDQryStudySearch. Each filter is empty when off. Name,
    // admission, room and bed are matched anywhere in the column with the user's % and _ acting
    // as patterns; ages are numbers; dates are "yyyy-mm-dd" and cover whole days. A range given
    // backwards is searched from its lower to its upper end. The number of rows as text.
    QString SearchStudy(const QString &name, const QString &sex, const QString &age1, const QString &age2,
                        const QString &deptid, const QString &admins, const QString &room, const QString &bed,
                        const QString &phys, const QString &s_date1, const QString &s_date2, const QString &body_id);
    // This workstation's images by patient name (SType 0), study number (1) or diagnosis text
    // (2), into FDQryMediaSearch; the key word is matched as SearchStudy matches a name. The
    // number of rows.
    int SearchMedia(int SType, const QString &KeyWord);
    // The copied columns of source row ID into the current (just appended) row of the health
    // status, visit or study list; CopyStudy also stores a copy of each diagnosis entry of the
    // source study for the new one. False when the source was not found or a row not stored.
    bool CopyStatus(const QString &ID);
    bool CopyVisit(const QString &ID);
    bool CopyStudy(const QString &ID);
    // Stores a copy of each series of study ID (never its images) under the new study, using the
    // series row being inserted first. False when a series was not stored.
    bool CopySeries(const QString &ID);
    // ---- end of study search and copy ----

    // ---- Report formats (reports/udmsql_reports.cpp) ----
    // This workstation's template copies by code: the report-format window's list.
    TNamedDataset FDQryRptFmt{&FDConn, "FDQryRptFmt"};
    // The masters of an opened format file, and its saved queries.
    TNamedDataset FDQryPrtFmt{&FDConnExp, "FDQryPrtFmt", "select * from print_fmt where template=1 order by code"};
    TNamedDataset FDQryTabFmt{&FDConnExp, "FDQryTabFmt", "select * from query_list order by code"};
    // Opens the copies of workstation WSID into FDQryRptFmt; true when it has rows.
    bool LoadRptPrintFmtList(const QString &WSID);
    // Gives workstation WSID a copy of every master it has no copy of, in one transaction, when
    // its number of copies differs from the number of masters; the first copy a workstation
    // gets is its default. The number of copies made (-1 when they could not be stored: then
    // none is).
    int GenRptPrintFmtList(const QString &WSID);
    // Of the masters MasterIDs, the ones workstation WSID has no copy of, as id and name, when it
    // has copies of others (a workstation without copies gets them all when its list is opened).
    QList<QPair<QString, QString>> MastersWithoutCopy(const QString &WSID, const QStringList &MasterIDs);
    // Gives workstation WSID a new copy of each of the masters MasterIDs, in one transaction;
    // false (with nothing stored) when they could not be stored.
    bool AddRptPrintFmtCopies(const QString &WSID, const QStringList &MasterIDs);
    void LoadPrtFmt();
    void LoadTabFmt();
    // ---- end of report formats ----

    // ---- Saved queries (queries/udmsql_queries.cpp) ----
    // Saved statements are written by the installation and keep their textual placeholders, so
    // their results come through a second connection to the same file opened read-only.
    platform::data::Connection FDConnQuery;
    TNamedDataset FDQryQuery{&FDConn, "FDQryQuery"};
    TNamedDataset FDQryQueryParam{&FDConn, "FDQryQueryParam", "select * from query_param where query_id=:query_id"};
    TNamedDataset FDQryTableCol{&FDConn, "FDQryTableCol"};
    TNamedDataset FDQryQTable{&FDConnQuery, "FDQryQTable"};
    // The definition of saved query QID into FDQryQuery.
    void LoadQueryList(const QString &QID);
    // The parameters of FDQryQuery's row into FDQryQueryParam. A date parameter stored as one of
    // the names below comes as the day it names (yyyy/mm/dd); the name stays stored.
    void LoadQueryParam();
    static constexpr const char *QueryDateToday = "@today";
    static constexpr const char *QueryDateMonthStart = "@month_start";
    static constexpr const char *QueryDateYearStart = "@year_start";
    // The day a date parameter's stored value names, as yyyy/mm/dd; any other value as it is.
    static QString ResolveQueryDate(const QString &value, const QDate &today);
    // The column properties of FDQryQuery's row into FDQryTableCol, by col_index.
    void LoadTableColProp();
    // SrcSQL with, for each parameter row in order, every occurrence of param_name replaced by
    // defualt_value (exact, case-sensitive text); inside quotes the value's quotes are doubled.
    QString ApplyQueryParams(const QString &SrcSQL);
    static QString ApplyQueryParams(const QString &SrcSQL, const QList<std::pair<QString, QString>> &Params);
    // Runs a substituted statement into FDQryQTable on the reading connection. Refused (nothing
    // runs) when it would write or uses what a reader may not, with what in *Why; Failed when it
    // does not run (logged, the result stays empty).
    enum class TQueryRun { Opened, Failed, Refused };
    TQueryRun RunQueryTable(const QString &SQL, QString *Why = nullptr);
    // Stores the result table's look into FDQryQuery's row; false (logged) when it cannot be.
    bool SaveQueryFont(const QString &FontName, int FontSize, quint32 FontColor);
    bool SaveQueryRowHeight(int RowHeight);
    // ---- end of saved queries ----
    // ---- Backup, restore and format import (dbman/udmsql_dbman.cpp) ----
    // The passwords of backup and format files: settings of Lumora.ini ([Database]
    // BackupPassword, FormatPassword) that the window sets; these defaults otherwise.
    QString BackupPassword = QStringLiteral("pelmora");
    QString FormatPassword = QStringLiteral("LumoraFmt.2009");
    // The progress window as the long operations drive it; any member may be empty.
    struct TDBManProgress {
        std::function<void(int Max)> show;
        std::function<void(const QString &Title, const QString &Comment)> caption;
        std::function<void(int Position)> position;
        std::function<void()> close;
    };
    TDBManProgress DBManProgress;
    // While an upgrade script runs at start: statements done of its total, called again now and
    // then during a long statement with the same figures, so that a window can repaint.
    std::function<void(int Done, int Total)> MigrationProgress;
    // The outcome of a backup, restore or image copy: Message says why it failed.
    struct TDBManResult {
        bool ok = false;
        QString Message;
        qint64 Rows = 0;  // rows copied
        int Files = 0;    // image files copied
    };
    // The groups of the local database, and the groups of the opened backup file.
    TNamedDataset FDQryBakLst{&FDConn, "FDQryBakLst", "select * from backup_item"};
    TNamedDataset FDQryExpBakItem{&FDConnExp, "FDQryExpBakItem", "select * from backup_item order by code"};
    void LoadBackupList();
    void LoadBakItem();
    struct TLocalDBInfor {
        QString strStudyPeriod, strStudyCount, strStudyNum, strMediaCount;
    };
    TLocalDBInfor LoadLocalDBInfor();
    // Rows of SourceSQL on Source into TargetTable on Target by column position, stepping the
    // progress position.
    platform::data::CopyResult CopyRecords(platform::data::Connection &Source, const QString &SourceSQL,
                                           const QVariantList &Params, platform::data::Connection &Target,
                                           const QString &TargetTable);
    // Writes the groups into a new file beside FileName, renamed to FileName only when complete:
    // an existing file of that name stays as it was when anything fails.
    TDBManResult BackupDB(const QStringList &ItemID, const QString &FileName);
    // What an existing file that a backup would replace is: nothing yet, a backup of this
    // program, or something else (What says what, for the user).
    enum class TBackupTarget { Absent, Backup, Foreign };
    TBackupTarget CheckBackupTarget(const QString &FileName, QString *What = nullptr);
    // The station's database file or one of its companions (-wal, -shm): opened anywhere but
    // through FDConn, closing it would drop the station's locks.
    bool IsLiveDBFile(const QString &FileName) const;
    // Replaces the tables of the groups by the rows of the backup file in one transaction: on any
    // failure the local database stays as it was.
    TDBManResult RecoveryDB(const QStringList &ItemID, const QString &FileName);
    // The image files beside a backup file: the folder they are copied to.
    QString BackupImageFolder(const QString &FileName) const;
    // Copies the image folder's files that the folder beside the backup file lacks, and back.
    TDBManResult BackupImages(const QString &FileName);
    TDBManResult RestoreImages(const QString &FileName);
    // Brings the chosen print formats and saved queries (with their parameters and columns) of
    // the opened format file into the local database, in one transaction. An existing item of
    // the same code is replaced only with Cover. The text for the user; *Masters gets the local
    // ids of the masters stored.
    QString ImportFmt(const QStringList &AryPrtFmt, const QStringList &AryTabFmt, bool Cover,
                      QStringList *Masters = nullptr);
    // ---- end of backup, restore and format import ----

    // ---- The hospital's worklist (dicom/udmsql_worklist.cpp) ----
    // Stores the order of worklist entry EntryID with the study StudyID of patient PatientID: the
    // entry's Study Instance UID becomes the study's, and the performing is recorded in the audit
    // trail; inside the caller's transaction. False with *Error.
    bool StoreStudyOrder(const QString &StudyID, const QString &PatientID, const QString &EntryID,
                         QString *Error = nullptr);

    // ---- Audit trail (audit/udmsql_audit.cpp) ----
    // Appends one audit row naming the logged-in user and this workstation, inside the caller's
    // transaction when one is open (alone otherwise). False, with *Error, when it could not be
    // written: the caller then undoes the change it records. Action is one of the codes below.
    bool Audit(const QString &Action, const QString &PatientID, const QString &StudyID, const QString &Detail,
               QString *Error = nullptr);
    // The same naming another user: a login, before the context holds the user.
    bool AuditAs(const QString &UserID, const QString &UserName, const QString &Action, const QString &Detail,
                 QString *Error = nullptr);
    // The same for the study with this number, its patient looked up.
    bool AuditStudyNum(const QString &Action, const QString &StudyNum, const QString &Detail, QString *Error = nullptr);
    // Refuses changing or deleting audit rows (triggers) and records every row the datasets write
    // to the patient, study and user tables; run once the database is open.
    bool InstallAudit();
    // The hash of an audit row: SHA-256 (hex) over the previous row's hash and the row's fields.
    static QString AuditHash(const QString &PrevHash, qint64 Seq, const QString &Time, const QString &UserID,
                             const QString &UserName, const QString &WSID, const QString &Action,
                             const QString &PatientID, const QString &StudyID, const QString &Detail);
    // The outcome of checking the chain: Rows checked; BrokenSeq the first row that does not
    // match (-1 when all do), with Why (altered, missing rows before it, out of order).
    struct TAuditCheck {
        qint64 Rows = 0;
        qint64 BrokenSeq = -1;
        enum class TWhy { None, Altered, Missing, Unreadable } Why = TWhy::None;
        bool ok() const { return BrokenSeq < 0 && Why == TWhy::None; }
    };
    TAuditCheck VerifyAuditChain();
    // The rows the audit window shows, newest first, at most Limit: each filter empty when off;
    // From and To are "yyyy-MM-dd HH:mm:ss"; Patient matches the patient's id or part of a name;
    // User the user's id, logon name or part of a name. Their number.
    struct TAuditFilter {
        QString From, To, User, Patient, Action;
    };
    TNamedDataset FDQryAudit{&FDConn, "FDQryAudit"};
    int LoadAuditLog(const TAuditFilter &Filter, int Limit);
    static QStringList AuditActions();
    // A detail as compact JSON: {"key":"value",...}.
    static QString AuditDetail(const QVariantMap &Fields);

private:
    // The records of rows written inside a caller's transaction, written as one row per patient
    // just before that transaction commits; dropped when it rolls back.
    struct TPendingAudit {
        QString Action, PatientID, StudyID;
        QVariantMap Detail;
    };
    QList<TPendingAudit> FPendingAudit;
    bool flushPendingAudit(QString *Error);
    bool appendAudit(const QString &UserID, const QString &UserName, const QString &Action, const QString &PatientID,
                     const QString &StudyID, const QString &Detail, QString *Error);

public:
    // ---- end of audit trail ----

    // ---- Picture marks and earlier studies (studies/udmsql_annot.cpp) ----
    // The marks of a picture: empty when it has none; *Error says why stored marks could not be read.
    platform::imaging::Annotation LoadAnnotation(const QString &MediaID, QString *Error = nullptr);
    // Stores a picture's marks with their audit record in one transaction; empty marks remove the row.
    bool SaveAnnotation(const QString &MediaID, const platform::imaging::Annotation &Marks, QString *Error = nullptr);
    bool MediaAnnotated(const QString &MediaID);
    // The study's report prints its pictures without their marks.
    bool PrintOriginal(const QString &StudyID);
    bool SetPrintOriginal(const QString &StudyID, bool On, QString *Error = nullptr);
    // The patient's other studies, newest first (study_date, study_num, parts, study_diag); their number.
    TNamedDataset FDQryPriorStudy{&FDConn, "FDQryPriorStudy"};
    int LoadPriorStudies(const QString &PatientID, const QString &ExceptStudyID);
    // A study's pictures in series and capture order (id, file_path, acqu_num, icon_image, series_num).
    TNamedDataset FDQryPriorMedia{&FDConn, "FDQryPriorMedia"};
    int LoadPriorMedia(const QString &StudyID);
    // An earlier picture printed in StudyID's report for comparison (On), or no longer.
    bool SetReferenceMedia(const QString &StudyID, const QString &MediaID, bool On, QString *Error = nullptr);
    bool IsReferenceMedia(const QString &StudyID, const QString &MediaID);
    struct TReferencePicture {
        QString MediaID, FilePath, StudyNum, StudyDate;
    };
    // The comparison pictures of a study, oldest study first.
    QList<TReferencePicture> ReferenceMedia(const QString &StudyID);
    // ---- end of picture marks ----

    // The local database file and its password setting.
    QString DatabaseFile() const;
    QString DatabasePassword() const;
    QString ScriptFolder() const;

    platform::data::Dataset FDQrytmpA{&FDConn};
    platform::data::Dataset FDQrytmpB{&FDConn};
    QString strSQL;
    bool DBReady = false;

    // both languages: the English of the seed rows' captions (functions, report layouts and their
    // labels, saved queries, backup groups). English captions for a locale that is not Chinese,
    // read once here; the stored captions otherwise.
    void SetCaptionLanguage(const QLocale &locale);
    // The caption to show for a stored one: its English when in use and known, else as stored.
    QString CaptionText(const QString &stored) const;
    // A report text that starts with a known label ("姓名：[...]") with that label in English.
    QString ReportLabelText(const QString &text) const;

private:
    QHash<QString, QString> FCaptionsEn;
    TDMSQLConfig FConfig;
    enum class ScriptKind { Plain, Migration };
    bool runScript(const QString &path, ScriptKind kind, int version, const QString &name);
    QString findVersionFile(const QString &version) const;
    bool runLogged(platform::data::Dataset &FDQuery, bool open);
};

// The program-wide database module.
extern TDMSQL *DMSQL;

// The default password of the local database; the setting [Database] Password of Lumora.ini
// overrides it.
inline constexpr const char *DefaultLocalDBPassword = "QarnelWorksVKDB.1987";
