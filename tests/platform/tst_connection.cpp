// The encrypted connection: keys, unreadable files, statements, transactions, durability.

#include "platform/data/connection.h"
#include "support/ownfs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using platform::data::Connection;
using platform::data::Transaction;

namespace {

// Mixes both quote kinds, a semicolon, an SQL comment marker, non-ASCII characters and a keyword,
// so every test opens its files with a key that is not a plain ASCII word.
const QString Password = QStringLiteral("k'e\"y;-- 密码 ATTACH");

// Run as a child: fill a transaction past the page cache and die before commit.
int crashChild(const QString &path)
{
    // Opens the file the parent prepared with one committed row ('1', 'kept'). Exit code 2 marks a
    // failed open, which the parent sees as a mismatch with the expected 3.
    Connection conn;
    if (!conn.open(path, Password))
        return 2;
    conn.execute(QStringLiteral("PRAGMA cache_size=8")); // force pages out to the file mid-transaction
    conn.beginTransaction();
    // 3000 rows of 200 characters come to about 600,000 characters of values. That is far more
    // than an 8-page cache holds, so changed pages reach the file before any commit.
    for (int i = 0; i < 3000; ++i)
        conn.execute(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"),
                     {QStringLiteral("C%1").arg(i), QString(200, QLatin1Char('x'))});
    // Rewrites every row, including the committed ('1', 'kept'). The parent's later check that v
    // still reads 'kept' therefore shows that the row as it stood before the transaction came
    // back.
    conn.execute(QStringLiteral("UPDATE t SET v='changed'"));
    // Exit code 3 is what the parent waits for. std::_Exit also skips atexit handlers and stdio
    // flushing, so the open transaction stays exactly as the process left it.
    std::_Exit(3); // no commit, no close, no destructors
}

// Run as a child: once told to go, numbers count rows the way a Save numbers a study (read the
// highest number, add one, write it, all in one transaction). Prints how many were refused.
int numberingChild(const QString &path, int count, const QString &who)
{
    // The connection is opened before the handshake, so the time spent opening does not shift one
    // child's start against the other's.
    Connection conn;
    if (!conn.open(path, Password))
        return 2;
    // The parent waits for this line on the pipe. The flush is needed because stdout to a pipe is
    // fully buffered, and otherwise the parent would not see the line until the buffer filled or
    // the process ended.
    std::puts("ready");
    std::fflush(stdout);
    char line[16];
    // Blocks until the parent writes a line, which it does only after both children said ready, so
    // the two loops start close together. A closed stdin ends the child with 4.
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    int refused = 0;
    QString firstError;
    for (int i = 0; i < count; ++i) {
        // One Transaction per number, so each round reads and writes under its own transaction. An
        // uncommitted one is undone by the rollback below or by the destructor.
        Transaction tx(conn);
        // isActive() is false when beginning was refused. The read and the write are then skipped,
        // and the round counts as refused.
        bool ok = tx.isActive();
        // The next number is read inside the transaction. For an empty table, coalesce(NULL, 0) +
        // 1 gives 1; if the highest n is 41, it gives 42. A failed read reports through ok.
        const int next = ok ? conn.scalar(QStringLiteral("SELECT coalesce(max(n), 0) + 1 FROM numbers"), QVariantList(), &ok).toInt() : 0;
        // The pause sits between reading the highest number and writing the next one. This widens
        // the window in which the other process could read the same highest number if its
        // transaction were not held back.
        if (ok)
            QThread::usleep(500); // the rest of the Save: more rows checked and written
        // Short-circuits: once ok is false, neither the insert nor the commit runs, so a refused
        // round writes nothing.
        ok = ok && conn.execute(QStringLiteral("INSERT INTO numbers (n, who) VALUES (?, ?)"), {next, who}) && tx.commit();
        if (!ok) {
            ++refused;
            // Keeps only the first error text, so the final report stays one line however many
            // rounds were refused.
            if (firstError.isEmpty())
                firstError = conn.lastError();
        }
        tx.rollback(); // after a refusal; nothing after a commit
        QThread::usleep(1000); // the user between two Saves
    }
    // The parent takes the second word of this line, the count. Zero refused rounds is the pass
    // condition.
    std::printf("refused %d %s\n", refused, qPrintable(firstError));
    return 0;
}

} // namespace

// All slots share one temporary directory that lives as long as the object. Each test uses its own
// file name, so no test sees another test's database.
class TestConnection : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Only builds a path inside the shared temporary directory; the file itself is not created
    // here.
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void opensCreatesAndReopensWithKey()
    {
        const QString path = file(QStringLiteral("a.db"));
        {
            Connection conn;
            QVERIFY2(conn.open(path, Password), qPrintable(conn.lastError()));
            QVERIFY(conn.isOpen());
            QCOMPARE(conn.path(), path);
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)")));
            QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {QStringLiteral("1"), QStringLiteral("张三")}));
            // A fresh database uses the rollback journal in delete mode and synchronous level 2
            // (FULL). The crash test below relies on this when it looks for the -journal file.
            QCOMPARE(conn.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
            QCOMPARE(conn.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        }
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // A plain SQLite file starts with this header text. Its absence, together with the missing
        // UTF-8 bytes of the stored name, shows that neither the header nor the row content is
        // stored readable.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains(QStringLiteral("张三").toUtf8()));

        // A second connection with the same key gets the stored name back, so the encryption
        // round-trips.
        Connection again;
        QVERIFY2(again.open(path, Password), qPrintable(again.lastError()));
        QCOMPARE(again.scalar(QStringLiteral("SELECT v FROM t WHERE id=?"), {QStringLiteral("1")}).toString(), QStringLiteral("张三"));
    }

    // A station's database (write-ahead log) on a disk that filled up while it was closed: the
    // start says the disk is full and how much is needed, not that the file cannot be read.
    void fullDiskIsToldAsFull()
    {
        // A filesystem mounted for this test, so it can be filled without touching the machine's
        // own disks. Hosts without the right to mount skip the test.
        const QString root = file(QStringLiteral("full"));
        OwnFilesystem disk(root, 2048, false);
        if (!disk.mounted())
            QSKIP("no right to mount a filesystem of the test's own");
        const QString path = root + QStringLiteral("/TarskLM.db");
        {
            Connection conn;
            QVERIFY2(conn.open(path, Password), qPrintable(conn.lastError()));
            QCOMPARE(conn.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (v TEXT)")));
        }
        // After the last connection closed, the log's shared-memory file is gone, so the open
        // below meets the database in its closed state.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-shm")));
        {
            QFile filler(root + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            // The loop has no body; the condition does the writing. It writes 64 KiB blocks until
            // one comes back short or a flush fails, which on this small filesystem means the disk
            // is full.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        Connection conn;
        // The refusal is judged by its wording: both phrases must appear, and the message is
        // printed when they do not.
        QVERIFY(!conn.open(path, Password));
        QVERIFY2(conn.lastError().contains(QStringLiteral("is full")) && conn.lastError().contains(QStringLiteral("MB are needed")),
                 qPrintable(conn.lastError()));
        // With room again it opens.
        QVERIFY(QFile::remove(root + QStringLiteral("/filler")));
        // The same Connection object opens again after a refused open once the filler is gone, so
        // a refusal leaves no state behind that blocks a retry.
        QVERIFY2(conn.open(path, Password), qPrintable(conn.lastError()));
    }

    void plainToolCannotReadTheFile()
    {
        // Looks for the tool only at this fixed path and skips the test when nothing is installed
        // there.
        const QString tool = QStringLiteral("/usr/bin/sqlite3");
        if (!QFile::exists(tool))
            QSKIP("no sqlite3 tool on this machine");
        const QString path = file(QStringLiteral("tool.db"));
        {
            Connection conn;
            QVERIFY(conn.open(path, Password));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE secret (v TEXT)")));
        }
        QProcess p;
        // Asks the tool to list table names. If the tool could read the file, "secret" would
        // appear in the output.
        p.start(tool, {path, QStringLiteral("SELECT name FROM sqlite_master")});
        QVERIFY(p.waitForFinished(30000));
        // Both output streams are merged, so the refusal is found and printed whichever stream the
        // tool used.
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        QVERIFY2(p.exitCode() != 0, out.constData());
        QVERIFY(!out.contains("secret"));
        // Either of two wordings counts as the tool's refusal of the file.
        QVERIFY2(out.contains("not a database") || out.contains("encrypted"), out.constData());
    }

    void refusesBadKeysAndForeignFiles_data()
    {
        // kind picks how the bad target is made; expected is a piece of the error text, matched
        // without regard to case.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << "wrong" << "Wrong password";
        QTest::newRow("no password for an encrypted file") << "nopassword" << "Wrong password";
        QTest::newRow("text file") << "text" << "not a database";
        QTest::newRow("plain database with a password") << "plain" << "not encrypted";
        QTest::newRow("folder") << "folder" << "not a database";
        QTest::newRow("missing folder") << "missingdir" << "Cannot open";
    }
    void refusesBadKeysAndForeignFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // Each kind gets its own file name, so no row finds a file left by another row.
        const QString path = file(QStringLiteral("bad-") + kind);
        QString password = Password;
        // For these two kinds a valid encrypted file is made and closed first. It is then reopened
        // below with a changed key: the same key plus 'x', or an empty one.
        if (kind == QLatin1String("wrong") || kind == QLatin1String("nopassword")) {
            Connection conn;
            QVERIFY(conn.open(path, Password));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (id TEXT)")));
            conn.close();
            password = kind == QLatin1String("wrong") ? Password + QLatin1Char('x') : QString();
        } else if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A text file holding a quote, not a database.
            f.write("id,name\n1,O'Brien\n");
        } else if (kind == QLatin1String("plain")) {
            Connection conn;
            // An empty key makes an unencrypted database. Opening it below with the test key must
            // be refused as not encrypted.
            QVERIFY(conn.open(path, QString()));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (id TEXT)")));
        } else if (kind == QLatin1String("folder")) {
            // A directory stands where the database file should be.
            QVERIFY(QDir().mkpath(path));
        }
        // For missingdir the target sits under folders that do not exist, for example
        // bad-missingdir/no/such/x.db. Every other kind uses path itself.
        const QString target = kind == QLatin1String("missingdir") ? path + QStringLiteral("/no/such/x.db") : path;
        // Takes a snapshot of the target's bytes when it is an existing regular file, so a refused
        // open can be checked for leaving it unchanged. Folders and missing targets give an empty
        // snapshot and skip that check.
        const QByteArray before = QFile::exists(target) && !QFileInfo(target).isDir() ? [&] {
            QFile f(target);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();

        Connection conn;
        QVERIFY(!conn.open(target, password));
        // A refused open leaves the connection closed, and statements on it are refused as well.
        QVERIFY(!conn.isOpen());
        QVERIFY2(conn.lastError().contains(expected, Qt::CaseInsensitive), qPrintable(conn.lastError()));
        QVERIFY(!conn.execute(QStringLiteral("SELECT 1")));
        if (!before.isEmpty()) { // a refused file is left as it was
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    void statementsBindValuesAndReportErrors()
    {
        Connection conn;
        QVERIFY(conn.open(file(QStringLiteral("s.db")), Password));
        QVERIFY(conn.execute(QStringLiteral("CREATE TABLE p (id TEXT PRIMARY KEY, name TEXT, n INTEGER, b BLOB)")));
        // Holds both quote kinds, non-ASCII text and an SQL fragment that would end a literal and
        // drop the table if it were pasted into SQL text.
        const QString nasty = QStringLiteral("O'Brien \"张三\"'); DROP TABLE p; --");
        // Named values match their placeholders regardless of case: the key ID fills :id, and name
        // fills :Name.
        QVERIFY(conn.execute(QStringLiteral("INSERT INTO p (id, name, n) VALUES (:id, :Name, :n)"),
                             QVariantMap{{QStringLiteral("ID"), QStringLiteral("a")}, {QStringLiteral("name"), nasty}, {QStringLiteral("n"), 7}}));
        QCOMPARE(conn.changes(), 1);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT name FROM p WHERE id='a'")).toString(), nasty);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT n FROM p WHERE name=?"), {nasty}).toInt(), 7);
        QVERIFY(conn.tableExists(QStringLiteral("p")));
        // The name is handled as a value, so text shaped like an always-true condition finds no
        // table.
        QVERIFY(!conn.tableExists(QStringLiteral("p' OR '1'='1")));

        // a missing named value is NULL, not an error
        QVERIFY(conn.execute(QStringLiteral("INSERT INTO p (id, name) VALUES (:id, :name)"), QVariantMap{{QStringLiteral("id"), QStringLiteral("b")}}));
        // The named placeholder without a value was stored as NULL, as typeof shows.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT typeof(name) FROM p WHERE id='b'")).toString(), QStringLiteral("null"));

        bool ok = true;
        // With no row, the result is an invalid QVariant while ok stays true. This is how an empty
        // result is told apart from a failed statement.
        const QVariant none = conn.scalar(QStringLiteral("SELECT name FROM p WHERE id='zz'"), QVariantList(), &ok);
        QVERIFY(ok);
        QVERIFY(!none.isValid());

        // The error text quotes the failing SQL.
        QVERIFY(!conn.execute(QStringLiteral("SELEC nonsense")));
        QVERIFY(conn.lastError().contains(QStringLiteral("SELEC nonsense")));
        // A positional placeholder with no value is an error that mentions parameters, unlike the
        // missing named value above, which became NULL.
        QVERIFY(!conn.execute(QStringLiteral("INSERT INTO p (id) VALUES (?)"), QVariantList()));
        QVERIFY(conn.lastError().contains(QStringLiteral("parameters")));
        // a second statement is refused whole: nothing of it runs
        QVERIFY(!conn.execute(QStringLiteral("DELETE FROM p; DROP TABLE p")));
        QVERIFY(conn.lastError().contains(QStringLiteral("one statement")));
        // Still the two rows 'a' and 'b', so the refused DELETE did not run either.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM p")).toInt(), 2);
        // A comment after the final semicolon does not count as a second statement.
        QVERIFY(conn.execute(QStringLiteral("SELECT 1; -- trailing comment")));

        // the primary key refuses a duplicate with SQLite's own words
        QVERIFY(!conn.execute(QStringLiteral("INSERT INTO p (id) VALUES ('a')")));
        // The refusal carries SQLite's constraint text, which names UNIQUE.
        QVERIFY(conn.lastError().contains(QStringLiteral("UNIQUE")));

        // The same SQL run five times adds exactly one cached statement: the first run prepares
        // it, and the next four reuse it.
        const int cached = conn.cachedStatementCount();
        for (int i = 0; i < 5; ++i)
            conn.scalar(QStringLiteral("SELECT n FROM p WHERE id=?"), {QStringLiteral("a")});
        QCOMPARE(conn.cachedStatementCount(), cached + 1);
    }

    void transactions()
    {
        Connection conn;
        QVERIFY(conn.open(file(QStringLiteral("tx.db")), Password));
        QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)")));
        QVERIFY(!conn.inTransaction());
        QVERIFY(conn.beginTransaction());
        QVERIFY(conn.inTransaction());
        // A second begin while a transaction is open is refused rather than nested.
        QVERIFY(!conn.beginTransaction());
        QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES ('1','a')")));
        // The rollback drops the insert. The commit after it is refused because no transaction is
        // open any more.
        QVERIFY(conn.rollback());
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        QVERIFY(!conn.commit());

        {
            // The guard begins a transaction when constructed. Leaving the scope without a commit
            // undoes it, as the count of 0 after the scope shows.
            Transaction tx(conn);
            QVERIFY(tx.isActive());
            QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES ('2','b')")));
        } // not committed: rolled back
        QVERIFY(!conn.inTransaction());
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        {
            Transaction tx(conn);
            QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES ('3','c')")));
            // After the commit the destructor has nothing to undo, so the row stays.
            QVERIFY(tx.commit());
        }
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    }

    void killedProcessLeavesThePreviousState()
    {
        const QString path = file(QStringLiteral("crash.db"));
        {
            Connection conn;
            QVERIFY(conn.open(path, Password));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT)")));
            // Committed before the child runs: this is the one row the recovery must bring back.
            QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES ('1','kept')")));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // main() checks this variable before anything else and runs crashChild on the given path
        // instead of the tests.
        env.insert(QStringLiteral("LUMORA_DATA_CRASH_CHILD"), path);
        child.setProcessEnvironment(env);
        // Starts this same test binary again, as the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        // Allows up to two minutes, since the child writes 3000 rows into an encrypted file.
        QVERIFY(child.waitForFinished(120000));
        // Exit code 3 shows the child reached std::_Exit after all its writes, not a failed open
        // (code 2).
        QCOMPARE(child.exitCode(), 3);
        // The journal left behind shows that pages of the open transaction had already reached the
        // file.
        QVERIFY(QFile::exists(path + QStringLiteral("-journal"))); // the child died mid-transaction

        Connection conn;
        // Opening with the hot journal present rolls the unfinished transaction back. The count,
        // the value and the integrity check all then show the state before the child ran.
        QVERIFY2(conn.open(path, Password), qPrintable(conn.lastError()));
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT v FROM t")).toString(), QStringLiteral("kept"));
        QCOMPARE(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // Two processes that number rows at the same time on one file: each waits its turn (the
    // busy timeout), none is refused, and every number is given once.
    void writersOfTwoProcessesWaitTheirTurn_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("write-ahead log") << true;
        QTest::newRow("rollback journal") << false;
    }
    void writersOfTwoProcessesWaitTheirTurn()
    {
        QFETCH(bool, wal);
        const QString path = file(wal ? QStringLiteral("numbers-wal.db") : QStringLiteral("numbers.db"));
        // 100 numbers per process give 200 in all, enough rounds for the two loops to interleave.
        constexpr int perProcess = 100;
        {
            Connection conn;
            QVERIFY(conn.open(path, Password));
            // Only the WAL data row switches the journal mode; the other row keeps the rollback
            // journal the file starts with.
            if (wal)
                QCOMPARE(conn.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE numbers (n INTEGER, who TEXT)")));
        }
        QProcess children[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The value has the form path|count|name, for example .../numbers.db|100|P0. main
            // splits it on '|' into numberingChild's three arguments.
            env.insert(QStringLiteral("LUMORA_DATA_NUMBERING_CHILD"),
                       QStringLiteral("%1|%2|P%3").arg(path).arg(perProcess).arg(i));
            children[i].setProcessEnvironment(env);
            children[i].start(QCoreApplication::applicationFilePath(), {});
        }
        for (QProcess &c : children) {
            // Both children must have opened their connection and said ready before either one
            // gets its go.
            QVERIFY(c.waitForReadyRead(30000));
            QCOMPARE(c.readLine().trimmed(), QByteArray("ready"));
        }
        for (QProcess &c : children) {
            // Each child blocks on stdin until it reads this line, so both loops start close
            // together.
            c.write("go\n");
            QVERIFY(c.waitForBytesWritten(10000));
        }
        for (QProcess &c : children) {
            QVERIFY(c.waitForFinished(120000));
            QCOMPARE(c.exitCode(), 0);
            const QByteArray out = c.readAll().trimmed();
            // The child's trimmed line is split on spaces. For "refused 0" the second word is "0";
            // a line such as "refused 3 ..." fails, and the whole line is printed.
            QVERIFY2(out.split(' ').value(1) == "0", out.constData()); // "refused <count> <first error>"
        }
        Connection conn;
        QVERIFY(conn.open(path, Password));
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(*) FROM numbers")).toInt(), 2 * perProcess);
        QCOMPARE(conn.scalar(QStringLiteral("SELECT count(DISTINCT n) FROM numbers")).toInt(), 2 * perProcess);
        // 200 rows, 200 distinct numbers and a highest of 200 together mean that each number from
        // 1 to 200 was given exactly once. The join that follows counts neighbouring numbers
        // written by different processes; more than one such pair means the rounds of the two
        // children interleaved.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT max(n) FROM numbers")).toInt(), 2 * perProcess);
        // Both really ran at the same time: the numbers of each are not one block.
        QVERIFY(conn.scalar(QStringLiteral("SELECT count(*) FROM numbers a JOIN numbers b ON b.n = a.n + 1 "
                                           "WHERE a.who <> b.who")).toInt() > 1);
    }

    // A read-only connection begins its transactions without the write lock.
    void readOnlyConnectionBeginsToRead()
    {
        const QString path = file(QStringLiteral("ro.db"));
        Connection writer;
        QVERIFY(writer.open(path, Password));
        QCOMPARE(writer.scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
        QVERIFY(writer.execute(QStringLiteral("CREATE TABLE t (v TEXT)")));
        Connection reader;
        // The reader opens read-only on the file the writer has already switched to WAL.
        QVERIFY(reader.open(path, Password, Connection::OpenMode::ReadOnly));
        QVERIFY2(reader.beginTransaction(), qPrintable(reader.lastError()));
        // The reader's transaction sees the table still empty.
        QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        // The writer is not held up by the reader's transaction.
        QVERIFY(writer.beginTransaction());
        // The writer begins, inserts and commits while the reader's transaction is still open.
        QVERIFY(writer.execute(QStringLiteral("INSERT INTO t VALUES ('x')")));
        QVERIFY(writer.commit());
        // Committing ends the reader's read transaction; it wrote nothing.
        QVERIFY(reader.commit());
    }

    void changePassword()
    {
        const QString path = file(QStringLiteral("rekey.db"));
        // The new key holds quotes of both kinds and non-ASCII text.
        const QString newPassword = QStringLiteral("新'密码\"");
        {
            Connection conn;
            QVERIFY(conn.open(path, Password));
            QVERIFY(conn.execute(QStringLiteral("CREATE TABLE t (v TEXT)")));
            QVERIFY(conn.execute(QStringLiteral("INSERT INTO t VALUES ('x')")));
            // An empty new key is refused; the file keeps its key until the change below.
            QVERIFY(!conn.changePassword(QString()));
            QVERIFY2(conn.changePassword(newPassword), qPrintable(conn.lastError()));
        }
        Connection old;
        // After the change the old key no longer opens the file.
        QVERIFY(!old.open(path, Password));
        Connection conn;
        QVERIFY2(conn.open(path, newPassword), qPrintable(conn.lastError()));
        // The row written under the old key reads back under the new one.
        QCOMPARE(conn.scalar(QStringLiteral("SELECT v FROM t")).toString(), QStringLiteral("x"));
    }
};

int main(int argc, char **argv)
{
    // The child modes are checked before QCoreApplication and QTest start, so a child runs only
    // its function and ends with that function's exit code.
    const QString child = qEnvironmentVariable("LUMORA_DATA_CRASH_CHILD");
    if (!child.isEmpty())
        return crashChild(child);
    // An unset variable yields an empty string, and splitting it gives one element. Only a value
    // with exactly two '|' signs therefore selects the numbering child.
    const QStringList numbering = qEnvironmentVariable("LUMORA_DATA_NUMBERING_CHILD").split(QLatin1Char('|'));
    if (numbering.size() == 3)
        return numberingChild(numbering[0], numbering[1].toInt(), numbering[2]);
    QCoreApplication app(argc, argv);
    TestConnection test;
    // Runs every private slot of the test object; each _data function feeds the slot of the same
    // name.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connection.moc"
