// Captured frames as files of the image library and rows of media_infor, on an encrypted
// database built from the shipped scripts and real files; failures on real filesystems.

#include "app/udmctrl.h"
#include "capture/ucapfile.h"
#include "capture/ucapsweep.h"
#include "db/udmsql.h"
#include "platform/imaging/imagecodec.h"
#include "support/ownfs.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a deterministic test frame: red rises from 0 to 255 across the width, green rises down
// the height, and blue mixes both coordinates, so neighbouring pixels differ and a lossless round
// trip can be compared pixel for pixel. qMax(1, w - 1) keeps a frame one pixel wide or high from
// dividing by zero; for w = 640, x = 0 gives red 0 and x = 639 gives 255.
QImage frame(int w, int h)
{
    // RGB32 is also the format the decoded file is converted to before the exact comparison in
    // captureWritesFileAndRow.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), (x * 7 + y * 3) & 0xFF));
    return img;
}

// The one series every Capture inserts and opens; it is in upper-case GUID form, like the row ids
// checked below.
const QString kSeries = QStringLiteral("5E41E5A2-0000-4000-8000-000000000001");
// Casting acqu_num to integer sorts "100" after "99"; as text, "100" would sort before "99" and
// last() would not reach the newest capture.
const QString kMediaSql = QStringLiteral("select * from media_infor where series_id=:series_id order by cast(acqu_num as integer)");

// A context and database with one study's series open and its (empty) image list.
struct Capture {
    // Owns the test environment, the context (ctrl) and the data module (sql); each Capture gets a
    // database of its own.
    DbFixture fx;
    // An ini passed in is written before fx.open() so that the context reads it while opening;
    // written afterwards it would have no effect on PicFormat.
    Capture(const QByteArray &ini = QByteArray())
    {
        // An empty ini leaves the default settings in place.
        if (!ini.isEmpty()) {
            QDir().mkpath(fx.env.configPath());
            TestEnv::writeFile(fx.env.iniPath(), ini);
        }
        // Every later step needs the database, so a failed open ends the run instead of producing
        // confusing follow-on failures.
        if (!fx.open())
            qFatal("database not opened");
        // The series belongs to study 'STUDY' so that opening FDQrySeries for that study gives it
        // a current row, whose id the captured rows are expected to carry as series_id.
        exec(QStringLiteral("insert into series_infor (id, study_id, series_num) values (?, 'STUDY', '01')"), {kSeries});
        // The series dataset is opened before the image list, so a series row is current when the
        // first capture stores its media row.
        fx.sql->FDQrySeries.setParam(QStringLiteral("study_id"), QStringLiteral("STUDY"));
        fx.sql->FDQrySeries.open();
        openMedia();
    }
    TDMCTRL &ctrl() { return *fx.ctrl; }
    TDMSQL &sql() { return *fx.sql; }
    // Reopens the image list for kSeries; needed after rows are inserted by plain SQL, which the
    // already open dataset does not show.
    void openMedia() { sql().ExeFDQry(sql().FDQryMedia, kMediaSql, {{QStringLiteral("series_id"), kSeries}}, true); }
    // Runs on the connection itself, past the datasets, and returns whether the statement
    // succeeded.
    bool exec(const QString &s, const QVariantList &params = {}) { return sql().FDConn.execute(s, params); }
    // Counts rows of every series straight from the table, so it also sees rows that FDQryMedia
    // does not show or that never reached it.
    int mediaRows() { return sql().FDConn.scalar(QStringLiteral("select count(*) from media_infor")).toInt(); }
    // Every file below the image folder, by path relative to it.
    QStringList files() const
    {
        QStringList list;
        // QDir::Hidden is included so that dot-named or other hidden leftovers would show up in
        // the comparisons too.
        QDirIterator it(fx.ctrl->LocalIMG, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list << QDir(fx.ctrl->LocalIMG).relativeFilePath(it.next());
        return list;
    }
    // Turns a capture failure into its message: an empty string means SaveCapFile stored the
    // picture, anything else is the ECapFileError text. Exceptions of other types are not caught.
    QString capture(const QImage &img)
    {
        try {
            ctrl().SaveCapFile(img);
        } catch (const ECapFileError &e) {
            return QString::fromStdString(e.what());
        }
        return QString();
    }
};

} // namespace

class TstCapFile : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // One row per picture format index, with the extension, the comp_method text and the
    // lossy_comp flag expected for it; only index 0 (JPEG) is lossy.
    void captureWritesFileAndRow_data()
    {
        QTest::addColumn<int>("picFormat");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("lossy");
        QTest::newRow("0 JPEG") << 0 << ".jpg" << "Joint Photographic Experts Group" << 1;
        QTest::newRow("1 JPEG 2000 file") << 1 << ".jp2" << "Joint Photographic Experts Group 2000" << 0;
        QTest::newRow("2 JPEG 2000 code stream") << 2 << ".j2k" << "Joint Photographic Experts Group 2000" << 0;
        QTest::newRow("3 PNG") << 3 << ".png" << "Portable Network Graphic Format" << 0;
        QTest::newRow("4 TIFF") << 4 << ".tif" << "Tagged Image File Format" << 0;
        QTest::newRow("5 BMP") << 5 << ".bmp" << "Bitmap" << 0;
        QTest::newRow("6 TGA") << 6 << ".tga" << "Tagged Graphics" << 0;
        QTest::newRow("7 HD Photo") << 7 << ".wdp" << "Windows Media Photo(HD Photo)" << 0;
    }

    void captureWritesFileAndRow()
    {
        QFETCH(int, picFormat);
        QFETCH(QString, extension);
        QFETCH(QString, method);
        QFETCH(int, lossy);
        Capture c;
        // Set after the database is open, so the field alone decides the format for this capture.
        c.ctrl().PicFormat = quint8(picFormat);
        const QImage img = frame(640, 480);
        // The window is widened by a second on each side so that stored dates with second
        // precision still fall inside it.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(c.capture(img), QString());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        platform::data::Dataset &m = c.sql().FDQryMedia;
        // Both the dataset and the table must hold exactly one row: the capture posts to
        // FDQryMedia and the row reaches the database.
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(c.mediaRows(), 1);
        // Browse means the new row was posted and the dataset is not left in insert or edit state.
        QCOMPARE(m.state(), platform::data::Dataset::Browse);
        // The row id is an upper-case GUID; the file name below uses a separate lower-case one.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(m.asString("id")).hasMatch());
        QCOMPARE(m.asString("series_id"), kSeries);
        QCOMPARE(m.asString("media_type"), QStringLiteral("P"));
        QCOMPARE(m.asString("machine_id"), c.ctrl().WSID);
        QCOMPARE(m.asInt("visual"), 1);
        QCOMPARE(m.asInt("lossy_comp"), lossy);
        QCOMPARE(m.asString("comp_method"), method);
        // The first capture of a series that has no rows yet gets "01", zero-padded to two digits.
        QCOMPARE(m.asString("acqu_num"), QStringLiteral("01"));
        QCOMPARE(m.asInt("print_selected"), 0);
        for (const char *date : {"content_date", "acqu_date"}) {
            const QDateTime at = m.asDateTime(QLatin1String(date));
            QVERIFY2(at >= before && at <= after, date);
        }

        // "yyyy-mm\name.ext": the capture month, a lower-case GUID unrelated to the row's id.
        const QString path = m.asString("file_path");
        const QRegularExpressionMatch parts =
            QRegularExpression(QStringLiteral("^(\\d{4}-\\d{2})\\\\([0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12})(\\.\\w+)$")).match(path);
        QVERIFY2(parts.hasMatch(), qPrintable(path));
        QCOMPARE(parts.captured(1), before.toString(QStringLiteral("yyyy-MM")));
        // Compared case-insensitively, so the file name must be a different GUID from the row id,
        // not just the same one in lower case.
        QVERIFY(parts.captured(2).toUpper() != m.asString("id"));
        QCOMPARE(parts.captured(4), extension);
        // Exactly the file, no temporary left beside it, under the native separator.
        QCOMPARE(c.files(), QStringList{QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))});
        const QString file = c.ctrl().LocalIMG + c.files().value(0);
        // CapFileNativePath must resolve the stored backslash path to the same file that was found
        // on disk.
        QCOMPARE(CapFileNativePath(c.ctrl().LocalIMG, path), file);
        const QImage back = platform::imaging::decodeFile(file);
        QCOMPARE(back.size(), img.size());
        // Only the lossless formats must give back the exact pixels; JPEG is checked for size
        // only.
        if (!lossy)
            QCOMPARE(back.convertToFormat(QImage::Format_RGB32), img);

        // The file's size in percent of the same frame as an uncompressed 24-bit bitmap.
        const double bitmap = 14 + 40 + 640 * 3 * 480;
        // Rounded to the nearest integer: a 92,165-byte file gives 92,165 * 100 / 921,654, about
        // 10.0, so comp_ratio 10.
        QCOMPARE(m.asInt("comp_ratio"), int(std::nearbyint(QFileInfo(file).size() * 100.0 / bitmap)));
        // The thumbnail is stored as PNG bytes in icon_image; 128x96 keeps the 4:3 shape of the
        // 640x480 frame.
        const QImage thumb = QImage::fromData(m.asBytes("icon_image"), "png");
        QCOMPARE(thumb.size(), QSize(128, 96));
    }

    // The 100th capture of a series used to get an empty number; a row left empty by that fault
    // and other series do not disturb the count.
    void acquisitionNumbersGoPast99()
    {
        // The series gets 99 rows: one with an empty number and 98 numbered 01 to 98; another
        // series holds 250. Counting rows would give 100 next, but the expected 99 shows the next
        // number follows the largest number in the series, ignoring the empty one and other
        // series.
        Capture c;
        c.exec(QStringLiteral("insert into media_infor (id, series_id, acqu_num) values ('old-empty', ?, '')"), {kSeries});
        c.exec(QStringLiteral("insert into media_infor (id, series_id, acqu_num) values ('other', 'OTHER', '250')"));
        // %1 with width 2 and '0' padding: 1 gives "01", 98 gives "98".
        for (int i = 1; i <= 98; ++i)
            c.exec(QStringLiteral("insert into media_infor (id, series_id, acqu_num) values (?, ?, ?)"),
                   {QStringLiteral("old-%1").arg(i), kSeries, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))});
        // Reopened so that the image list holds the rows inserted by SQL before capturing.
        c.openMedia();
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(c.capture(frame(8, 6)), QString());
            // After each capture the new row is the current row of FDQryMedia, so its number can
            // be read straight away.
            numbers << c.sql().FDQryMedia.asString("acqu_num");
        }
        QCOMPARE(numbers, (QStringList{"99", "100", "101"}));
        // Reopened with the integer ordering of kMediaSql, the last row must be the newest
        // capture, "101".
        c.openMedia();
        c.sql().FDQryMedia.last();
        QCOMPARE(c.sql().FDQryMedia.asString("acqu_num"), QStringLiteral("101"));
        // NextAcquNum looks at one series only: 250 in 'OTHER' gives "251", and a series with no
        // rows at all gives "01".
        QCOMPARE(c.sql().NextAcquNum(QStringLiteral("OTHER")), QStringLiteral("251"));
        QCOMPARE(c.sql().NextAcquNum(QStringLiteral("NEW")), QStringLiteral("01"));
    }

    // WriteCapFile is called directly with a given capture time, with no database involved; format
    // 3 is PNG. The first two times are one second apart across the end of May, so they must land
    // in different month folders.
    void monthFolders()
    {
        QTemporaryDir dir;
        // The image folder is passed with a trailing '/', the form LocalIMG has elsewhere, since
        // the month folder is appended to it.
        const QString img = dir.filePath(QStringLiteral("Imglib")) + QLatin1Char('/');
        const QImage f = frame(16, 9);
        const TCapFile may = WriteCapFile(f, img, 3, QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59)));
        const TCapFile june = WriteCapFile(f, img, 3, QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0)));
        const TCapFile mayAgain = WriteCapFile(f, img, 3, QDateTime(QDate(2024, 5, 2), QTime(8, 0)));
        // ok() and Error are read from each result; on failure all three error texts are shown
        // together.
        QVERIFY2(may.ok() && june.ok() && mayAgain.ok(), qPrintable(may.Error + june.Error + mayAgain.Error));
        QVERIFY(may.FilePath.startsWith(QLatin1String("2024-05\\")));
        QVERIFY(june.FilePath.startsWith(QLatin1String("2024-06\\")));
        QVERIFY(mayAgain.FilePath.startsWith(QLatin1String("2024-05\\")));
        // Two captures in the same month must get distinct file names.
        QVERIFY(may.FilePath != mayAgain.FilePath);
        QCOMPARE(QDir(img).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"2024-05", "2024-06"}));
        QCOMPARE(QDir(img + QStringLiteral("2024-05")).entryList(QDir::Files).size(), 2);
    }

    // A stored path is resolved under "/img" only if it stays inside it: either separator is
    // accepted, ".." that comes back inside is resolved, and anything leaving the folder, absolute
    // or with a drive letter, or empty, gives an empty result.
    void storedPathsStayInTheImageFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("file");
        QTest::newRow("month and name") << "2024-05\\ab.jpg" << "/img/2024-05/ab.jpg";
        QTest::newRow("forward separator") << "2024-05/ab.jpg" << "/img/2024-05/ab.jpg";
        QTest::newRow("up and back in") << "2024-05\\..\\2024-06\\ab.jpg" << "/img/2024-06/ab.jpg";
        QTest::newRow("up and out") << "2024-05\\..\\..\\etc\\passwd" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
        QTest::newRow("drive letter") << "C:\\Imglib\\ab.jpg" << "";
        QTest::newRow("empty") << "" << "";
    }

    void storedPathsStayInTheImageFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QCOMPARE(CapFileNativePath(QStringLiteral("/img"), stored), file);
    }

    // In the messages, %1 stands for the images root of the test and %2 for the current month
    // folder name; each message is a prefix, since the system's error text follows it.
    void unusableFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("no image folder set") << "none" << "No image folder is set";
        QTest::newRow("image folder under a file") << "under a file" << "The image folder %1/blocker/Imglib/ cannot be made: Not a directory";
        QTest::newRow("image folder two levels missing") << "two levels" << "The image folder %1/missing/Imglib/ cannot be made: No such file";
        QTest::newRow("month folder name taken by a file") << "month is a file" << "The month folder %1/%2 cannot be made: a file of that name";
        QTest::newRow("image folder not writable") << "read-only" << "The month folder %1/ro/%2 cannot be made: ";
    }

    // Each case makes the image or month folder unusable before the capture; afterwards there must
    // be an error, no row in the table or dataset, and no GUID-named file anywhere under the root.
    void unusableFolders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Capture c;
        const QString root = c.fx.env.root() + QStringLiteral("/images");
        QDir().mkpath(root);
        // Held until the test ends so that the read-only mount stays in place during the capture.
        std::unique_ptr<OwnFilesystem> readOnly;
        if (kind == QLatin1String("none")) {
            c.ctrl().LocalIMG.clear();
        } else if (kind == QLatin1String("under a file")) {
            TestEnv::writeFile(root + QStringLiteral("/blocker"), "x");
            c.ctrl().LocalIMG = root + QStringLiteral("/blocker/Imglib/");
        } else if (kind == QLatin1String("two levels")) {
            c.ctrl().LocalIMG = root + QStringLiteral("/missing/Imglib/");
        } else if (kind == QLatin1String("month is a file")) {
            c.ctrl().LocalIMG = root + QLatin1Char('/');
            TestEnv::writeFile(root + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy-MM")), "x");
        } else {
            c.ctrl().LocalIMG = root + QStringLiteral("/ro/");
            // The superuser is not stopped by mode bits, so for root the folder is made a
            // read-only mount instead of being chmod-ed.
            if (::geteuid() == 0) {
                readOnly = std::make_unique<OwnFilesystem>(root + QStringLiteral("/ro"), 1024, true);
                if (!readOnly->mounted())
                    QSKIP("running as root without the right to mount: permissions do not hold");
            } else {
                // 0555 takes away write permission, so the month folder cannot be created inside
                // it.
                QDir().mkpath(root + QStringLiteral("/ro"));
                ::chmod(QFile::encodeName(root + QStringLiteral("/ro")).constData(), 0555);
            }
        }
        const QString error = c.capture(frame(64, 48));
        // The current month is read again here; a run across the turn of a month could see a
        // different name than the one used when the folders were prepared.
        const QString expected = QString(message).replace(QStringLiteral("%1"), root).replace(
            QStringLiteral("%2"), QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
        // startsWith, because the text after the prefix comes from the system and differs between
        // platforms.
        QVERIFY2(error.startsWith(expected), qPrintable(error + QStringLiteral(" | expected: ") + expected));
        QCOMPARE(c.mediaRows(), 0);
        QCOMPARE(c.sql().FDQryMedia.rowCount(), 0);
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList left;
        while (it.hasNext())
            left << it.next();
        // Only GUID-like names are looked for, so the blocker file and other prepared files do not
        // count; the chmod after this restores write permission so the temporary tree can be
        // removed.
        QCOMPARE(left.filter(QRegularExpression(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-"))), QStringList());
        ::chmod(QFile::encodeName(root + QStringLiteral("/ro")).constData(), 0755);
    }

    // Two ways for the write itself to fail once the folders exist: a per-process file size limit,
    // or a filesystem of its own that is too small.
    void writeFails_data()
    {
        QTest::addColumn<bool>("smallDisk");
        QTest::newRow("file size limit") << false;
        QTest::newRow("full filesystem") << true;
    }

    // Nothing half-written stays behind and no row points at a missing file.
    void writeFails()
    {
        QFETCH(bool, smallDisk);
        Capture c;
        // Format 5 is the bitmap, the largest output, so it is the one that runs into the limit.
        c.ctrl().PicFormat = 5; // a 921,654-byte bitmap
        std::unique_ptr<OwnFilesystem> disk;
        std::unique_ptr<FileSizeLimit> limit;
        QString error;
        if (smallDisk) {
            c.ctrl().LocalIMG = c.fx.env.root() + QStringLiteral("/small/");
            // The image folder becomes the mount point of its own filesystem; without the right to
            // mount, the case is skipped rather than failed.
            disk = std::make_unique<OwnFilesystem>(c.ctrl().LocalIMG, 256, false);
            if (!disk->mounted())
                QSKIP("needs the right to mount a filesystem");
            error = c.capture(frame(640, 480));
        } else {
            // The month folder is made in advance so that the failure comes from writing the file,
            // not from creating the folder.
            QDir().mkpath(c.ctrl().LocalIMG + QDate::currentDate().toString(QStringLiteral("yyyy-MM")));
            // 100,000 bytes is far below the 921,654-byte bitmap; the limit is reset right after
            // the capture so that later writes, including the one below, are not cut short.
            limit = std::make_unique<FileSizeLimit>(100000);
            error = c.capture(frame(640, 480));
            limit.reset();
        }
        QVERIFY2(error.startsWith(QLatin1String("The image file cannot be written: ")), qPrintable(error));
        // Neither a partial file nor a temporary may remain, and no row may point at a missing
        // file.
        QCOMPARE(c.files(), QStringList());
        QCOMPARE(c.mediaRows(), 0);
        // The next capture that fits goes through.
        c.ctrl().PicFormat = 0;
        QCOMPARE(c.capture(frame(64, 48)), QString());
        QCOMPARE(c.mediaRows(), 1);
    }

    // An out-of-range format, whether from the ini or set in the context, falls back to JPEG with
    // a warning in the log; field -1 means the context field is left as the ini set it.
    void pictureFormatOutOfRange_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("warning");
        QTest::newRow("9 in the ini") << QByteArray("[Capture]\nPicFormat=9\n") << -1 << "Picture format 9 in INI";
        QTest::newRow("-1 in the ini") << QByteArray("[Capture]\nPicFormat=-1\n") << -1 << "Picture format -1 in INI";
        QTest::newRow("9 set in the context") << QByteArray() << 9 << "Picture format 9 is not known";
    }

    void pictureFormatOutOfRange()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, field);
        QFETCH(QString, warning);
        Capture c(ini);
        if (field >= 0)
            c.ctrl().PicFormat = quint8(field);
        QCOMPARE(c.capture(frame(32, 24)), QString());
        QVERIFY(c.sql().FDQryMedia.asString("file_path").endsWith(QLatin1String(".jpg")));
        QCOMPARE(c.sql().FDQryMedia.asString("comp_method"), QStringLiteral("Joint Photographic Experts Group"));
        // Only lines tagged "[WARN" are searched, so the same text at another level would not
        // count.
        const QStringList warnings = c.fx.log().split(QLatin1Char('\n')).filter(QStringLiteral("[WARN"));
        QVERIFY2(!warnings.filter(warning).isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // With the image list closed, the file is still written and the capture reports no error, but
    // no media row is made; the log records which file has no row.
    void imageListClosedWritesFileOnly()
    {
        Capture c;
        c.sql().FDQryMedia.close();
        QCOMPARE(c.capture(frame(32, 24)), QString());
        QCOMPARE(c.files().size(), 1);
        QCOMPARE(c.mediaRows(), 0);
        QVERIFY(c.fx.log().contains(QLatin1String("Image list not open, no media row for: ")));
    }

    // A trigger makes the database refuse the insert: the capture reports the database's message,
    // the written file stays, and the dataset drops the unposted row and returns to Browse.
    void rowRefusedKeepsFile()
    {
        Capture c;
        QVERIFY(c.exec(QStringLiteral("create trigger no_media before insert on media_infor begin select raise(abort, 'media refused'); end")));
        const QString error = c.capture(frame(32, 24));
        QVERIFY2(error.startsWith(QLatin1String("The media row cannot be stored: ")) && error.contains(QLatin1String("media refused")),
                 qPrintable(error));
        QCOMPARE(c.files().size(), 1);
        QCOMPARE(c.mediaRows(), 0);
        QCOMPARE(c.sql().FDQryMedia.rowCount(), 0);
        QCOMPARE(c.sql().FDQryMedia.state(), platform::data::Dataset::Browse);
    }

    // What killed captures and recordings left behind: the stale temporary file goes, the
    // picture without a row and the unfinished recording are moved aside (never deleted), and
    // anything of the last day stays, since a capture may be storing its row right now.
    void leftoversAreSetAside()
    {
        Capture c;
        // The first capture is stored normally and gets a row.
        QVERIFY(c.capture(frame(32, 24)).isEmpty()); // stored, with its row
        // From here on, inserts fail, so the next two captures leave files without rows, as a
        // killed process would.
        QVERIFY(c.exec(QStringLiteral("create trigger no_media before insert on media_infor begin select raise(abort, 'killed'); end")));
        QVERIFY(!c.capture(frame(32, 24)).isEmpty()); // the file without its row, as after a kill
        QVERIFY(!c.capture(frame(32, 24)).isEmpty()); // the same, but only just written
        QVERIFY(c.exec(QStringLiteral("drop trigger no_media")));
        const QDir root(c.ctrl().LocalIMG);
        QStringList pictures = c.files();
        QCOMPARE(pictures.size(), 3);
        // The stored path uses backslashes; turned into '/', it matches the relative paths from
        // files().
        const QString stored = c.sql().FDConn.scalar(QStringLiteral("select file_path from media_infor")).toString().replace(QLatin1Char('\\'), QLatin1Char('/'));
        pictures.removeAll(stored);
        // The month folder is the first part of the stored path, e.g. "2024-05" of
        // "2024-05/x.jpg".
        const QString month = stored.section(QLatin1Char('/'), 0, 0);
        // Both remaining pictures have no row; which one gets aged below is arbitrary, since only
        // age tells them apart.
        const QString orphan = pictures[0], fresh = pictures[1];
        const QString staleTmp = month + QStringLiteral("/a.jpg.1f2e.tmp"), freshTmp = month + QStringLiteral("/b.jpg.3c4d.tmp");
        const QString clip = month + QStringLiteral("/clip.mkv.part");
        for (const QString &f : {staleTmp, freshTmp, clip})
            QVERIFY(TestEnv::writeFile(root.filePath(f), QByteArray("partial")));
        // Two days back puts these files outside the last day, which the sweep leaves alone.
        const QDateTime old = QDateTime::currentDateTime().addDays(-2);
        // The stored picture is aged too: having a row, it must stay however old it is.
        for (const QString &f : {stored, orphan, staleTmp, clip}) {
            QFile file(root.filePath(f));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        // The sweep runs on the global thread pool; waitForDone allows it 30 seconds.
        StartImageLibrarySweep(c.ctrl(), c.sql());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        const QString aside = CapOrphanFolderName() + QLatin1Char('/');
        // Expected after the sweep: the stored picture and everything fresh in place, the aged
        // orphan and the unfinished clip moved under the orphans folder with their month path
        // kept, and the aged temporary removed.
        QStringList expected{stored, fresh, freshTmp, aside + orphan, aside + clip};
        expected.sort();
        QStringList now = c.files();
        now.sort();
        QCOMPARE(now, expected);
        QCOMPARE(c.mediaRows(), 1);
        const QString log = c.fx.log();
        QVERIFY(log.contains(QStringLiteral("Unfinished capture file removed: ") + staleTmp));
        QVERIFY(log.contains(QStringLiteral("Picture without a record moved to orphans/%1: %2").arg(month, orphan)));
        // 1 removed is the stale temporary; 2 moved aside are the orphan picture and the clip.
        QVERIFY(log.contains(QStringLiteral("Image library swept: 1 removed, 2 moved aside, 0 failed")));
        // A second sweep finds nothing to do and leaves the orphans folder alone.
        StartImageLibrarySweep(c.ctrl(), c.sql());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QStringList again = c.files();
        again.sort();
        QCOMPARE(again, expected);
    }

    // Frames are written on a worker and their rows stored back on this thread, in the order
    // they were taken.
    void captureOffTheInterfaceThread()
    {
        Capture c;
        // Format 1 is the JPEG 2000 file format, the slowest to write, so the three frames are
        // still pending when the loop ends.
        c.ctrl().PicFormat = 1; // lossless JPEG 2000: the slow kind
        // The context object of the callbacks; while it exists, each result is delivered to the
        // lambda.
        QObject panel;
        QList<TCapFile> done;
        QList<bool> onThisThread;
        // Widths 30, 20 and 10 tell the three frames apart when their files are decoded.
        for (int w : {30, 20, 10})
            c.ctrl().SaveCapFileAsync(frame(w, 10), &panel, [&](const TCapFile &f) {
                done << f;
                onThisThread << (QThread::currentThread() == qApp->thread());
            });
        // QTRY_COMPARE keeps the event loop running until all three callbacks have come back.
        QTRY_COMPARE(done.size(), 3);
        QCOMPARE(onThisThread, (QList<bool>{true, true, true}));
        QCOMPARE(c.mediaRows(), 3);
        platform::data::Dataset &m = c.sql().FDQryMedia;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(done[i].ok(), qPrintable(done[i].Error));
            // done[i] is in the order of taking, so the rows must be numbered 01, 02, 03 and the
            // decoded files 30, 20 and 10 pixels wide.
            QVERIFY(m.locate(QStringLiteral("id"), done[i].MediaID));
            QCOMPARE(m.asString("acqu_num"), QStringLiteral("0%1").arg(i + 1));
            const QImage back = platform::imaging::decodeFile(CapFileNativePath(c.ctrl().LocalIMG, m.asString("file_path")));
            QCOMPARE(back.width(), 30 - 10 * i);
        }

        // A window closed before its frame is written: the picture keeps its row all the same,
        // with the number it was given at the key press; only the window is not told.
        auto gone = std::make_unique<QObject>();
        bool called = false;
        // The context object is destroyed right after the request, before the worker has written
        // the frame.
        c.ctrl().SaveCapFileAsync(frame(16, 16), gone.get(), [&](const TCapFile &) { called = true; });
        gone.reset();
        // WaitCapFiles must succeed once every pending capture is stored, including the one whose
        // window is gone.
        QVERIFY(c.ctrl().WaitCapFiles());
        QVERIFY(!called);
        QCOMPARE(c.mediaRows(), 4);
        QCOMPARE(c.files().size(), 4);
        // The orphaned request still got the next number, 04.
        QVERIFY(m.locate(QStringLiteral("acqu_num"), QStringLiteral("04")));
    }

    void fileAndFolderSizes()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tree"));
        QDir().mkpath(root + QStringLiteral("/2024-05/deeper"));
        QDir().mkpath(root + QStringLiteral("/empty"));
        TestEnv::writeFile(root + QStringLiteral("/top.bin"), QByteArray(1, 'a'));
        TestEnv::writeFile(root + QStringLiteral("/2024-05/a.jpg"), QByteArray(1000, 'b'));
        // A hidden file two levels down is counted like any other.
        TestEnv::writeFile(root + QStringLiteral("/2024-05/deeper/.hidden"), QByteArray(12345, 'c'));
        const QString outside = dir.filePath(QStringLiteral("outside.bin"));
        TestEnv::writeFile(outside, QByteArray(777777, 'd'));
        // Links are neither followed nor counted: not the file outside, not the loop upwards.
        QFile::link(outside, root + QStringLiteral("/link.bin"));
        // A link back to the root inside the tree; following it would walk the tree again and
        // again.
        QFile::link(root, root + QStringLiteral("/2024-05/loop"));

        // 1 + 1000 + 12345 = 13,346 bytes: the three plain files, nothing for either link.
        QCOMPARE(TDMCTRL::GetFolderSize(root), qint64(1 + 1000 + 12345));
        // A trailing separator gives the same sum.
        QCOMPARE(TDMCTRL::GetFolderSize(root + QLatin1Char('/')), qint64(1 + 1000 + 12345));
        QCOMPARE(TDMCTRL::GetFolderSize(root + QStringLiteral("/empty")), qint64(0));
        // An empty folder and a missing one both give 0.
        QCOMPARE(TDMCTRL::GetFolderSize(root + QStringLiteral("/missing")), qint64(0));
        QCOMPARE(TDMCTRL::GetFileSize(root + QStringLiteral("/2024-05/a.jpg")), qint64(1000));
        // GetFileSize gives 0 for a folder, for a link and for a missing path; only the plain file
        // reports its 1000 bytes.
        QCOMPARE(TDMCTRL::GetFileSize(root + QStringLiteral("/2024-05")), qint64(0));
        QCOMPARE(TDMCTRL::GetFileSize(root + QStringLiteral("/link.bin")), qint64(0));
        QCOMPARE(TDMCTRL::GetFileSize(root + QStringLiteral("/none")), qint64(0));
    }
};

// Expands to main(): it creates the application object needed by the tests' event loop waits and
// runs every private slot in order.
QTEST_MAIN(TstCapFile)
#include "tst_capfile.moc"
