/*
 * Opens the station's database, brings its schema up to date and runs SQL for the rest of the
 * program. ConnectDB opens FDConn, asks for write-ahead logging, then calls RunMigrations and
 * InstallAudit. An empty database gets schema.sql, the seed scripts in name order, and a
 * db_migrations row for every version script. Any other database runs only the version scripts not
 * yet listed there. Every script goes through runScript: it is read, split by SplitSQLScript and
 * executed statement by statement in one transaction. ExeFDQry and OpenFDQry run dataset queries
 * and log failures, and the caption lookups read FCaptionsEn, which SetCaptionLanguage fills.
 */
#include "db/udmsql.h"

#include "app/ulogs.h"
#include "platform/os/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlcipher/sqlite3.h>
#include <stdexcept>

TDMSQL *DMSQL = nullptr;

namespace {

// Thrown inside ConnectDB, RegisterInitialMigrations and runScript only to reach their catch
// blocks, which log the text and then close, roll back or go on.
class SqlError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString fileNameOf(const QString &path) { return QFileInfo(path).fileName(); }

// Script text as UTF-8 with the byte order mark skipped; lines joined with CR LF.
bool readScript(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString s = QString::fromUtf8(bytes);
    // Splitting at LF and chopping one trailing CR turns both CR LF and bare LF endings into CR
    // LF, e.g. "a\r\nb\n" gives "a", "b", "" and so "a\r\nb\r\n". A lone CR inside a line stays.
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    *text = lines.join(QStringLiteral("\r\n"));
    return true;
}

// Trims blanks and control characters at both ends.
QString trimControl(const QString &s)
{
    // Every code unit up to 32 counts as blank, so spaces, tabs, CR and LF all go: "  \r\nSELECT
    // 1\r\n" gives "SELECT 1". An all-blank text gives an empty string, which the splitter's flush
    // drops.
    int b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

} // namespace

TDMSQL::TDMSQL(const TDMSQLConfig &config) : FConfig(config) {}

// The datasets are destroyed before the connections they were built on.
TDMSQL::~TDMSQL() = default;

void TDMSQL::DataModuleCreate()
{
    // DBReady holds only the outcome; why it failed is left in StartFailure and StartError by
    // ConnectDB.
    DBReady = ConnectDB();
}

QString TDMSQL::DatabaseFile() const { return FConfig.DatabaseFile; }

QString TDMSQL::DatabasePassword() const { return FConfig.Password; }

QString TDMSQL::ScriptFolder() const { return FConfig.ScriptFolder; }

bool TDMSQL::ConnectDB()
{
    // Closing and resetting the failure state first lets ConnectDB run again without reporting an
    // earlier attempt's failure.
    FDConn.close();
    StartFailure = TStartFailure::None;
    StartError.clear();
    const QString path = DatabaseFile();
    if (QFile::exists(path)) {
        Log->Info(QStringLiteral("Database file exists: ") + path);
    } else {
        Log->Info(QStringLiteral("Database file not found, creating: ") + path);
        // Only the folder is made here; the file itself is left to the open below.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir(folder).exists())
            platform::os::makePath(folder);
    }
    try {
        if (!FDConn.open(path, DatabasePassword()))
            throw SqlError(FDConn.lastError().toStdString());
        // The station's own file keeps a write-ahead log: a durable commit is then one flush of
        // the log rather than the three of a rollback journal. Backup and exported files keep
        // the rollback journal, so that each stays one self-contained file.
        const QString journal = FDConn.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString();
        if (journal.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            Log->Warn(QStringLiteral("Database journal stays %1: %2").arg(journal, FDConn.lastError()));
        // Both steps must succeed. On failure the connection is closed, so a false DBReady never
        // leaves the file open. InitFailed carries no text, unlike Raised.
        if (RunMigrations() && InstallAudit()) {
            Log->Info(QStringLiteral("Database connected: ") + path);
            return true;
        }
        FDConn.close();
        Log->Error(QStringLiteral("Database init/upgrade failed, cannot start"));
        StartFailure = TStartFailure::InitFailed;
        return false;
    } catch (const std::exception &e) {
        Log->LogException(&e, QStringLiteral("connect database"));
        FDConn.close();
        StartFailure = TStartFailure::Raised;
        StartError = QString::fromStdString(e.what());
        return false;
    }
}

bool TDMSQL::RunMigrations()
{
    // One check picks the whole path: a fresh build from the schema and seeds, or only the pending
    // upgrades.
    const bool ok = IsEmptyDatabase() ? InitEmptyDatabase() : ApplyPendingMigrations();
    if (!ok)
        Log->Error(QStringLiteral("Database migration failed"));
    return ok;
}

bool TDMSQL::IsEmptyDatabase()
{
    // A closed connection, a missing db_migrations table, an unreadable count and a count of zero
    // all count as empty. In each case the schema script runs.
    if (!FDConn.isOpen() || !TableExists(QStringLiteral("db_migrations")))
        return true;
    bool ok = false;
    const QVariant n = FDConn.scalar(QStringLiteral("SELECT count(*) FROM db_migrations"), QVariantList(), &ok);
    return !ok || n.toLongLong() == 0;
}

bool TDMSQL::TableExists(const QString &name)
{
    if (!FDConn.isOpen())
        return false;
    bool ok = false;
    const QVariant n = FDConn.scalar(
        QStringLiteral("SELECT count(*) AS n FROM sqlite_master WHERE type='table' AND name=?"), {name}, &ok);
    return ok && n.toLongLong() > 0;
}

bool TDMSQL::InitEmptyDatabase()
{
    // ScriptFolder ends with '/', so file names are appended directly.
    const QString path = ScriptFolder() + QStringLiteral("schema.sql");
    if (!QFile::exists(path)) {
        Log->Error(QStringLiteral("Schema script not found: ") + path);
        return false;
    }
    Log->Info(QStringLiteral("Empty database, schema.sql applied"));
    // The order is schema, then seeds, then registration. Registering every version script as
    // applied keeps ApplyPendingMigrations from running them on this database later. A failure
    // stops before registration.
    if (!RunSQLScript(path))
        return false;
    if (!RunSeedScripts())
        return false;
    RegisterInitialMigrations();
    Log->Info(QStringLiteral("Empty database init done"));
    return true;
}

bool TDMSQL::RunSeedScripts()
{
    // A missing seed folder, or one without .sql files, is not a failure. Each file runs in its
    // own transaction, so when one fails, the files before it stay committed and the rest do not
    // run.
    const QString folder = ScriptFolder() + QStringLiteral("seed/");
    QDir dir(folder);
    if (!dir.exists()) {
        Log->Warn(QStringLiteral("Seed dir not found, skip init data: ") + folder);
        return true;
    }
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files | QDir::Hidden);
    // Names compare as text without case, so "a.sql" runs before "B.sql", and "10_x.sql" before
    // "9_x.sql".
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (names.isEmpty()) {
        Log->Warn(QStringLiteral("No .sql files in seed dir: ") + folder);
        return true;
    }
    for (const QString &name : names) {
        if (!RunSQLScript(folder + name)) {
            Log->Error(QStringLiteral("Seed data execution failed: ") + name);
            return false;
        }
    }
    Log->InfoFmt(QStringLiteral("Init data done, %d files"), {int(names.size())});
    return true;
}

QString TDMSQL::findVersionFile(const QString &version) const
{
    const QDir dir(ScriptFolder() + QStringLiteral("version/"));
    // The pattern for version "007" is "007_*.sql". When several files share the prefix, the first
    // by name is used; an empty text means none matched.
    const QStringList matches =
        dir.entryList({version + QStringLiteral("_*.sql")}, QDir::Files | QDir::Hidden, QDir::Name);
    return matches.isEmpty() ? QString() : matches.first();
}

void TDMSQL::RegisterInitialMigrations()
{
    QStringList versions;
    ListVersionScripts(versions);
    for (const QString &v : versions) {
        try {
            // completeBaseName drops the extension: "007_add_index.sql" gives "007_add_index".
            // When no file matches, the name is empty.
            const QString name = QFileInfo(findVersionFile(v)).completeBaseName();
            bool ok = false;
            // "007" converts to 7. The fallback 0 applies only to a text that is no number.
            int number = v.toInt(&ok);
            if (!ok)
                number = 0;
            // OR IGNORE skips a row that a constraint rejects instead of failing. A failure for
            // one version is logged and the loop goes on, so this step never reports failure.
            if (!FDConn.execute(QStringLiteral("INSERT OR IGNORE INTO db_migrations (version, name, applied_at) "
                                               "VALUES (?, ?, datetime('now', 'localtime'))"),
                                {number, name}))
                throw SqlError(FDConn.lastError().toStdString());
            Log->InfoFmt(QStringLiteral("Register initial migration: %s"), {name});
        } catch (const std::exception &e) {
            Log->LogException(&e, QStringLiteral("register migration version ") + v);
        }
    }
}

bool TDMSQL::ApplyPendingMigrations()
{
    const QString folder = ScriptFolder() + QStringLiteral("version/");
    QStringList versions, applied;
    // An empty version folder counts as up to date.
    if (ListVersionScripts(versions) == 0) {
        Log->Warn(QStringLiteral("No migration scripts in version dir: ") + folder);
        return true;
    }
    ListAppliedVersions(applied);
    Log->InfoFmt(QStringLiteral("Dir migrations: %d, applied: %d"), {int(versions.size()), int(applied.size())});
    for (const QString &v : versions) {
        // applied holds zero-padded texts, so a stored 7 matches the script prefix "007".
        if (applied.contains(v))
            continue;
        const QString file = findVersionFile(v);
        if (file.isEmpty()) {
            Log->ErrorFmt(QStringLiteral("Upgrade script not found for version %s"), {v});
            return false;
        }
        Log->InfoFmt(QStringLiteral("Apply pending migration %s: %s"), {v, file});
        // Each script commits on its own. The first failure stops the later versions, while
        // earlier ones stay recorded and are skipped at the next start.
        if (!RunMigrationScript(folder + file, v.toInt(), file))
            return false;
    }
    return true;
}

int TDMSQL::ListVersionScripts(QStringList &list) const
{
    list.clear();
    const QDir dir(ScriptFolder() + QStringLiteral("version/"));
    const QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Only names longer than four characters that start with three digits and '_' count:
        // "012_views.sql" gives "012", while "12_views.sql" and "readme.sql" are skipped. isDigit
        // accepts digits of other scripts too, hence the ASCII check below.
        if (name.size() <= 4 || !name[0].isDigit() || !name[1].isDigit() || !name[2].isDigit() ||
            name[3] != QLatin1Char('_'))
            continue;
        // Only ASCII digits make a version.
        if (name[0] > QLatin1Char('9') || name[1] > QLatin1Char('9') || name[2] > QLatin1Char('9'))
            continue;
        const QString v = name.left(3);
        // Several files with one prefix give one version. With every version three digits wide,
        // text order is number order.
        if (!list.contains(v))
            list << v;
    }
    std::sort(list.begin(), list.end());
    return int(list.size());
}

int TDMSQL::ListAppliedVersions(QStringList &list)
{
    list.clear();
    if (!TableExists(QStringLiteral("db_migrations")))
        return 0;
    platform::data::Dataset q(&FDConn);
    q.setSql(QStringLiteral("SELECT version FROM db_migrations ORDER BY version"));
    if (!q.open())
        return 0;
    for (bool more = q.first(); more; more = q.next())
        list << QStringLiteral("%1").arg(q.asInt(QStringLiteral("version")), 3, 10, QLatin1Char('0'));
    return int(list.size());
}

bool TDMSQL::RunSQLScript(const QString &path) { return runScript(path, ScriptKind::Plain, 0, QString()); }

bool TDMSQL::RunMigrationScript(const QString &path, int version, const QString &name)
{
    return runScript(path, ScriptKind::Migration, version, name);
}

namespace {
// "ALTER TABLE t ADD COLUMN c ..." for a column t already has.
bool columnAlreadyAdded(platform::data::Connection &conn, const QString &statement)
{
    // Captures the table (group 1) and the column (group 3), with or without brackets and the
    // COLUMN word: "ALTER TABLE [t] ADD c INTEGER" gives t and c. A statement that does not match
    // is run normally.
    static const QRegularExpression re(QStringLiteral("^\\s*ALTER\\s+TABLE\\s+\\[?(\\w+)\\]?\\s+ADD\\s+(COLUMN\\s+)?\\[?(\\w+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(statement);
    if (!m.hasMatch())
        return false;
    // The pragma's table-valued form is younger than this SQLite.
    platform::data::Statement q =
        conn.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(platform::data::Connection::quoteIdentifier(m.captured(1))));
    // Field 1 of each table_info row is a column name, compared without case. When the statement
    // cannot be prepared, the check says no and the ALTER runs.
    while (q.isValid() && q.step() == platform::data::Statement::Row)
        if (q.value(1).toString().compare(m.captured(3), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

bool TDMSQL::runScript(const QString &path, ScriptKind kind, int version, const QString &name)
{
    const bool migration = kind == ScriptKind::Migration;
    const QString file = fileNameOf(path);
    if (!QFile::exists(path)) {
        Log->Error((migration ? QStringLiteral("Migration script not found: ") : QStringLiteral("Script not found: ")) +
                   path);
        return false;
    }
    QString text, readError;
    QStringList statements;
    if (!readScript(path, &text, &readError)) {
        Log->LogException(QStringLiteral("EFOpenError"), readError,
                          (migration ? QStringLiteral("read migration script ") : QStringLiteral("read script ")) + file);
        return false;
    }
    // The statements are counted before running so the progress total is known at the first tick.
    SplitSQLScript(text, statements);
    Log->InfoFmt(migration ? QStringLiteral("Run migration script: %s (%d statements)")
                           : QStringLiteral("Run script: %s (%d statements)"),
                 {file, int(statements.size())});

    // An upgrade tells how far it is, statement by statement, and now and then during a long
    // statement (building an index over every row) so that the progress window stays painted.
    struct Progress {
        // Set only for a migration while MigrationProgress is set. done counts every statement
        // reached, skipped ones included, so the last tick reports total of total.
        const std::function<void(int, int)> *report = nullptr;
        int done = 0, total = 0;
        static int tick(void *self)
        {
            auto *p = static_cast<Progress *>(self);
            (*p->report)(p->done, p->total);
            // A zero return lets SQLite go on; a nonzero one would interrupt the running
            // statement.
            return 0;
        }
    } progress{migration && MigrationProgress ? &MigrationProgress : nullptr, 0, int(statements.size())};
    // The guard removes the progress handler on every exit, exceptions included. Being declared
    // after progress, it is destroyed first, so SQLite never calls back into a dead object.
    struct Handler {
        sqlite3 *db;
        ~Handler()
        {
            if (db)
                sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }
    } handler{progress.report ? FDConn.handle() : nullptr};
    if (progress.report) {
        Progress::tick(&progress);
        // SQLite calls tick about every four million virtual machine instructions, so a long
        // statement still repaints the window.
        sqlite3_progress_handler(FDConn.handle(), 4000000, &Progress::tick, &progress);
    }

    // When the caller already has a transaction open, the script joins it: nothing here begins,
    // commits or rolls back, and the caller decides the outcome.
    const bool ownsTransaction = !FDConn.inTransaction();
    try {
        if (ownsTransaction && !FDConn.beginTransaction())
            throw SqlError(FDConn.lastError().toStdString());
        for (const QString &statement : statements) {
            ++progress.done;
            // A blank statement still counts toward done, keeping the progress figures in step
            // with the split list.
            if (statement.trimmed().isEmpty())
                continue;
            // A column an earlier, interrupted run of the script already added is not added again.
            if (columnAlreadyAdded(FDConn, statement))
                continue;
            // Script statements run directly on the connection, outside the statement cache.
            char *err = nullptr;
            // sqlite3_exec runs the text as given. Its error message is allocated by SQLite and
            // freed here before the exception carries a copy.
            if (sqlite3_exec(FDConn.handle(), statement.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
                const QString message = QString::fromUtf8(err ? err : "unknown error");
                sqlite3_free(err);
                throw SqlError(message.toStdString());
            }
            if (progress.report)
                Progress::tick(&progress);
        }
        // The version row goes in with the script's own statements, so a version is recorded only
        // when all of them commit.
        if (migration && !FDConn.execute(QStringLiteral("INSERT INTO db_migrations (version, name, applied_at) "
                                                        "VALUES (?, ?, datetime('now', 'localtime'))"),
                                         {version, name}))
            throw SqlError(FDConn.lastError().toStdString());
        if (ownsTransaction && !FDConn.commit())
            throw SqlError(FDConn.lastError().toStdString());
        if (migration)
            Log->Info(QStringLiteral("Migration script done: ") + file);
        return true;
    } catch (const std::exception &e) {
        // Rolls back only a transaction this call began; a caller's transaction is left to the
        // caller.
        if (ownsTransaction && FDConn.inTransaction())
            FDConn.rollback();
        Log->LogException(&e, (migration ? QStringLiteral("run migration script ") : QStringLiteral("run script ")) +
                                  file);
        return false;
    }
}

namespace {

bool isTrigger(const QString &statement)
{
    static const QRegularExpression re(QStringLiteral("^\\s*CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TRIGGER\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

// The body's last statement, its ';', then END.
bool endsTriggerBody(const QString &statement)
{
    static const QRegularExpression re(QStringLiteral(";\\s*END\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(statement).hasMatch();
}

} // namespace

int TDMSQL::SplitSQLScript(const QString &script, QStringList &list)
{
    list.clear();
    QString current;
    bool inQuotes = false;
    const int n = script.size();
    auto flush = [&] {
        const QString s = trimControl(current);
        if (!s.isEmpty())
            list << s;
        current.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (!inQuotes && c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) {
            // the comment ends at the line break (LF, CR LF or a lone CR), which stays
            while (i < n && script[i] != QLatin1Char('\n') && script[i] != QLatin1Char('\r'))
                ++i;
            // Stepping back one lets the loop's increment land on the line break, which is then
            // kept, so the words around the comment stay apart.
            --i;
            continue;
        }
        if (!inQuotes && c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i < n && !(script[i] == QLatin1Char('*') && i + 1 < n && script[i + 1] == QLatin1Char('/')))
                ++i;
            ++i; // past the closing pair (or past the end when it never closes)
            continue;
        }
        if (c == QLatin1Char('\'')) {
            current += c;
            // A doubled quote inside a string stays in the string: 'it''s' is one literal, and the
            // quote state does not flip.
            if (inQuotes && i + 1 < n && script[i + 1] == QLatin1Char('\'')) {
                current += script[i + 1];
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            continue;
        }
        if (!inQuotes && c == QLatin1Char(';')) {
            // A trigger's body holds statements of its own: its ';' ends the trigger only after END.
            if (isTrigger(current) && !endsTriggerBody(current)) {
                current += c;
                continue;
            }
            flush();
            continue;
        }
        current += c;
    }
    // The last statement needs no closing ';'.
    flush();
    return int(list.size());
}

void TDMSQL::ExeFDQry(platform::data::Dataset &FDQuery, const QString &SQL, bool OpenMode)
{
    ExeFDQry(FDQuery, SQL, QVariantMap(), OpenMode);
}

void TDMSQL::ExeFDQry(platform::data::Dataset &FDQuery, const QString &SQL, const QVariantMap &params, bool OpenMode)
{
    // Only the SQL text is logged, never the parameter values.
    if (Log->MinLevel() == llDebug)
        Log->Debug((OpenMode ? QStringLiteral("SQL[Open]: ") : QStringLiteral("SQL[Exec]: ")) + SQL);
    // A new text closes the query first: a row still being added or edited is dropped, not
    // stored. Filter and old parameters go with it.
    FDQuery.close();
    // Closing comes before the new text, so the old filter and parameters cannot apply to it.
    FDQuery.setFiltered(false);
    FDQuery.setFilter(QString());
    FDQuery.clearParams();
    FDQuery.setSql(SQL);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        FDQuery.setParam(it.key(), it.value());
    runLogged(FDQuery, OpenMode);
}

bool TDMSQL::OpenFDQry(platform::data::Dataset &FDQuery)
{
    FDQuery.close();
    return runLogged(FDQuery, true);
}

bool TDMSQL::runLogged(platform::data::Dataset &FDQuery, bool open)
{
    // On failure the dataset is closed, so callers that check isActive() see no rows.
    // LoadSysSet_Sys and ResolveDBParam depend on that.
    if (open ? FDQuery.open() : FDQuery.execute())
        return true;
    Log->Error(QStringLiteral("SQL execution failed: ") + FDQuery.lastError() + QStringLiteral(" | SQL: ") +
               FDQuery.sql());
    FDQuery.close();
    return false;
}

bool TDMSQL::ConnectExpDB(const QString &FileName, const QString &EncryptionKey)
{
    FDConnExp.close();
    // FDConnExp is closed even when the file is refused, so a refused name leaves no export file
    // open.
    if (IsLiveDBFile(FileName))
        return false;
    FDConnExp.open(FileName, EncryptionKey);
    return FDConnExp.isOpen();
}

void TDMSQL::LoadSysSet_Sys(TSysSettings &out)
{
    // The reset leaves a setting without a stored row empty instead of keeping an old value.
    out = TSysSettings();
    ExeFDQry(FDQrytmpA,
             QStringLiteral("select * from sys_infor where sys_code in ('hospital_name','hospital_en_name',"
                            "'hospital_address','study_dept','dept_contact','advert','snum_rule_date',"
                            "'snum_rule_ws','snum_rule_len')"),
             true);
    if (!FDQrytmpA.isActive())
        return;
    // A row whose code is not among the nine is ignored; for a repeated code, the last row wins.
    for (bool more = FDQrytmpA.first(); more; more = FDQrytmpA.next()) {
        const QString code = FDQrytmpA.asString(QStringLiteral("sys_code"));
        const QString content = FDQrytmpA.asString(QStringLiteral("content"));
        if (code == QLatin1String("hospital_name"))
            out.strHName = content;
        else if (code == QLatin1String("hospital_en_name"))
            out.strHEName = content;
        else if (code == QLatin1String("hospital_address"))
            out.strAddress = content;
        else if (code == QLatin1String("study_dept"))
            out.strStudyDept = content;
        else if (code == QLatin1String("dept_contact"))
            out.strContact = content;
        else if (code == QLatin1String("advert"))
            out.strAdvert = content;
        else if (code == QLatin1String("snum_rule_date"))
            out.strSNRDate = content;
        else if (code == QLatin1String("snum_rule_ws"))
            out.strSNRWS = content;
        else if (code == QLatin1String("snum_rule_len"))
            out.strSNRLen = content;
    }
}

TDMSQL::TDBParams TDMSQL::ResolveDBParam(const QString &WSTYPEID)
{
    TDBParams params;
    if (!WSTYPEID.isEmpty()) {
        // The type id is bound as :id. When it is empty or not found, SysName stays empty.
        ExeFDQry(FDQrytmpA, QStringLiteral("select data_value from dic_data where id=:id"),
                 {{QStringLiteral("id"), WSTYPEID}}, true);
        if (FDQrytmpA.isActive() && FDQrytmpA.first())
            params.SysName = FDQrytmpA.asString(QStringLiteral("data_value"));
    }
    TSysSettings s;
    LoadSysSet_Sys(s);
    params.HospitalName = s.strHName;
    params.HospitalEName = s.strHEName;
    params.Advert = s.strAdvert;
    return params;
}

void TDMSQL::SetCaptionLanguage(const QLocale &locale)
{
    FCaptionsEn.clear();
    // Clearing first means that after a switch to Chinese, or without the caption table,
    // CaptionText gives the stored text.
    if (locale.language() == QLocale::Chinese || !TableExists(QStringLiteral("caption_en")))
        return;
    platform::data::Dataset q(&FDConn);
    q.setSql(QStringLiteral("SELECT zh, en FROM caption_en"));
    if (!q.open())
        return;
    for (bool more = q.first(); more; more = q.next())
        FCaptionsEn.insert(q.asString(QStringLiteral("zh")), q.asString(QStringLiteral("en")));
}

QString TDMSQL::CaptionText(const QString &stored) const
{
    const auto it = FCaptionsEn.constFind(stored);
    // A known caption with an empty English text also falls back to the stored one.
    return it == FCaptionsEn.cend() || it->isEmpty() ? stored : *it;
}

QString TDMSQL::ReportLabelText(const QString &text) const
{
    if (FCaptionsEn.isEmpty())
        return text;
    if (const auto whole = FCaptionsEn.constFind(text); whole != FCaptionsEn.cend())
        return *whole;
    // A label ends with a full-width colon, before the field it names.
    const int colon = int(text.indexOf(QChar(0xFF1A)));
    if (colon <= 0 || text.lastIndexOf(QLatin1Char('['), colon) >= 0)
        return text;
    const auto it = FCaptionsEn.constFind(text.left(colon + 1));
    return it == FCaptionsEn.cend() ? text : *it + text.mid(colon + 1);
}
