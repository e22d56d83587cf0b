// The shipped schema and seed scripts, run on a real encrypted file the way the program runs
// them: split on ';' outside single quotes with comments dropped, one statement at a time,
// one transaction per file, seeds in name order. Guards the rows other code depends on.

#include "support/testenv.h"

// The key functions are declared only with the codec switch on.
#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The runner's splitting rules; kept here so that a script the runner would cut is caught
// even before the runner exists in this build.
QStringList splitScript(const QString &text)
{
    QStringList out;
    QString cur;
    bool inQuote = false;
    auto push = [&] {
        const QString t = cur.trimmed();
        if (!t.isEmpty())
            out << t;
        cur.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (!inQuote && c == u'-' && next == u'-') {
            while (i < text.size() && text.at(i) != u'\n')
                ++i;
            --i;
        } else if (!inQuote && c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == u'\'') {
            cur += c;
            if (inQuote && next == u'\'') {
                cur += next;
                ++i;
            } else {
                inQuote = !inQuote;
            }
        } else if (!inQuote && c == u';') {
            push();
        } else {
            cur += c;
        }
    }
    push();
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

} // namespace

class TestDbScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rerunAddsNothing();
    void fixedIds_data();
    void fixedIds();
    void launcherFunctions();
    void backupDdlMatchesSchema();
    void savedQueriesRun();
    void fileNeedsItsKey();

private:
    QStringList scripts() const;
    QMap<QString, QString> rowCounts();
    QString columnsOf(Db &db, const QString &table);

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
    QCOMPARE(m_counts.size(), 30);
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

// The launcher reads captions by button name, and the permission rows are the functions
// that hang below a module item.
void TestDbScripts::launcherFunctions()
{
    const auto launcher = m_db.rows(QStringLiteral(
        "select dd.[data_code],dd.[st_value],dd.[data_value] from dic_data dd,dic_type dt where dt.[id]=dd.[type_id] "
        "and dt.[dic_sys_name]='sys_func' and dd.[deleted]=0 and dd.st_value is not null order by dd.[data_code]"));
    QStringList buttons;
    for (const QStringList &r : launcher)
        buttons << r.at(1);
    QCOMPARE(buttons, QStringList({"btnStudy", "btnPInfor", "btnAppoint", "btnStatRpt", "btnSearch", "btnMedia",
                                   "btnDataDic", "btnUserMan", "btnReqDept", "btnSysParam", "btnDBMan", "btnCapSet",
                                   "btnRepDesign", "btnBodyList", "btnDescDic", "btnDiagDic"}));
    QCOMPARE(launcher.first().at(2), QStringLiteral("检查报告"));
    const QString permissionRows = m_db.value(QStringLiteral(
        "select count(*) from dic_data dd1,dic_data dd2 where dd1.[p_id]=dd2.[id] and dd1.[type_id]='FE03F8B8-7377-4E6C-9793-9B0B469B518F'"));
    QCOMPARE(permissionRows, QStringLiteral("16"));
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
    tables -= QSet<QString>{"backup_item", "backup_detail", "db_migrations"};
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

QTEST_GUILESS_MAIN(TestDbScripts)
#include "tst_db_scripts.moc"
