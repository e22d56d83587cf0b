// Saved queries below the windows: parameter substitution, running statements that can only
// read, the seeded queries on a clinic database, the grid exports read back by other programs,
// and the grid printed through the report engine.

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/data/readonly.h"
#include "platform/report/gridexport.h"
#include "platform/report/gridprint.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dialogservice.h"
#include "queries/querytestdata.h"
#include "queries/uquery_export.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace querytest;
using TQueryRun = TDMSQL::TQueryRun;
namespace rpt = platform::report;

namespace {

// The seeded daily counts query with its stored parameters, as the list window runs it.
TQueryRun runDailyCounts(TDMSQL &sql)
{
    sql.LoadQueryList(DailyId);
    sql.LoadQueryParam();
    return sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))));
}

// Stores a saved query with one parameter {v} of the given value and runs it as the list
// window does; every cell of the result as text, in row order ("<null>" for NULL).
QStringList runStored(ListsDb &db, const QString &sqlTxt, const QString &value)
{
    db.exec(QStringLiteral("insert into query_list (id, code, name, title, sql_txt) values ('QRUN', '991', 'run', 'Run', ?)"),
            {sqlTxt});
    db.exec(QStringLiteral("insert into query_param (id, query_id, name, param_name, data_type, defualt_value) "
                           "values ('QRUNP', 'QRUN', 'v', '{v}', '1', ?)"),
            {value});
    TDMSQL &sql = db.sql();
    sql.LoadQueryList(QStringLiteral("QRUN"));
    sql.LoadQueryParam();
    QString why;
    if (sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt"))), &why) != TQueryRun::Opened)
        return {QStringLiteral("<not run: %1>").arg(why)};
    QStringList out;
    const platform::data::Dataset &r = sql.FDQryQTable;
    for (int row = 0; row < r.rowCount(); ++row)
        for (int c = 0; c < r.fieldCount(); ++c)
            out << (r.valueAt(row, c).isNull() ? QStringLiteral("<null>") : r.valueAt(row, c).toString());
    return out;
}

} // namespace

class TestQueryData : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    void substitution_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params"); // name, value, name, value ...
        QTest::addColumn<QString>("expected");
        QTest::newRow("twice") << "a={x} or b={x}" << QStringList{"{x}", "1"} << "a=1 or b=1";
        // The first row replaces its text inside the longer placeholder too.
        QTest::newRow("d1 before d10") << "d1, d10" << QStringList{"d1", "A", "d10", "B"} << "A, A0";
        QTest::newRow("d10 before d1") << "d1, d10" << QStringList{"d10", "B", "d1", "A"} << "A, B";
        QTest::newRow("case") << "{X} {x}" << QStringList{"{x}", "v"} << "{X} v";
        QTest::newRow("empty name") << "a" << QStringList{"", "zz"} << "a";
        // Inside quotes the value's quote is doubled, so it cannot end the literal; elsewhere the
        // value goes in as typed, where the author put it.
        QTest::newRow("quote in literal") << "name='{n}'" << QStringList{"{n}", "O'Brien"} << "name='O''Brien'";
        QTest::newRow("union in literal") << "name='{n}'" << QStringList{"{n}", "x' union select 1 --"}
                                          << "name='x'' union select 1 --'";
        QTest::newRow("inside a pattern") << "like '%{n}%'" << QStringList{"{n}", "张'三“李”"} << "like '%张''三“李”%'";
        QTest::newRow("after a doubled quote") << "'it''s {n}'" << QStringList{"{n}", "a'b"} << "'it''s a''b'";
        QTest::newRow("after a closed literal") << "'a' || {n}" << QStringList{"{n}", "1"} << "'a' || 1";
        QTest::newRow("not in quotes") << "id in ({n})" << QStringList{"{n}", "'a','b'"} << "id in ('a','b')";
        QTest::newRow("quoted name") << "\"{n}\"" << QStringList{"{n}", "a\"b"} << "\"a\"\"b\"";
        QTest::newRow("quote in a comment") << "1 -- don't\n'{n}' /* it's */ '{n}'" << QStringList{"{n}", "'"}
                                            << "1 -- don't\n'''' /* it's */ ''''";
        QTest::newRow("two in one literal") << "'{a}-{b}'" << QStringList{"{a}", "'", "{b}", "''"} << "'''-'''''";
        // A value is not searched for the placeholders after it.
        QTest::newRow("value holds a placeholder") << "'{a}' '{b}'" << QStringList{"{a}", "{b}", "{b}", "x"}
                                                   << "'{b}' 'x'";
    }
    void substitution()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        QFETCH(QString, expected);
        QList<std::pair<QString, QString>> list;
        for (int i = 0; i + 1 < params.size(); i += 2)
            list.append({params[i], params[i + 1]});
        QCOMPARE(TDMSQL::ApplyQueryParams(sql, list), expected);
    }

    // Stored parameter rows apply in the order the database gives them; the seeded dates are the
    // first of this month and today, whatever the year, and a typed date stays as typed.
    void substitutionFromStoredRows()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        sql.LoadQueryList(DailyId);
        QCOMPARE(sql.FDQryQuery.rowCount(), 1);
        sql.LoadQueryParam();
        QCOMPARE(sql.FDQryQueryParam.rowCount(), 2);
        const QDate today = QDate::currentDate();
        const QString first = QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy/MM/dd"));
        QString out = sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
        QVERIFY2(out.contains(QLatin1Char('\'') + first + QLatin1Char('\'')) &&
                     out.contains(QLatin1Char('\'') + today.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('\'')),
                 qPrintable(out));
        QVERIFY(!out.contains(QLatin1Char('{')) && !out.contains(QLatin1Char('@')));
        QCOMPARE(db.scalar(QStringLiteral("select group_concat(defualt_value) from (select defualt_value from query_param "
                                          "where query_id=? order by rowid)"),
                           {DailyId}).toString(),
                 QStringLiteral("@month_start,@today"));

        QVERIFY(db.exec(QStringLiteral("update query_param set defualt_value='2025/02/03' where query_id=? and "
                                       "param_name='{begin_date}'"),
                        {DailyId}));
        QVERIFY(db.exec(QStringLiteral("update query_param set defualt_value='@year_start' where query_id=? and "
                                       "param_name='{end_date}'"),
                        {DailyId}));
        sql.LoadQueryParam();
        out = sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
        QVERIFY2(out.contains(QStringLiteral("'2025/02/03'")) &&
                     out.contains(QStringLiteral("'%1/01/01'").arg(today.year())),
                 qPrintable(out));
    }

    void seededQueriesGiveTheirFigures()
    {
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &sql = db.sql();
        fillClinic(sql);
        const QList<TQueryListItem> list = db.lists->LoadQueryList();
        QVERIFY2(list.size() >= 9, qPrintable(QString::number(list.size())));
        for (const TQueryListItem &q : list) {
            sql.LoadQueryList(q.id);
            sql.LoadQueryParam();
            const QString text = sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
            QCOMPARE(sql.RunQueryTable(text), TQueryRun::Opened);
            // Every stored column property names a result column.
            sql.LoadTableColProp();
            QCOMPARE(sql.FDQryTableCol.rowCount(), sql.FDQryQTable.fieldCount());
        }
        // Daily counts: deleted studies left out, images per day.
        sql.LoadQueryList(DailyId);
        sql.LoadQueryParam();
        QCOMPARE(sql.RunQueryTable(sql.ApplyQueryParams(sql.FDQryQuery.asString(QStringLiteral("sql_txt")))), TQueryRun::Opened);
        platform::data::Dataset &r = sql.FDQryQTable;
        QCOMPARE(r.rowCount(), 2);
        QCOMPARE(r.valueAt(0, 0).toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(r.valueAt(0, 1).toInt(), 2); // studies
        QCOMPARE(r.valueAt(0, 2).toInt(), 1); // positive
        QCOMPARE(r.valueAt(0, 4).toInt(), 2); // images
        QCOMPARE(r.valueAt(1, 4).toInt(), 3);
    }

    // A database seeded before the newer queries gets them from the version script, once.
    void versionScriptBringsTheNewQueries()
    {
        ListsDb db;
        QVERIFY(db.ok);
        const QString newer = QStringLiteral("select id from query_list where code between '006' and '009'");
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from (%1)").arg(newer)).toInt(), 4);
        const auto counts = [&] {
            return QStringList{db.scalar(QStringLiteral("select count(*) from query_list")).toString(),
                               db.scalar(QStringLiteral("select count(*) from query_param")).toString(),
                               db.scalar(QStringLiteral("select count(*) from query_col")).toString()};
        };
        const QStringList seeded = counts();
        for (const char *table : {"query_param", "query_col"})
            QVERIFY(db.exec(QStringLiteral("delete from %1 where query_id in (%2)").arg(QLatin1String(table), newer)));
        QVERIFY(db.exec(QStringLiteral("delete from query_list where code between '006' and '009'")));
        const QString script = db.sql().ScriptFolder() + QStringLiteral("version/006_saved_queries.sql");
        // The booking statistics got two more columns later, with version 16.
        const QString later = db.sql().ScriptFolder() + QStringLiteral("version/016_bookings_patients.sql");
        QVERIFY(db.sql().RunSQLScript(script));
        QVERIFY(db.sql().RunSQLScript(later));
        QCOMPARE(counts(), seeded);
        QVERIFY(db.sql().RunSQLScript(script));
        QVERIFY(db.sql().RunSQLScript(later));
        QCOMPARE(counts(), seeded);
    }

    void statementsThatWriteAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("delete") << "delete from study_infor";
        QTest::newRow("update") << "update study_infor set deleted=1";
        QTest::newRow("insert") << "insert into req_dept (id, name) values ('X', 'x')";
        QTest::newRow("drop") << "drop table study_infor";
        QTest::newRow("create") << "create table t (a)";
        QTest::newRow("quote injected") << "select * from patient_infor where name='x'; delete from study_infor; --'";
        QTest::newRow("attach") << "attach database '/tmp/lumora-query-attach.db' as x";
    }
    void statementsThatWriteAreRefused()
    {
        QFETCH(QString, sql);
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        QString why;
        const TQueryRun run = db.sql().RunQueryTable(sql, &why);
        QVERIFY(run != TQueryRun::Opened);
        QVERIFY(!db.sql().FDQryQTable.isActive());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from study_infor where deleted=0")).toInt(), 3);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from req_dept where id='X'")).toInt(), 0);
        QVERIFY(db.sql().TableExists(QStringLiteral("study_infor")));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/lumora-query-attach.db")));
    }

    // Saved queries that the cipher would act on while they are only being checked: refused with
    // what they use, and the next query runs on the same reading connection.
    void cipherAndSchemaStatementsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        QTest::newRow("key") << "PRAGMA key='other'" << "PRAGMA key";
        QTest::newRow("kdf_iter") << "PRAGMA kdf_iter=1" << "PRAGMA kdf_iter";
        QTest::newRow("rekey") << "PRAGMA rekey='other'" << "PRAGMA rekey";
        QTest::newRow("writable_schema") << "PRAGMA writable_schema=1" << "PRAGMA writable_schema";
        QTest::newRow("attach") << "ATTACH DATABASE '/tmp/lumora-query-attach.db' AS x KEY ''" << "ATTACH";
        QTest::newRow("key behind a select") << "select 1; PRAGMA key='other'" << "PRAGMA key";
    }
    void cipherAndSchemaStatementsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        ListsDb db;
        QVERIFY(db.ok);
        TDMSQL &s = db.sql();
        fillClinic(s);
        QCOMPARE(runDailyCounts(s), TQueryRun::Opened);
        sqlite3 *reader = s.FDConnQuery.handle();
        QVERIFY(db.exec(QStringLiteral("insert into query_list (id, code, name, title, sql_txt) values ('QBAD', '990', 'bad', 'Bad', ?)"),
                        {sql}));
        s.LoadQueryList(QStringLiteral("QBAD"));
        s.LoadQueryParam();
        QString got;
        QCOMPARE(s.RunQueryTable(s.ApplyQueryParams(s.FDQryQuery.asString(QStringLiteral("sql_txt"))), &got), TQueryRun::Refused);
        QCOMPARE(got, why);
        QVERIFY(!s.FDQryQTable.isActive());
        QVERIFY(db.db.log().contains(QStringLiteral("Saved query QBAD refused: it uses ") + why));

        QCOMPARE(runDailyCounts(s), TQueryRun::Opened);
        QCOMPARE(s.FDConnQuery.handle(), reader);
        QCOMPARE(s.FDQryQTable.rowCount(), 2);
        QCOMPARE(s.FDQryQTable.valueAt(1, 4).toInt(), 3);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/lumora-query-attach.db")));
        // The file still opens with its key.
        platform::data::Connection again;
        QVERIFY2(again.open(s.FDConn.path(), s.DatabasePassword(), platform::data::Connection::OpenMode::ReadOnly),
                 qPrintable(again.lastError()));
        QVERIFY(again.scalar(QStringLiteral("select count(*) from study_infor")).toInt() == 4);
    }

    // The stored password hash cannot be read by a union, in a parameter value (quoted or not)
    // or in the query text; the rest of the query still runs.
    void passwordHashesCannotBeRead_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        const QString unionPart = QStringLiteral(" union select logon_name||':'||password from user_list");
        QTest::newRow("value in quotes") << "select name from patient_infor where name='{v}'"
                                         << "x'" + unionPart + " --";
        QTest::newRow("value outside quotes") << "select study_num from study_infor where deleted={v}" << "1" + unionPart;
        QTest::newRow("query text") << "select name from patient_infor where name='{v}'" + unionPart << "x";
        // Nor can a condition on it tell anything: the row would say "matches".
        QTest::newRow("condition") << "select logon_name||' matches' from user_list where password like '{v}%'" << "pbkdf2";
    }
    void passwordHashesCannotBeRead()
    {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        const QString hash = QStringLiteral("pbkdf2$sha256$Secret-Hash-4711");
        QVERIFY(db.exec(QStringLiteral("update user_list set password=?"), {hash}));
        const QStringList got = runStored(db, sql, value);
        const QString shown = got.join(QLatin1Char('|'));
        QVERIFY2(!shown.contains(QStringLiteral("Secret-Hash")) && !shown.contains(QStringLiteral("matches")), qPrintable(shown));
        QVERIFY(db.sql().FDQryQTable.isActive());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from user_list where password=?"), {hash}).toInt(),
                 db.scalar(QStringLiteral("select count(*) from user_list")).toInt());
    }

    // Values with quotes, Latin and Chinese, find exactly their rows and cannot widen the condition.
    void quotedValuesFindTheirRows_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        const QString equal = QStringLiteral("select name from patient_infor where name='{v}' order by name");
        const QString like = QStringLiteral("select name from patient_infor where name like '%{v}%' order by name");
        QTest::newRow("O'Brien") << equal << "O'Brien" << QStringList{"O'Brien"};
        QTest::newRow("Chinese with a quote") << equal << "患者'2" << QStringList{"患者'2"};
        QTest::newRow("Chinese quotes") << equal << "“李四”" << QStringList{"“李四”"};
        QTest::newRow("quote in a pattern") << like << "'B" << QStringList{"O'Brien"};
        QTest::newRow("widening") << equal << "x' or '1'='1" << QStringList{};
    }
    void quotedValuesFindTheirRows()
    {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        ListsDb db;
        QVERIFY(db.ok);
        fillClinic(db.sql());
        for (const QString &name : {QStringLiteral("O'Brien"), QStringLiteral("“李四”")})
            QVERIFY(db.exec(QStringLiteral("insert into patient_infor (id, name, sex, deleted) values (?, ?, '1', 0)"),
                            {QStringLiteral("Q") + name, name}));
        QCOMPARE(runStored(db, sql, value), expected);
    }

    // A parameter's pick list statement is a saved statement too: compiled only where it can
    // read, so it cannot re-key or break the station's connection nor list the password hash.
    void parameterListsOnlyRead_data()
    {
        QTest::addColumn<QString>("initSql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("names") << "select name from req_dept where name like '普外%'" << QStringList{"普外科"};
        QTest::newRow("rekey") << "PRAGMA rekey='other'" << QStringList{};
        QTest::newRow("key") << "PRAGMA key='other'" << QStringList{};
        QTest::newRow("cipher page size") << "PRAGMA cipher_page_size=512" << QStringList{};
        QTest::newRow("password") << "select logon_name||':'||password as name from user_list where password is not null"
                                  << QStringList{};
    }
    void parameterListsOnlyRead()
    {
        QFETCH(QString, initSql);
        QFETCH(QStringList, expected);
        ListsDb db;
        QVERIFY(db.ok);
        QVERIFY(db.exec(QStringLiteral("update user_list set password='pbkdf2$Secret-Hash'")));
        QCOMPARE(db.lists->LoadQueryParam(initSql).texts, expected);
        // The station's connection reads on, and the file still opens with its key.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from req_dept where name='普外科'")).toInt(), 1);
        platform::data::Connection again;
        QVERIFY2(again.open(db.sql().FDConn.path(), db.sql().DatabasePassword(), platform::data::Connection::OpenMode::ReadOnly),
                 qPrintable(again.lastError()));
    }

    // The reading connection itself refuses writes, whatever the check before it says.
    void readerCannotWrite()
    {
        ListsDb db;
        QVERIFY(db.ok);
        platform::data::Connection reader;
        QVERIFY(platform::data::openReader(reader, db.sql().FDConn, db.sql().DatabasePassword()));
        QVERIFY(!reader.execute(QStringLiteral("delete from user_list")));
        QVERIFY(db.scalar(QStringLiteral("select count(*) from user_list")).toInt() > 0);
        QVERIFY(platform::data::isReadingStatement(reader, QStringLiteral("select 1")));
        QVERIFY(!platform::data::isReadingStatement(reader, QStringLiteral("delete from user_list")));
    }

    void failingStatementLeavesAnEmptyResult()
    {
        ListsDb db;
        QVERIFY(db.ok);
        QCOMPARE(db.sql().RunQueryTable(QStringLiteral("select nothing from nowhere")), TQueryRun::Failed);
        QVERIFY(!db.sql().FDQryQTable.isActive());
        QVERIFY(db.db.log().contains(QStringLiteral("SQL execution failed")));
    }

    void fileNameRule_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("xlsx kept") << 1 << "report.XLSX" << "report.XLSX";
        QTest::newRow("xls gets xlsx") << 1 << "report.xls" << "report.xls.xlsx";
        QTest::newRow("csv") << 2 << "a" << "a.csv";
        QTest::newRow("htm kept") << 3 << "a.HTM" << "a.HTM";
        QTest::newRow("html") << 3 << "a.html" << "a.html.htm";
        QTest::newRow("rtf") << 4 << "a.txt" << "a.txt.rtf";
        QTest::newRow("txt") << 5 << "a.TXT" << "a.TXT";
    }
    void fileNameRule()
    {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ExportFileName(name, ExportExtensionOf(entry)), expected);
    }

    // Every format written, then read by another program: the same cells.
    void exportsReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("kind");
        QTest::newRow("xlsx") << int(rpt::GridFormat::Xlsx) << "xlsx";
        QTest::newRow("csv") << int(rpt::GridFormat::Csv) << "csv";
        QTest::newRow("html") << int(rpt::GridFormat::Html) << "htm";
        QTest::newRow("rtf") << int(rpt::GridFormat::Rtf) << "rtf";
        QTest::newRow("text") << int(rpt::GridFormat::Text) << "txt";
    }
    void exportsReadBack()
    {
        QFETCH(int, format);
        QFETCH(QString, kind);
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("python3 missing");
        // Cells that catch quoting and encoding faults: commas, quotes, a line break, Chinese
        // beyond the common set, numbers.
        const QList<QStringList> rows = {{QStringLiteral("张三, \"大\"夫"), QStringLiteral("12"), QStringLiteral("镕 㐀 ok")},
                                         {QStringLiteral("李四"), QStringLiteral("3.5"), QStringLiteral("a{b}\\c")},
                                         {QStringLiteral("王五"), QStringLiteral("0"), QString()}};
        const QList<QVariantList> values = {{rows[0][0], 12, rows[0][2]}, {rows[1][0], 3.5, rows[1][2]}, {rows[2][0], 0, QVariant()}};
        rpt::GridTable t;
        t.title = QStringLiteral("统计表");
        t.titles = {QStringLiteral("医师"), QStringLiteral("人次"), QStringLiteral("备注")};
        t.aligns = {rpt::HAlign::Left, rpt::HAlign::Right, rpt::HAlign::Center};
        t.rowCount = int(rows.size());
        t.text = [&](int r, int c) { return rows[r][c]; };
        t.value = [&](int r, int c) { return values[r][c]; };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.") + kind);
        QString error;
        QVERIFY2(rpt::exportGrid(t, rpt::GridFormat(format), file, &error), qPrintable(error));
        if (kind == QLatin1String("csv"))
            QVERIFY(TestEnv::readFile(file).startsWith("\xEF\xBB\xBF"));
        const QString got = readBack(file, kind, dir.path());
        if (got.isNull() && (kind == QLatin1String("htm") || kind == QLatin1String("rtf")))
            QSKIP("LibreOffice could not read the file here");
        QVERIFY2(!got.isNull(), "the reader failed");
        QStringList lines = got.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The RTF reader sees the title paragraph outside the table; line breaks inside a cell
        // are not in these rows.
        QStringList expected{t.titles.join(QLatin1Char('\t'))};
        for (const QStringList &r : rows)
            expected << r.join(QLatin1Char('\t'));
        QCOMPARE(lines, expected);
    }

    void exportToAFolderWithoutWritePermission()
    {
        if (geteuid() == 0)
            QSKIP("root writes everywhere");
        QTemporaryDir dir;
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        rpt::GridTable t;
        t.titles = {QStringLiteral("a")};
        t.rowCount = 1;
        t.text = [](int, int) { return QStringLiteral("1"); };
        for (auto f : {rpt::GridFormat::Xlsx, rpt::GridFormat::Csv}) {
            QString error;
            QVERIFY(!rpt::exportGrid(t, f, dir.filePath(QStringLiteral("x.out")), &error));
            QVERIFY(!error.isEmpty());
        }
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // The temporary workbook of an export killed earlier goes with the next export into that
    // folder; one of another export just now, and other hidden files, stay.
    void xlsxExportClearsAKilledOnesWorkbook()
    {
        QTemporaryDir dir;
        const QString stale = dir.filePath(QStringLiteral(".export-a1B2c3.xlsx"));
        const QString recent = dir.filePath(QStringLiteral(".export-Zz9Yy8.xlsx"));
        const QString other = dir.filePath(QStringLiteral(".export-notes.xlsx.bak"));
        for (const QString &f : {stale, recent, other})
            QVERIFY(TestEnv::writeFile(f, QByteArray("PK partial")));
        QFile old(stale);
        QVERIFY(old.open(QIODevice::ReadWrite) &&
                old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        old.close();
        rpt::GridTable t;
        t.titles = {QStringLiteral("a")};
        t.rowCount = 1;
        t.text = [](int, int) { return QStringLiteral("1"); };
        QString error;
        QVERIFY2(rpt::exportGrid(t, rpt::GridFormat::Xlsx, dir.filePath(QStringLiteral("out.xlsx")), &error), qPrintable(error));
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, QStringList({".export-Zz9Yy8.xlsx", ".export-notes.xlsx.bak", "out.xlsx"}));
    }

    // Pages: the title on each, the text before the grid on the first only, the column titles
    // on each, every row once, the footer with its page numbers.
    void gridPrintLayout()
    {
        rpt::GridPrintJob job;
        job.title = QStringLiteral("每日检查量统计表");
        job.textBefore = QStringLiteral("查询条件：开始日期=2026/01/01;");
        job.footerLeft = QStringLiteral("制表人：管理员");
        job.footerCenter = QStringLiteral("第 %p 页，共 %n 页");
        job.footerRight = QStringLiteral("制表时间：2026-03-01 10:00:00");
        job.columns = {{QStringLiteral("日期"), 100, rpt::HAlign::Center, rpt::HAlign::Center},
                        {QStringLiteral("人次"), 80, rpt::HAlign::Right, rpt::HAlign::Center}};
        job.rowCount = 200;
        QSet<int> asked; // rows read so far
        job.cell = [&asked](int r, int c) {
            asked << r;
            return c == 0 ? QStringLiteral("R%1").arg(r) : QString::number(r * 2);
        };
        rpt::Report report;
        rpt::setupGridReport(report, job);
        QVERIFY(report.prepare());
        // The pages are counted at once; the preview reads only the rows of the page it shows.
        const int count = report.pageCount();
        QVERIFY(count > 2);
        QVERIFY(asked.isEmpty());
        {
            platform::ScriptedDialogService dialogs;
            rpt::PreviewWindow w(report, dialogs);
            w.show();
            QCOMPARE(w.pageCount(), count);
            QVERIFY(!asked.isEmpty() && !asked.contains(199));
            w.setCurrentPage(count);
            QVERIFY(asked.contains(199));
            QVERIFY(asked.size() < 200);
        }
        const auto &pages = report.prepared().pages;
        QCOMPARE(pages.size(), count);
        int cells = 0;
        for (int p = 0; p < pages.size(); ++p) {
            QStringList texts;
            for (const auto &it : pages[p].items)
                texts << it.text.trimmed();
            QCOMPARE(texts.first(), job.title);
            QCOMPARE(texts.contains(job.textBefore), p == 0);
            QVERIFY(texts.contains(QStringLiteral("日期")));
            QVERIFY(texts.contains(QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(pages.size())));
            QVERIFY(texts.contains(job.footerLeft) && texts.contains(job.footerRight));
            cells += int(texts.filter(QRegularExpression(QStringLiteral("^R\\d+$"))).size());
            for (const auto &it : pages[p].items)
                QVERIFY(it.rect.bottom() <= pages[p].size.height() - 11.9);
        }
        QCOMPARE(cells, 200);
        // A grid that just fills its first page has no empty page after it; one row more starts
        // a second page; no rows still give one page with the titles.
        const int firstRows = int(std::count_if(pages[0].items.cbegin(), pages[0].items.cend(), [](const auto &it) {
            return it.text.trimmed().startsWith(QLatin1Char('R'));
        }));
        for (const int rows : {0, firstRows, firstRows + 1}) {
            job.rowCount = rows;
            rpt::Report small;
            rpt::setupGridReport(small, job);
            QVERIFY(small.prepare());
            QCOMPARE(small.pageCount(), rows > firstRows ? 2 : 1);
            const auto &last = small.prepared().pages.last().items;
            QVERIFY(std::any_of(last.cbegin(), last.cend(), [&](const auto &it) {
                return it.text == QStringLiteral("第 %1 页，共 %1 页").arg(small.pageCount());
            }));
        }
        // Page setup changes the paper: landscape pages hold fewer rows.
        const qsizetype portrait = pages.size();
        rpt::ReportTemplate t = report.reportTemplate();
        t.pages.first().landscape = true;
        report.setTemplate(t);
        QVERIFY(report.prepare());
        QVERIFY(report.prepared().pages.size() > portrait);
        QCOMPARE(report.prepared().pages.first().size.width(), 297.0);
    }
};

QTEST_MAIN(TestQueryData)
#include "tst_querydata.moc"
