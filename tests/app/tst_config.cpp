/*
 * Qt Test suite for the configuration file. It exercises IniDocument and iniWriteString directly,
 * and TDMCTRL's settings readers and writers, against a file inside a TestEnv folder. Each test
 * builds its own TDMCTRL with contextOn, wired to a scripted dialog service and fake drives so
 * nothing prompts. main doubles as a child writer process: started with --ini-writer it only
 * writes keys and exits. concurrentWritersLoseNothing uses this to run several real processes on
 * one file.
 */
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "platform/imaging/imagecodec.h"
#include "platform/os/inifile.h"
#include "platform/widgets/dialogservice.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>

class TestConfig : public QObject
{
    Q_OBJECT

    TestLog m_log;

    std::unique_ptr<TDMCTRL> contextOn(const QString &iniPath)
    {
        // IniFilePath is pointed at the test's own file, so reads and writes stay inside the test
        // folder.
        auto ctrl = std::make_unique<TDMCTRL>(TDMCTRL::Options{QString(), &m_dialogs, &m_drives, false});
        ctrl->IniFilePath = iniPath;
        return ctrl;
    }
    platform::ScriptedDialogService m_dialogs;
    FakeDrives m_drives;

private slots:

    void profileValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The table covers several rules. Section and key lookups ignore case (GLOBAL, NAME, other
        // and key). A value loses its blanks and a matching pair of quotes, but an unpaired quote
        // stays. Of the two sections [Global] and [global], the first wins, so Language reads
        // "1033.lng" and not "second". A value is split only at its first "=".
        const QByteArray f = "\xEF\xBB\xBF; comment\r\n[Global]\r\nLanguage = \"1033.lng\" \r\nName='张三'\r\n"
                             "Quote=\"O'Brien\r\nEmpty=\r\n[global]\r\nLanguage=second\r\n[Other]\r\nKey=v=w\r\n";
        QTest::newRow("quotes and blanks dropped") << f << "GLOBAL" << "language" << "1033.lng";
        QTest::newRow("single quotes, Chinese") << f << "Global" << "NAME" << "张三";
        QTest::newRow("unpaired quote kept") << f << "Global" << "Quote" << "\"O'Brien";
        QTest::newRow("empty value") << f << "Global" << "Empty" << "";
        QTest::newRow("equals sign inside value") << f << "other" << "key" << "v=w";
        QTest::newRow("missing key default") << f << "Global" << "Nope" << "<def>";
        QTest::newRow("missing section default") << f << "Capture" << "VideoWidth" << "<def>";
        // A 3000-character value reads back as its first 2047 characters.
        const QByteArray longValue = "[S]\nK=" + QByteArray(3000, 'a') + "\n";
        QTest::newRow("cut to 2047") << longValue << "S" << "K" << QString(2047, QLatin1Char('a'));
    }
    void profileValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const platform::IniDocument doc = platform::IniDocument::parse(file);
        QCOMPARE(doc.value(section, key, QStringLiteral("<def>")), expected);
    }

    void writeKeepsEveryOtherLine()
    {
        TestEnv env;
        const QString path = env.root() + QStringLiteral("/x.ini");
        // The file mixes a leading comment, a blank line and a key with spaces and an inline
        // comment, all of which must survive or be replaced exactly as expected below.
        const QByteArray before = "; installed by the vendor\r\n[Global]\r\nHelpURL=http://help\r\n\r\n"
                                  "[Workstation]\r\nwscode = 07 ; room seven\r\n[Capture]\r\nVideoWidth=640\r\n";
        QVERIFY(TestEnv::writeFile(path, before));
        QVERIFY(platform::iniWriteString(path, QStringLiteral("WORKSTATION"), QStringLiteral("WSCODE"),
                                         QStringLiteral("08")));
        QVERIFY(platform::iniWriteString(path, QStringLiteral("Global"), QStringLiteral("DataPath"),
                                         QStringLiteral("/data/Lumora/")));
        QVERIFY(platform::iniWriteString(path, QStringLiteral("DiagFont"), QStringLiteral("Name"),
                                         QStringLiteral("宋体")));
        const QByteArray after = TestEnv::readFile(path);
        // Several rules are shown here. Sections and keys match without regard to case, and the
        // line takes the key spelling of the write: "wscode = 07 ; room seven" becomes
        // "WSCODE=08", inline comment included, while the header stays [Workstation]. A new key
        // goes at the end of its section, before that section's blank line. A new section is added
        // after a blank line at the end of the file, with CRLF endings.
        QCOMPARE(after, QByteArray("; installed by the vendor\r\n[Global]\r\nHelpURL=http://help\r\n"
                                   "DataPath=/data/Lumora/\r\n\r\n[Workstation]\r\nWSCODE=08\r\n[Capture]\r\n"
                                   "VideoWidth=640\r\n\r\n[DiagFont]\r\nName=宋体\r\n"));
        // A value with a line break cannot inject another key.
        QVERIFY(platform::iniWriteString(path, QStringLiteral("Global"), QStringLiteral("LogonName"),
                                         QStringLiteral("a\r\nWSTYPEID=evil")));
        // WSTYPEID is missing from every section, so the default comes back, which shows the line
        // break did not start a new line.
        QCOMPARE(platform::iniReadString(path, QStringLiteral("Workstation"), QStringLiteral("WSTYPEID"),
                                         QStringLiteral("none")),
                 QStringLiteral("none"));
    }

    // A disk that fills up while the new file is written: the old file stays, whole.
    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("room");
        // room is how many bytes the file may grow: 0 fails at once, 40 fails partway through
        // writing.
        QTest::newRow("nothing fits") << qint64(0);
        QTest::newRow("cut in the middle") << qint64(40);
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(qint64, room);
        TestEnv env;
        const QByteArray before = "[Database]\r\nPassword=kept secret\r\n[Global]\r\nDataPath=/data/Lumora/\r\n"
                                  "HelpURL=http://help.example/index.html\r\n";
        QVERIFY(TestEnv::writeFile(env.iniPath(), before));
        auto ctrl = contextOn(env.iniPath());
        QString error;
        {
            // The limit holds only until the closing brace, which gives the room back for the
            // write below.
            FileSizeLimit full(room);
            QVERIFY(!platform::iniWriteString(env.iniPath(), QStringLiteral("Workstation"), QStringLiteral("WSTYPEID"),
                                              QString::fromLatin1(IniKeys::DefaultWSTypeID), &error));
            // The TDMCTRL writer reports the same failure as the low-level call.
            QVERIFY(!ctrl->SaveIniValue(QStringLiteral("Global"), QStringLiteral("LogonName"), QStringLiteral("x")));
        }
        QVERIFY2(!error.isEmpty(), "the failure says why");
        QCOMPARE(TestEnv::readFile(env.iniPath()), before);
        // Only the file and its lock file are listed, so the failed writes left no temporary file.
        QCOMPARE(QDir(env.configPath()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Lumora.ini", "Lumora.ini.lock"})); // no temporary file left behind
        // Another section's value still reads back after the failed writes.
        QCOMPARE(ctrl->ReadIniString(QStringLiteral("Database"), QStringLiteral("Password"), {}),
                 QStringLiteral("kept secret"));
        // With room again, the write goes through.
        QVERIFY(ctrl->SaveIniValue(QStringLiteral("Global"), QStringLiteral("LogonName"), QStringLiteral("x")));
        QCOMPARE(ctrl->ReadIniString(QStringLiteral("Global"), QStringLiteral("LogonName"), {}), QStringLiteral("x"));
    }

    // A file edited in the Chinese code page, with mixed line ends: a write changes its one line.
    void foreignBytesSurviveAWrite()
    {
        TestEnv env;
        QStringEncoder gbk("GBK");
        // The test needs a GBK codec in this Qt build and fails here without one.
        QVERIFY(gbk.isValid());
        const QByteArray font = "Name=" + QByteArray(gbk.encode(QStringLiteral("宋体")));
        const QByteArray comment = "; " + QByteArray(gbk.encode(QStringLiteral("二诊室的设置")));
        const QByteArray before = "\xEF\xBB\xBF" + comment + "\r\n[DiagFont]\r\n" + font + "\r\n[Global]\n"
                                  "LogonName=old\r\nOdd=\x80\xFF\xFE\r\nLast=1";
        QVERIFY(TestEnv::writeFile(env.iniPath(), before));
        auto ctrl = contextOn(env.iniPath());
        QCOMPARE(ctrl->ReadIniString(QStringLiteral("DiagFont"), QStringLiteral("Name"), {}), QStringLiteral("宋体"));
        QVERIFY(ctrl->SaveIniValue(QStringLiteral("Global"), QStringLiteral("LogonName"), QStringLiteral("张医生")));
        QVERIFY(ctrl->SaveIniValue(QStringLiteral("Global"), QStringLiteral("RememberMe"), QStringLiteral("True")));
        // Only the LogonName line changes, now written as UTF-8. RememberMe is appended at the end
        // of Global, and "Last=1" gains a CRLF. The leading bytes, the GBK comment, the LF after
        // [Global] and the odd bytes of Odd all stay as they were.
        QCOMPARE(TestEnv::readFile(env.iniPath()),
                 "\xEF\xBB\xBF" + comment + "\r\n[DiagFont]\r\n" + font + "\r\n[Global]\n" +
                     QByteArray("LogonName=张医生\r\nOdd=\x80\xFF\xFE\r\nLast=1\r\nRememberMe=True\r\n"));
        // The GBK font name still reads back as the same text after the rewrite.
        QCOMPARE(ctrl->ReadIniString(QStringLiteral("DiagFont"), QStringLiteral("Name"), {}), QStringLiteral("宋体"));
    }

    // Processes that write at the same time each keep every value they wrote.
    void concurrentWritersLoseNothing()
    {
        TestEnv env;
        // Each of the three processes writes 40 keys with its own prefix into the Shared section.
        // Afterwards every key W<w>_<k> must hold k, and the failure message lists each lost key.
        constexpr int writers = 3, keys = 40;
        QList<QProcess *> running;
        for (int w = 0; w < writers; ++w) {
            auto *p = new QProcess(this);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--ini-writer"), env.iniPath(), QStringLiteral("W%1_").arg(w), QString::number(keys)});
            running << p;
        }
        for (QProcess *p : running) {
            // Each process gets up to 120 seconds; a nonzero exit means one of its writes failed.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
            delete p;
        }
        const platform::IniDocument doc = platform::IniDocument::load(env.iniPath());
        QStringList lost;
        for (int w = 0; w < writers; ++w)
            for (int k = 0; k < keys; ++k)
                if (doc.value(QStringLiteral("Shared"), QStringLiteral("W%1_%2").arg(w).arg(k)) != QString::number(k))
                    lost << QStringLiteral("W%1_%2").arg(w).arg(k);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1Char(' '))));
    }

    void freshInstallGetsDefaults()
    {
        TestEnv env;
        auto ctrl = contextOn(env.iniPath());
        // The file must not exist before reading, so every value below is a built-in default.
        QVERIFY(!QFile::exists(env.iniPath()));
        ctrl->ReadSettings();
        QCOMPARE(ctrl->Language, QStringLiteral("2052.lng"));
        QCOMPARE(ctrl->RememberMe, false);
        QCOMPARE(ctrl->WSCODE, QStringLiteral("N/A"));
        QCOMPARE(ctrl->WSTYPEID, QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7"));
        QCOMPARE(ctrl->WSROOM, QStringLiteral("N/A"));
        QCOMPARE(ctrl->VideoWidth, 320);
        QCOMPARE(ctrl->VideoHeight, 240);
        QCOMPARE(ctrl->VideoFormat, QStringLiteral("RGB24"));
        QCOMPARE(ctrl->VideoTestSource, false);
        QCOMPARE(ctrl->PictureLimitMP, 100);
        // The default PictureLimitMP of 100 becomes a limit of 100'000'000 pixels.
        QCOMPARE(platform::imaging::pixelLimit(), 100'000'000);
        QCOMPARE(ctrl->DiagFontName, QStringLiteral("宋体"));
        QCOMPARE(int(ctrl->DiagFontSize), 10);
        QCOMPARE(ctrl->DiagFontColor, 0xFFFFFFu);
        // WSDisplayName joins the code and the model with "-", which here gives "N/A-N/A".
        QCOMPARE(ctrl->WSDisplayName(), QStringLiteral("N/A-N/A"));
        // Reading writes nothing: the start stores the default type once its progress window shows.
        QVERIFY(!QFile::exists(env.iniPath()));
    }

    void numbersAndBooleans()
    {
        TestEnv env;
        // Each value exercises a different rule: VideoWidth in hex (0x280 is 640), VideoHeight not
        // a number, PicFormat empty, a font size too large for a byte, a hex colour, and a
        // WSTYPEID that is not a GUID.
        QVERIFY(TestEnv::writeFile(env.iniPath(), "[Capture]\nVideoWidth=0x280\nVideoHeight=abc\nPicFormat=\nTestSource=1\nPictureLimitMP=12\n"
                                                  "[DiagFont]\nSize=266\nColor=0x0000FF\n"
                                                  "[Global]\nRememberMe=true\n[Workstation]\nWSTYPEID=short\n"));
        auto ctrl = contextOn(env.iniPath());
        ctrl->ReadSettings();
        QCOMPARE(ctrl->VideoWidth, 640);
        QCOMPARE(ctrl->VideoHeight, 240); // not a number: the default
        QCOMPARE(int(ctrl->PicFormat), 0);
        // 266 does not fit a byte; 266 - 256 leaves 10.
        QCOMPARE(int(ctrl->DiagFontSize), 10); // 266 kept in a byte
        QCOMPARE(ctrl->DiagFontColor, 0xFFu);
        QCOMPARE(ctrl->RememberMe, true);
        QCOMPARE(ctrl->VideoTestSource, true);
        // 12 megapixels become 12'000'000 pixels; the limit is then reset to 0 because it is
        // process-wide.
        QCOMPARE(platform::imaging::pixelLimit(), 12'000'000);
        platform::imaging::setPixelLimit(0);
        QCOMPARE(ctrl->WSTYPEID, QStringLiteral("short"));
        // A WSTYPEID that is not a GUID is kept as it is, and a log line records it.
        QVERIFY(TestEnv::readFile(Log->CurrentFileName()).contains("WSTYPEID is not a dic_data GUID: short"));

        const struct {
            const char *text;
            bool value;
        } cases[] = {{"True", true}, {"TRUE", true}, {"1", true}, {"-5", true}, {"0", false},
                     {"False", false}, {"yes", false}, {"0x10", true}};
        for (const auto &c : cases) {
            platform::iniWriteString(env.iniPath(), QStringLiteral("Global"), QStringLiteral("RememberMe"),
                                     QString::fromLatin1(c.text));
            // The default passed is the opposite of the expected result, so each case proves the
            // value was read and not defaulted.
            QCOMPARE(ctrl->ReadIniBool(QStringLiteral("Global"), QStringLiteral("RememberMe"), !c.value), c.value);
        }
        // A missing key returns the default.
        QCOMPARE(ctrl->ReadIniBool(QStringLiteral("Global"), QStringLiteral("Missing"), true), true);
    }

    void writersUpdateFieldAndFile()
    {
        TestEnv env;
        auto ctrl = contextOn(env.iniPath());
        ctrl->LogonName = QStringLiteral("张医生");
        ctrl->RememberMe = true;
        ctrl->SaveLogonRegistry();
        ctrl->DiagFontName = QStringLiteral("Noto Sans");
        ctrl->DiagFontSize = 12;
        ctrl->DiagFontColor = 255;
        ctrl->SaveDiagFontReg();
        // The arguments are code, type, room and model, as the log line checked below shows; the
        // display name joins code and model.
        ctrl->SaveWSParams(QStringLiteral("03"), QStringLiteral("A'B"), QStringLiteral("二诊室"), QStringLiteral("X-1"));
        QCOMPARE(ctrl->WSDisplayName(), QStringLiteral("03-X-1"));

        // A second context reading the same file proves the writers stored the values, not just
        // the fields of the first context.
        auto again = contextOn(env.iniPath());
        again->ReadSettings();
        QCOMPARE(again->LogonName, QStringLiteral("张医生"));
        QCOMPARE(again->RememberMe, true);
        // The file stores true as the text "True".
        QCOMPARE(again->ReadIniString(QStringLiteral("Global"), QStringLiteral("RememberMe"), {}), QStringLiteral("True"));
        QCOMPARE(again->DiagFontName, QStringLiteral("Noto Sans"));
        QCOMPARE(int(again->DiagFontSize), 12);
        QCOMPARE(again->DiagFontColor, 255u);
        QCOMPARE(again->WSTYPEID, QStringLiteral("A'B"));
        QCOMPARE(again->WSROOM, QStringLiteral("二诊室"));
        QVERIFY(QString::fromUtf8(TestEnv::readFile(Log->CurrentFileName()))
                    .contains(QStringLiteral("Workstation params saved: code=03 type=A'B room=二诊室 model=X-1")));
        again->RememberMe = false;
        again->SaveLogonRegistry();
        // The default of true is passed, so reading false proves the saved false was stored.
        QCOMPARE(again->ReadIniBool(QStringLiteral("Global"), QStringLiteral("RememberMe"), true), false);

        again->WSCODE.clear();
        // With the code empty only the model remains, without a dash; with both empty the display
        // name is empty.
        QCOMPARE(again->WSDisplayName(), QStringLiteral("X-1"));
        again->WSMODEL.clear();
        QCOMPARE(again->WSDisplayName(), QString());
    }

    void unreadableOrReadOnlyFileKeepsWorking()
    {
        TestEnv env;
        // A folder where the file should be: nothing can be read or written, defaults apply.
        QDir().mkpath(env.iniPath());
        auto ctrl = contextOn(env.iniPath());
        ctrl->ReadSettings();
        QCOMPARE(ctrl->WSTYPEID, QStringLiteral("F708652A-4DB0-4709-BF14-25F2B57E28A7"));
        ctrl->SaveWSParams(QStringLiteral("9"), QStringLiteral("T"), QStringLiteral("R"), QStringLiteral("M"));
        // The field changes even though the file cannot be written.
        QCOMPARE(ctrl->WSCODE, QStringLiteral("9"));
    }

    void fileSizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1,023  bytes";
        // Below 1024 only bytes are shown. KB and MB get one decimal and GB two, and the exact
        // byte count follows in brackets: 1536 / 1024 gives "1.5 KB".
        QTest::newRow("1024") << qint64(1024) << "1.0  KB  (1,024  bytes)";
        QTest::newRow("1536") << qint64(1536) << "1.5  KB  (1,536  bytes)";
        QTest::newRow("MB") << qint64(5 * 1048576) << "5.0  MB  (5,242,880  bytes)";
        QTest::newRow("GB") << qint64(1073741824) * 3 / 2 << "1.50  GB  (1,610,612,736  bytes)";
    }
    void fileSizeTexts()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        // US English is set so the thousands separator is a comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(TDMCTRL::GetFileSizeStr(size), text);
    }

    void guidAndComboSelection()
    {
        const QString id = TDMCTRL::GenGUID();
        // A GUID is upper-case hex in 8-4-4-4-12 groups, without braces, and two calls give
        // different values.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch());
        QVERIFY(TDMCTRL::GenGUID() != id);
    }
};

// The writer process of concurrentWritersLoseNothing: --ini-writer <file> <key prefix> <count>.
static int runIniWriter(const QStringList &args)
{
    // args come from mid(1), so args[0] is the flag, args[1] the file, args[2] the key prefix and
    // args[3] the count. Returning 1 on the first failed write makes the parent's exit code check
    // fail.
    for (int k = 0; k < args[3].toInt(); ++k)
        if (!platform::iniWriteString(args[1], QStringLiteral("Shared"), args[2] + QString::number(k), QString::number(k)))
            return 1;
    return 0;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The check runs before any test object is built, so a writer child runs no tests.
    if (app.arguments().value(1) == QLatin1String("--ini-writer"))
        return runIniWriter(app.arguments().mid(1));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestConfig tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_config.moc"
