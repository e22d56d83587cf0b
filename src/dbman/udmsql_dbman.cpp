// Backup, restore and format import of the database module.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "db/utrigrams.h"
#include "dbman/uload_local_infor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::data::Connection;
using platform::data::CopyResult;

namespace {

// Schema of the backup_item table written into every backup file. CheckBackupTarget recognises a
// backup by this table, and BackupDB fills it from the local backup_item after all group tables
// are copied.
constexpr const char *kBackupItemDDL =
    "CREATE TABLE [backup_item] ([id] VARCHAR(36) NOT NULL UNIQUE,[code] VARCHAR(10),[name] VARCHAR(50),"
    "[default] TINYINT(1),CONSTRAINT [] PRIMARY KEY ([id]));";

// One table of a backup group: the group id it belongs to, the table name, and the script from
// backup_detail that creates the table in a backup file.
struct TDetail {
    QString item, table, ddl;
};

// Null when DMCTRL is not set, so text() falls back to the built-in string.
const TLang *lang() { return DMCTRL ? &DMCTRL->Lang : nullptr; }
// Reads a label through a member pointer; an empty translation counts as missing, so an empty
// Lbl_recoverydb gives "Restoring data".
QString text(QString TLang::*member, const char *fallback)
{
    const TLang *l = lang();
    return l && !(l->*member).isEmpty() ? l->*member : QString::fromUtf8(fallback);
}

// Table and index names that are put into SQL text come from backup_detail and sqlite_master, not
// from constants, so each one goes through this quoting.
QString quoted(const QString &name) { return Connection::quoteIdentifier(name); }

// Flushes a finished file to the disk before it is renamed into place.
bool syncPath(const QString &path, bool folder)
{
    // A folder has to be opened with O_DIRECTORY before it can be fsynced; syncing the folder
    // after a rename makes the new entry durable. Returns false when either the open or the fsync
    // fails.
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// When both paths exist, links are resolved and the canonical paths are compared. Otherwise the
// cleaned absolute paths are compared, so "/a/b/../db" matches "/a/db" even when one of them does
// not exist yet.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Copies the files under from that to lacks (same relative path and size counts as there),
// each under a temporary name renamed when complete.
TDMSQL::TDBManResult copyNewFiles(const QString &from, const QString &to)
{
    TDMSQL::TDBManResult r;
    // A missing source folder is not an error: the result reports success with zero files.
    if (!QFileInfo(from).isDir()) {
        r.ok = true; // nothing to copy
        return r;
    }
    const QDir src(from);
    // Hidden files and subfolders are included; each relative path rebuilds the same tree under
    // to.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = src.relativeFilePath(path);
        // Leftover .part files from an interrupted copy into this folder are skipped, so they
        // never spread to the other side.
        if (rel.endsWith(QLatin1String(".part")))
            continue;
        const QString dest = QDir(to).filePath(rel);
        const QFileInfo have(dest);
        // Size is the only test, so a file of equal size is kept as it is, and a partly written
        // file of a different size is copied again.
        if (have.exists() && have.size() == it.fileInfo().size())
            continue;
        if (!QDir().mkpath(QFileInfo(dest).absolutePath())) {
            r.Message = QStringLiteral("Cannot create the folder %1").arg(QFileInfo(dest).absolutePath());
            return r;
        }
        const QString part = dest + QStringLiteral(".part");
        // QFile::copy refuses to overwrite an existing file, so a stale .part from an earlier run
        // has to go first.
        QFile::remove(part);
        // The copy is flushed before the rename, so dest never names a partly written file, even
        // after a crash.
        if (!QFile::copy(path, part) || !syncPath(part, false)) {
            QFile::remove(part);
            r.Message = QStringLiteral("Cannot copy %1 to %2").arg(path, dest);
            return r;
        }
        // POSIX rename replaces an existing dest in one step, which is needed when a file of
        // another size is already there; QFile::rename would refuse.
        if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(dest).constData()) != 0) {
            QFile::remove(part);
            r.Message = QStringLiteral("Cannot copy %1 to %2").arg(path, dest);
            return r;
        }
        // Only files actually copied are counted; skipped ones are not.
        ++r.Files;
    }
    r.ok = true;
    return r;
}

} // namespace

void TDMSQL::LoadBackupList() { OpenFDQry(FDQryBakLst); }

// True when FileName is the open database or one of its companion files. Callers use it to refuse
// a path before writing to it.
bool TDMSQL::IsLiveDBFile(const QString &FileName) const
{
    // By device and inode: a link or another spelling of the path is the same file.
    struct stat f{};
    // An empty name, or a path that cannot be stat'ed (for example a file that does not exist), is
    // never taken as the live database.
    if (FileName.trimmed().isEmpty() || ::stat(QFile::encodeName(FileName).constData(), &f) != 0)
        return false;
    // The empty suffix checks the database itself; the others are SQLite's write-ahead log,
    // shared-memory file and rollback journal, each part of the live database's state.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        struct stat live{};
        if (::stat(QFile::encodeName(FConfig.DatabaseFile + QLatin1String(suffix)).constData(), &live) == 0 &&
            live.st_dev == f.st_dev && live.st_ino == f.st_ino)
            return true;
    }
    return false;
}

// Returns Absent when nothing is at the path, and Backup when the file opens with the backup
// password and holds backup_item. Anything else is Foreign, and What (when not null) receives a
// readable description of what is there.
TDMSQL::TBackupTarget TDMSQL::CheckBackupTarget(const QString &FileName, QString *What)
{
    const QFileInfo info(FileName);
    if (!info.exists())
        return TBackupTarget::Absent;
    const auto foreign = [What](const QString &what) {
        if (What)
            *What = what;
        return TBackupTarget::Foreign;
    };
    // Checked before any open, so the live database is never opened a second time through another
    // path and is never reported as a backup.
    if (IsLiveDBFile(FileName))
        return foreign(text(&TLang::Lbl_dbfilepath, "the station's database"));
    if (info.isDir())
        return foreign(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment());
    // Not a folder and not a regular file (a device, pipe or socket): described by the MIME type
    // guessed from its file information.
    if (!info.isFile())
        return foreign(QMimeDatabase().mimeTypeForFile(info).comment());
    // Open fails when the password does not decrypt the file, and a file that opens but lacks the
    // table is not counted. The connection lives only inside the lambda.
    const auto opensWith = [&FileName](const QString &password, const char *table) {
        Connection c;
        return c.open(FileName, password, Connection::OpenMode::ReadOnly) && c.tableExists(QString::fromLatin1(table));
    };
    if (opensWith(BackupPassword, "backup_item"))
        return TBackupTarget::Backup;
    // A format file opens with the format password and holds print_fmt; reporting it as Foreign
    // means a backup never writes over it.
    if (opensWith(FormatPassword, "print_fmt"))
        return foreign(text(&TLang::Lbl_fileisfmt, "a format file of this program"));
    // By what it holds: its name may well end in .bak.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
    // The MIME name is used when the type has no readable comment.
    return foreign(mime.comment().isEmpty() ? mime.name() : mime.comment());
}

void TDMSQL::LoadBakItem() { OpenFDQry(FDQryExpBakItem); }

// The facts are read through the station's own connection FDConn.
TDMSQL::TLocalDBInfor TDMSQL::LoadLocalDBInfor() { return ReadLocalDBInfor(FDConn); }

CopyResult TDMSQL::CopyRecords(Connection &Source, const QString &SourceSQL, const QVariantList &Params,
                               Connection &Target, const QString &TargetTable)
{
    // The position callback is read through a reference, so a progress window attached or detached
    // before the copy starts is honoured.
    const auto &position = DBManProgress.position;
    return platform::data::copyRows(Source, SourceSQL, Params, Target, TargetTable, [&position](qint64 n) {
        // Progress takes an int, so the row count is clamped: 3,000,000,000 rows copied are shown
        // as 2,147,483,647. The callback returns true, so it never stops the copy.
        if (position)
            position(int(qMin<qint64>(n, INT_MAX)));
        return true;
    });
}

namespace {

// The tables of the groups, as the local database defines them, group by group in the order given.
QList<TDetail> loadDetails(TDMSQL &sql, const QStringList &ids, QString *error)
{
    // Uses the shared query FDQrytmpA. On a failed query it returns an empty list with error set,
    // and callers must test error rather than emptiness, because a group that has no tables also
    // gives an empty list.
    QList<TDetail> list;
    for (const QString &id : ids) {
        sql.ExeFDQry(sql.FDQrytmpA, QStringLiteral("select * from backup_detail where item_id=:item_id"),
                     QVariantMap{{QStringLiteral("item_id"), id}}, true);
        if (!sql.FDQrytmpA.isActive()) {
            *error = QStringLiteral("Cannot read the backup groups: ") + sql.FDQrytmpA.lastError();
            return {};
        }
        // Tables are appended group by group in the order of ids, and within a group in the order
        // the query returns them.
        for (bool more = sql.FDQrytmpA.first(); more; more = sql.FDQrytmpA.next())
            list.append({id, sql.FDQrytmpA.asString(QStringLiteral("table_name")),
                         sql.FDQrytmpA.asString(QStringLiteral("table_ddl"))});
    }
    // Closed so that the next user of the shared query starts from a clean state.
    sql.FDQrytmpA.close();
    return list;
}

qint64 rowCount(Connection &conn, const QString &table)
{
    // The count only sizes the progress bar before the copy starts.
    return conn.scalar(QStringLiteral("select count(*) from ") + quoted(table)).toLongLong();
}

struct TDeclared {
    QString name, ddl;
};

// The indexes or triggers of a local table that the schema declares (not the indexes SQLite
// makes for its keys), with the statements that create them.
QList<TDeclared> declared(TDMSQL &sql, const QString &type, const QString &table, QString *error)
{
    // The "sql is not null" filter leaves out the automatic indexes SQLite builds for PRIMARY KEY
    // and UNIQUE, which have no statement and cannot be dropped or built again by one.
    QList<TDeclared> list;
    sql.ExeFDQry(sql.FDQrytmpA,
                 QStringLiteral("select name, sql from sqlite_master where type=:type and tbl_name=:t and sql is not null"),
                 QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("t"), table}}, true);
    // On failure error is set and the loop below finds no rows, so the list comes back empty.
    if (!sql.FDQrytmpA.isActive())
        *error = QStringLiteral("Cannot read the %1s of %2: %3").arg(type, table, sql.FDQrytmpA.lastError());
    for (bool more = sql.FDQrytmpA.first(); more; more = sql.FDQrytmpA.next())
        list.append({sql.FDQrytmpA.asString(QStringLiteral("name")), sql.FDQrytmpA.asString(QStringLiteral("sql"))});
    sql.FDQrytmpA.close();
    return list;
}

} // namespace

// Writes the chosen groups' tables, then their backup_item rows, into a new encrypted file beside
// FileName, and renames it onto FileName only when it is complete. r.Rows sums the rows of the
// group tables; the backup_item rows are not counted.
TDMSQL::TDBManResult TDMSQL::BackupDB(const QStringList &ItemID, const QString &FileName)
{
    TDBManResult r;
    const QFileInfo target(FileName);
    // A name of only spaces counts as no name.
    if (ItemID.isEmpty() || FileName.trimmed().isEmpty()) {
        r.Message = QStringLiteral("No group or no backup file was chosen");
        return r;
    }
    // Compared by path before anything is opened, so this catches the database file even when the
    // stat-based check in CheckBackupTarget cannot.
    if (sameFile(FileName, FConfig.DatabaseFile)) {
        r.Message = QStringLiteral("The backup file cannot be the database file itself: %1").arg(FileName);
        return r;
    }
    if (target.isDir()) {
        r.Message = QStringLiteral("%1 is a folder, not a file").arg(FileName);
        return r;
    }
    // Only an earlier backup is ever replaced (the window asks first).
    QString what;
    // Absent and Backup both go ahead. An earlier backup is replaced only by the rename at the
    // end, so it stays whole when this backup fails.
    if (CheckBackupTarget(FileName, &what) == TBackupTarget::Foreign) {
        r.Message = QStringLiteral("%1 is not a backup of this program (%2): it was not replaced").arg(FileName, what);
        return r;
    }
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        r.Message = QStringLiteral("The folder %1 does not exist").arg(folder);
        return r;
    }
    QString error;
    const QList<TDetail> details = loadDetails(*this, ItemID, &error);
    if (!error.isEmpty()) {
        r.Message = error;
        return r;
    }
    // What a backup killed earlier left in this folder goes first: its files are only ever
    // named like this one's.
    {
        // Matches only names built below: a leading dot, the target's name, twelve hex digits
        // taken from a UUID, then ".part" or SQLite's ".part-journal", for example
        // ".study.bak.3f2a9c01b7de.part". Other hidden files in the folder are left alone.
        static const QRegularExpression leftover(QStringLiteral("^\\..+\\.[0-9a-f]{12}\\.part(-journal)?$"));
        const QStringList names = QDir(folder).entryList({QStringLiteral(".*.part"), QStringLiteral(".*.part-journal")},
                                                         QDir::Files | QDir::Hidden);
        for (const QString &name : names)
            if (leftover.match(name).hasMatch() && QFile::remove(QDir(folder).filePath(name)) && Log)
                Log->Info(QStringLiteral("Unfinished backup file removed: ") + QDir(folder).filePath(name));
    }
    // Written beside the target under a name of its own; put in place when complete.
    const QString part = folder + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
    // The rollback journal SQLite may leave beside the part file is removed along with it.
    const auto removePart = [&part] {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    };
    // Undoes everything written so far, closes the progress window and logs the reason. It returns
    // r, so each check can end with return fail(...).
    const auto fail = [&](const QString &why) {
        if (FDConnExp.inTransaction())
            FDConnExp.rollback();
        FDConnExp.close();
        removePart();
        if (DBManProgress.close)
            DBManProgress.close();
        r.ok = false;
        r.Message = why;
        if (Log)
            Log->Error(QStringLiteral("DB backup failed: ") + why);
        return r;
    };
    // The backup takes patients' data off the station: recorded first, so the file holds its own record.
    QStringList tables;
    for (const TDetail &d : details)
        tables << d.table;
    QString auditError;
    // Recorded before any copying, so a backup that includes audit_log carries the record of
    // itself. If the record cannot be written, no file is created.
    if (!Audit(QStringLiteral("backup"), QString(), QString(),
               AuditDetail({{QStringLiteral("file"), QDir::toNativeSeparators(target.absoluteFilePath())},
                            {QStringLiteral("tables"), tables}}),
               &auditError))
        return fail(auditError);
    // FDConnExp is shared, so whatever it held before is closed first.
    FDConnExp.close();
    // The name contains a fresh UUID fragment, so this always creates a new file under the backup
    // password.
    if (!FDConnExp.open(part, BackupPassword, Connection::OpenMode::ReadWriteCreate))
        return fail(QStringLiteral("Cannot write the backup file in %1: %2").arg(folder, FDConnExp.lastError()));
    // One transaction for the whole file: nothing of it counts until it is renamed anyway.
    if (!FDConnExp.beginTransaction())
        return fail(FDConnExp.lastError());
    const QString title = text(&TLang::Lbl_exportfile, "Backing up data");
    const auto caption = [this](const QString &t, const QString &c) {
        if (DBManProgress.caption)
            DBManProgress.caption(t, c);
    };
    // For each table the progress is first set to 0 (no known length), the table is created, then
    // the row count becomes the progress maximum while the rows are copied.
    for (const TDetail &d : details) {
        if (DBManProgress.show)
            DBManProgress.show(0);
        caption(title, text(&TLang::Lbl_createdbtable, "Creating tables..."));
        QStringList statements;
        // A table's script may hold several statements (a table with its indexes, say), so it is
        // split and run one statement at a time.
        SplitSQLScript(d.ddl, statements);
        for (const QString &s : std::as_const(statements))
            if (!FDConnExp.execute(s))
                return fail(QStringLiteral("Cannot create the table %1 in the backup file: %2").arg(d.table, FDConnExp.lastError()));
        caption(title, text(&TLang::Lbl_seldata, "Reading data..."));
        const qint64 rows = rowCount(FDConn, d.table);
        if (DBManProgress.show)
            DBManProgress.show(int(qMin<qint64>(rows, INT_MAX)));
        caption(title, text(&TLang::Lbl_backdata, "Writing the backup file..."));
        // Rows go into the table of the same name that the script just created.
        const CopyResult c = CopyRecords(FDConn, QStringLiteral("select * from ") + quoted(d.table), {}, FDConnExp, d.table);
        if (!c.ok)
            return fail(c.error);
        r.Rows += c.rows;
    }
    caption(title, text(&TLang::Lbl_makeexpinfo, "Writing backup details..."));
    // backup_item uses the fixed layout above rather than the local one, so every backup file has
    // item columns of a known shape.
    if (!FDConnExp.execute(QString::fromLatin1(kBackupItemDDL)))
        return fail(FDConnExp.lastError());
    // One placeholder per group, bound in order: three groups give "in (?,?,?)".
    QStringList marks;
    QVariantList params;
    for (const QString &id : ItemID) {
        marks << QStringLiteral("?");
        params << id;
    }
    const CopyResult items = CopyRecords(FDConn,
                                         QStringLiteral("select * from backup_item where id in (") + marks.join(QLatin1Char(',')) +
                                             QStringLiteral(") order by code"),
                                         params, FDConnExp, QStringLiteral("backup_item"));
    if (!items.ok)
        return fail(items.error);
    // Only a committed file is closed, flushed and renamed; nothing before this point is visible
    // under FileName.
    if (!FDConnExp.commit())
        return fail(QStringLiteral("Cannot write the backup file: ") + FDConnExp.lastError());
    FDConnExp.close();
    if (!syncPath(part, false))
        return fail(QStringLiteral("Cannot write the backup file %1 to the disk").arg(part));
    // rename swaps out an earlier backup in one step, so the path holds either the old file or the
    // complete new one.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("Cannot put the backup file in place as %1").arg(FileName));
    // Its result is ignored because the file is already in place; this only makes the rename
    // itself durable.
    syncPath(folder, true);
    if (DBManProgress.close)
        DBManProgress.close();
    r.ok = true;
    return r;
}

// Replaces the local rows of the chosen groups' tables with those of a backup file, inside one
// transaction on FDConn. r.Rows counts the rows copied into every table except audit_log.
TDMSQL::TDBManResult TDMSQL::RecoveryDB(const QStringList &ItemID, const QString &FileName)
{
    TDBManResult r;
    const auto fail = [&](const QString &why) {
        FDConnExp.close();
        if (DBManProgress.close)
            DBManProgress.close();
        r.ok = false;
        r.Message = why;
        if (Log)
            Log->Error(QStringLiteral("DB restore failed: ") + why);
        return r;
    };
    if (ItemID.isEmpty())
        return fail(QStringLiteral("No group was chosen"));
    if (!QFileInfo(FileName).isFile())
        return fail(QStringLiteral("The backup file %1 does not exist").arg(FileName));
    // FDConnExp opens the backup read-only only to compare table layouts, and is closed again
    // before the file is attached.
    FDConnExp.close();
    if (!FDConnExp.open(FileName, BackupPassword, Connection::OpenMode::ReadOnly))
        return fail(FDConnExp.lastError());
    QString error;
    const QList<TDetail> details = loadDetails(*this, ItemID, &error);
    if (!error.isEmpty())
        return fail(error);
    // Every table must be there, with the local layout, before anything local is touched.
    for (const TDetail &d : details) {
        // Layouts are compared by column count only, and zero columns means the table is missing:
        // a backup table with 12 columns against a local one with 13 stops the restore before
        // anything changes.
        const qsizetype have = platform::data::tableColumns(FDConnExp, d.table).size();
        if (have == 0)
            return fail(QStringLiteral("The backup file holds no table %1: nothing was restored").arg(d.table));
        const qsizetype local = platform::data::tableColumns(FDConn, d.table).size();
        if (have != local)
            return fail(QStringLiteral("The table %1 of the backup file has %2 columns, the local one %3: nothing was restored")
                            .arg(d.table)
                            .arg(have)
                            .arg(local));
    }
    FDConnExp.close();
    // The backup file is attached to the station's connection, so that each table is copied
    // inside the database engine: into an emptied table with no indexes of its own, the stored
    // records move as they are, without being taken apart. Detached once the transaction ends.
    if (!FDConn.execute(QStringLiteral("ATTACH DATABASE ? AS restore_source KEY ?"), {FileName, BackupPassword}))
        return fail(QStringLiteral("Cannot read the backup file %1: %2").arg(FileName, FDConn.lastError()));
    // Declared before roomier and tx, so its destructor runs after theirs on every return,
    // including each fail, and the detach comes once the transaction is over.
    struct Detach {
        Connection &conn;
        ~Detach() { conn.execute(QStringLiteral("DETACH DATABASE restore_source")); }
    } detach{FDConn};
    // Building the indexes and search pieces again scans each restored table several times and
    // sorts what it finds: with the table in the page cache and the sorting in memory, the
    // restore keeps its pace as the database grows, instead of decrypting every page again for
    // every index and sorting through temporary files. The station's settings come back after.
    struct Roomier {
        Connection &conn;
        QVariant cache, temp, threads;
        explicit Roomier(Connection &c) : conn(c)
        {
            cache = conn.scalar(QStringLiteral("PRAGMA cache_size"));
            temp = conn.scalar(QStringLiteral("PRAGMA temp_store"));
            threads = conn.scalar(QStringLiteral("PRAGMA threads"));
            // A negative cache_size is counted in KiB: -524288 KiB is 512 MiB.
            conn.execute(QStringLiteral("PRAGMA cache_size=-524288")); // 512 MB at most, taken as used
            conn.execute(QStringLiteral("PRAGMA temp_store=MEMORY"));
            conn.execute(QStringLiteral("PRAGMA threads=2"));
        }
        ~Roomier()
        {
            const std::pair<const char *, QVariant> settings[] = {{"cache_size", cache}, {"temp_store", temp}, {"threads", threads}};
            for (const auto &[name, value] : settings)
                if (value.isValid())
                    conn.execute(QStringLiteral("PRAGMA %1=%2").arg(QLatin1String(name)).arg(value.toLongLong()));
            // Hands the cache memory taken for the restore back once the settings are restored.
            conn.execute(QStringLiteral("PRAGMA shrink_memory"));
        }
    } roomier{FDConn};
    // Declared last, so it ends before the settings are restored and before the backup is
    // detached.
    platform::data::Transaction tx(FDConn);
    if (!tx.isActive())
        return fail(QStringLiteral("Cannot start the restore: ") + FDConn.lastError());
    const QString title = text(&TLang::Lbl_recoverydb, "Restoring data");
    QStringList restored;
    QVariantMap auditOfBackup;
    for (const TDetail &d : details) {
        // Audit rows are never replaced: the local trail, newer than any backup, stays whole, and
        // the restore's own row says which backup trail (its length and last hash) was not taken.
        if (d.table == QLatin1String("audit_log")) {
            // audit_log is not added to restored and its rows are not counted in r.Rows; only the
            // size of the backup's trail and its last hash are read.
            auditOfBackup.insert(QStringLiteral("backup_audit_rows"),
                                 FDConn.scalar(QStringLiteral("select count(*) from restore_source.audit_log")));
            auditOfBackup.insert(QStringLiteral("backup_audit_last_hash"),
                                 FDConn.scalar(QStringLiteral("select hash from restore_source.audit_log order by seq desc limit 1")));
            continue;
        }
        restored << d.table;
        if (DBManProgress.show)
            DBManProgress.show(0);
        if (DBManProgress.caption)
            DBManProgress.caption(title, text(&TLang::Lbl_deletedata, "Clearing local data..."));
        // The table's own indexes, and the triggers that keep its search pieces, are set aside
        // while it is emptied and filled, and built again over the whole of it afterwards: quicker
        // than keeping them in step row by row. A failure rolls the drops back with the rest.
        const QList<TDeclared> indexes = declared(*this, QStringLiteral("index"), d.table, &error);
        const QList<TDeclared> triggers = declared(*this, QStringLiteral("trigger"), d.table, &error);
        if (!error.isEmpty())
            return fail(error + QStringLiteral(": nothing was restored"));
        // Qualified with main so that an index of the same name in the attached backup is never
        // touched.
        for (const TDeclared &ix : indexes)
            if (!FDConn.execute(QStringLiteral("drop index main.") + quoted(ix.name)))
                return fail(QStringLiteral("Cannot set aside the index %1: %2").arg(ix.name, FDConn.lastError()));
        for (const TDeclared &tr : triggers)
            if (!FDConn.execute(QStringLiteral("drop trigger main.") + quoted(tr.name)))
                return fail(QStringLiteral("Cannot set aside the trigger %1: %2").arg(tr.name, FDConn.lastError()));
        const QString table = quoted(d.table);
        // With the indexes and triggers gone, no trigger fires for each deleted row.
        if (!FDConn.execute(QStringLiteral("delete from main.") + table))
            return fail(QStringLiteral("Cannot clear the table %1: %2").arg(d.table, FDConn.lastError()));
        // The count sets the progress maximum before the copy.
        const qint64 rows = FDConn.scalar(QStringLiteral("select count(*) from restore_source.") + table).toLongLong();
        if (DBManProgress.show)
            DBManProgress.show(int(qMin<qint64>(rows, INT_MAX)));
        if (DBManProgress.caption)
            DBManProgress.caption(title, text(&TLang::Lbl_recoverydata, "Copying data from the backup..."));
        // select * fills the columns by position, so the backup's columns are taken in the order
        // the local table lists them.
        if (!FDConn.execute(QStringLiteral("insert into main.%1 select * from restore_source.%1").arg(table)))
            return fail(QStringLiteral("Cannot copy the table %1 from the backup: %2: nothing was restored")
                            .arg(d.table, FDConn.lastError()));
        // changes() gives the number of rows the insert just added, which is both the final
        // progress and this table's share of r.Rows.
        const qint64 copied = FDConn.changes();
        if (DBManProgress.position)
            DBManProgress.position(int(qMin<qint64>(copied, INT_MAX)));
        // Each index is built again from the exact statement saved from sqlite_master.
        for (const TDeclared &ix : indexes)
            if (!FDConn.execute(ix.ddl))
                return fail(QStringLiteral("Cannot build the index %1 of %2: %3: nothing was restored")
                                .arg(ix.name, d.table, FDConn.lastError()));
        // Tables that have search pieces get them built again from the restored rows here, because
        // the triggers that would keep them in step were dropped during the insert.
        for (const trigrams::Index *pieces : trigrams::all()) {
            if (d.table != QLatin1String(pieces->table))
                continue;
            for (const QString &statement : trigrams::rebuildSql(*pieces))
                if (!FDConn.execute(statement))
                    return fail(QStringLiteral("Cannot build the search pieces of %1: %2: nothing was restored")
                                    .arg(d.table, FDConn.lastError()));
        }
        // Triggers come back last, so neither the index builds nor the search-piece rebuild set
        // them off.
        for (const TDeclared &tr : triggers)
            if (!FDConn.execute(tr.ddl))
                return fail(QStringLiteral("Cannot make the trigger %1 of %2 again: %3: nothing was restored")
                                .arg(tr.name, d.table, FDConn.lastError()));
        r.Rows += copied;
    }
    // The audit detail joins what was read from the backup's trail with the file, the restored
    // tables and the row total.
    QVariantMap detail = auditOfBackup;
    detail.insert(QStringLiteral("file"), QDir::toNativeSeparators(QFileInfo(FileName).absoluteFilePath()));
    detail.insert(QStringLiteral("tables"), restored);
    detail.insert(QStringLiteral("rows"), r.Rows);
    QString auditError;
    // The audit row is written inside the same transaction, so the restore and its record are
    // committed together or not at all.
    if (!Audit(QStringLiteral("restore"), QString(), QString(), AuditDetail(detail), &auditError))
        return fail(QStringLiteral("Cannot record the restore: %1: nothing was restored").arg(auditError));
    if (!tx.commit())
        return fail(QStringLiteral("Cannot store the restored rows: ") + FDConn.lastError());
    if (DBManProgress.close)
        DBManProgress.close();
    r.ok = true;
    return r;
}

// Images go to a folder beside the backup file that takes the last part of the image folder's
// name: with images in /data/Images and a backup at /mnt/b/x.bak it is /mnt/b/Images. "Imglib" is
// used when that name is empty.
QString TDMSQL::BackupImageFolder(const QString &FileName) const
{
    const QString name = QDir(FConfig.ImageFolder).dirName();
    return QFileInfo(FileName).absoluteDir().filePath(name.isEmpty() ? QStringLiteral("Imglib") : name);
}

TDMSQL::TDBManResult TDMSQL::BackupImages(const QString &FileName)
{
    // Only files missing from the backup folder, or of a different size there, are copied, so the
    // same folder serves backup after backup; files are never deleted from it.
    TDBManResult r = copyNewFiles(FConfig.ImageFolder, BackupImageFolder(FileName));
    if (!r.ok && Log)
        Log->Error(QStringLiteral("Image backup failed: ") + r.Message);
    return r;
}

TDMSQL::TDBManResult TDMSQL::RestoreImages(const QString &FileName)
{
    // Files are added or replaced when their size differs; local images that the backup does not
    // hold are kept.
    TDBManResult r = copyNewFiles(BackupImageFolder(FileName), FConfig.ImageFolder);
    if (!r.ok && Log)
        Log->Error(QStringLiteral("Image restore failed: ") + r.Message);
    return r;
}
