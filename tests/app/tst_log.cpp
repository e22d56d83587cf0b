/*
 * Exercises the TLog logger and the FormatMessage helper, one Qt test slot per behaviour. Each
 * test gets its own TLog writing into a fresh temporary folder. Most tests install fakeClock
 * through SetClock, so both the daily file name and each line's timestamp come from fakeNow, which
 * the test assigns before logging. Results are read back as raw bytes with readAll, which checks
 * the byte order mark, the CRLF line ends and the line layout. It also checks rotation into
 * numbered parts, the switch to a new file at midnight and that concurrent writers neither lose
 * nor tear lines.
 */
#include "app/ulogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <stdexcept>

namespace {
// Milliseconds since the epoch, seen by the logger only through fakeClock; a test must set it
// before the write that should carry that time.
qint64 fakeNow = 0;
qint64 fakeClock() { return fakeNow; }

// Builds the instant in local time, so the expected file names and printed times match a logger
// that formats local time on any machine's time zone.
qint64 localMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// Returns an empty array when the file cannot be opened, so a missing file fails the content
// checks instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void lineFormatAndByteOrderMark()
    {
        QTemporaryDir dir;
        TLog log;
        // The doubled trailing slash and the missing subfolder are deliberate: the expected path
        // below has a single slash, so the logger normalises the folder and creates it.
        log.SetLogDir(dir.path() + QStringLiteral("/logs//"));
        log.SetClock(fakeClock);
        fakeNow = localMs(2026, 12, 11, 16, 35, 43, 123);
        log.Info(QStringLiteral("第一行 first"));
        log.Warn(QStringLiteral("second"));
        // Debug is below the default minimum level, which is why exactly two lines are expected.
        log.Debug(QStringLiteral("dropped below the minimum level"));

        const QString path = dir.path() + QStringLiteral("/logs/lm-2026-12-11.log");
        QCOMPARE(log.CurrentFileName(), path);
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "2026-12-11 16:35:43.123 [INFO ] [T"));
        // The mark is written once when the file is created, not again for the second line.
        QCOMPARE(bytes.count("\xEF\xBB\xBF"), 1);
        // mid(3) skips the three mark bytes before splitting on CRLF.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Level names are padded to five characters ("INFO " and "WARN ") so the brackets line up;
        // the thread tag is T followed by digits.
        const QRegularExpression re(QStringLiteral(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(INFO |WARN |ERROR|DEBUG)\] \[T\d+\] .*$)"));
        for (const QString &line : lines)
            QVERIFY2(re.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines[0].endsWith(QStringLiteral("] 第一行 first")));
        QVERIFY(lines[1].contains(QStringLiteral("[WARN ]")));
    }

    void rotationNumbersPartsAndDeletesWhenAllTaken()
    {
        QTemporaryDir dir;
        TLog log;
        log.SetLogDir(dir.path());
        log.SetClock(fakeClock);
        // Every write in this test falls on the same local day, so all parts share the
        // lm-2026-12-11 stem.
        fakeNow = localMs(2026, 12, 11, 10, 0, 0, 0);
        const QString day = dir.path() + QStringLiteral("/lm-2026-12-11.log");
        // A file that has grown past the limit is renamed to part 1 before the next line.
        QFile f(day);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(101, 'x'));
        f.close();
        // The limit is set after the oversized file exists; the size is checked at write time, not
        // when the limit is set.
        log.SetMaxFileSize(100);
        log.Info(QStringLiteral("after rotation"));
        QCOMPARE(readAll(dir.path() + QStringLiteral("/lm-2026-12-11.1.log")).size(), 101);
        QVERIFY(readAll(day).startsWith("\xEF\xBB\xBF"));
        // A file exactly at the limit is not rotated; one byte over it is, into part 2.
        log.Info(QString(200, QLatin1Char('y')));
        log.Info(QStringLiteral("next"));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/lm-2026-12-11.2.log")));
        QVERIFY(readAll(day).contains("next"));

        // Parts 1 to 99 all present: the current file is deleted, the parts stay.
        for (int n = 3; n <= 99; ++n) {
            QFile p(dir.path() + QStringLiteral("/lm-2026-12-11.%1.log").arg(n));
            QVERIFY(p.open(QIODevice::WriteOnly));
            p.write("part");
        }
        // This oversized line lands in the current file; when "fresh" is logged, no part number is
        // free, so that file is deleted and started again with a new mark.
        log.Info(QString(200, QLatin1Char('z')));
        log.Info(QStringLiteral("fresh"));
        QCOMPARE(readAll(dir.path() + QStringLiteral("/lm-2026-12-11.99.log")), QByteArray("part"));
        const QByteArray fresh = readAll(day);
        QVERIFY(fresh.startsWith("\xEF\xBB\xBF"));
        QVERIFY(fresh.contains("fresh"));
        // The 'z' line went down with the deleted file, and part 99 kept its own content.
        QVERIFY(!fresh.contains("zzz"));
    }

    void midnightStartsTheNextDaysFile()
    {
        QTemporaryDir dir;
        TLog log;
        log.SetLogDir(dir.path());
        log.SetClock(fakeClock);
        // One millisecond before and exactly at local midnight: the date in the file name follows
        // the clock at each write.
        fakeNow = localMs(2026, 12, 11, 23, 59, 59, 999);
        log.Info(QStringLiteral("late"));
        fakeNow = localMs(2026, 12, 12, 0, 0, 0, 0);
        log.Info(QStringLiteral("early"));
        QVERIFY(readAll(dir.path() + QStringLiteral("/lm-2026-12-11.log")).contains("23:59:59.999 [INFO ]"));
        QVERIFY(readAll(dir.path() + QStringLiteral("/lm-2026-12-12.log")).contains("00:00:00.000 [INFO ]"));
    }

    void levelNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level");
        // The name is trimmed and compared without regard to case; an unknown or empty name falls
        // back to llInfo instead of keeping the previous level.
        QTest::newRow("warn with blanks") << QStringLiteral("  warn ") << int(llWarn);
        QTest::newRow("debug") << QStringLiteral("DEBUG") << int(llDebug);
        QTest::newRow("error") << QStringLiteral("Error") << int(llError);
        QTest::newRow("none") << QStringLiteral("none") << int(llNone);
        QTest::newRow("unknown") << QStringLiteral("verbose") << int(llInfo);
        QTest::newRow("empty") << QString() << int(llInfo);
    }
    void levelNames()
    {
        QFETCH(QString, name);
        QFETCH(int, level);
        TLog log;
        // Starting from llError makes the llInfo fallback visible; otherwise it could not be told
        // apart from "unchanged".
        log.SetMinLevel(llError);
        log.SetLevelName(name);
        QCOMPARE(int(log.MinLevel()), level);
    }

    void formattedAndExceptionLines()
    {
        QTemporaryDir dir;
        TLog log;
        // No fake clock here, so the file carries the real date and is found through
        // CurrentFileName.
        log.SetLogDir(dir.path());
        log.InfoFmt(QStringLiteral("Init data done, %d files"), {3});
        // A format that does not match its arguments does not throw: the raw format is written,
        // followed by two spaces and a fixed marker.
        log.InfoFmt(QStringLiteral("two %s and %s"), {QStringLiteral("only one")});
        log.InfoFmt(QStringLiteral("count %d"), {QStringLiteral("not a number")});
        const std::runtime_error e("disk full");
        // LogException writes an ERROR line with the exception's type name and message; a
        // non-empty context goes in brackets right after the fixed prefix.
        log.LogException(&e, QString());
        log.LogException(&e, QStringLiteral("run script a.sql"));
        // A null exception pointer still produces a line, with a fixed text and the context, if
        // any, in full-width parentheses.
        log.LogException(nullptr, QStringLiteral("ctx"));
        log.LogException(nullptr, QString());
        const QString text = QString::fromUtf8(readAll(log.CurrentFileName()));
        QVERIFY(text.contains(QStringLiteral("[INFO ] [T")));
        QVERIFY(text.contains(QStringLiteral("] Init data done, 3 files\r\n")));
        QVERIFY(text.contains(QStringLiteral("] two %s and %s  <格式串错误>\r\n")));
        QVERIFY(text.contains(QStringLiteral("] count %d  <格式串错误>\r\n")));
        QVERIFY(text.contains(QStringLiteral("[ERROR] ")));
        QVERIFY(text.contains(QStringLiteral("] 异常 std::runtime_error: disk full\r\n")));
        QVERIFY(text.contains(QStringLiteral("] 异常[run script a.sql] std::runtime_error: disk full\r\n")));
        QVERIFY(text.contains(QStringLiteral("] 捕获异常但 E 为 nil（ctx）\r\n")));
        QVERIFY(text.contains(QStringLiteral("] 捕获异常但 E 为 nil\r\n")));
    }

    void formatter_data()
    {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("out");
        // %% gives a literal percent sign; a width pads on the left, and a '-' pads on the right;
        // "%1:s" takes the argument at that zero-based index, so "%1:s %0:s" over a, b gives "b
        // a"; "%.1f" rounds 1.26 to 1.3.
        QTest::newRow("plain") << "a %s b %d" << QVariantList{QStringLiteral("x"), 5} << true << "a x b 5";
        QTest::newRow("percent") << "100%%" << QVariantList{} << true << "100%";
        QTest::newRow("width") << "[%5s][%-3d]" << QVariantList{QStringLiteral("ab"), 7} << true << "[   ab][7  ]";
        QTest::newRow("index") << "%1:s %0:s" << QVariantList{QStringLiteral("a"), QStringLiteral("b")} << true
                               << "b a";
        QTest::newRow("float") << "%.1f" << QVariantList{1.26} << true << "1.3";
        // Failure cases: fewer arguments than directives, an unknown type letter, and a lone
        // percent sign at the end.
        QTest::newRow("too few") << "%s %s" << QVariantList{QStringLiteral("a")} << false << "";
        QTest::newRow("bad type") << "%z" << QVariantList{1} << false << "";
        QTest::newRow("trailing percent") << "50%" << QVariantList{} << false << "";
    }
    void formatter()
    {
        QFETCH(QString, fmt);
        QFETCH(QVariantList, args);
        QFETCH(bool, ok);
        QFETCH(QString, out);
        QString result;
        // FormatMessage reports success as its return value; the output is only compared when it
        // succeeded.
        QCOMPARE(FormatMessage(fmt, args, &result), ok);
        if (ok)
            QCOMPARE(result, out);
    }

    void unwritableFolderLosesLinesSilently()
    {
        QTemporaryDir dir;
        // A plain file stands where the folder would have to be created, so the log folder below
        // can never be made.
        const QString blocker = dir.path() + QStringLiteral("/file");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TLog log;
        log.SetLogDir(blocker + QStringLiteral("/logs"));
        // Neither Info nor Flush throws, and no file name is recorded; the line is simply dropped.
        log.Info(QStringLiteral("lost"));
        log.Flush();
        QVERIFY(log.CurrentFileName().isEmpty());
        // Once the folder can be made, lines are written again.
        log.SetLogDir(dir.path() + QStringLiteral("/ok"));
        log.Info(QStringLiteral("kept"));
        QVERIFY(readAll(log.CurrentFileName()).contains("kept"));
    }

    void threadsNeitherLoseNorInterleaveLines()
    {
        QTemporaryDir dir;
        TLog log;
        log.SetLogDir(dir.path());
        // 8 threads of 2000 lines each must give exactly 16000 lines.
        constexpr int threads = 8, perThread = 2000;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            // The lambda holds log by reference; this is sound because every thread is joined
            // below before log goes out of scope.
            workers << QThread::create([&log, t] {
                for (int i = 0; i < perThread; ++i)
                    log.InfoFmt(QStringLiteral("worker %d line %d end"), {t, i});
            });
            workers.back()->start();
        }
        for (QThread *w : workers) {
            w->wait();
            delete w;
        }
        const QStringList lines =
            QString::fromUtf8(readAll(log.CurrentFileName()).mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), threads * perThread);
        // The whole line must match and end in "end", so a line torn by another writer fails; t
        // stays below 8, so one digit covers the worker number.
        const QRegularExpression re(QStringLiteral(R"(^\S+ \S+ \[INFO \] \[T\d+\] worker (\d) line (\d+) end$)"));
        QSet<QString> seen;
        for (const QString &line : lines) {
            const auto m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
        }
        // Each worker/line pair is counted once, so 16000 distinct pairs means nothing was lost or
        // duplicated.
        QCOMPARE(seen.size(), threads * perThread);
    }
};

// The logger needs no widgets, so a non-GUI application object is enough.
QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
