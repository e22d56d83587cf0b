/*
 * Tests the database module: how SQL scripts are split into statements, how a new database is
 * built from the schema and seed scripts, how numbered upgrade scripts are applied, how start-up
 * failures reach the dialog service and the log, how values are bound as parameters, how shared
 * lists are reloaded, the second connection for backup files, and file encryption. Each test
 * builds a Db helper on a fresh context, writes its own numbered version scripts, then calls
 * connect. Tests reset sql between starts so each connect reads the files on disk again. The kill
 * test runs this same executable as a child, chosen in main by an environment variable.
 */
#include "app/udmctrl.h"
#include "app/uappstate.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// A module on a fresh context; the shipped scripts are installed unless told otherwise.
struct Db {
    // Fresh context per test; supplies the control, the dialog recorder, the log text and the
    // environment paths.
    ContextFixture fx;
    // Owned module; reset between starts so the next connect builds a new one from the current
    // settings.
    std::unique_ptr<TDMSQL> sql;
    explicit Db(bool scripts = true)
    {
        fx.start();
        if (scripts)
            fx.env.installDbScripts();
        // The directory must exist so that entryList below and version() work even when no scripts
        // were installed.
        QDir().mkpath(versionDir());
        // These tests number their own upgrade scripts from 002; the shipped upgrades are
        // tested with the shipped data in tst_db_scripts.
        for (const QString &name : QDir(versionDir()).entryList(QDir::Files)) {
            // Keeps only the 001 baseline, so each test starts with exactly the versions it writes
            // itself.
            if (!name.startsWith(QStringLiteral("001_")))
                QFile::remove(versionDir() + name);
        }
    }
    // Clears the global only if it still points at this module, so a pointer set elsewhere is left
    // alone.
    ~Db()
    {
        if (DMSQL == sql.get())
            DMSQL = nullptr;
    }
    QString versionDir() const { return fx.env.configPath() + QStringLiteral("db/version/"); }
    // Writes a numbered upgrade script into the version directory; the name's prefix is what the
    // module reads as the version.
    void version(const QString &name, const QByteArray &sql) const { TestEnv::writeFile(versionDir() + name, sql); }
    bool connect()
    {
        // A new module reads its configuration from the control each time, so a password changed
        // with SaveIniValue takes effect on the next connect.
        sql = std::make_unique<TDMSQL>(DatabaseConfig(*fx.ctrl));
        // Published before StartDatabase so the global names the module being started, not a
        // destroyed one.
        DMSQL = sql.get();
        // Clears a terminate request left by an earlier failed start, so AppTerminateRequested
        // reflects only this start.
        AppResetTerminate();
        return StartDatabase(*fx.ctrl, *sql);
    }
    // Versions recorded in the register, in the three-digit form the comparisons use, for example
    // "001".
    QStringList applied()
    {
        QStringList l;
        sql->ListAppliedVersions(l);
        return l;
    }
    // Runs a one-value query on the module's main connection.
    QVariant scalar(const QString &s) { return sql->FDConn.scalar(s); }
};

} // namespace

// Test cases run in declaration order by QTest; each builds its own Db, so none depends on
// another's state.
class TestDMSQL : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:

    // Only single quotes protect a semicolon; line and block comments are removed; empty
    // statements are dropped. Example: "select 1 -- one\nfrom t;" loses " -- one" but keeps the
    // line feed, giving "select 1 \nfrom t".
    void splitter_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("semicolon in literal") << "insert into t values ('a;b'); select 1"
                                              << QStringList{"insert into t values ('a;b')", "select 1"};
        QTest::newRow("doubled quote keeps literal open")
            << "insert into t values ('it''s; fine');x" << QStringList{"insert into t values ('it''s; fine')", "x"};
        QTest::newRow("line comment with semicolon") << "-- drop; this\r\nselect 1;" << QStringList{"select 1"};
        QTest::newRow("line comment keeps its line feed")
            << "select 1 -- one\nfrom t;" << QStringList{"select 1 \nfrom t"};
        QTest::newRow("lone CR ends a line comment")
            << "select 1; -- c\rselect 2;" << QStringList{"select 1", "select 2"};
        QTest::newRow("lone CR keeps the next line") << "select 1 -- c\rselect 2;" << QStringList{"select 1 \rselect 2"};
        QTest::newRow("CR LF stays whole") << "select 1 -- c\r\nfrom t;" << QStringList{"select 1 \r\nfrom t"};
        QTest::newRow("block comment with semicolon") << "select /* a;b */ 2;" << QStringList{"select  2"};
        QTest::newRow("unclosed block comment drops the rest") << "select 3; /* never ; closed" << QStringList{"select 3"};
        // Statements are trimmed: "\n b \n" yields "b".
        QTest::newRow("last statement without semicolon") << "a;\n b \n" << QStringList{"a", "b"};
        // Five empty statements give a count of zero and an empty list.
        QTest::newRow("run of semicolons") << ";;; ;\r\n;" << QStringList{};
        // The double-quoted text is split at its semicolon, into two statements.
        QTest::newRow("double quotes are not quotes") << "select \"a;b\"" << QStringList{"select \"a", "b\""};
        QTest::newRow("dash inside literal") << "select '--x;'" << QStringList{"select '--x;'"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitter()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        // Starts non-empty to prove SplitSQLScript replaces the list rather than appending to it.
        QStringList out{QStringLiteral("stale")};
        // The return value must equal the number of statements produced.
        QCOMPARE(TDMSQL::SplitSQLScript(script, out), int(statements.size()));
        QCOMPARE(out, statements);
    }

    // First start creates the file, runs schema and seeds, and registers every version script
    // without running it.
    void freshInstallationRunsSchemaSeedsAndRegistersVersions()
    {
        Db db;
        // Version scripts on a fresh installation are recorded, never run.
        db.version(QStringLiteral("002_init.sql"), "this is not sql;");
        db.version(QStringLiteral("003_add_things.sql"), "neither is this;");
        QVERIFY(db.connect());
        QVERIFY(QFile::exists(db.fx.ctrl->LocalDB + QStringLiteral("TarskLM.db")));
        // 002 and 003 would fail if run, since their text is not SQL, so being listed shows they
        // were only registered.
        QCOMPARE(db.applied(), (QStringList{"001", "002", "003"}));
        // Registered at a fresh install, the name is kept without ".sql"; an applied upgrade keeps
        // the extension, as the later test shows.
        QCOMPARE(db.scalar(QStringLiteral("select name from db_migrations where version=3")).toString(),
                 QStringLiteral("003_add_things"));
        QVERIFY(db.sql->TableExists(QStringLiteral("study_infor")));
        // A name containing quotes must not match, which shows the lookup is not built by pasting
        // the name into SQL.
        QVERIFY(!db.sql->TableExists(QStringLiteral("x' or '1'='1")));
        const QString log = db.fx.log();
        for (const char *line : {"Database file not found, creating: ", "Empty database, schema.sql applied",
                                 "Run script: schema.sql (", "Init data done, ", "Register initial migration: 001_baseline",
                                 "Empty database init done", "Database connected: "})
            QVERIFY2(log.contains(QString::fromUtf8(line)), line);
        // A successful start shows no dialog.
        QVERIFY(db.fx.dialogs.calls.isEmpty());

        // The second start finds it up to date; the file is encrypted.
        db.sql.reset();
        QVERIFY(db.connect());
        QVERIFY(db.fx.log().contains(QStringLiteral("Database file exists: ")));
        QFile raw(db.fx.ctrl->LocalDB + QStringLiteral("TarskLM.db"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // A plain SQLite file begins with the "SQLite format 3" header; an encrypted one must not.
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));

        // Commits go to a write-ahead log, encrypted as the file is.
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QVERIFY(db.sql->FDConn.execute(QStringLiteral("create table marker (t text)")));
        QVERIFY(db.sql->FDConn.execute(QStringLiteral("insert into marker values ('plain-marker-明文')")));
        QFile wal(raw.fileName() + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::ReadOnly));
        const QByteArray logged = wal.readAll();
        // More than one 4096-byte page must be present, so the marker being absent means the page
        // is encrypted, not that it was never written.
        QVERIFY(logged.size() > 4096);
        QVERIFY(!logged.contains("plain-marker"));
    }

    // Emptying the register makes the next start treat the database as new. An unchanged dic_type
    // count shows the seeds can run twice without duplicating rows.
    void tablesWithoutRegisterCountAsEmpty()
    {
        Db db;
        QVERIFY(db.connect());
        const qint64 seeded = db.scalar(QStringLiteral("select count(*) from dic_type")).toLongLong();
        QVERIFY(seeded > 0);
        QVERIFY(db.sql->FDConn.execute(QStringLiteral("delete from db_migrations")));
        db.sql.reset();
        QVERIFY(db.connect());
        // Schema and seeds ran again without duplicating rows.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from dic_type")).toLongLong(), seeded);
    }

    // Checks pending upgrades: they run in version order, each once, and files whose names are not
    // versions are skipped.
    void pendingVersionsRunInOrderAndOnlyOnce()
    {
        Db db;
        QVERIFY(db.connect());
        db.sql.reset();
        // 002 pending; 003 recorded by hand; 004 pending with a byte order mark; names that are
        // not versions are ignored; two files of one version run only the first.
        db.version(QStringLiteral("002_add.sql"), "create table v2(a text);\ninsert into v2 values ('x;y');");
        db.version(QStringLiteral("004_bom.sql"), "\xEF\xBB\xBF" "create table v4(a);");
        db.version(QStringLiteral("004_zz_second.sql"), "create table v4_second(a);");
        db.version(QStringLiteral("005_.sql"), "create table v5(a);");
        // Rejected names, case by case: four digits, two digits, a letter in the digits, no
        // underscore after the digits, and a bare number.
        for (const char *bad : {"0006_four_digits.sql", "07_two.sql", "0a8_letters.sql", "009x.sql", "010.sql"})
            db.version(QString::fromLatin1(bad), "create table must_not_exist(a);");
        {
            // Opens the file directly, without StartDatabase, so a register row for 003 can be
            // inserted before any upgrade runs.
            Db *p = &db;
            p->sql = std::make_unique<TDMSQL>(DatabaseConfig(*p->fx.ctrl));
            DMSQL = p->sql.get();
            QVERIFY(p->sql->FDConn.open(p->sql->DatabaseFile(), p->sql->DatabasePassword()));
            QVERIFY(p->sql->FDConn.execute(QStringLiteral(
                "insert into db_migrations (version, name, applied_at) values (3, '003_gone.sql', '2026-01-01')")));
            QStringList versions;
            // Four distinct versions: the two 004 files count once, and 005_.sql is accepted with
            // an empty name part.
            QCOMPARE(p->sql->ListVersionScripts(versions), 4);
            // 003 is absent because no file of that version exists; its register row alone makes
            // it count as applied below.
            QCOMPARE(versions, (QStringList{"001", "002", "004", "005"}));
            p->sql.reset();
        }
        QVERIFY(db.connect());
        QCOMPARE(db.applied(), (QStringList{"001", "002", "003", "004", "005"}));
        QCOMPARE(db.scalar(QStringLiteral("select name from db_migrations where version=2")).toString(),
                 QStringLiteral("002_add.sql"));
        // "x;y" arrives whole, so the upgrade script was split with the same literal rules as the
        // splitter cases.
        QCOMPARE(db.scalar(QStringLiteral("select a from v2")).toString(), QStringLiteral("x;y"));
        QVERIFY(db.sql->TableExists(QStringLiteral("v4")));
        // Of the two 004 files, only 004_bom.sql ran; it sorts before 004_zz_second.sql. Its byte
        // order mark did not break the first statement.
        QVERIFY(!db.sql->TableExists(QStringLiteral("v4_second")));
        QVERIFY(db.sql->TableExists(QStringLiteral("v5")));
        QVERIFY(!db.sql->TableExists(QStringLiteral("must_not_exist")));
        QVERIFY(db.fx.log().contains(QStringLiteral("Apply pending migration 002: 002_add.sql")));
        QVERIFY(db.fx.log().contains(QStringLiteral("Migration script done: 005_.sql")));
    }

    // The third statement of 002 fails; the whole upgrade must roll back, later versions must not
    // run, and the start must fail.
    void failingUpgradeRollsBackAndIsRetried()
    {
        Db db;
        QVERIFY(db.connect());
        db.sql.reset();
        db.version(QStringLiteral("002_bad.sql"), "create table a2(x);\ninsert into a2 values (1);\ninsert into nowhere values (1);");
        db.version(QStringLiteral("003_later.sql"), "create table a3(x);");
        QVERIFY(!db.connect());
        QVERIFY(AppTerminateRequested());
        // One error dialog, whose text names the db folder and the current log file.
        QCOMPARE(db.fx.dialogs.calls.size(), 1);
        QCOMPARE(db.fx.dialogs.calls[0].caption, db.fx.ctrl->Lang.Win_msgbox_cap_error);
        QVERIFY(db.fx.dialogs.calls[0].text.contains(db.fx.env.configPath() + QStringLiteral("db/")));
        QVERIFY(db.fx.dialogs.calls[0].text.contains(Log->CurrentFileName()));
        const QString log = db.fx.log();
        QVERIFY(log.contains(QStringLiteral("异常[run migration script 002_bad.sql]")));
        QVERIFY(log.contains(QStringLiteral("Database migration failed")));
        QVERIFY(log.contains(QStringLiteral("Database init/upgrade failed, cannot start")));
        // After a failed upgrade the main connection is left closed.
        QVERIFY(!db.sql->FDConn.isOpen());

        // Nothing of 002 stayed; 003 never ran. Mend the script: the next start retries from 002.
        db.version(QStringLiteral("002_bad.sql"), "create table a2(x);\ninsert into a2 values (1);");
        QVERIFY(db.connect());
        // The mended 002 runs from the start and 003 follows. A count of 1 shows the first
        // attempt's row did not persist.
        QCOMPARE(db.applied(), (QStringList{"001", "002", "003"}));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from a2")).toInt(), 1);
    }

    // A broken seed script fails the start. Nothing is registered, so the next start treats the
    // database as new again.
    void failingSeedStopsAndNextStartRunsEverythingAgain()
    {
        Db db;
        TestEnv::writeFile(db.fx.env.configPath() + QStringLiteral("db/seed/999_broken.sql"),
                           "insert into sys_infor (id, sys_code) values ('X1', 'z');\ninsert into missing_table values (1);");
        QVERIFY(!db.connect());
        QVERIFY(db.fx.log().contains(QStringLiteral("Seed data execution failed: 999_broken.sql")));
        int settings = 0;
        {
            // The broken script left nothing, the scripts before it stay, and no version is
            // recorded: the register is empty, so the next start builds the database again.
            platform::data::Connection file;
            // Reads the file through a plain connection, outside the module, to see exactly what
            // the failed start left.
            QVERIFY(file.open(db.sql->DatabaseFile(), db.sql->DatabasePassword(), platform::data::Connection::OpenMode::ReadWrite));
            QCOMPARE(file.scalar(QStringLiteral("select count(*) from sys_infor where id='X1'")).toInt(), 0);
            settings = file.scalar(QStringLiteral("select count(*) from sys_infor")).toInt();
            QVERIFY(settings > 0);
            QCOMPARE(file.scalar(QStringLiteral("select count(*) from db_migrations")).toInt(), 0);
        }
        QFile::remove(db.fx.env.configPath() + QStringLiteral("db/seed/999_broken.sql"));
        QVERIFY(db.connect());
        // The schema step ran in both starts, but the init finished only in the second.
        QCOMPARE(db.fx.log().count(QStringLiteral("Empty database, schema.sql applied")), 2);
        QCOMPARE(db.fx.log().count(QStringLiteral("Empty database init done")), 1);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from sys_infor where id='X1'")).toInt(), 0);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from sys_infor")).toInt(), settings);
        // Only the baseline is registered, as no other version file exists in this test.
        QCOMPARE(db.applied(), QStringList{QStringLiteral("001")});
    }

    // Three failing starts, each expecting one error dialog: no schema script, a wrong password,
    // and a file that is not this database.
    void missingSchemaWrongPasswordAndForeignFile()
    {
        {
            // Without installed scripts the schema file is missing.
            Db db(false);
            QVERIFY(!db.connect());
            QVERIFY(db.fx.log().contains(QStringLiteral("Schema script not found: ") + db.fx.env.configPath() +
                                         QStringLiteral("db/schema.sql")));
            QCOMPARE(db.fx.dialogs.calls.size(), 1);
            QVERIFY(db.fx.dialogs.calls[0].caption == db.fx.ctrl->Lang.Win_msgbox_cap_error);
        }
        {
            Db db;
            QVERIFY(db.connect());
            db.sql.reset();
            // The wrong password contains a quote, so it also exercises how the key is passed on.
            db.fx.ctrl->SaveIniValue(QStringLiteral("Database"), QStringLiteral("Password"), QStringLiteral("wrong'pw"));
            QVERIFY(!db.connect());
            QCOMPARE(db.fx.dialogs.calls.size(), 1);
            // An open failure uses a fixed caption and text rather than the Lang caption used for
            // schema and upgrade failures.
            QCOMPARE(db.fx.dialogs.calls[0].caption, QStringLiteral("错误"));
            QVERIFY(db.fx.dialogs.calls[0].text.startsWith(QStringLiteral("数据库打开失败，程序无法启动：\r\n")));
            QVERIFY(db.fx.log().contains(QStringLiteral("异常[connect database]")));
        }
        {
            Db db;
            // 4096 bytes of 'z' in place of the database file.
            TestEnv::writeFile(db.fx.ctrl->LocalDB + QStringLiteral("TarskLM.db"), QByteArray(4096, 'z'));
            QVERIFY(!db.connect());
            QCOMPARE(db.fx.dialogs.calls.size(), 1);
            QCOMPARE(db.fx.dialogs.calls[0].caption, QStringLiteral("错误"));
            // The foreign file is left byte for byte as it was, not replaced by a new database.
            QCOMPARE(TestEnv::readFile(db.fx.ctrl->LocalDB + QStringLiteral("TarskLM.db")), QByteArray(4096, 'z'));
        }
    }

    void executorLogsAndSwallowsErrors()
    {
        Db db;
        QVERIFY(db.connect());
        // The last argument is true for the queries that return rows and false for the insert
        // below. A failure leaves the dataset inactive and logs the error with the SQL appended.
        db.sql->ExeFDQry(db.sql->FDQrytmpA, QStringLiteral("select nope from nowhere"), true);
        QVERIFY(!db.sql->FDQrytmpA.isActive());
        QVERIFY(db.fx.log().contains(QStringLiteral("SQL execution failed: ")));
        QVERIFY(db.fx.log().contains(QStringLiteral(" | SQL: select nope from nowhere")));
        // Values travel as parameters: quotes and Chinese text are data, not SQL.
        const QString tricky = QStringLiteral("O'Brien \"张三\"; drop table sys_infor; --");
        // :id and :c are bound from the map, so the quotes, semicolon and comment marker in tricky
        // are stored as text.
        db.sql->ExeFDQry(db.sql->FDQrytmpA, QStringLiteral("insert into sys_infor (id, sys_code, content) values (:id, 'q', :c)"),
                         {{QStringLiteral("id"), QStringLiteral("Q1")}, {QStringLiteral("c"), tricky}}, false);
        db.sql->ExeFDQry(db.sql->FDQrytmpA, QStringLiteral("select content from sys_infor where id=:id"),
                         {{QStringLiteral("id"), QStringLiteral("Q1")}}, true);
        QVERIFY(db.sql->FDQrytmpA.isActive());
        QCOMPARE(db.sql->FDQrytmpA.asString(QStringLiteral("content")), tricky);

        // Hospital texts and the workstation type name.
        db.sql->FDConn.execute(QStringLiteral("update sys_infor set content=? where sys_code='hospital_name'"),
                               {QStringLiteral("第一人民医院")});
        // The hospital name comes from the sys_infor row whose sys_code is hospital_name, updated
        // just above.
        const TDMSQL::TDBParams params = db.sql->ResolveDBParam(db.fx.ctrl->WSTYPEID);
        QCOMPARE(params.HospitalName, QStringLiteral("第一人民医院"));
        QVERIFY(!params.SysName.isEmpty());
    }

    // Reloading a shared list while a window has a row in insert or edit drops that row: nothing
    // is stored, no rule runs, nothing is logged.
    void reloadDiscardsAPendingRow_data()
    {
        QTest::addColumn<QString>("reload");
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("filtered");
        for (const char *how : {"ExeFDQry", "OpenFDQry", "refresh"}) {
            QTest::addRow("%s, new row", how) << QString::fromLatin1(how) << true << false;
            QTest::addRow("%s, edited row", how) << QString::fromLatin1(how) << false << false;
            QTest::addRow("%s, new row, filtered", how) << QString::fromLatin1(how) << true << true;
        }
    }
    // Puts one row of a two-row list into insert or edit, reloads it, and checks the change is
    // gone without being stored or logged.
    void reloadDiscardsAPendingRow()
    {
        QFETCH(QString, reload);
        QFETCH(bool, inserting);
        QFETCH(bool, filtered);
        Db db;
        QVERIFY(db.connect());
        // Leaves exactly D1 and D2, with D2 disabled, so the filter below keeps one row.
        QVERIFY(db.sql->FDConn.execute(QStringLiteral("delete from req_dept")));
        QVERIFY(db.sql->FDConn.execute(
            QStringLiteral("insert into req_dept (id, gen_code, name, disabled) values ('D1','01','内科',0),('D2','02','外科',1)")));
        TDMSQL::TNamedDataset dept(&db.sql->FDConn, "FDQryDept");
        const QString sql = QStringLiteral("select * from req_dept order by gen_code");
        db.sql->ExeFDQry(dept, sql, true);
        QCOMPARE(dept.rowCount(), 2);
        int rules = 0;
        // Both hooks bump rules, so a count still zero after the reload means nothing was posted
        // and the cancel hook did not run.
        dept.setBeforePost([&rules](platform::data::Dataset &) { return ++rules, true; });
        dept.setAfterCancel([&rules](platform::data::Dataset &) { ++rules; });
        if (filtered) {
            QVERIFY(dept.setFilter(QStringLiteral("disabled=0")));
            QVERIFY(dept.setFiltered(true));
        }
        // Moves to the last row: the one edited, or the place the new row is appended.
        QVERIFY(dept.last());
        if (inserting) {
            QVERIFY(dept.append());
            QVERIFY(dept.setValue(QStringLiteral("id"), QStringLiteral("D3")));
            QVERIFY(dept.setValue(QStringLiteral("gen_code"), QStringLiteral("03")));
        }
        QVERIFY(dept.setValue(QStringLiteral("name"), QStringLiteral("改'名")));
        // Snapshot so only text logged by the reload is checked.
        const QString logBefore = db.fx.log();

        if (reload == QLatin1String("ExeFDQry"))
            db.sql->ExeFDQry(dept, sql, true);
        else if (reload == QLatin1String("OpenFDQry"))
            QVERIFY(db.sql->OpenFDQry(dept));
        else
            QVERIFY(dept.refresh());

        QCOMPARE(rules, 0);
        QCOMPARE(dept.state(), platform::data::Dataset::Browse);
        // The stored rows are unchanged: neither D3 nor the new name reached the table.
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(id || name, ',') from (select * from req_dept order by id)"))
                     .toString(),
                 QStringLiteral("D1内科,D2外科"));
        // ExeFDQry starts afresh (no filter); the others keep the list's filter.
        const bool unfiltered = reload == QLatin1String("ExeFDQry") || !filtered;
        QCOMPARE(dept.rowCount(), unfiltered ? 2 : 1);
        QVERIFY(!dept.locate(QStringLiteral("name"), QStringLiteral("改'名")));
        QCOMPARE(db.fx.log().mid(logBefore.size()).contains(QStringLiteral("SQL execution failed")), false);
    }

    // A second connection opens a backup file with its own key, while the main connection stays
    // open.
    void secondConnectionForBackupFiles()
    {
        Db db;
        QVERIFY(db.connect());
        const QString file = db.fx.env.root() + QStringLiteral("/261213-101500.bak");
        QVERIFY(db.sql->ConnectExpDB(file, QStringLiteral("备份'key")));
        QVERIFY(db.sql->FDConnExp.execute(QStringLiteral("create table t(x)")));
        db.sql->FDConnExp.close();
        // A wrong key on the existing file fails and leaves an error text on that connection.
        QVERIFY(!db.sql->ConnectExpDB(file, QStringLiteral("other")));
        QVERIFY(!db.sql->FDConnExp.lastError().isEmpty());
        QVERIFY(db.sql->ConnectExpDB(file, QStringLiteral("备份'key")));
        QVERIFY(db.sql->FDConnExp.tableExists(QStringLiteral("t")));
        QVERIFY(db.sql->FDConn.isOpen()); // the local database is untouched
    }

    // Checks with external command-line tools, when installed, that the file is unreadable without
    // the key and readable with it.
    void encryptedFileNeedsThePassword()
    {
        Db db;
        QVERIFY(db.connect());
        const QString file = db.sql->DatabaseFile();
        db.sql.reset();
        if (QFile::exists(QStringLiteral("/usr/bin/sqlite3"))) {
            QProcess p;
            p.start(QStringLiteral("/usr/bin/sqlite3"), {file, QStringLiteral("select count(*) from sqlite_master;")});
            QVERIFY(p.waitForFinished());
            // Without a key the sqlite3 shell must fail or report that the file is not a database.
            QVERIFY(p.exitCode() != 0 || p.readAllStandardError().contains("not a database"));
        }
        if (QFile::exists(QStringLiteral("/usr/bin/sqlcipher"))) {
            QProcess p;
            p.start(QStringLiteral("/usr/bin/sqlcipher"), {file});
            p.write("PRAGMA key='QarnelWorksVKDB.1987';\nselect count(*) from db_migrations;\n");
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished());
            QCOMPARE(p.exitCode(), 0);
        }
    }

    // A process killed in the middle of an upgrade leaves the database at the old version; the
    // next start applies the script whole.
    void killedUpgradeIsAppliedWholeNextTime()
    {
        Db db;
        QVERIFY(db.connect());
        db.sql.reset();
        // The recursive insert of 30,000,000 rows keeps the child inside the script long enough to
        // be killed there.
        db.version(QStringLiteral("002_slow.sql"),
                   "create table upgraded(x);\n"
                   "insert into upgraded values (1);\n"
                   "create table slow(x);\n"
                   "insert into slow with recursive c(x) as (select 1 union all select x+1 from c where x < 30000000) "
                   "select x from c;\n"
                   "insert into upgraded values (2);");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables make main run childMain instead of the tests, on this test's app path
        // and volume.
        env.insert(QStringLiteral("LUMORA_TEST_CHILD_APP"), db.fx.env.appPath());
        env.insert(QStringLiteral("LUMORA_TEST_CHILD_VOLUME"), db.fx.env.volume());
        child.setProcessEnvironment(env);
        // The day's log file is kept by one writer: let the child have it.
        const QString logDir = db.fx.env.configPath() + QStringLiteral("logs");
        // The child's log file for the day: lm-, the date as yyyy-MM-dd, then .log, in the config
        // logs folder.
        const QString childLog = logDir + QStringLiteral("/lm-") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        // The parent writes elsewhere while the child runs, so the child is the only writer of
        // that file.
        Log->SetLogDir(db.fx.env.root() + QStringLiteral("/parent-logs"));
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Wait until the child is inside the script, then kill it.
        QElapsedTimer t;
        t.start();
        bool inside = false;
        // Polls every 20 ms, for at most 60 s and only while the child runs, for the line the
        // child logs when it enters the script.
        while (!inside && t.elapsed() < 60000 && child.state() == QProcess::Running) {
            QThread::msleep(20);
            inside = TestEnv::readFile(childLog).contains("Run migration script: 002_slow.sql");
        }
        QVERIFY(inside);
        // A short extra wait so the kill lands during the long insert; the child must still be
        // running.
        QThread::msleep(300);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        // The parent's own log goes back to the shared folder.
        Log->SetLogDir(logDir);

        // The mended 002 is short; the counts below show only it left data.
        db.version(QStringLiteral("002_slow.sql"),
                   "create table upgraded(x);\ninsert into upgraded values (1);\ninsert into upgraded values (2);");
        QVERIFY(db.connect());
        QCOMPARE(db.applied(), (QStringList{"001", "002"}));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from upgraded")).toInt(), 2);
        // No slow table and two rows in upgraded, so nothing of the killed run stayed.
        QVERIFY(!db.sql->TableExists(QStringLiteral("slow")));
    }
};

// The child of the kill test: starts the module on the given machine and runs the upgrade.
static int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    TLog log;
    Log = &log;
    FakeDrives drives;
    // The system drive path does not exist; the only listed drive is a fixed drive on the given
    // volume with 100 << 30 bytes, that is 100 GiB.
    drives.system = QStringLiteral("/nonexistent-system");
    drives.list << platform::os::Drive{qEnvironmentVariable("LUMORA_TEST_CHILD_VOLUME"),
                                       platform::os::Drive::Type::Fixed, qint64(100) << 30};
    platform::ScriptedDialogService dialogs;
    // The app path comes from the parent; dialogs are scripted, so nothing waits for a user.
    TDMCTRL ctrl(TDMCTRL::Options{qEnvironmentVariable("LUMORA_TEST_CHILD_APP"), &dialogs, &drives, false});
    DMCTRL = &ctrl;
    ctrl.DataModuleCreate();
    TDMSQL sql(DatabaseConfig(ctrl));
    DMSQL = &sql;
    return StartDatabase(ctrl, sql) ? 0 : 1;
}

int main(int argc, char **argv)
{
    // The kill test sets this variable only for its child, so a normal run goes to the test cases.
    if (qEnvironmentVariableIsSet("LUMORA_TEST_CHILD_APP"))
        return childMain(argc, argv);
    QApplication app(argc, argv);
    TestDMSQL t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dmsql.moc"
