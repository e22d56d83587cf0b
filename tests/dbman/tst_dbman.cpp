// Backup, restore and format import on real encrypted files: the scripted round trip through
// the window, bad files and targets, restores killed at random moments, the image folder copy,
// and the local facts.

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "app/umain.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dbman/udbman.h"
#include "dbman/udbmanwindows.h"
#include "dbman/uget_dir_size.h"
#include "dbman/uload_local_infor.h"
#include "platform/widgets/dbgrid.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QtTest>

#include <csignal>

using platform::data::Connection;

namespace {

// Runs backup, restore and format import through the database-management window and the TDMSQL
// calls against real encrypted SQLite files, which DbManDb builds in a temporary folder. Most
// checks take a fingerprint hash before and after an operation. A restore must reproduce the
// backed-up rows and indexes exactly, and a refused or failed operation must leave the live
// database as it was. Window tests find TfrmDBMan's widgets by object name and queue the scripted
// dialog answers before each click. The killed-restore test starts this same executable again with
// --restore-child, which main sends to restoreChild instead of the test runner; kGroups holds the
// five backup group ids, passed whole or singly to BackupDB and RecoveryDB.
const QStringList kGroups{QStringLiteral("370455FE-844A-5AA9-824F-BF68F2E7B6EC"),
                          QStringLiteral("9A1A3CC1-A9AD-52FA-A2E0-C287C0AD1BC4"),
                          QStringLiteral("6EE3E6BB-496F-5636-B872-9B20EFEDB83E"),
                          QStringLiteral("A772C6F3-074F-5883-BDDD-964895B95E9F"),
                          QStringLiteral("E8106448-2196-5147-A4EF-C85B749D881A")};

// Every row of every table of the backup groups, hashed in storage order.
QByteArray fingerprint(Connection &conn)
{
    // One running SHA-256 over the table names, index definitions and row values, so any
    // difference in any of them changes the result.
    QCryptographicHash h(QCryptographicHash::Sha256);
    Connection &c = conn;
    QStringList tables;
    {
        // The audit trail only grows (every backup and restore adds its row): it is checked apart.
        auto st = c.prepare(QStringLiteral("select table_name from backup_detail where table_name<>'audit_log' "
                                           "order by item_id, table_name"));
        // The tables come from backup_detail, sorted by item and name, so two databases with the
        // same content hash the same whatever order the tables were created in.
        while (st.step() == platform::data::Statement::Row)
            tables << st.value(0).toString();
    }
    for (const QString &t : std::as_const(tables)) {
        // The table name goes in first, so rows that move from one table to another still change
        // the hash.
        h.addData(t.toUtf8());
        // Its indexes as well: a restore sets them aside and builds them again.
        h.addData(c.scalar(QStringLiteral("select group_concat(name || ':' || sql, ';') from (select name, sql from sqlite_master "
                                          "where type='index' and tbl_name=? and sql is not null order by name)"),
                           {t})
                      .toByteArray());
        // Rows are read in rowid order, so a restore that puts back the same rows under other
        // rowids gives a different hash, not an equal one.
        auto st = c.prepare(QStringLiteral("select * from ") + Connection::quoteIdentifier(t) + QStringLiteral(" order by rowid"));
        // A table that can't be read, for example one dropped from the database, returns a
        // readable marker instead of a hash, so a comparison fails and shows the error text.
        if (!st.isValid())
            return "unreadable: " + c.lastError().toUtf8();
        while (st.step() == platform::data::Statement::Row)
            for (int i = 0; i < st.columnCount(); ++i) {
                const QVariant v = st.value(i);
                // The type id and a separator go in with each value, so the integer 1 and the text
                // "1" differ, and the values "ab","c" differ from "a","bc".
                h.addData(QByteArray::number(v.typeId()) + ':' + v.toByteArray() + '|');
            }
    }
    return h.result().toHex();
}

// Opens a database file on its own connection, so a file written by another process can be
// compared with a hash of the live connection.
QByteArray fingerprintFile(const QString &path, const QString &password)
{
    Connection c;
    // ReadWrite without create: a missing or unreadable file gives an "unopened:" marker rather
    // than the hash of a new empty database.
    if (!c.open(path, password, Connection::OpenMode::ReadWrite))
        return "unopened: " + c.lastError().toUtf8();
    return fingerprint(c);
}

// A filled database: studies with images, and a row more in the tables of the other groups.
struct DbManDb : ListsDb {
    // Holds the backup targets and format files of one test and is removed with the fixture, so
    // tests don't see each other's files.
    QTemporaryDir work;
    DbManDb(int studies = 6)
    {
        // ok comes from ListsDb; when its setup failed the constructor stops here and each test's
        // QVERIFY(d.ok) ends the test.
        if (!ok)
            return;
        // The image folder the database module was configured with at start-up.
        QDir().mkpath(db.ctrl->LocalIMG + QStringLiteral("2024-05"));
        ClinicData c{sql()};
        // One transaction around all studies keeps the large fixtures (3000 studies in the
        // killed-restore test) quick to build.
        sql().FDConn.beginTransaction();
        for (int i = 0; i < studies; ++i)
            c.study(QStringLiteral("2024-05-%1 09:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')), QVariant(), 0, true, 2);
        sql().FDConn.commit();
        // The doubled quote stores the name Dept 'A'; the one-group restore later checks that the
        // quote comes back intact.
        exec(QStringLiteral("insert into req_dept (id, gen_code, name) values ('D-1', '91', 'Dept ''A''')"));
        exec(QStringLiteral("insert into query_list (id, code, name, sql_txt) values ('Q-1', '01', 'Q', 'select 1')"));
        // The hospital name read back by the main-window test after a full restore.
        exec(QStringLiteral("update sys_infor set content='Lumora 人民医院' where sys_code='hospital_name'"));
        // The one image file, 3000 bytes: the image copy reports one file for it, and the window's
        // media size shows 3000 bytes for a fixture with no other files.
        TestEnv::writeFile(db.ctrl->LocalIMG + QStringLiteral("2024-05/a.jpg"), QByteArray(3000, 'a'));
    }
    // Path of a file inside this fixture's temporary folder.
    QString file(const char *name) const { return work.filePath(QString::fromLatin1(name)); }
    // A format file: the local layout of the four tables, one new and one clashing print format
    // (and a workstation copy, which is never imported), a saved query with its parameters and
    // columns.
    QString formatFile()
    {
        // The format file is encrypted with FormatPassword, the password the format import opens
        // it with.
        const QString fmt = file("f.fmt");
        Connection c;
        if (!c.open(fmt, sql().FormatPassword))
            return {};
        // Each table is created from the live database's own CREATE statement, so the format file
        // has the same columns as the local tables; any failure returns an empty path.
        for (const char *t : {"print_fmt", "query_list", "query_param", "query_col"})
            if (!c.execute(scalar(QStringLiteral("select sql from sqlite_master where type='table' and name=?"),
                                  {QString::fromLatin1(t)})
                               .toString()))
                return {};
        // PF-NEW (code 91) is a new master, PF-01 clashes with the existing master 01, and PF-WS
        // has template 0, a workstation copy; query Q-F (code 07) has two parameters and three
        // columns.
        const bool filled =
            c.execute(QStringLiteral("insert into print_fmt (id,code,name,template,format,pic_amt) values "
                                     "('PF-NEW','91','New layout',1,x'7B7D',2),('PF-01','01','Replaced',1,x'7B7D',0),"
                                     "('PF-WS','92','A copy',0,x'7B7D',0)")) &&
            c.execute(QStringLiteral("insert into query_list (id,code,name,sql_txt) values ('Q-F','07','Daily','select :d')")) &&
            c.execute(QStringLiteral("insert into query_param (id,query_id,name,param_name,data_type) values "
                                     "('QP-1','Q-F','Day','d','date'),('QP-2','Q-F','Room','r','text')")) &&
            c.execute(QStringLiteral("insert into query_col (query_id,col_index,col_name,col_width) values "
                                     "('Q-F',0,'a',80),('Q-F',1,'b',90),('Q-F',2,'c',100)"));
        // An empty path tells the caller that the file could not be filled.
        return filled ? fmt : QString();
    }
    // A change in every group: rows edited, deleted and added.
    void damage()
    {
        // Every group gets a change, so a restore of all groups that didn't bring back each of
        // them would leave a different fingerprint.
        exec(QStringLiteral("update patient_infor set name='changed'"));
        // Deleting the even rowids keeps half the studies, so the restore must both update and add
        // rows.
        exec(QStringLiteral("delete from study_infor where rowid % 2 = 0"));
        exec(QStringLiteral("delete from req_dept"));
        exec(QStringLiteral("update user_list set display_name='x'"));
        exec(QStringLiteral("update sys_infor set content='other'"));
        exec(QStringLiteral("insert into query_list (id, code, name) values ('Q-2', '02', 'new')"));
        exec(QStringLiteral("delete from print_fmt"));
    }
};

// Ticks every row of the window's grid.
void tick(QWidget *w, const char *grid)
{
    // Ticks all rows of the named DBGrid, so the window's action works on every listed item.
    child<platform::widgets::DBGrid>(w, grid)->checkAll();
}

} // namespace

// The test class; each private slot is one test, and each slot ending in _data supplies the rows
// its test of the same name runs once per row.
class TestDbMan : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void backupAndRestoreThroughWindow();
    void badBackupTargets_data();
    void badBackupTargets();
    void backupOntoExistingFile_data();
    void backupOntoExistingFile();
    void defaultFolderOnAnotherDrive();
    void badRestoreFiles_data();
    void badRestoreFiles();
    void killedRestoreLeavesBeforeOrAfter();
    void formatImport();
    void backupClearsWhatAKilledOneLeft();
    void importedFormatReachesThisStation();
    void localFactsAndMeasurement();
    void restoreCountsInTheMainWindowAtOnce();
    void screenshots();
};

void TestDbMan::backupAndRestoreThroughWindow()
{
    // The default six studies.
    DbManDb d;
    QVERIFY(d.ok);
    // The state the restore must reproduce exactly.
    const QByteArray original = fingerprint(d.sql().FDConn);
    const QString bak = d.file("all.bak");
    {
        TfrmDBMan w(*d.db.ctrl, d.sql());
        // With no other fixed drive set up, the proposed backup file sits in the database's own
        // folder.
        QVERIFY(w.DefaultBackupFile().startsWith(d.db.ctrl->LocalDB));
        QVERIFY(w.DefaultBackupFile().endsWith(QStringLiteral(".bak")));
        type(&w, "edtBakFile", bak);
        click(&w, "btnBakSelectAll");
        child<QCheckBox>(&w, "chkCopyImages")->setChecked(true);
        // The answer to the window's confirmation is queued before the click, since the scripted
        // dialog pops it when asked.
        d.db.dialogs.confirmAnswers << true;
        click(&w, "btnDBBackup");
        // Select-all and the image copy together: one success message naming one copied image, the
        // fixture's a.jpg.
        QCOMPARE(d.db.dialogs.messages().last(),
                 d.lang().Msg_backup_success + QLatin1Char('\n') + FormatOr(d.lang().Msg_images_copied, {1}));
    }
    // The log names the six selected items and the typed target.
    QVERIFY(d.db.log().contains(QStringLiteral("DB backup start: items=6 target=") + bak));
    // Images are copied into an Imglib folder beside the backup file, keeping their subfolder.
    QVERIFY(QFile::exists(d.file("Imglib/2024-05/a.jpg")));

    // Damage the data and remove the image, so the restore has both to bring back.
    d.damage();
    QFile::remove(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/a.jpg"));
    // Without this check, a damage() that changed nothing would let the equality after the restore
    // pass without proving anything.
    QVERIFY(fingerprint(d.sql().FDConn) != original);
    {
        TfrmDBMan w(*d.db.ctrl, d.sql());
        d.db.dialogs.fileAnswers << bak;
        // Picking the file loads its item list; the six items match what the backup wrote.
        click(&w, "btnSelRecFile");
        QCOMPARE(d.sql().FDQryExpBakItem.rowCount(), 6);
        tick(&w, "grdRecItem");
        child<QCheckBox>(&w, "chkRestoreImages")->setChecked(true);
        d.db.dialogs.confirmAnswers << true;
        click(&w, "btnRecovery");
        QCOMPARE(d.db.dialogs.messages().last(),
                 d.lang().Msg_import_success + QLatin1Char('\n') + FormatOr(d.lang().Msg_images_copied, {1}));
    }
    // The whole-window round trip gives back every row, in rowid order, and every index.
    QCOMPARE(fingerprint(d.sql().FDConn), original);
    // The image comes back byte for byte from the Imglib copy.
    QCOMPARE(TestEnv::readFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/a.jpg")), QByteArray(3000, 'a'));
    QVERIFY(d.db.log().contains(QStringLiteral("DB restore done")));

    // One group restores that group's tables only; the backup lists only the groups written.
    QVERIFY(d.sql().BackupDB({kGroups[1]}, d.file("dict.bak")).ok);
    // req_dept is in the backed-up group, patient_infor is not: the restore must bring back the
    // first and leave the second alone.
    d.exec(QStringLiteral("delete from req_dept"));
    d.exec(QStringLiteral("update patient_infor set name='kept'"));
    // Cache size and temp store as set before the restore, compared after it.
    const QVariantList settings{d.scalar(QStringLiteral("PRAGMA cache_size")), d.scalar(QStringLiteral("PRAGMA temp_store"))};
    // RecoveryDB is called directly here, without the window.
    const TDMSQL::TDBManResult r = d.sql().RecoveryDB({kGroups[1]}, d.file("dict.bak"));
    QVERIFY2(r.ok, qPrintable(r.Message));
    // The room the restore took for itself is given back.
    QCOMPARE((QVariantList{d.scalar(QStringLiteral("PRAGMA cache_size")), d.scalar(QStringLiteral("PRAGMA temp_store"))}),
             settings);
    // The row and its quoted name are back.
    QCOMPARE(d.scalar(QStringLiteral("select name from req_dept where id='D-1'")).toString(), QStringLiteral("Dept 'A'"));
    // Every patient still has the name set after the backup, so the one-group restore didn't touch
    // their table.
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from patient_infor where name<>'kept'")).toInt(), 0);
    // The backup file opens with BackupPassword on its own connection, and its item list has one
    // row, the group written.
    QVERIFY(d.sql().ConnectExpDB(d.file("dict.bak"), d.sql().BackupPassword));
    d.sql().LoadBakItem();
    QCOMPARE(d.sql().FDQryExpBakItem.rowCount(), 1);
    // A second image copy takes only what is new.
    QCOMPARE(d.sql().BackupImages(bak).Files, 0);
}

void TestDbMan::badBackupTargets_data()
{
    QTest::addColumn<QString>("kind");
    // Each row names one kind of bad target; badBackupTargets chooses the path or the size limit
    // from it.
    QTest::newRow("live database") << "live";
    QTest::newRow("missing folder") << "nofolder";
    QTest::newRow("full disk, existing backup kept") << "full";
    QTest::newRow("folder as target") << "folder";
}

void TestDbMan::badBackupTargets()
{
    QFETCH(QString, kind);
    // Forty studies make the full backup large enough to run into the size limit of the "full"
    // row.
    DbManDb d(40);
    QVERIFY(d.ok);
    QString target = d.file("t.bak");
    // An earlier backup of one group: the only kind of file a backup may replace.
    QVERIFY(d.sql().BackupDB({kGroups[1]}, target).ok);
    QByteArray before = TestEnv::readFile(target);
    std::unique_ptr<FileSizeLimit> limit;
    // live points at the database's own file, nofolder at a path under a folder that doesn't
    // exist, folder at the temporary folder itself; full keeps t.bak.
    if (kind == QLatin1String("live"))
        target = d.sql().FDConn.path();
    else if (kind == QLatin1String("nofolder"))
        target = d.file("no/such/t.bak");
    else if (kind == QLatin1String("folder"))
        target = d.work.path();
    if (kind == QLatin1String("live"))
        before = TestEnv::readFile(target);
    const QByteArray data = fingerprint(d.sql().FDConn);
    // The limit is made only around the BackupDB call and released right after it, so the checks
    // that follow read files without it.
    if (kind == QLatin1String("full"))
        limit = std::make_unique<FileSizeLimit>(20000);
    // A backup of all groups, which must fail in each row.
    const TDMSQL::TDBManResult r = d.sql().BackupDB(kGroups, target);
    limit.reset();
    QVERIFY(!r.ok);
    QVERIFY(!r.Message.isEmpty());
    // The live database is unchanged in each row, including the one whose target is its own file.
    QCOMPARE(fingerprint(d.sql().FDConn), data);
    // For nofolder and folder there is no file at the target to compare.
    if (kind != QLatin1String("nofolder") && kind != QLatin1String("folder"))
        QCOMPARE(TestEnv::readFile(target), before);
    // Nothing half-written is left beside the target.
    QCOMPARE(QDir(d.work.path()).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden).size(), 0);
}

void TestDbMan::backupOntoExistingFile_data()
{
    // existing names what sits at the target; answer is the reply to the replace question.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("answer");
    QTest::newRow("earlier backup, kept") << "backup" << false;
    QTest::newRow("earlier backup, replaced") << "backup" << true;
    QTest::newRow("text file") << "text" << true;
    QTest::newRow("format file") << "format" << true;
}

// A backup typed onto an existing file: an earlier backup is replaced only when the user says
// so; anything else is refused, named, and left as it was.
void TestDbMan::backupOntoExistingFile()
{
    QFETCH(QString, existing);
    QFETCH(bool, answer);
    // The default six-study fixture.
    DbManDb d;
    QVERIFY(d.ok);
    const QString target = d.file("earlier.bak");
    if (existing == QLatin1String("backup")) {
        // The earlier backup of the second group only; a replaced file would list the first group
        // instead.
        QVERIFY(d.sql().BackupDB({kGroups[1]}, target).ok); // group 02 only
    } else if (existing == QLatin1String("text")) {
        // A text file, repeated to 50 lines, that must not be taken for a backup.
        QVERIFY(TestEnv::writeFile(target, QByteArray("病历摘要 notes\n").repeated(50)));
    } else {
        Connection c;
        // An encrypted format file with one table, also not a backup.
        QVERIFY(c.open(target, d.sql().FormatPassword, Connection::OpenMode::ReadWriteCreate));
        QVERIFY(c.execute(QStringLiteral("create table print_fmt (id text)")));
    }
    const QByteArray before = TestEnv::readFile(target);
    platform::ScriptedDialogService &dialogs = d.db.dialogs;
    {
        TfrmDBMan w(*d.db.ctrl, d.sql());
        type(&w, "edtBakFile", target);
        // Only the first row of the backup grid is ticked, so the new backup holds one group.
        child<platform::widgets::DBGrid>(&w, "grdBakItem")->setRowChecked(0, true);
        // The first answer goes to the replace question; a true follows for any confirmation after
        // it.
        dialogs.confirmAnswers << answer << true;
        // Earlier dialog calls are cleared, so calls.first() is this click's first dialog.
        dialogs.calls.clear();
        click(&w, "btnDBBackup");
    }
    const QString replace = FormatOr(d.lang().Msg_backup_replace_confirm, {target});
    if (existing == QLatin1String("backup")) {
        // An earlier backup is asked about first, with the target path in the question.
        QCOMPARE(dialogs.calls.first().kind, QStringLiteral("confirm"));
        QCOMPARE(dialogs.calls.first().text, replace);
        if (answer) {
            QCOMPARE(dialogs.messages().last(), d.lang().Msg_backup_success);
            QVERIFY(TestEnv::readFile(target) != before);
            QVERIFY(d.sql().ConnectExpDB(target, d.sql().BackupPassword));
            d.sql().LoadBakItem();
            // The replaced file now lists the first group, the one ticked, not the second group of
            // the earlier backup.
            QCOMPARE(d.sql().FDQryExpBakItem.asString(QStringLiteral("id")), kGroups[0]);
            // The backup file's connection is closed again before the fixture is removed.
            d.sql().FDConnExp.close();
        } else {
            // After No there is no message and no write.
            QCOMPARE(dialogs.calls.size(), 1); // nothing more asked, nothing written
            QCOMPARE(TestEnv::readFile(target), before);
        }
    } else {
        // Anything but a backup gets one error message and no question.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(dialogs.calls.first().kind, QStringLiteral("message"));
        QCOMPARE(dialogs.calls.first().icon, platform::DialogService::Icon::Error);
        const QString shown = dialogs.calls.first().text;
        // The template is formatted with a \x01 placeholder for the reason and split there, so the
        // text before and after the reason can be checked; a template "%1 is no backup: %2." would
        // give "<target> is no backup: " and ".".
        const QStringList around = FormatOr(d.lang().Msg_backup_not_backup, {target, QStringLiteral("\x01")}).split(QChar(1));
        QVERIFY2(around.size() == 2 && shown.startsWith(around[0]) && shown.endsWith(around[1]), qPrintable(shown));
        // The reason part differs: a format file is named as such, a text file as text.
        if (existing == QLatin1String("format"))
            QVERIFY2(shown.contains(d.lang().Lbl_fileisfmt), qPrintable(shown));
        else
            QVERIFY2(shown.contains(QStringLiteral("text"), Qt::CaseInsensitive) || shown.contains(QStringLiteral("文本")),
                     qPrintable(shown));
        QCOMPARE(TestEnv::readFile(target), before);
        // The data operation refuses it on its own, too.
        const TDMSQL::TDBManResult r = d.sql().BackupDB(kGroups, target);
        QVERIFY(!r.ok);
        QCOMPARE(TestEnv::readFile(target), before);
    }
}

// With a second fixed drive the backup is proposed there, and the window says where it goes.
void TestDbMan::defaultFolderOnAnotherDrive()
{
    DbManDb d;
    QVERIFY(d.ok);
    const QString other = d.db.env.root() + QStringLiteral("/drive2");
    QVERIFY(QDir().mkpath(other));
    // A second fixed drive of 500 << 30 bytes, that is 500 GiB, is added to the scripted drive
    // list.
    d.db.drives.list << platform::os::Drive{other, platform::os::Drive::Type::Fixed, qint64(500) << 30};
    TfrmDBMan w(*d.db.ctrl, d.sql());
    // The backup folder is proposed on that drive, not beside the database.
    QCOMPARE(w.DefaultBackupFolder(), other + QStringLiteral("/LumoraBackup/"));
    const QString file = child<QLineEdit>(&w, "edtBakFile")->text();
    QVERIFY(file.startsWith(other + QStringLiteral("/LumoraBackup/")));
    const QString said = child<QLabel>(&w, "lblBakTarget")->text();
    // The label names both the folder and the other drive.
    QVERIFY2(said.contains(other + QStringLiteral("/LumoraBackup")) && said.contains(FormatOr(d.lang().Lbl_bakotherdrive, {other})),
             qPrintable(said));
    click(&w, "btnBakSelectAll");
    d.db.dialogs.confirmAnswers << true;
    click(&w, "btnDBBackup");
    QCOMPARE(d.db.dialogs.messages().last(), d.lang().Msg_backup_success);
    // The backup is written at the proposed path, in a folder that didn't exist before.
    QVERIFY(QFileInfo(file).isFile());
    // Typed into the database's own folder, the window says the drive is the same.
    type(&w, "edtBakFile", d.db.ctrl->LocalDB + QStringLiteral("x.bak"));
    QVERIFY(child<QLabel>(&w, "lblBakTarget")->text().endsWith(d.lang().Lbl_baksamedrive));
}

void TestDbMan::badRestoreFiles_data()
{
    QTest::addColumn<QString>("kind");
    // Each row names one way the backup file is bad; badRestoreFiles spoils the file to match.
    QTest::newRow("not a backup") << "text";
    QTest::newRow("wrong password") << "password";
    QTest::newRow("group table missing") << "missing";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("no such file") << "none";
}

void TestDbMan::badRestoreFiles()
{
    QFETCH(QString, kind);
    // 300 studies make the backup large enough that cutting it in half cuts into table data.
    DbManDb d(300);
    QVERIFY(d.ok);
    const QString bak = d.file("b.bak");
    // A valid backup of all groups, spoiled below according to the row.
    QVERIFY(d.sql().BackupDB(kGroups, bak).ok);
    if (kind == QLatin1String("text"))
        TestEnv::writeFile(bak, QByteArray("id,name\n1,2\n").repeated(200));
    else if (kind == QLatin1String("password"))
        d.sql().BackupPassword = QStringLiteral("other");
    else if (kind == QLatin1String("missing")) {
        Connection c;
        QVERIFY(c.open(bak, d.sql().BackupPassword));
        // One group's table is dropped from the backup, so the file no longer holds every table of
        // its groups.
        QVERIFY(c.execute(QStringLiteral("drop table study_diag")));
    } else if (kind == QLatin1String("cut")) {
        QFile f(bak);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The file is cut to half its size.
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == QLatin1String("none"))
        QFile::remove(bak);
    // Damaged after the backup, so any restore that did run would change the fingerprint.
    d.damage();
    const QByteArray data = fingerprint(d.sql().FDConn);
    const TDMSQL::TDBManResult r = d.sql().RecoveryDB(kGroups, bak);
    QVERIFY(!r.ok);
    QVERIFY(!r.Message.isEmpty());
    // A failed restore leaves the database exactly as the damage left it.
    QCOMPARE(fingerprint(d.sql().FDConn), data);
    // And leaves no transaction open on the live connection.
    QVERIFY(!d.sql().FDConn.inTransaction());
}

// The child of the killed-restore test: restores the groups from a backup file into a database.
static int restoreChild(const QString &db, const QString &bak, const QString &logDir)
{
    // The child's own log, set as the global Log before any database call.
    TLog log;
    log.SetLogDir(logDir);
    Log = &log;
    TDMSQLConfig config;
    config.DatabaseFile = db;
    config.Password = QString::fromLatin1(DefaultLocalDBPassword);
    TDMSQL sql(config);
    // Exit code 2 means the database didn't open, 1 that the restore failed, 0 that it succeeded.
    if (!sql.FDConn.open(db, config.Password, Connection::OpenMode::ReadWrite))
        return 2;
    // The ready line, flushed at once, tells the parent that the database is open, so its timing
    // and kills start from here.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return sql.RecoveryDB(kGroups, bak).ok ? 0 : 1;
}

void TestDbMan::killedRestoreLeavesBeforeOrAfter()
{
    // 3000 studies make the restore long enough to land kills inside it.
    DbManDb d(3000);
    QVERIFY(d.ok);
    const QString bak = d.file("k.bak");
    QVERIFY(d.sql().BackupDB(kGroups, bak).ok);
    // after is the state a finished restore must give, before the damaged state a rolled-back one
    // must keep.
    const QByteArray after = fingerprint(d.sql().FDConn);
    d.damage();
    const QByteArray before = fingerprint(d.sql().FDConn);
    const QString pristine = d.file("pristine.db");
    // The checkpoint puts the whole WAL into the main file, so copying the main file alone copies
    // the damaged state.
    QVERIFY(d.sql().FDConn.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))); // all of it in the file
    QVERIFY(QFile::copy(d.sql().FDConn.path(), pristine));
    const QString pw = QString::fromLatin1(DefaultLocalDBPassword);

    // How long an undisturbed restore takes, to spread the kills over it.
    const QString db = d.file("victim.db");
    // Starts this executable as the child and waits up to 30 s for its ready line; false if it
    // didn't start or say ready.
    const auto runChild = [&](QProcess &p) {
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-child"), db, bak, d.file("logs")});
        return p.waitForStarted() && p.waitForReadyRead(30000);
    };
    // A fresh copy of the damaged database for the timed run.
    QFile::remove(db);
    QVERIFY(QFile::copy(pristine, db));
    QElapsedTimer t;
    QProcess whole;
    QVERIFY(runChild(whole));
    // The timer starts at the ready line and so measures the restore only, not the child's start.
    t.start();
    QVERIFY(whole.waitForFinished(60000));
    QCOMPARE(whole.exitCode(), 0);
    // At least 5 ms, so the slices below are never empty; an undisturbed restore must give after.
    const qint64 span = qMax<qint64>(t.elapsed(), 5);
    QCOMPARE(fingerprintFile(db, pw), after);

    // Each trial kills at a moment of its own slice of the restore's span (and a little past it),
    // so kills land before, during and after the commit.
    constexpr int kTrials = 25;
    // Kills reach a quarter past the span: with span 800 ms, reach is 1000 ms, each of the 25
    // slices is 40 ms, and trial i kills at 40·i plus a random 0 to 39 ms.
    const qint64 reach = span + span / 4;
    int asBefore = 0, asAfter = 0;
    const auto trial = [&](qint64 delay) {
        // The journal, WAL and shared-memory files of the last killed child are removed, so they
        // can't be applied to the fresh copy.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(db + QLatin1String(suffix));
        if (!QFile::copy(pristine, db))
            return QByteArray("cannot copy the database");
        QProcess p;
        if (!runChild(p))
            return QByteArray("the child did not start");
        // Sleeps the chosen delay after the ready line, then kills the child with SIGKILL, which
        // it can't catch.
        QThread::msleep(std::max<qint64>(0, delay));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(30000);
        // Opening the file lets SQLite recover from what the killed process left; the result must
        // be one of the two whole states.
        const QByteArray now = fingerprintFile(db, pw);
        if (now == before)
            ++asBefore;
        else if (now == after)
            ++asAfter;
        return now;
    };
    QList<qint64> delays;
    for (int i = 0; i < kTrials; ++i)
        delays << reach * i / kTrials + QRandomGenerator::global()->bounded(qMax<qint64>(reach / kTrials, 1));
    // Both ends must be seen, or the kills missed the restore; a loaded machine may need a kill
    // at once or after the whole span again.
    for (int i = 0; i < delays.size(); ++i) {
        const QByteArray now = trial(delays[i]);
        // Any other fingerprint would mean a half-done restore survived the kill.
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("kill after %1 ms: %2").arg(delays[i]).arg(QString::fromUtf8(now))));
        // On the last delay, when one end was never seen, one more delay is added, up to five: 0
        // when nothing stayed as before, otherwise twice the span, then three times, and so on.
        if (i == delays.size() - 1 && delays.size() < kTrials + 5 && (asBefore == 0 || asAfter == 0))
            delays << (asBefore == 0 ? 0 : span * (2 + delays.size() - kTrials));
    }
    // Both outcomes must have been seen.
    QVERIFY(asBefore > 0);
    QVERIFY(asAfter > 0);
    qInfo("killed restores: %d left as before, %d fully restored", asBefore, asAfter);
}

void TestDbMan::formatImport()
{
    // No studies are needed for the format tests.
    DbManDb d(0);
    QVERIFY(d.ok);
    const QString fmt = d.formatFile();
    QVERIFY(!fmt.isEmpty());
    // The id of the existing master 01, which the clashing PF-01 must replace in place only when
    // overwrite is on.
    const QString master01 = d.scalar(QStringLiteral("select id from print_fmt where template=1 and code='01'")).toString();
    QVERIFY(!master01.isEmpty());

    TfrmDBMan w(*d.db.ctrl, d.sql());
    d.db.dialogs.fileAnswers << fmt;
    // Picking the file lists its print formats and queries.
    click(&w, "btnSelFmtFile");
    // Two masters are listed, PF-NEW and PF-01; the workstation copy is not; one query.
    QCOMPARE(d.sql().FDQryPrtFmt.rowCount(), 2); // masters only
    QCOMPARE(d.sql().FDQryTabFmt.rowCount(), 1);
    click(&w, "btnImportFmt");
    // Importing with nothing ticked gives a message and imports nothing.
    QCOMPARE(d.db.dialogs.messages().last(), d.lang().Msg_item_not_sel);
    tick(&w, "grdPrtFmt");
    tick(&w, "grdTabFmt");
    click(&w, "btnImportFmt");
    // Without overwrite one format and one query are imported; the clashing master is named in the
    // message as not imported.
    QVERIFY(d.db.dialogs.messages().last().startsWith(FormatOr(d.lang().Msg_fmt_import_result, {1, 1})));
    QVERIFY(d.db.dialogs.messages().last().contains(QStringLiteral("01 Replaced")));
    QCOMPARE(d.scalar(QStringLiteral("select name from print_fmt where template=1 and code='91'")).toString(), QStringLiteral("New layout"));
    // The existing master 01 keeps its name.
    QVERIFY(d.scalar(QStringLiteral("select name from print_fmt where id=?"), {master01}).toString() != QStringLiteral("Replaced"));
    // The query comes with both parameters and its three columns, in column order.
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from query_param p, query_list q where p.query_id=q.id and q.code='07'")).toInt(), 2);
    QCOMPARE(d.scalar(QStringLiteral("select group_concat(col_name) from query_col c, query_list q where c.query_id=q.id and q.code='07'")).toString(),
             QStringLiteral("a,b,c"));

    // Overwrite: asked first; No changes nothing, Yes replaces in place (the id stays).
    child<QCheckBox>(&w, "chkFmtCover")->setChecked(true);
    // With overwrite ticked the import asks first; after No no message is shown.
    d.db.dialogs.confirmAnswers << false;
    const int shown = int(d.db.dialogs.messages().size());
    click(&w, "btnImportFmt");
    QCOMPARE(int(d.db.dialogs.messages().size()), shown);
    d.db.dialogs.confirmAnswers << true;
    click(&w, "btnImportFmt");
    // After Yes both masters are imported and the one query.
    QCOMPARE(d.db.dialogs.messages().last(), FormatOr(d.lang().Msg_fmt_import_result, {2, 1}));
    // Master 01 is replaced under its own id.
    QCOMPARE(d.scalar(QStringLiteral("select name from print_fmt where id=?"), {master01}).toString(), QStringLiteral("Replaced"));
    // The query is replaced, not added a second time, and still has its two parameters.
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from query_list where code='07'")).toInt(), 1);
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from query_param p, query_list q where p.query_id=q.id and q.code='07'")).toInt(), 2);

    // A backup file is no format file.
    QVERIFY(d.sql().BackupDB({kGroups[0]}, d.file("x.bak")).ok);
    d.db.dialogs.fileAnswers << d.file("x.bak");
    click(&w, "btnSelFmtFile");
    QCOMPARE(d.db.dialogs.messages().last(), d.lang().Msg_file_format_error);
}

// A station that already has its copies lists only them: an imported master is offered as a
// new copy, and what happened is told either way.
void TestDbMan::importedFormatReachesThisStation()
{
    DbManDb d(0);
    QVERIFY(d.ok);
    const QString ws = d.db.ctrl->WSID;
    // Copies of the print formats are made for this station first.
    QVERIFY(d.sql().GenRptPrintFmtList(ws) > 0);
    // The station's copy count, before any import.
    const int copies = d.scalar(QStringLiteral("select count(*) from print_fmt where template=0")).toInt();
    const QString fmt = d.formatFile();
    QVERIFY(!fmt.isEmpty());
    TfrmDBMan w(*d.db.ctrl, d.sql());
    d.db.dialogs.fileAnswers << fmt;
    click(&w, "btnSelFmtFile");
    tick(&w, "grdPrtFmt");
    // Declined: the master is there, this station's copies are as they were.
    d.db.dialogs.confirmAnswers << false;
    click(&w, "btnImportFmt");
    QCOMPARE(d.db.dialogs.calls.last().kind, QStringLiteral("message"));
    QCOMPARE(d.db.dialogs.messages().last(), FormatOr(d.lang().Msg_fmt_copy_not_added, {QStringLiteral("New layout")}));
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from print_fmt where template=1 and code='91'")).toInt(), 1);
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from print_fmt where template=0")).toInt(), copies);
    // The first confirmation among the calls is the copy question, naming the new master.
    const auto asked = std::find_if(d.db.dialogs.calls.cbegin(), d.db.dialogs.calls.cend(),
                                    [](const auto &c) { return c.kind == QStringLiteral("confirm"); });
    QVERIFY(asked != d.db.dialogs.calls.cend());
    QCOMPARE(asked->text, FormatOr(d.lang().Msg_fmt_add_copy_confirm, {QStringLiteral("New layout")}));
    // Imported again over itself and accepted: one new copy of it, listed for this station; the
    // replaced master 01, which has its copy, is not offered.
    child<QCheckBox>(&w, "chkFmtCover")->setChecked(true);
    // Two answers: the overwrite question and the copy question.
    d.db.dialogs.confirmAnswers << true << true;
    click(&w, "btnImportFmt");
    QCOMPARE(d.db.dialogs.messages().last(), FormatOr(d.lang().Msg_fmt_copy_added, {QStringLiteral("New layout")}));
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from print_fmt where template=0")).toInt(), copies + 1);
    // One copy for this station that points at the master with code 91 and has its code and
    // format.
    QCOMPARE(d.scalar(QStringLiteral("select count(*) from print_fmt c, print_fmt m where c.template=0 and c.machine_id=? "
                                     "and c.temp_id=m.id and m.code='91' and c.code='91' and c.format=m.format"),
                      {ws})
                 .toInt(),
             1);
    // The station's list shows the new copy.
    QVERIFY(d.sql().LoadRptPrintFmtList(ws));
    QVERIFY(d.sql().FDQryRptFmt.locate(QStringLiteral("code"), QStringLiteral("91")));
    // Nothing left to offer: a third import asks nothing more than the overwrite.
    const int before = int(d.db.dialogs.calls.size());
    d.db.dialogs.confirmAnswers << true;
    click(&w, "btnImportFmt");
    // Only the overwrite question and the result message.
    QCOMPARE(d.db.dialogs.calls.size(), before + 2); // the overwrite question and the result
}

// A backup killed earlier left its unfinished file and journal beside the target: the next
// backup into that folder removes them, and nothing else.
void TestDbMan::backupClearsWhatAKilledOneLeft()
{
    DbManDb d(1);
    QVERIFY(d.ok);
    // A name in the form left by a killed backup: a dot, the target name, twelve hex digits and
    // .part, with its journal beside it.
    const QString part = d.file(".old.bak.0123456789ab.part");
    // .notes.part lacks the target name and digits, and keep.txt is no part file; both must
    // survive.
    for (const QString &f : {part, part + QStringLiteral("-journal"), d.file(".notes.part"), d.file("keep.txt")})
        QVERIFY(TestEnv::writeFile(f, QByteArray("left")));
    QVERIFY(d.sql().BackupDB({kGroups[0]}, d.file("new.bak")).ok);
    QStringList left = QDir(d.work.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    // Only the killed backup's file and journal are removed.
    QCOMPARE(left, QStringList({".notes.part", "keep.txt", "new.bak"}));
    // Each removal is logged with its path.
    QVERIFY(d.db.log().contains(QStringLiteral("Unfinished backup file removed: ") + part));
}

void TestDbMan::localFactsAndMeasurement()
{
    DbManDb d(0);
    QVERIFY(d.ok);
    {
        TfrmDBMan w(*d.db.ctrl, d.sql());
        // The facts load in the background, so the first label is waited for with QTRY_COMPARE.
        QTRY_COMPARE(child<QLabel>(&w, "lblStudyCount")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(&w, "lblMediaCount")->text(), QStringLiteral("0"));
        // Without studies the period and number ranges show dashes.
        QCOMPARE(child<QLabel>(&w, "lblStudyPeriod")->text(), QStringLiteral("-- ～ --"));
        QCOMPARE(child<QLabel>(&w, "lblStudyNumber")->text(), QStringLiteral("-- ～ --"));
        // The only image is the fixture's 3000-byte a.jpg.
        QTRY_COMPARE(child<QLabel>(&w, "lblMediaSize")->text(), TDMCTRL::GetFileSizeStr(3000));
    }
    ClinicData c{d.sql()};
    c.study(QStringLiteral("2024-03-02 10:00:00"));
    c.study(QStringLiteral("2024-06-30 10:00:00"), QVariant(), 0, true, 3);
    c.study(QStringLiteral("2024-04-15 10:00:00"));
    // Numbers compare as integers: "99" is the smallest; a study without a number counts as none.
    d.exec(QStringLiteral("update study_infor set study_num=case when study_date like '2024-03%' then '240302007' "
                          "when study_date like '2024-06%' then '99' else '' end"));
    {
        TfrmDBMan w(*d.db.ctrl, d.sql());
        QTRY_COMPARE(child<QLabel>(&w, "lblStudyPeriod")->text(), QStringLiteral("2024-03-02 ～ 2024-06-30"));
        // Compared as integers 99 is the smallest; as text it would be the largest.
        QCOMPARE(child<QLabel>(&w, "lblStudyNumber")->text(), QStringLiteral("99 ～ 240302007"));
        QCOMPARE(child<QLabel>(&w, "lblStudyCount")->text(), QStringLiteral("3"));
        // The media count is taken from the three new studies.
        QCOMPARE(child<QLabel>(&w, "lblMediaCount")->text(), QStringLiteral("3"));
    }
    // Many files: the window closes while they are being measured and the facts read.
    for (int i = 0; i < 4000; ++i)
        TestEnv::writeFile(d.db.ctrl->LocalIMG + QStringLiteral("2024-05/f%1.jpg").arg(i), "x");
    for (int i = 0; i < 5; ++i) {
        auto *w = new TfrmDBMan(*d.db.ctrl, d.sql());
        // While measuring, the labels show "...".
        QCOMPARE(child<QLabel>(w, "lblStudyPeriod")->text(), QStringLiteral("..."));
        QCOMPARE(child<QLabel>(w, "lblMediaSize")->text(), QStringLiteral("..."));
        click(w, "btnCancel");
        // The window is cancelled and deleted while its workers may still run, five times over.
        delete w;
    }
    // No size or facts worker may stay running.
    QTRY_COMPARE(TGetDirSize::Running() + TLoadLocalInfor::Running(), 0);
    // A result that came after its window was deleted would be delivered in this wait.
    QTest::qWait(20); // a late result would arrive now
}

// Restored through the launcher's window, the users, the dictionaries and the settings are what the
// main window shows once the window closes: the logged-in user's name and duty, the function
// captions, the workstation type's name and the hospital, and the lists' defaults.
void TestDbMan::restoreCountsInTheMainWindowAtOnce()
{
    DbManDb d;
    QVERIFY(d.ok);
    TDMCTRL &ctrl = *d.db.ctrl;
    // The query text for a dictionary entry's value, by id.
    const QString typeName = QStringLiteral("select data_value from dic_data where id=?");
    const QString wsType = d.scalar(typeName, {ctrl.WSTYPEID}).toString();
    QVERIFY(!wsType.isEmpty());
    // What the backup holds.
    QVERIFY(d.exec(QStringLiteral("update user_list set display_name='张主任', duty='科主任' where id=?"), {ctrl.UserID}));
    QVERIFY(d.exec(QStringLiteral("update dic_data set data_value='内镜检查' where st_value='btnStudy'")));
    QVERIFY(d.exec(QStringLiteral("update dic_data set data_value='胃肠镜' where id=?"), {ctrl.WSTYPEID}));
    QVERIFY(d.exec(QStringLiteral("update dic_data set is_default=0 where type_id=(select id from dic_type where "
                                  "dic_sys_name='negative')")));
    // A backup of every group.
    QVERIFY(d.sql().BackupDB(kGroups, d.file("all.bak")).ok);
    // What the station has before the restore.
    QVERIFY(d.exec(QStringLiteral("update user_list set display_name='系统管理员', duty='管理员' where id=?"), {ctrl.UserID}));
    QVERIFY(d.exec(QStringLiteral("update dic_data set data_value='检查报告' where st_value='btnStudy'")));
    QVERIFY(d.exec(QStringLiteral("update dic_data set data_value=? where id=?"), {wsType, ctrl.WSTYPEID}));
    QVERIFY(d.exec(QStringLiteral("update dic_data set is_default=1 where data_code='01' and type_id=(select id from "
                                  "dic_type where dic_sys_name='negative')")));
    QVERIFY(d.exec(QStringLiteral("update sys_infor set content='旧医院' where sys_code='hospital_name'")));
    ctrl.UDisName = QStringLiteral("系统管理员");
    ctrl.UDuty = QStringLiteral("管理员");
    ctrl.Logon = ctrl.Admin = true;
    d.lists->LoadStudyReportCbb(ctrl.WSID);
    // The negative list has default 01 before the restore.
    QCOMPARE(d.lists->CbbDefaultItem.Negative, QStringLiteral("01"));

    // Registers the windows, so the launcher button btnDBMan opens TfrmDBMan.
    RegisterDBManWindows();
    Tfmain w(ctrl, d.sql());
    // The main window shows the pre-restore workstation type, caption and hospital.
    QCOMPARE(child<QLabel>(&w, "ssbPanel7")->text(), wsType);
    QCOMPARE(w.LauncherButton(QStringLiteral("btnStudy"))->text(), QStringLiteral("检查报告"));
    QCOMPARE(ctrl.HospitalName, QStringLiteral("旧医院"));
    bool restored = false;
    // The callback runs when the next modal window opens: it drives the restore through the window
    // and then closes it.
    onNextModal([&](QWidget *modal) {
        if (auto *man = qobject_cast<TfrmDBMan *>(modal)) {
            d.db.dialogs.fileAnswers << d.file("all.bak");
            click(man, "btnSelRecFile");
            tick(man, "grdRecItem");
            d.db.dialogs.confirmAnswers << true;
            click(man, "btnRecovery");
            // restored is true only if the last message is the import success.
            restored = d.db.dialogs.messages().last() == d.lang().Msg_import_success;
        }
        modal->close();
    });
    // Launching opens the window modally; when this returns it has closed.
    w.LaunchFunction(w.LauncherButton(QStringLiteral("btnDBMan")));
    QVERIFY(restored);
    // Once the window closes, the main window and ctrl show the restored type, caption, user, duty
    // and hospital.
    QCOMPARE(child<QLabel>(&w, "ssbPanel7")->text(), QStringLiteral("胃肠镜"));
    QCOMPARE(ctrl.SysName, QStringLiteral("胃肠镜"));
    QCOMPARE(w.LauncherButton(QStringLiteral("btnStudy"))->text(), QStringLiteral("内镜检查"));
    QCOMPARE(child<QLabel>(&w, "lblDuty")->text(), QStringLiteral("科主任"));
    QCOMPARE(ctrl.UDisName, QStringLiteral("张主任"));
    QVERIFY(child<QLabel>(&w, "lblHello")->text().endsWith(QStringLiteral("张主任")));
    QCOMPARE(ctrl.HospitalName, QStringLiteral("Lumora 人民医院"));
    // Admin stays set.
    QVERIFY(ctrl.Admin);
    // The next window that loads the lists has no default result any more.
    d.lists->LoadStudyReportCbb(ctrl.WSID);
    QCOMPARE(d.lists->CbbDefaultItem.Negative, QString());
    // Unregisters the window, so later tests don't open it.
    RegisterLauncherWindow(QStringLiteral("btnDBMan"), nullptr);
}

void TestDbMan::screenshots()
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    // Only runs when LUMORA_SHOT_DIR names a folder for the images.
    if (dir.isEmpty())
        QSKIP("LUMORA_SHOT_DIR not set");
    // One run for each of two language files.
    for (const QString &language : {QStringLiteral("2052"), QStringLiteral("1033")}) {
        DbManDb d(30);
        QVERIFY(d.ok);
        QVERIFY(d.db.ctrl->Lang.LoadLang(d.db.env.appPath() + QStringLiteral("lang/") + language + QStringLiteral(".lng")));
        const QString bak = d.file("shots.bak");
        QVERIFY(d.sql().BackupDB(kGroups, bak).ok);
        TfrmDBMan w(*d.db.ctrl, d.sql());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The background labels are waited for, so the images don't show "...".
        QTRY_VERIFY(child<QLabel>(&w, "lblMediaSize")->text() != QStringLiteral("..."));
        QTRY_VERIFY(child<QLabel>(&w, "lblStudyCount")->text() != QStringLiteral("..."));
        // A copy of the database serves as a format file: it has the same tables.
        QVERIFY(d.sql().FDConn.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(QFile::copy(d.sql().FDConn.path(), d.file("shots.fmt")));
        // The copy is encrypted with the database password, so the format import has to use that
        // password to open it.
        d.sql().FormatPassword = d.sql().DatabasePassword();
        d.db.dialogs.fileAnswers << d.file("shots.fmt");
        click(&w, "btnSelFmtFile");
        d.db.dialogs.fileAnswers << bak;
        click(&w, "btnSelRecFile");
        tick(&w, "grdRecItem");
        click(&w, "btnBakSelectAll");
        auto *tabs = child<QTabWidget>(&w, "pcDBMan");
        // Each tab is shown and painted, then grabbed to a file named by tab and language.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QVERIFY(w.grab().save(dir + QStringLiteral("/dbman_tab%1_%2.png").arg(i + 1).arg(language)));
        }
    }
}

int main(int argc, char **argv)
{
    // With --restore-child and three paths the process is the killed-restore child; it needs no
    // widgets.
    if (argc == 5 && QByteArray(argv[1]) == "--restore-child") {
        QCoreApplication app(argc, argv);
        return restoreChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    // Otherwise the tests run under a QApplication, as the windows need one.
    QApplication app(argc, argv);
    TestDbMan t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dbman.moc"
