// The shipped schema and seed scripts, run on a real encrypted file the way the program runs
// them: split on ';' outside single quotes (and trigger bodies) with comments dropped, one at a time,
// one transaction per file, seeds in name order. Guards the rows other code depends on and the
// help codes, fresh and after the shipped upgrade.

#include "app/PYIndexUnit.h"
#include "app/ulogs.h"
#include "app/ustartup.h"
#include "db/udmsql.h"
#include "platform/data/dataset.h"
#include "support/testenv.h"

// The key functions are declared only with the codec switch on.
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The runner's own splitting rules.
QStringList splitScript(const QString &text)
{
    QStringList out;
    TDMSQL::SplitSQLScript(text, out);
    return out;
}

class Db
{
public:
    ~Db() { close(); }
    bool open(const QString &path, const QByteArray &key)
    {
        close();
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        return key.isEmpty() || sqlite3_key(m_db, key.constData(), int(key.size())) == SQLITE_OK;
    }
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // Runs exactly one statement; text after it (a second statement) is an error.
    bool exec(const QString &sql, QList<QStringList> *rows = nullptr, QString *err = nullptr)
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK) {
            if (err)
                *err = error();
            return false;
        }
        if (tail && QByteArray(tail).trimmed().size() > 0) {
            sqlite3_finalize(st);
            if (err)
                *err = QStringLiteral("more than one statement");
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!rows)
                continue;
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            rows->append(row);
        }
        if (rc != SQLITE_DONE && err)
            *err = error();
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }
    QList<QStringList> rows(const QString &sql)
    {
        QList<QStringList> r;
        QString err;
        if (!exec(sql, &r, &err))
            qWarning("%s: %s", qPrintable(sql), qPrintable(err));
        return r;
    }
    QString value(const QString &sql)
    {
        const auto r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }

    // One file in one transaction, as the program's runner does it.
    QString runScript(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read ") + path;
        const QStringList statements = splitScript(QString::fromUtf8(f.readAll()));
        exec(QStringLiteral("BEGIN"));
        for (const QString &s : statements) {
            QString err;
            if (!exec(s, nullptr, &err)) {
                exec(QStringLiteral("ROLLBACK"));
                return QFileInfo(path).fileName() + QStringLiteral(": ") + err + QStringLiteral(" in ") + s.left(200);
            }
        }
        exec(QStringLiteral("COMMIT"));
        return {};
    }

private:
    sqlite3 *m_db = nullptr;
};

const QByteArray kKey = "test-key";

// Tables with a help code, the text it is made from, and whether it is kept in upper case.
struct HelpTable {
    const char *table;
    const char *text;
    bool upper;
};
constexpr HelpTable kHelpTables[] = {
    {"dic_data", "data_value", true}, {"body_parts", "name", false},   {"req_dept", "name", false},
    {"diag_lib", "content", false},   {"diag_word", "content", false},
};

struct HelpRow {
    QString table, id, text, code, scope;
    bool upper;
};

// Every row with a help code; scope is the set its code is unique in (the dictionary's type).
QList<HelpRow> helpRows(platform::data::Connection &conn)
{
    QList<HelpRow> rows;
    for (const HelpTable &t : kHelpTables) {
        const QString table = QString::fromLatin1(t.table);
        platform::data::Dataset ds(&conn);
        ds.setSql(QStringLiteral("select id, %1 as txt, help_code, %2 as scope from %3 order by rowid")
                      .arg(QString::fromLatin1(t.text),
                           t.upper ? QStringLiteral("type_id") : QStringLiteral("''"), table));
        if (!ds.open())
            qWarning("%s: %s", t.table, qPrintable(ds.lastError()));
        for (bool more = ds.first(); more; more = ds.next())
            rows.append({table, ds.asString(QStringLiteral("id")), ds.asString(QStringLiteral("txt")),
                         ds.asString(QStringLiteral("help_code")), ds.asString(QStringLiteral("scope")),
                         t.upper});
    }
    return rows;
}

QString rowKey(const HelpRow &r)
{
    return r.table + u'|' + r.id;
}

// The workstation types with fewer than two body parts in use that have both description
// templates and diagnosis entries.
const QString kTypesLackingParts = QStringLiteral(
    "select dd.data_value from dic_data dd join dic_type dt on dt.id=dd.type_id where dt.dic_sys_name='dev_type' "
    "and (select count(*) from body_parts bp where bp.modality=dd.id and bp.stoped=0 "
    "and exists (select 1 from desc_lib dl where dl.parts_id=bp.id) "
    "and exists (select 1 from diag_lib dg where dg.parts_id=bp.id and dg.stoped=0)) < 2 order by dd.data_code");

// Deletes the rows that a version script adds with INSERT ... SELECT '<id>'; gives how many.
int deleteRowsAddedBy(platform::data::Connection &conn, const QString &script)
{
    QFile file(TestEnv::sourceDir() + QStringLiteral("/resources/db/version/") + script);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QRegularExpression added(QStringLiteral("^INSERT INTO (\\w+) .* SELECT '([0-9A-F-]{36})'"));
    int n = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = added.match(line);
        if (!m.hasMatch())
            continue;
        if (!conn.execute(QStringLiteral("delete from %1 where id=?").arg(m.captured(1)), {m.captured(2)}))
            return -1;
        n += conn.changes();
    }
    return n;
}

} // namespace

class TestDbScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { Log = nullptr; }
    void rerunAddsNothing();
    void fixedIds_data();
    void fixedIds();
    void launcherFunctions();
    void backupDdlMatchesSchema();
    void savedQueriesRun();
    void fileNeedsItsKey();
    void seededHelpCodesFollowGetPYCode();
    void upgradeGivesSeededRowsNewHelpCodes();
    void upgradeGivesEnglishCaptions();
    void upgradeGivesArchiveSending();
    void everyTypeCanExamine();
    void upgradeGivesEveryTypeItsParts();
    void upgradeGivesTheAuditTrail();
    void upgradeGivesTheWorklist();
    void upgradeGivesPictureMarks();
    void upgradeGivesBookingStatesAndRetiredPatients();

private:
    QStringList scripts() const;
    QMap<QString, QString> rowCounts();
    QString columnsOf(Db &db, const QString &table);

    TLog m_log;
    QTemporaryDir m_dir;
    QString m_path;
    Db m_db;
    QMap<QString, QString> m_counts;
};

QStringList TestDbScripts::scripts() const
{
    const QString dbDir = TestEnv::sourceDir() + QStringLiteral("/resources/db/");
    QStringList files{dbDir + QStringLiteral("schema.sql")};
    const QStringList seeds = QDir(dbDir + QStringLiteral("seed")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &s : seeds)
        files << dbDir + QStringLiteral("seed/") + s;
    return files;
}

QMap<QString, QString> TestDbScripts::rowCounts()
{
    QMap<QString, QString> counts;
    for (const QStringList &t : m_db.rows(QStringLiteral("select name from sqlite_master where type='table'")))
        counts[t.first()] = m_db.value(QStringLiteral("select count(*) from [%1]").arg(t.first()));
    return counts;
}

QString TestDbScripts::columnsOf(Db &db, const QString &table)
{
    QStringList cols;
    for (const QStringList &r : db.rows(QStringLiteral("pragma table_info([%1])").arg(table)))
        cols << r.at(1) + u' ' + r.at(2).toUpper() + (r.at(5) != u'0' ? QStringLiteral(" key") : QString());
    return cols.join(QStringLiteral(", "));
}

void TestDbScripts::initTestCase()
{
    Log = &m_log;
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("TarskLM.db"));
    QVERIFY(m_db.open(m_path, kKey));
    const QStringList files = scripts();
    QVERIFY2(files.size() > 5, "seed scripts missing");
    for (const QString &f : files) {
        const QString err = m_db.runScript(f);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    m_counts = rowCounts();
    // 41, the worklist's two tables and the three of picture marks.
    QCOMPARE(m_counts.size(), 46);
}

// A first start that failed half-way leaves tables but no migration row, so the next start
// runs schema and seeds again on the same file.
void TestDbScripts::rerunAddsNothing()
{
    for (const QString &f : scripts()) {
        const QString err = m_db.runScript(f);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    QCOMPARE(rowCounts(), m_counts);
}

void TestDbScripts::fixedIds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sex type") << "select dic_sys_name from dic_type where id='1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5'" << "sex";
    QTest::newRow("permission type") << "select dic_sys_name || dic_struct from dic_type where id='FE03F8B8-7377-4E6C-9793-9B0B469B518F'" << "sys_func1";
    QTest::newRow("default workstation type")
        << "select dt.dic_sys_name from dic_data dd, dic_type dt where dt.id=dd.type_id and dd.id='F708652A-4DB0-4709-BF14-25F2B57E28A7'"
        << "dev_type";
    QTest::newRow("administrator without password")
        << "select logon_name || '|' || ifnull(password,'') || '|' || system from user_list where id='79C9968F-F0BB-49F9-9733-66917BE28EE3'"
        << "admin||1";
    QTest::newRow("number rules: date on, length 4, workstation off") << "select group_concat(content,'') from (select content from sys_infor where sys_code in ('snum_rule_date','snum_rule_ws','snum_rule_len') order by sys_code)"
                                  << "140";
    QTest::newRow("nations 01..56")
        << "select count(*) from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name='nation' and cast(dd.data_code as integer) between 1 and 56"
        << "56";
    QTest::newRow("female code") << "select dd.data_value from dic_type dt, dic_data dd where dt.id=dd.type_id and dt.dic_sys_name='sex' and dd.data_code='2'" << "女";
    QTest::newRow("patient search joins the sex type by id")
        << "select count(*) from dic_data where type_id='1FAF8E49-07D0-4E42-A532-8DB4CB5D1BB5' and data_code in ('1','2')" << "2";
    QTest::newRow("body parts of the default type")
        << "select count(*) >= 5 from body_parts where modality='F708652A-4DB0-4709-BF14-25F2B57E28A7' and stoped=0" << "1";
}

void TestDbScripts::fixedIds()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(m_db.value(sql), expected);
}

// The launcher reads captions by button name (signing is a study window button), and the permission rows are the functions
// that hang below a module item.
void TestDbScripts::launcherFunctions()
{
    const auto launcher = m_db.rows(QStringLiteral(
        "select dd.[data_code],dd.[st_value],dd.[data_value] from dic_data dd,dic_type dt where dt.[id]=dd.[type_id] "
        "and dt.[dic_sys_name]='sys_func' and dd.[deleted]=0 and dd.st_value is not null order by dd.[data_code]"));
    QStringList buttons;
    for (const QStringList &r : launcher)
        buttons << r.at(1);
    QCOMPARE(buttons, QStringList({"btnStudy", "btnPInfor", "btnAppoint", "btnStatRpt", "btnSearch", "btnMedia", "btnSign",
                                   "btnDataDic", "btnUserMan", "btnReqDept", "btnSysParam", "btnDBMan", "btnCapSet",
                                   "btnRepDesign", "btnBodyList", "btnDescDic", "btnDiagDic", "btnAuditLog"}));
    QCOMPARE(launcher.first().at(2), QStringLiteral("检查报告"));
    const QString permissionRows = m_db.value(QStringLiteral(
        "select count(*) from dic_data dd1,dic_data dd2 where dd1.[p_id]=dd2.[id] and dd1.[type_id]='FE03F8B8-7377-4E6C-9793-9B0B469B518F'"));
    QCOMPARE(permissionRows, QStringLiteral("18"));
}

// Backups copy rows by column position, so each backup table must have the local columns in order.
void TestDbScripts::backupDdlMatchesSchema()
{
    const auto details = m_db.rows(QStringLiteral("select table_name, table_ddl from backup_detail"));
    QSet<QString> covered;
    for (const QStringList &d : details) {
        QVERIFY2(!covered.contains(d.at(0)), qPrintable(d.at(0) + QStringLiteral(" is in two groups")));
        covered << d.at(0);
        const QStringList statements = splitScript(d.at(1));
        QCOMPARE(statements.size(), 1);
        Db scratch;
        QVERIFY(scratch.open(QStringLiteral(":memory:"), {}));
        QString err;
        QVERIFY2(scratch.exec(statements.first(), nullptr, &err), qPrintable(err));
        QCOMPARE(columnsOf(scratch, d.at(0)), columnsOf(m_db, d.at(0)));
    }
    QSet<QString> tables;
    for (const QStringList &t : m_db.rows(QStringLiteral("select name from sqlite_master where type='table'")))
        tables << t.first();
    tables -= QSet<QString>{"backup_item", "backup_detail", "db_migrations", "caption_en", "study_num_gram", "patient_name_gram",
                            "study_num_gram_count", "patient_name_gram_count", "dicom_queue", "dicom_class",
                            // the worklist's entries are fetched again, not restored
                            "worklist_entry"};
    QCOMPARE(covered, tables);
}

// Placeholders replaced by the stored values, as the query list does before running.
void TestDbScripts::savedQueriesRun()
{
    const auto queries = m_db.rows(QStringLiteral("select id, name, sql_txt from query_list order by code"));
    QVERIFY(queries.size() >= 4);
    for (const QStringList &q : queries) {
        QString sql = q.at(2);
        for (const QStringList &p : m_db.rows(QStringLiteral("select param_name, defualt_value from query_param where query_id='%1' order by rowid").arg(q.at(0))))
            sql.replace(p.at(0), p.at(1));
        QString err;
        QVERIFY2(m_db.exec(sql, nullptr, &err), qPrintable(q.at(1) + QStringLiteral(": ") + err));
    }
}

void TestDbScripts::fileNeedsItsKey()
{
    Db other;
    QVERIFY(other.open(m_path, "wrong-key"));
    QString err;
    QVERIFY(!other.exec(QStringLiteral("select count(*) from sqlite_master"), nullptr, &err));
    other.close();
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.read(16).startsWith("SQLite format 3"));
}

// The seeded help codes are what the program itself makes of the text, so that an entry is found
// by the code a user types and an edited entry keeps its code. Within one dictionary a repeat
// gets a running number after the initials.
void TestDbScripts::seededHelpCodesFollowGetPYCode()
{
    DbFixture db;
    QVERIFY(db.open());
    const QList<HelpRow> rows = helpRows(db.sql->FDConn);
    QSet<QString> taken;
    for (const HelpRow &r : rows)
        taken << r.table + u'|' + r.scope + u'|' + r.code;
    int numbered = 0;
    for (const HelpRow &r : rows) {
        const QString base = r.upper ? GetPYCode(r.text).toUpper() : GetPYCode(r.text);
        if (r.code == base)
            continue;
        const QRegularExpression repeat(u'^' + QRegularExpression::escape(base) +
                                        QStringLiteral("[2-9][0-9]*$"));
        QVERIFY2(r.upper && !base.isEmpty() && repeat.match(r.code).hasMatch() &&
                     taken.contains(r.table + u'|' + r.scope + u'|' + base),
                 qPrintable(QStringLiteral("%1 %2: %3 has help code %4, expected %5")
                                .arg(r.table, r.id, r.text, r.code, base)));
        ++numbered;
    }
    QVERIFY(rows.size() > 4000);
    QVERIFY(numbered < 100);
}

// A database seeded by the first release gets the new codes from version 002; a code or a name
// the user changed stays as it is.
void TestDbScripts::upgradeGivesSeededRowsNewHelpCodes()
{
    DbFixture db;
    QVERIFY(db.open());
    platform::data::Connection *conn = &db.sql->FDConn;
    QCOMPARE(conn->scalar(QStringLiteral("select name from db_migrations where version=2")).toString(),
             QStringLiteral("002_help_codes"));
    QMap<QString, QString> fresh;
    for (const HelpRow &r : helpRows(*conn))
        fresh[rowKey(r)] = r.code;

    // The first release had none of the rows a later version script adds.
    const int laterRows = deleteRowsAddedBy(*conn, QStringLiteral("003_templates.sql"));
    QVERIFY(laterRows > 100);
    QVERIFY(deleteRowsAddedBy(*conn, QStringLiteral("008_parts_and_query_days.sql")) > 50);
    QCOMPARE(deleteRowsAddedBy(*conn, QStringLiteral("012_report_signoff.sql")), 1);
    // Nor the audit window's function (version 13).
    QVERIFY(conn->execute(QStringLiteral("delete from dic_data where st_value='btnAuditLog'")) && conn->changes() == 1);

    // Back to the codes of the first release's seed scripts.
    QFile data(TestEnv::sourceDir() + QStringLiteral("/tests/db/data/help_codes_bbb24fd7.txt"));
    QVERIFY(data.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList tables;
    for (const HelpTable &t : kHelpTables)
        tables << QString::fromLatin1(t.table);
    QString table;
    int oldRows = 0;
    QVERIFY(conn->beginTransaction());
    while (!data.atEnd()) {
        const QString line = QString::fromUtf8(data.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            table = line.mid(1, line.size() - 2);
            QVERIFY2(tables.contains(table), qPrintable(line));
            continue;
        }
        const QStringList idAndCode = line.split(u' ');
        QCOMPARE(idAndCode.size(), 2);
        QVERIFY(conn->execute(QStringLiteral("update %1 set help_code=? where substr(id,1,8)=?").arg(table),
                              {idAndCode[1], idAndCode[0]}));
        QVERIFY2(conn->changes() == 1, qPrintable(line));
        ++oldRows;
    }
    QVERIFY(conn->commit());
    QCOMPARE(oldRows, helpRows(*conn).size());
    int differ = 0;
    for (const HelpRow &r : helpRows(*conn))
        differ += r.code != fresh[rowKey(r)];
    QVERIFY(differ > 100);

    // The user gave 女 a code of their own, and renamed 美国 keeping its code.
    const QString seeded = QStringLiteral("select id from dic_data where data_value=? and help_code=?");
    const QString female = conn->scalar(seeded, {u"女"_qs, u"NV"_qs}).toString();
    const QString usa = conn->scalar(seeded, {u"美国"_qs, u"MEIG"_qs}).toString();
    QVERIFY(!female.isEmpty() && !usa.isEmpty());
    QVERIFY(conn->execute(QStringLiteral("update dic_data set help_code='NU' where id=?"), {female}));
    QVERIFY(conn->execute(QStringLiteral("update dic_data set data_value=? where id=?"),
                          {u"美利坚合众国"_qs, usa}));
    QVERIFY(conn->execute(QStringLiteral("delete from db_migrations where version>=2")));

    db.sql.reset();
    db.sql = std::make_unique<TDMSQL>(DatabaseConfig(*db.ctrl));
    DMSQL = db.sql.get();
    QVERIFY(StartDatabase(*db.ctrl, *db.sql));
    QVERIFY(db.log().contains(QStringLiteral("Apply pending migration 002: 002_help_codes.sql")));
    QVERIFY(db.log().contains(QStringLiteral("Apply pending migration 003: 003_templates.sql")));
    QCOMPARE(helpRows(db.sql->FDConn).size(), fresh.size());
    for (const HelpRow &r : helpRows(db.sql->FDConn)) {
        const QString want = r.id == female ? QStringLiteral("NU")
                             : r.id == usa  ? QStringLiteral("MEIG")
                                            : fresh[rowKey(r)];
        QVERIFY2(
            r.code == want,
            qPrintable(
                QStringLiteral("%1 %2: %3 has %4, expected %5").arg(r.table, r.id, r.text, r.code, want)));
    }
}

// A database seeded before the English captions gets the same rows from its upgrade script as
// a new one from its seed, and every launcher function, saved query and required field has one.
void TestDbScripts::upgradeGivesEnglishCaptions()
{
    QTemporaryDir dir;
    Db old;
    QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
    for (const QString &f : scripts())
        if (!f.endsWith(QLatin1String("095_captions_en.sql")))
            QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
    QVERIFY(old.exec(QStringLiteral("drop table caption_en")));
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/007_captions_en.sql");
    QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
    // Captions of rows a later version adds come with that version.
    QVERIFY2(old.runScript(TestEnv::sourceDir() + QStringLiteral("/resources/db/version/013_audit_log.sql")).isEmpty(),
             qPrintable(old.error()));
    const QString all = QStringLiteral("select zh, en from caption_en order by zh");
    QCOMPARE(old.rows(all), m_db.rows(all));
    QVERIFY(m_db.rows(all).size() > 100);
    // Run again, it adds nothing and changes nothing.
    QVERIFY(old.runScript(upgrade).isEmpty());
    QCOMPARE(old.rows(all), m_db.rows(all));
    for (const char *sql : {"select data_value from dic_data where type_id='FE03F8B8-7377-4E6C-9793-9B0B469B518F'",
                            "select name from query_list union select title from query_list",
                            "select col_name from query_col", "select name from query_param",
                            "select name from require_field", "select display from require_table",
                            "select name from backup_item", "select name from print_fmt where template=1"})
        for (const QStringList &r : m_db.rows(QString::fromLatin1(sql)))
            QVERIFY2(m_db.value(QStringLiteral("select count(*) from caption_en where zh='%1'").arg(r.first())) == QLatin1String("1"),
                     qPrintable(QString::fromLatin1(sql) + QStringLiteral(": ") + r.first()));
}

// A database made before sending to the archive gets its tables, the object classes and the
// backup rows of the new tables, as a new one has them; once.
void TestDbScripts::upgradeGivesArchiveSending()
{
    QTemporaryDir dir;
    Db old;
    QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
    for (const QString &f : scripts())
        if (!f.endsWith(QLatin1String("100_dicom.sql")))
            QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
    for (const char *t : {"dicom_node", "dicom_uid", "dicom_queue", "dicom_class"})
        QVERIFY(old.exec(QStringLiteral("drop table %1").arg(QLatin1String(t))));
    QVERIFY(old.exec(QStringLiteral("delete from backup_detail where table_name like 'dicom%'")));
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/011_dicom.sql");
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
        for (const char *sql : {"select type_id, modality, image_class, video_class from dicom_class order by type_id",
                                "select item_id, table_name, table_ddl from backup_detail order by table_name"})
            QCOMPARE(old.rows(QString::fromLatin1(sql)), m_db.rows(QString::fromLatin1(sql)));
        for (const char *t : {"dicom_node", "dicom_uid", "dicom_queue"})
            QCOMPARE(columnsOf(old, QString::fromLatin1(t)), columnsOf(m_db, QString::fromLatin1(t)));
    }
    // Every workstation type has its class; endoscopes send VL Endoscopic pictures.
    QCOMPARE(m_db.value(QStringLiteral("select count(*) from dic_data dd join dic_type dt on dt.id=dd.type_id "
                                       "where dt.dic_sys_name='dev_type' and dd.id not in (select type_id from dicom_class)")),
             QStringLiteral("0"));
    QCOMPARE(m_db.value(QStringLiteral("select image_class from dicom_class where type_id='F708652A-4DB0-4709-BF14-25F2B57E28A7'")),
             QStringLiteral("1.2.840.10008.5.1.4.1.1.77.1.1"));
}

// A new station: every workstation type can examine something out of the box.
void TestDbScripts::everyTypeCanExamine()
{
    QCOMPARE(m_db.value(QStringLiteral("select count(*) from dic_data dd join dic_type dt on dt.id=dd.type_id "
                                       "where dt.dic_sys_name='dev_type'")),
             QStringLiteral("9"));
    QCOMPARE(m_db.rows(kTypesLackingParts), QList<QStringList>());
    // Codes unique over all types, as the dictionary windows require them.
    QCOMPARE(m_db.value(QStringLiteral("select count(*) - count(distinct gen_code) from body_parts")), QStringLiteral("0"));
    QCOMPARE(m_db.value(QStringLiteral("select count(*) - count(distinct code) from diag_lib")), QStringLiteral("0"));
    // The saved queries' dates name days relative to today.
    QCOMPARE(m_db.value(QStringLiteral("select group_concat(distinct defualt_value) from query_param where data_type='2'")),
             QStringLiteral("@month_start,@today"));
}

// An installed station that had parts for six types only and saved queries with fixed days: version
// 8 adds what is missing, and what the user made keeps its codes and values.
void TestDbScripts::upgradeGivesEveryTypeItsParts()
{
    DbFixture db;
    QVERIFY(db.open());
    platform::data::Connection *conn = &db.sql->FDConn;
    const QString partCode = QStringLiteral("select gen_code from body_parts where name=?");
    const QString diagCode = QStringLiteral("select code from diag_lib where content=?");
    const QString urethra = conn->scalar(partCode, {u"尿道"_qs}).toString();
    const QString normal = conn->scalar(diagCode, {u"尿道未见明显异常"_qs}).toString();
    QVERIFY(!urethra.isEmpty() && !normal.isEmpty());

    // Back to before version 8, with rows the user added under the codes version 8 seeds, and a
    // date the user set.
    QVERIFY(deleteRowsAddedBy(*conn, QStringLiteral("008_parts_and_query_days.sql")) > 50);
    QVERIFY(!db.sql->FDConn.scalar(kTypesLackingParts).toString().isEmpty());
    QVERIFY(conn->execute(QStringLiteral("update query_param set defualt_value='2026/01/01' where defualt_value='@month_start'")));
    QVERIFY(conn->execute(QStringLiteral("update query_param set defualt_value='2026/12/31' where defualt_value='@today'")));
    const QString daily = QStringLiteral("624A1A6B-EA43-52CD-80BC-0BEDA809C3EE");
    QVERIFY(conn->execute(QStringLiteral("update query_param set defualt_value='2026/06/30' where query_id=? and "
                                         "param_name='{end_date}'"),
                          {daily}));
    QVERIFY(conn->execute(QStringLiteral("insert into body_parts (id,modality,gen_code,name,help_code,stoped) "
                                         "select 'USER-BP', modality, ?, '贲门', 'bm', 0 from body_parts where gen_code='001'"),
                          {urethra}));
    QVERIFY(conn->execute(QStringLiteral("insert into diag_lib (id,parts_id,code,content,help_code,stoped,freq) "
                                         "values ('USER-DG','USER-BP',?,'贲门炎','bmy',0,0)"),
                          {normal}));
    QVERIFY(conn->execute(QStringLiteral("delete from db_migrations where version=8")));

    db.sql.reset();
    db.sql = std::make_unique<TDMSQL>(DatabaseConfig(*db.ctrl));
    DMSQL = db.sql.get();
    QVERIFY(StartDatabase(*db.ctrl, *db.sql));
    QVERIFY(db.log().contains(QStringLiteral("Apply pending migration 008: 008_parts_and_query_days.sql")));
    conn = &db.sql->FDConn;
    QCOMPARE(conn->scalar(kTypesLackingParts).toString(), QString());
    // The user's rows keep their codes; the seeded ones took free codes.
    QCOMPARE(conn->scalar(partCode, {u"贲门"_qs}).toString(), urethra);
    QCOMPARE(conn->scalar(diagCode, {u"贲门炎"_qs}).toString(), normal);
    QVERIFY(conn->scalar(partCode, {u"尿道"_qs}).toString() != urethra);
    QVERIFY(conn->scalar(diagCode, {u"尿道未见明显异常"_qs}).toString() != normal);
    QCOMPARE(conn->scalar(QStringLiteral("select count(*) - count(distinct gen_code) from body_parts")).toInt(), 0);
    QCOMPARE(conn->scalar(QStringLiteral("select count(*) - count(distinct code) from diag_lib")).toInt(), 0);
    // The seeded parts' templates and diagnoses came along with them.
    QCOMPARE(conn->scalar(QStringLiteral("select count(*) from diag_lib dg join body_parts bp on bp.id=dg.parts_id "
                                         "where bp.name='尿道'")).toInt(),
             3);
    // Fixed days became relative ones, except the one the user set.
    QCOMPARE(conn->scalar(QStringLiteral("select count(*) from query_param where defualt_value like '2026/%'")).toInt(), 1);
    QCOMPARE(conn->scalar(QStringLiteral("select defualt_value from query_param where query_id=? and param_name='{end_date}'"),
                          {daily})
                 .toString(),
             QStringLiteral("2026/06/30"));

    // A second run adds nothing.
    const int parts = conn->scalar(QStringLiteral("select count(*) from body_parts")).toInt();
    QVERIFY(conn->execute(QStringLiteral("delete from db_migrations where version=8")));
    db.sql.reset();
    db.sql = std::make_unique<TDMSQL>(DatabaseConfig(*db.ctrl));
    DMSQL = db.sql.get();
    QVERIFY(StartDatabase(*db.ctrl, *db.sql));
    QCOMPARE(db.sql->FDConn.scalar(QStringLiteral("select count(*) from body_parts")).toInt(), parts);
}

// An installed station gets the audit table, its launcher function, English caption and backup
// group from version 13, as a new station has them; run again, it changes nothing.
void TestDbScripts::upgradeGivesTheAuditTrail()
{
    QTemporaryDir dir;
    Db old;
    QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
    for (const QString &f : scripts())
        QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
    for (const char *undo : {"drop table audit_log", "delete from dic_data where st_value='btnAuditLog'",
                             "delete from caption_en where zh='审计日志'",
                             "delete from backup_detail where table_name='audit_log'",
                             "delete from backup_item where code='06'"})
        QVERIFY(old.exec(QString::fromUtf8(undo)));
    const QStringList compared{
        QStringLiteral("select sql from sqlite_master where tbl_name='audit_log' order by name"),
        QStringLiteral("select * from dic_data where st_value='btnAuditLog'"),
        QStringLiteral("select * from caption_en where zh='审计日志'"),
        QStringLiteral("select * from backup_item order by code"),
        QStringLiteral("select * from backup_detail order by table_name")};
    QVERIFY(m_db.rows(compared.first()).size() == 3);
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/013_audit_log.sql");
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
        for (const QString &q : compared)
            QCOMPARE(old.rows(q), m_db.rows(q));
    }
}

// An installed station gets the worklist tables and the backup of the study orders from version
// 14, as a new station has them; run again, it changes nothing.
void TestDbScripts::upgradeGivesTheWorklist()
{
    QTemporaryDir dir;
    Db old;
    QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
    for (const QString &f : scripts())
        QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
    for (const char *undo : {"drop table worklist_entry", "drop table study_order",
                             "delete from backup_detail where table_name='study_order'"})
        QVERIFY(old.exec(QString::fromUtf8(undo)));
    const QStringList compared{
        QStringLiteral("select sql from sqlite_master where tbl_name in ('worklist_entry','study_order') order by name"),
        QStringLiteral("select * from backup_detail order by table_name")};
    QCOMPARE(m_db.rows(compared.first()).size(), 8); // two tables, their keys' indexes and four more
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/014_worklist.sql");
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
        for (const QString &q : compared)
            QCOMPARE(old.rows(q), m_db.rows(q));
    }
}

// An installed station gets the tables of picture marks, the print choice and the comparison
// pictures, the index by patient and date, and their backup rows from version 15; run again,
// it changes nothing.
void TestDbScripts::upgradeGivesPictureMarks()
{
    QTemporaryDir dir;
    Db old;
    QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
    for (const QString &f : scripts())
        QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
    for (const char *undo : {"drop table media_annot", "drop table study_print_opt", "drop table study_ref_media",
                             "drop index idx_study_infor_patient_date",
                             "delete from backup_detail where table_name in ('media_annot','study_print_opt','study_ref_media')"})
        QVERIFY(old.exec(QString::fromUtf8(undo)));
    const QStringList compared{
        QStringLiteral("select sql from sqlite_master where tbl_name in ('media_annot','study_print_opt','study_ref_media') "
                       "or name='idx_study_infor_patient_date' order by name"),
        QStringLiteral("select * from backup_detail order by table_name")};
    QCOMPARE(m_db.rows(compared.first()).size(), 8); // with the primary keys' own indexes
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/015_annotation.sql");
    for (int run = 0; run < 2; ++run) {
        QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
        for (const QString &q : compared)
            QCOMPARE(old.rows(q), m_db.rows(q));
    }
}

// An installed station from before bookings could be cancelled or moved and patients retired or
// merged: version 16 adds the columns (its rows keep their meaning: waiting and performed
// bookings, patients in use), the backup rows of the two tables and the booking statistics as a
// new station has them; a statistics query the user rewrote stays as the user left it.
void TestDbScripts::upgradeGivesBookingStatesAndRetiredPatients()
{
    const QString upgrade = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/016_bookings_patients.sql");
    const QString before = TestEnv::sourceDir() + QStringLiteral("/resources/db/version/006_saved_queries.sql");
    const QString query = QStringLiteral("select * from query_list where code='007'");
    const QString cols = QStringLiteral("select * from query_col where query_id=(select id from query_list where code='007') "
                                        "order by col_index");
    const QStringList compared{QStringLiteral("select * from backup_detail where table_name in ('patient_infor','patient_app') "
                                              "order by table_name"),
                               QStringLiteral("select * from caption_en where zh in ('已过期','已取消') or zh like '%改约%' "
                                              "order by zh")};
    for (const bool edited : {false, true}) {
        QTemporaryDir dir;
        Db old;
        QVERIFY(old.open(dir.filePath(QStringLiteral("old.db")), kKey));
        for (const QString &f : scripts())
            QVERIFY2(old.runScript(f).isEmpty(), qPrintable(f));
        // Back to the two tables, their backup rows, the statistics query and captions of before.
        for (const char *table : {"patient_infor", "patient_app"}) {
            QString ddl = old.value(QStringLiteral("select sql from sqlite_master where type='table' and name='%1'")
                                        .arg(QLatin1String(table)));
            ddl.remove(QRegularExpression(QStringLiteral(",\\s*(retired|merged_to|reason|moved_to)\\s+[A-Z]+( DEFAULT 0)?")));
            QString backup = old.value(QStringLiteral("select table_ddl from backup_detail where table_name='%1'")
                                           .arg(QLatin1String(table)));
            backup.remove(QRegularExpression(QStringLiteral(",\\s*(retired|merged_to|reason|moved_to)\\s+[A-Z]+( DEFAULT 0)?")));
            QVERIFY(old.exec(QStringLiteral("drop table %1").arg(QLatin1String(table))));
            QVERIFY2(old.exec(ddl), qPrintable(ddl));
            QVERIFY(old.exec(QStringLiteral("update backup_detail set table_ddl='%1' where table_name='%2'")
                                 .arg(backup, QLatin1String(table))));
        }
        QVERIFY(!columnsOf(old, QStringLiteral("patient_app")).contains(QStringLiteral("reason")));
        QVERIFY(old.exec(QStringLiteral("delete from query_col where query_id=(select id from query_list where code='007')")));
        QVERIFY(old.exec(QStringLiteral("delete from query_list where code='007'")));
        QVERIFY(old.exec(QStringLiteral("delete from caption_en where zh in ('已过期','已取消') or zh like '%改约%'")));
        QVERIFY2(old.runScript(before).isEmpty(), qPrintable(old.error()));
        QCOMPARE(old.rows(cols).size(), 5);
        if (edited)
            QVERIFY(old.exec(QStringLiteral("update query_list set sql_txt=sql_txt||' limit 50' where code='007'")));
        const QList<QStringList> oldQuery = old.rows(query), oldCols = old.rows(cols);
        QVERIFY(old.exec(QStringLiteral("insert into patient_infor (id,name,deleted) values ('P1','甲',0)")));
        QVERIFY(old.exec(QStringLiteral("insert into patient_app (id,patient_id,req_date,status,num) values "
                                        "('A0','P1','2024-01-02',0,1),('A1','P1','2024-01-02',1,2)")));

        QVERIFY2(old.runScript(upgrade).isEmpty(), qPrintable(old.error()));
        for (const char *table : {"patient_infor", "patient_app"})
            QCOMPARE(columnsOf(old, QLatin1String(table)), columnsOf(m_db, QLatin1String(table)));
        QCOMPARE(old.rows(QStringLiteral("select id,status,ifnull(reason,'-'),ifnull(moved_to,'-') from patient_app order by id")),
                 (QList<QStringList>{{QStringLiteral("A0"), QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("-")},
                                     {QStringLiteral("A1"), QStringLiteral("1"), QStringLiteral("-"), QStringLiteral("-")}}));
        QCOMPARE(old.value(QStringLiteral("select retired||'/'||ifnull(merged_to,'-') from patient_infor where id='P1'")),
                 QStringLiteral("0/-"));
        for (const QString &q : compared)
            QCOMPARE(old.rows(q), m_db.rows(q));
        QCOMPARE(old.rows(compared.last()).size(), 3);
        QCOMPARE(old.rows(query), edited ? oldQuery : m_db.rows(query));
        QCOMPARE(old.rows(cols), edited ? oldCols : m_db.rows(cols));
    }
}

QTEST_MAIN(TestDbScripts)
#include "tst_db_scripts.moc"
