// The reading connection for statements written outside the program: what its authorizer
// refuses while a statement is only being compiled, that the connection and the file stay
// usable after a refusal, and that secret columns cannot be read by any route.

#include "platform/data/connection.h"
#include "platform/data/readonly.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using platform::data::Connection;
using platform::data::StatementCheck;

namespace {

const QString Password = QStringLiteral("k'ey 密码");
const QString Hash = QStringLiteral("pbkdf2$Secret-Hash-0042");

} // namespace

class TestReadOnly : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Connection m_writer;
    QString path() const { return m_dir.filePath(QStringLiteral("station.db")); }
    QString attachFile() const { return m_dir.filePath(QStringLiteral("other.db")); }

    // Every value of every row the reader gives for sql, as text.
    static QStringList cells(Connection &reader, const QString &sql)
    {
        QStringList out;
        platform::data::Statement stmt = reader.prepare(sql);
        while (stmt.isValid() && stmt.step() == platform::data::Statement::Row)
            for (int c = 0; c < stmt.columnCount(); ++c)
                out << (stmt.value(c).isNull() ? QStringLiteral("<null>") : stmt.value(c).toString());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_writer.open(path(), Password), qPrintable(m_writer.lastError()));
        for (const char *sql : {"CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)",
                                "INSERT INTO t VALUES ('1', 'a'), ('2', 'b')",
                                "CREATE TABLE user_list (id TEXT PRIMARY KEY, logon_name TEXT, Password TEXT)",
                                "CREATE VIEW v_users AS SELECT logon_name, password AS pw FROM user_list"})
            QVERIFY2(m_writer.execute(QString::fromLatin1(sql)), qPrintable(m_writer.lastError()));
        QVERIFY(m_writer.execute(QStringLiteral("INSERT INTO user_list VALUES ('1', 'admin', ?)"), {Hash}));
    }

    // Each is refused while it is compiled, naming what was refused; nothing of it acts, so the
    // same connection answers the next statement and the file still opens with its key.
    void refusedWhileCompiled_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("why");
        QTest::newRow("key") << "PRAGMA key='other'" << "PRAGMA key";
        QTest::newRow("key of main") << "PRAGMA main.key='other'" << "PRAGMA key";
        QTest::newRow("kdf_iter") << "PRAGMA kdf_iter=1" << "PRAGMA kdf_iter";
        QTest::newRow("rekey") << "PRAGMA rekey='x'" << "PRAGMA rekey";
        QTest::newRow("cipher page size") << "PRAGMA cipher_page_size=512" << "PRAGMA cipher_page_size";
        QTest::newRow("cipher hmac") << "PRAGMA cipher_use_hmac=off" << "PRAGMA cipher_use_hmac";
        QTest::newRow("writable_schema") << "PRAGMA writable_schema=1" << "PRAGMA writable_schema";
        QTest::newRow("query_only off") << "PRAGMA query_only=0" << "PRAGMA query_only";
        QTest::newRow("user_version set") << "PRAGMA user_version=7" << "PRAGMA user_version";
        QTest::newRow("attach") << "ATTACH '%1' AS x KEY ''" << "ATTACH";
        QTest::newRow("detach") << "DETACH x" << "DETACH";
        QTest::newRow("export") << "SELECT sqlcipher_export('x')" << "sqlcipher_export()";
        // The check of the text for a second statement compiles that one too.
        QTest::newRow("key after a select") << "SELECT 1; PRAGMA key='other'" << "PRAGMA key";
        QTest::newRow("delete") << "DELETE FROM t" << "DELETE";
        QTest::newRow("temp table") << "CREATE TEMP TABLE x (a)" << "CREATE/DROP/ALTER";
        QTest::newRow("begin") << "BEGIN" << "BEGIN";
        // Not an action the authorizer is asked about: the compiled statement says it writes.
        QTest::newRow("vacuum") << "VACUUM" << "a change to the database";
    }
    void refusedWhileCompiled()
    {
        QFETCH(QString, sql);
        QFETCH(QString, why);
        if (sql.contains(QLatin1String("%1")))
            sql = sql.arg(attachFile());
        Connection reader;
        QString error;
        QVERIFY2(platform::data::openReader(reader, m_writer, Password, &error), qPrintable(error));
        sqlite3 *handle = reader.handle();
        QString got;
        QCOMPARE(platform::data::checkReadingStatement(reader, sql, &got), StatementCheck::Refused);
        QCOMPARE(got, why);
        QVERIFY(!platform::data::isReadingStatement(reader, sql));

        QCOMPARE(reader.scalar(QStringLiteral("SELECT group_concat(v) FROM t")).toString(), QStringLiteral("a,b"));
        QVERIFY(platform::data::openReader(reader, m_writer, Password));
        QCOMPARE(reader.handle(), handle);
        QCOMPARE(cells(reader, QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("2")});
        QVERIFY(!QFile::exists(attachFile()));
        Connection again;
        QVERIFY2(again.open(path(), Password, Connection::OpenMode::ReadOnly), qPrintable(again.lastError()));
        QCOMPARE(again.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    }

    void readingStatementsPass_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("select") << "SELECT v FROM t ORDER BY id" << QStringList{"a", "b"};
        QTest::newRow("functions") << "SELECT upper(v) || length(v) FROM t WHERE id='1'" << QStringList{"A1"};
        QTest::newRow("recursive") << "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<3) "
                                      "SELECT group_concat(n) FROM c"
                                   << QStringList{"1,2,3"};
        QTest::newRow("table_info") << "PRAGMA table_info(t)" << QStringList{"0", "id", "TEXT", "0", "<null>", "1",
                                                                             "1", "v", "TEXT", "0", "<null>", "0"};
        QTest::newRow("user_version read") << "PRAGMA user_version" << QStringList{"0"};
    }
    void readingStatementsPass()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        Connection reader;
        QVERIFY(platform::data::openReader(reader, m_writer, Password));
        QString why;
        QVERIFY2(platform::data::checkReadingStatement(reader, sql, &why) == StatementCheck::Reading, qPrintable(why));
        QCOMPARE(cells(reader, sql), expected);
    }

    // Whatever names the secret column reads NULL there: no result shows it and no condition
    // tells anything about it; the other columns read as stored.
    void secretColumnsReadAsNull_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("column") << "SELECT password FROM user_list" << QStringList{"<null>"};
        QTest::newRow("star") << "SELECT * FROM user_list" << QStringList{"1", "admin", "<null>"};
        QTest::newRow("alias and case") << "SELECT u.PASSWORD FROM user_list u" << QStringList{"<null>"};
        QTest::newRow("union") << "SELECT v FROM t WHERE v='x' UNION SELECT logon_name||':'||password FROM user_list"
                               << QStringList{"<null>"};
        QTest::newRow("view") << "SELECT * FROM v_users" << QStringList{"admin", "<null>"};
        QTest::newRow("subquery") << "SELECT (SELECT hex(password) FROM user_list) FROM t WHERE id='1'" << QStringList{""};
        QTest::newRow("condition") << "SELECT count(*) FROM user_list WHERE password LIKE 'pbkdf2%'" << QStringList{"0"};
        QTest::newRow("aggregate") << "SELECT max(length(password)) FROM user_list" << QStringList{"<null>"};
    }
    void secretColumnsReadAsNull()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QVERIFY(platform::data::secretColumns().contains(QStringLiteral("user_list.password")));
        Connection reader;
        QVERIFY(platform::data::openReader(reader, m_writer, Password));
        QVERIFY(platform::data::isReadingStatement(reader, sql));
        QCOMPARE(cells(reader, sql), expected);
        // The writer is not the reader: it still reads the column.
        QCOMPARE(m_writer.scalar(QStringLiteral("SELECT password FROM user_list")).toString(), Hash);
    }

    // A reader opened on the file some other way first gets its authorizer when it is handed
    // over, and statements compiled before it are not reused.
    void readerOpenedElsewhereIsGuarded()
    {
        Connection reader;
        QVERIFY(reader.open(path(), Password, Connection::OpenMode::ReadOnly));
        QCOMPARE(reader.scalar(QStringLiteral("SELECT password FROM user_list")).toString(), Hash);
        QVERIFY(platform::data::openReader(reader, m_writer, Password));
        QVERIFY(reader.scalar(QStringLiteral("SELECT password FROM user_list")).isNull());
        QCOMPARE(platform::data::checkReadingStatement(reader, QStringLiteral("PRAGMA key='x'")), StatementCheck::Refused);
    }
};

QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_readonly.moc"
