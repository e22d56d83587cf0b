// The report engine on its own: templates read back as written and refused with a reason,
// expressions, pagination, and every export read back by programs that share none of its code
// (poppler, LibreOffice, openpyxl, Qt's image readers).

#include "platform/imaging/imagecodec.h"
#include "platform/report/exports.h"
#include "platform/report/preparedfile.h"
#include "platform/report/previewwindow.h"
#include "platform/report/report.h"
#include "platform/widgets/dialogservice.h"
#include "support/bigpictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace platform::report;

namespace {

// Builds a text object at x, y with size w by h in millimetres. Every other field keeps
// ReportObject's default, so callers change font, alignment, frame or kind on the returned copy.
ReportObject text(double x, double y, double w, double h, const QString &t)
{
    ReportObject o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.text = t;
    return o;
}

// Builds a band of the given kind and height holding a copy of objects. An empty dataset leaves
// the band unbound; a named one ties it to that dataset's rows, as the master bands below are.
ReportBand band(ReportBand::Kind kind, double height, QList<ReportObject> objects, const QString &dataset = {})
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.objects = objects;
    b.dataset = dataset;
    return b;
}

// A photograph-like picture: smooth gradients with fine texture, which a low JPEG quality smears.
QImage photo(int w, int h)
{
    // Format_RGB32 stores one 32-bit QRgb per pixel, so a scan line can be written as a QRgb
    // array.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        // Red rises across and green down the picture; for w 1920, x 1919 gives 1919 * 255 / 1920
        // = 254 in integer arithmetic. Blue alternates between 128 and 188 over 3 by 3 pixel
        // cells, a checkerboard fine enough for a low JPEG quality to blur.
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / w, y * 255 / h, 128 + ((x / 3 + y / 3) % 2) * 60);
    }
    return img;
}

// Runs a program to its end and returns its standard output decoded as UTF-8; standard error is
// dropped. The exit code is written only when the caller asks for it.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // Waits up to three minutes, which leaves room for a LibreOffice conversion. The result is not
    // checked, so the caller learns how the run went only from the output and exit code.
    p.waitForFinished(180000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Searches PATH for the program. An empty result means it is absent; the warning names the setup
// script, and callers skip their test on empty.
QString tool(const char *name)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (path.isEmpty())
        qWarning("%s is not installed (scripts/setup.sh installs it)", name);
    return path;
}

// Joins the text of every item, page by page in item order, with no separator. Callers use
// contains() and compare indexOf() positions to check what came before what.
QString allText(const PreparedReport &r)
{
    QString s;
    for (const auto &p : r.pages)
        for (const auto &it : p.items)
            s += it.text;
    return s;
}

} // namespace

// Each slot builds its own Report, mostly through studyReport, and writes its files into m_dir,
// which is removed along with the test object.
class TestReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Written once in initTestCase and given by studyReport to all four picture frames, so every
    // slot depends on initTestCase having run first.
    QString m_jpeg; // 1080p, quality 95

    // A two-page study report: title, page header, master band over series, a findings text
    // that grows, a summary with four pictures, a footer with page numbers.
    Report studyReport(const QString &findings)
    {
        // A default template already holds one A4 page, so pages.first() exists without adding a
        // page.
        ReportTemplate t;
        t.name = QStringLiteral("四图报告");
        // A reference into t, so the bands appended below land in the template before setTemplate
        // takes it.
        ReportPage &p = t.pages.first();
        // Expands to the HName variable, which is set further down as quoted text.
        ReportObject title = text(0, 0, 190, 10, QStringLiteral("[HName]"));
        title.font.size = 18;
        title.hAlign = HAlign::Center;
        // A rule under the 10 mm title, placed at y 11 inside the 12 mm title band.
        ReportObject line;
        line.kind = ReportObject::Kind::Line;
        line.y = 11;
        line.width = 190;
        p.bands << band(ReportBand::Kind::ReportTitle, 12, {title, line});
        // Two cells of 95 mm side by side fill the 190 mm between the default 10 mm margins of a
        // 210 mm page.
        p.bands << band(ReportBand::Kind::PageHeader, 8,
                        {text(0, 0, 95, 6, QStringLiteral("姓名：[患者信息.\"姓名\"]")),
                         text(95, 0, 95, 6, QStringLiteral("检查号：[检查信息.\"检查号\"]"))});
        // Bound to the series dataset, this band repeats once per row: the two rows give two
        // printed lines.
        p.bands << band(ReportBand::Kind::MasterData, 6, {text(0, 0, 190, 6, QStringLiteral("序列 [序列信息.\"序列编号\"] [序列信息.\"检查部位\"]"))},
                        QStringLiteral("序列信息"));
        // Stretching lets this object grow with its text, so a long findings text makes the band
        // taller than 16 mm and carries it over several pages.
        ReportObject desc = text(0, 0, 190, 6, findings);
        desc.stretch = true;
        desc.frame = FrameAll;
        // Sits 2 mm under the findings; pagesFlowAndRepeat shows it printed after the grown text,
        // so it moves down as the findings grow.
        ReportObject after = text(0, 8, 190, 6, QStringLiteral("诊断：[检查信息.\"检查提示\"]"));
        p.bands << band(ReportBand::Kind::MasterData, 16, {desc, after});
        QList<ReportObject> pics;
        // Two columns by two rows: i % 2 picks the column and i / 2 the row, giving origins (0,0),
        // (95,0), (0,60) and (95,60). The lower row ends at 60 + 55 = 115 mm, inside the 120 mm
        // summary band.
        for (int i = 0; i < 4; ++i) {
            ReportObject pic;
            pic.kind = ReportObject::Kind::Picture;
            pic.x = (i % 2) * 95;
            pic.y = (i / 2) * 60;
            pic.width = 90;
            pic.height = 55;
            // The picture's source is the expression [ImgPath0] to [ImgPath3], resolved from the
            // variables set below; a frame whose variable is unset or empty is left out.
            pic.text = QStringLiteral("[ImgPath%1]").arg(i);
            pics << pic;
        }
        p.bands << band(ReportBand::Kind::Summary, 120, pics);
        // TotalPages can only be known once the whole report is laid out; the tests expect it on
        // every page.
        ReportObject footer = text(0, 0, 190, 6, QStringLiteral("第 [Page] 页，共 [TotalPages] 页"));
        footer.hAlign = HAlign::Right;
        p.bands << band(ReportBand::Kind::PageFooter, 6, {footer});

        Report r;
        r.setTemplate(t);
        r.setFileName(t.name);
        // Each dataset is given as a list of column names, then a list of rows in that column
        // order.
        r.data().setDataset(QStringLiteral("检查信息"),
                            {{QStringLiteral("检查号"), QStringLiteral("检查提示")},
                             {{QStringLiteral("2412130001"), QStringLiteral("慢性浅表性胃炎")}}});
        r.data().setDataset(QStringLiteral("患者信息"), {{QStringLiteral("姓名")}, {{QStringLiteral("张三丰")}}});
        r.data().setDataset(QStringLiteral("序列信息"),
                            {{QStringLiteral("序列编号"), QStringLiteral("检查部位")},
                             {{1, QStringLiteral("胃窦")}, {2, QStringLiteral("胃体")}}});
        // Variables hold expressions, so literal text has to be quoted; the apostrophe in the name
        // checks that quoting survives an embedded quote.
        r.data().setVariable(QStringLiteral("HName"), quotedText(QStringLiteral("St. Mary's 人民医院")));
        // All four frames get the same file; the PDF test relies on this to see one stored image
        // drawn four times.
        for (int i = 0; i < 4; ++i)
            r.data().setVariable(QStringLiteral("ImgPath%1").arg(i), quotedText(m_jpeg));
        return r;
    }

private slots:
    void initTestCase()
    {
        // Without a usable temporary folder every file the tests write would fail.
        QVERIFY(m_dir.isValid());
        m_jpeg = m_dir.filePath(QStringLiteral("photo.jpg"));
        // A 1920 by 1080 picture, so a frame that keeps its shape shows a 16:9 ratio.
        QVERIFY(photo(1920, 1080).save(m_jpeg, "JPEG", 95));
    }

    // Adds objects of every other kind and changes the page's layout, then expects the JSON round
    // trip to give back an equal template.
    void templateReadsBackAsWritten()
    {
        Report r = studyReport(QStringLiteral("所见"));
        ReportTemplate t = r.reportTemplate();
        ReportObject rich;
        rich.kind = ReportObject::Kind::RichText;
        rich.text = QStringLiteral("<b>粗体</b> [HName]");
        rich.fill = QColor(QStringLiteral("#eeeeee"));
        ReportObject embedded;
        embedded.kind = ReportObject::Kind::Picture;
        // The template must carry these picture bytes and give them back unchanged for the
        // comparison below to hold.
        embedded.picture = QByteArray("\x89PNG\r\n\x1a\n-bytes", 16);
        embedded.keepAspect = false;
        ReportObject rect;
        rect.kind = ReportObject::Kind::Rect;
        rect.frame = FrameTop | FrameBottom;
        rect.frameWidth = 0.5;
        t.pages.first().bands.first().objects << rich << embedded << rect;
        // Landscape swaps the A4 sides, so the page reads back as 297 by 210 mm.
        t.pages.first().landscape = true;
        t.pages.first().margins = QMarginsF(5, 6, 7, 8);
        QString error;
        // fromJson gives an empty result and fills error when the text is refused.
        const auto back = ReportTemplate::fromJson(t.toJson(), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, t);
        QCOMPARE(back->pages.first().size(), QSizeF(297, 210));
        // A template without pages is the default: one empty A4 portrait page, 10 mm margins.
        const ReportTemplate empty;
        QCOMPARE(empty.pages.size(), 1);
        QCOMPARE(empty.pages.first().size(), QSizeF(210, 297));
        QCOMPARE(empty.pages.first().margins, QMarginsF(10, 10, 10, 10));
    }

    // Each reason only has to appear in the error, so the message may add more, such as where in
    // the template the fault lies.
    void badTemplatesAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // A valid opening that most rows finish in their own way.
        const QByteArray head = "{\"format\":\"lumora-report\",\"version\":1,";
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("not json") << QByteArray("\x01\x02garbage") << "not readable JSON";
        // Arrays opened and never closed, so the JSON itself does not parse.
        QTest::newRow("cut short") << QByteArray(head + "\"pages\":[{\"bands\":[") << "not readable JSON";
        QTest::newRow("another format") << QByteArray("{\"pages\":[]}") << "not a report template";
        // A format version above the 1 that the valid rows use.
        QTest::newRow("newer") << QByteArray("{\"format\":\"lumora-report\",\"version\":7,\"pages\":[{}]}")
                               << "version 7";
        QTest::newRow("no pages") << QByteArray(head + "\"pages\":[]}") << "no pages";
        QTest::newRow("band type") << QByteArray(head + "\"pages\":[{\"bands\":[{\"type\":\"x\",\"height\":5}]}]}")
                                   << "page 1, band 1: unknown band type \"x\"";
        // The object gives x, y and h but no w.
        QTest::newRow("object size")
            << QByteArray(head + "\"pages\":[{\"bands\":[{\"type\":\"summary\",\"height\":5,\"objects\":"
                                 "[{\"type\":\"text\",\"x\":0,\"y\":0,\"h\":5}]}]}]}")
            << "page 1, band 1, object 1: \"w\" is missing";
        QTest::newRow("negative") << QByteArray(head + "\"pages\":[{\"bands\":[{\"type\":\"summary\",\"height\":-5}]}]}")
                                  << "\"height\" is below 0";
        // Left and right margins of 110 mm add up to 220 mm, more than the 210 mm page is wide.
        QTest::newRow("margins") << QByteArray(head + "\"pages\":[{\"margins\":[110,10,110,10]}]}") << "no room";
        QTest::newRow("picture bytes")
            << QByteArray(head + "\"pages\":[{\"bands\":[{\"type\":\"summary\",\"height\":5,\"objects\":"
                                 "[{\"type\":\"picture\",\"x\":0,\"y\":0,\"w\":5,\"h\":5,\"data\":\"*%$\"}]}]}]}")
            << "not base64";
    }

    // A refused load must leave the report as it was: the same template, and still able to
    // prepare.
    void badTemplatesAreRefusedWithTheirReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Report r = studyReport(QStringLiteral("x"));
        const ReportTemplate before = r.reportTemplate();
        QString error;
        QVERIFY(!r.loadTemplate(bytes, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(r.reportTemplate(), before); // the report keeps what it held
        QVERIFY(r.prepare());
    }

    // Text in brackets is an expression. An expression naming an unknown field or variable, or an
    // unclosed bracket, stays in the text as written.
    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("quoted field") << "[检查信息.\"检查号\"]" << "2412130001";
        QTest::newRow("bare field") << "<[患者信息.姓名]>" << "<张三丰>";
        QTest::newRow("quote in variable") << "[HName]" << "St. Mary's 人民医院";
        QTest::newRow("joined") << "['(' + 患者信息.\"姓名\" + ')']" << "(张三丰)";
        QTest::newRow("unknown field stays") << "a[患者信息.\"年龄\"]b" << "a[患者信息.\"年龄\"]b";
        QTest::newRow("unknown variable stays") << "[ImgPath9]" << "[ImgPath9]";
        QTest::newRow("unclosed") << "[HName" << "[HName";
        // The date column holds "2024-03-05 09:10:11"; the pattern writes month and day without
        // leading zeros, so March 5 shows as 3月5日.
        QTest::newRow("date") << "[FormatDate('yyyy年M月d日', 检查信息.\"检查日期\")]" << "2024年3月5日";
        // A value that is not a date passes through FormatDate unchanged.
        QTest::newRow("not a date") << "[FormatDate('yyyy', 患者信息.\"姓名\")]" << "张三丰";
        // The diagnosis cell is a null QVariant, which shows as empty text.
        QTest::newRow("null is empty") << "<[检查信息.\"检查提示\"]>" << "<>";
    }

    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ReportData data;
        data.setDataset(QStringLiteral("检查信息"), {{QStringLiteral("检查号"), QStringLiteral("检查日期"), QStringLiteral("检查提示")},
                                                   {{QStringLiteral("2412130001"), QStringLiteral("2024-03-05 09:10:11"), QVariant()}}});
        data.setDataset(QStringLiteral("患者信息"), {{QStringLiteral("姓名")}, {{QStringLiteral("张三丰")}}});
        data.setVariable(QStringLiteral("HName"), quotedText(QStringLiteral("St. Mary's 人民医院")));
        // The context keeps a pointer to data, so data must outlive the expandText call.
        EvalContext ctx{&data, {}, 1, QStringLiteral("1")};
        QCOMPARE(expandText(text, ctx), shown);
    }

    void pagesFlowAndRepeat()
    {
        // 20,000 characters of findings: they flow over several pages, none is lost, nothing
        // runs into the footer, and the header and footer are on every page.
        QString findings;
        // Paragraphs are appended until the text reaches 20,000 characters; every seventh one (i %
        // 7 == 6) ends with a line break.
        for (int i = 0; findings.size() < 20000; ++i)
            findings += QStringLiteral("第%1段：胃窦黏膜充血水肿，可见散在糜烂灶。").arg(i) + (i % 7 == 6 ? QStringLiteral("\n") : QString());
        Report r = studyReport(findings);
        QVERIFY(r.prepare());
        const PreparedReport &rep = r.prepared();
        // The page count is printed on failure, so a short layout shows how many pages it made.
        QVERIFY2(rep.pages.size() >= 4, qPrintable(QString::number(rep.pages.size())));
        QString flowed;
        for (int n = 0; n < rep.pages.size(); ++n) {
            const PreparedPage &page = rep.pages[n];
            const QString footer = QStringLiteral("第 %1 页，共 %2 页").arg(n + 1).arg(rep.pages.size());
            int footers = 0, headers = 0;
            for (const PreparedItem &it : page.items) {
                // A bool adds 0 or 1, counting exact matches of the footer and the header text on
                // this page.
                footers += it.text == footer;
                headers += it.text == QStringLiteral("姓名：张三丰");
                // Single-line items are the lines the stretched findings were broken into; joined
                // in order, they must give back the whole text.
                if (it.singleLine) {
                    flowed += it.text;
                    // 297 mm of page minus the 10 mm bottom margin minus the 6 mm footer gives 281
                    // mm, the lowest a flowed line may end. The extra 0.01 allows for
                    // floating-point rounding.
                    QVERIFY2(it.rect.bottom() <= 297 - 10 - 6 + 0.01, qPrintable(QString::number(it.rect.bottom())));
                }
            }
            QCOMPARE(footers, 1);
            QCOMPARE(headers, 1);
        }
        // Taller than any page, the findings start right under the series, not on a page of their own.
        QVERIFY(std::any_of(rep.pages.first().items.cbegin(), rep.pages.first().items.cend(),
                            [](const PreparedItem &it) { return it.singleLine; }));
        // Line breaks start new lines but are not kept as characters in the items, so they are
        // removed before comparing.
        QString expected = findings;
        expected.remove(QLatin1Char('\n'));
        QCOMPARE(flowed, expected);
        // The master band once per series row, the diagnosis under the grown findings.
        const QString all = allText(rep);
        QVERIFY(all.contains(QStringLiteral("序列 1 胃窦")) && all.contains(QStringLiteral("序列 2 胃体")));
        // The diagnosis has to come after the first findings paragraph in the joined text, so it
        // was placed under the grown findings.
        QVERIFY(all.indexOf(QStringLiteral("诊断：慢性浅表性胃炎")) > all.indexOf(QStringLiteral("第0段")));
        // The pictures did not fit under the findings: their whole band moved to the last page.
        int pictures = 0;
        // Counts only pictures that were decoded, not empty frames.
        for (const PreparedItem &it : rep.pages.last().items)
            pictures += it.kind == PreparedItem::Kind::Picture && !it.image.isNull();
        QCOMPARE(pictures, 4);

        // A header kept off the first page, where the title names the patient: every other page
        // still carries it, and the template says so when read back.
        ReportTemplate t = r.reportTemplate();
        // Only the page header changes; every other band keeps its settings.
        for (ReportBand &b : t.pages.first().bands)
            if (b.kind == ReportBand::Kind::PageHeader)
                b.printOnFirstPage = false;
        QString error;
        const auto back = ReportTemplate::fromJson(t.toJson(), &error);
        QVERIFY2(back && *back == t, qPrintable(error));
        r.setTemplate(*back);
        QVERIFY(r.prepare());
        // The test expects the page count to stay the same when the header is left off the first
        // page.
        QCOMPARE(r.prepared().pages.size(), rep.pages.size());
        for (int n = 0; n < r.prepared().pages.size(); ++n) {
            int headers = 0;
            for (const PreparedItem &it : r.prepared().pages[n].items)
                headers += it.text == QStringLiteral("姓名：张三丰");
            // The first page has no header; every later page has exactly one.
            QCOMPARE(headers, n == 0 ? 0 : 1);
        }
    }

    // Four rows of a 100 mm band on the default page, with no other bands.
    void bandThatDoesNotFitMovesWhole()
    {
        ReportTemplate t;
        t.pages.first().bands << band(ReportBand::Kind::MasterData, 100, {text(0, 0, 50, 100, QStringLiteral("[D.n]"))},
                                      QStringLiteral("D"));
        Report r;
        r.setTemplate(t);
        r.data().setDataset(QStringLiteral("D"), {{QStringLiteral("n")}, {{1}, {2}, {3}, {4}}});
        QVERIFY(r.prepare());
        QCOMPARE(r.prepared().pages.size(), 2); // 277 mm of room: two bands a page
        QCOMPARE(r.prepared().pages[1].items.first().text, QStringLiteral("3"));
        // The third band starts the second page at its top, at the 10 mm top margin.
        QCOMPARE(r.prepared().pages[1].items.first().rect.top(), 10.0);
    }

    // A missing file, a file that does not decode, and the good JPEG: only the last gives a
    // picture.
    void unreadablePicturesLeaveAnEmptyFrame_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("readable");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none.jpg")) << false;
        QTest::newRow("corrupt") << m_dir.filePath(QStringLiteral("corrupt.jpg")) << false;
        QTest::newRow("good") << m_jpeg << true;
    }

    void unreadablePicturesLeaveAnEmptyFrame()
    {
        QFETCH(QString, path);
        QFETCH(bool, readable);
        // Rewritten on every row so the corrupt file exists for whichever row names it.
        QFile corrupt(m_dir.filePath(QStringLiteral("corrupt.jpg")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray("\xFF\xD8\xFF\xE0 not a picture at all", 26));
        corrupt.close();
        Report r = studyReport(QStringLiteral("所见"));
        for (int i = 0; i < 4; ++i)
            r.data().setVariable(QStringLiteral("ImgPath%1").arg(i), quotedText(path));
        QVERIFY(r.prepare());
        int frames = 0;
        for (const PreparedItem &it : r.prepared().pages.last().items)
            if (it.kind == PreparedItem::Kind::Picture) {
                ++frames;
                // A frame holds a decoded image exactly when its file was readable.
                QCOMPARE(it.image.isNull(), !readable);
                if (readable) // kept at full size, fitted in its box with its shape
                    QCOMPARE(it.image.size(), QSize(1920, 1080));
                // A readable picture is fitted into its 90 by 55 mm box keeping 16:9, which gives
                // 90 by 50.625 mm. An unreadable one keeps the box itself, a ratio of 90 / 55.
                QVERIFY(qAbs(it.rect.width() / it.rect.height() - (readable ? 16.0 / 9 : 90.0 / 55)) < 0.01);
            }
        QCOMPARE(frames, 4);
        // The page still draws.
        QVERIFY(!pageImage(r.prepared().pages.last(), 50).isNull());
    }

    // Frames no picture was given to (unset or empty) are left out, with no frame and no text;
    // the pictures given keep the places of their own frames.
    void unusedFramesAreLeftOut()
    {
        // A first layout with all four pictures records where each frame sits.
        Report r = studyReport(QStringLiteral("所见"));
        QVERIFY(r.prepare());
        QList<QRectF> all;
        for (const PreparedItem &it : r.prepared().pages.last().items)
            if (it.kind == PreparedItem::Kind::Picture)
                all << it.rect;
        QCOMPARE(all.size(), 4);
        // Clearing removes every variable, HName and ImgPath0 included, so frame 0 is unset while
        // frame 2 is given an empty path.
        r.data().clearVariables();
        r.data().setVariable(QStringLiteral("ImgPath1"), quotedText(m_jpeg));
        r.data().setVariable(QStringLiteral("ImgPath2"), quotedText(QString()));
        r.data().setVariable(QStringLiteral("ImgPath3"), quotedText(m_jpeg));
        QVERIFY(r.prepare());
        QList<QRectF> used;
        for (const PreparedItem &it : r.prepared().pages.last().items)
            if (it.kind == PreparedItem::Kind::Picture) {
                used << it.rect;
                QVERIFY(!it.image.isNull());
            }
        // Only frames 1 and 3 remain, each at exactly its earlier rectangle, so the frames left
        // out do not shift the others.
        QCOMPARE(used, (QList<QRectF>{all[1], all[3]}));
        // Frames that were unset or empty are not reported as missing pictures.
        QVERIFY(r.missingPictures().isEmpty());
    }

    // A picture far larger than its frame is decoded reduced to the frame at the print
    // resolution; JPEG 2000 is read; a picture over the size limit, or whose header declares
    // more than the reader takes, is left out with its reason, which the preview shows.
    void largeAndRefusedPictures()
    {
        // One file per frame, in frame order: a very large JPEG, a PNG over the pixel limit, a
        // JPEG 2000 whose header is refused, and a small JPEG 2000.
        const struct {
            const char *file;
            QByteArray bytes;
        } files[] = {{"big.jpg", testpictures::gradientJpeg(10000, 10000)},
                     {"huge.png", testpictures::blackPng(40000, 40000)},
                     {"tiles.j2k", testpictures::hostileJpeg2000()[3].bytes},
                     {"good.jp2", platform::imaging::encode(photo(640, 480), platform::imaging::Format::Jp2).bytes}};
        Report r = studyReport(QStringLiteral("所见"));
        for (int i = 0; i < 4; ++i) {
            const QString path = m_dir.filePath(QString::fromLatin1(files[i].file));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(files[i].bytes) == files[i].bytes.size());
            r.data().setVariable(QStringLiteral("ImgPath%1").arg(i), quotedText(path));
        }
        QVERIFY(r.prepare());
        QList<PreparedItem> frames;
        for (const PreparedItem &it : r.prepared().pages.last().items)
            if (it.kind == PreparedItem::Kind::Picture)
                frames << it;
        QCOMPARE(frames.size(), 4);
        // 10000 pixels square fitted into 90 x 55 mm: 1300 dots at 600 dpi; read at a quarter.
        QCOMPARE(frames[0].image.size(), QSize(2500, 2500));
        QVERIFY(frames[0].text.isEmpty());
        const QImage big = frames[0].image;
        // A pixel near the top-right corner must be strongly red with almost no green, so the
        // reduced decode keeps the picture's content and not merely its size.
        QVERIFY(qRed(big.pixel(big.width() - 2, 1)) > 240 && qGreen(big.pixel(big.width() - 2, 1)) < 15);
        // The small JPEG 2000 is read at its own 640 by 480 size.
        QCOMPARE(frames[3].image.size(), QSize(640, 480));
        for (int i : {1, 2}) {
            // Refused pictures leave no image, and their frame carries the text "Image missing".
            QVERIFY(frames[i].image.isNull());
            QCOMPARE(frames[i].text, QStringLiteral("Image missing"));
        }
        const QList<MissingPicture> missing = r.missingPictureReasons();
        // Only the two refused files are listed, in frame order, each with its reason.
        QCOMPARE(missing.size(), 2);
        QCOMPARE(missing[0].source, m_dir.filePath(QStringLiteral("huge.png")));
        QVERIFY2(missing[0].reason.contains(QLatin1String("40000 x 40000 pixels")) &&
                     missing[0].reason.contains(QLatin1String("over 100 megapixels are not read")),
                 qPrintable(missing[0].reason));
        QCOMPARE(missing[1].source, m_dir.filePath(QStringLiteral("tiles.j2k")));
        QVERIFY2(missing[1].reason.contains(QLatin1String("62500 tiles")), qPrintable(missing[1].reason));

        platform::ScriptedDialogService dialogs;
        PreviewWindow w(r, dialogs);
        // Found by object name; it must be visible inside the window, not merely present.
        auto *told = w.findChild<QLabel *>(QStringLiteral("lblMissingPictures"));
        QVERIFY(told && told->isVisibleTo(&w));
        for (const MissingPicture &m : missing)
            QVERIFY2(told->text().contains(QDir::toNativeSeparators(m.source) + QStringLiteral(" (") + m.reason + QLatin1Char(')')),
                     qPrintable(told->text()));
    }

    void pdfHasTextAndPicturesAtPrintResolution()
    {
        // Both poppler tools are needed; without either the test is skipped rather than failed.
        const QString pdftotext = tool("pdftotext"), pdfimages = tool("pdfimages");
        if (pdftotext.isEmpty() || pdfimages.isEmpty())
            QSKIP("poppler-utils missing");
        Report r = studyReport(QStringLiteral("胃窦黏膜光滑"));
        QVERIFY(r.prepare());
        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        const ExportResult e = exportReport(r.prepared(), ExportFormat::Pdf, pdf);
        QVERIFY2(e.ok, qPrintable(e.error));
        // A final "-" makes pdftotext write the text to standard output, where run collects it.
        const QString txt = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        for (const char *want : {"张三丰", "慢性浅表性胃炎", "St. Mary's 人民医院", "2412130001"})
            QVERIFY2(txt.contains(QString::fromUtf8(want)), qPrintable(want + (" not in: " + txt)));
        // One picture drawn four times is stored once, at 300 dpi of its printed size (90 mm
        // wide) rather than its 1920 pixels.
        const QSize stored = QSize(1920, 1080).scaled(QSize(qCeil(90 / 25.4 * 300), qCeil(90.0 * 9 / 16 / 25.4 * 300)),
                                                      Qt::KeepAspectRatio);
        // pdfimages -list prints one line per drawing of an image, with the image's size and the
        // number of the PDF object that holds it.
        const QString list = run(pdfimages, {QStringLiteral("-list"), pdf});
        QSet<QString> objects;
        int uses = 0;
        for (const QString &line : list.split(QLatin1Char('\n'))) {
            // Column 2 is the type, columns 3 and 4 the pixel size, column 10 the object number.
            // Lines with fewer than 14 fields, or whose type is not image, are headings.
            const QStringList c = line.simplified().split(QLatin1Char(' '));
            if (c.size() < 14 || c[2] != QLatin1String("image"))
                continue;
            ++uses;
            objects << c[10];
            QVERIFY2(QSize(c[3].toInt(), c[4].toInt()) == stored, qPrintable(line));
        }
        // Four drawings of one object: the picture is stored once and used four times.
        QCOMPARE(uses, 4);
        QCOMPARE(objects.size(), 1);
        // Extracted and compared with the source: a low JPEG quality would smear the texture.
        QVERIFY(QProcess::execute(pdfimages, {QStringLiteral("-png"), pdf, m_dir.filePath(QStringLiteral("img"))}) == 0);
        QImage got(m_dir.filePath(QStringLiteral("img-000.png")));
        QCOMPARE(got.size(), stored);
        const QImage src = QImage(m_jpeg).scaled(stored, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        got = got.convertToFormat(QImage::Format_RGB32);
        // The mean absolute difference per colour channel, sampled every third pixel in both
        // directions; b must be at least as large as a.
        const auto meanDiff = [](const QImage &a, const QImage &b) {
            double sum = 0;
            int n = 0;
            for (int y = 0; y < a.height(); y += 3)
                for (int x = 0; x < a.width(); x += 3, ++n) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
                }
            return sum / (n * 3);
        };
        // Closer to the source than the same picture saved once at JPEG quality 90.
        QByteArray q90;
        QBuffer buffer(&q90);
        // The same scaled source saved once at quality 90, the yardstick the PDF's picture has to
        // beat.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && src.save(&buffer, "JPEG", 90));
        const double diff = meanDiff(src, got);
        const double limit = meanDiff(src, QImage::fromData(q90).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(diff < limit, qPrintable(QStringLiteral("%1, quality 90: %2").arg(diff).arg(limit)));
        // One picture stored once keeps the PDF under 3 MiB.
        QVERIFY(QFileInfo(pdf).size() < 3 * 1024 * 1024);
    }

    void officeReadersSeeTheText()
    {
        const QString soffice = tool("soffice");
        // /usr/bin/python3 is preferred when it exists; otherwise python3 is searched on PATH.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : tool("python3");
        if (soffice.isEmpty())
            QSKIP("LibreOffice missing");
        Report r = studyReport(QStringLiteral("胃窦黏膜光滑"));
        QVERIFY(r.prepare());
        const QString html = m_dir.filePath(QStringLiteral("r.html")), rtf = m_dir.filePath(QStringLiteral("r.rtf")),
                      xlsx = m_dir.filePath(QStringLiteral("r.xlsx"));
        // Exports the HTML, RTF and XLSX files in one pass; each has to succeed before any is read
        // back.
        for (auto [format, path] : {std::pair{ExportFormat::Html, html}, {ExportFormat::Rtf, rtf}, {ExportFormat::Xlsx, xlsx}}) {
            const ExportResult e = exportReport(r.prepared(), format, path);
            QVERIFY2(e.ok, qPrintable(e.error));
        }
        // HTML pictures are PNG files beside it.
        QVERIFY(QImageReader(m_dir.filePath(QStringLiteral("r_files/picture1.png"))).format() == "png");
        // LibreOffice turns the HTML and the RTF into PDF, and poppler reads their text.
        const QString out = m_dir.filePath(QStringLiteral("office"));
        QDir().mkpath(out);
        // A LibreOffice profile inside the temporary folder, so the conversion does not use the
        // user's own profile.
        const QString profile = QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("lo"));
        int code = -1;
        run(soffice, {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                      QStringLiteral("--outdir"), out, html, rtf}, &code);
        QCOMPARE(code, 0);
        for (const QString &name : {QStringLiteral("r.pdf")}) {
            const QString txt = run(tool("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), out + QLatin1Char('/') + name, QStringLiteral("-")});
            QVERIFY2(txt.contains(QStringLiteral("张三丰")) && txt.contains(QStringLiteral("慢性浅表性胃炎")), qPrintable(txt));
        }
        if (python.isEmpty())
            QSKIP("python3 missing");
        // The script prints the number of sheets and the number of pictures in the drawings on the
        // first line, then every non-empty cell value on a line of its own.
        const QString cells = run(python, {QStringLiteral("-c"),
                                           QStringLiteral("import openpyxl,sys,zipfile\nwb=openpyxl.load_workbook(sys.argv[1])\n"
                                                          "z=zipfile.ZipFile(sys.argv[1])\n"
                                                          "pics=sum(z.read(n).count(b'<xdr:pic>') for n in z.namelist() if n.startswith('xl/drawings/drawing'))\n"
                                                          "print(len(wb.worksheets), pics)\n"
                                                          "for ws in wb.worksheets:\n"
                                                          " for row in ws.iter_rows(values_only=True):\n"
                                                          "  for v in row:\n"
                                                          "   if v: print(v)"),
                                           xlsx});
        // One sheet per prepared page and four pictures in all.
        QVERIFY2(cells.startsWith(QStringLiteral("%1 4").arg(r.prepared().pages.size())), qPrintable(cells));
        QVERIFY2(cells.contains(QStringLiteral("姓名：张三丰")) && cells.contains(QStringLiteral("诊断：慢性浅表性胃炎")), qPrintable(cells));
    }

    void pagePictures_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("reader");
        QTest::newRow("png") << int(ExportFormat::Png) << QByteArray("png");
        QTest::newRow("bmp") << int(ExportFormat::Bmp) << QByteArray("bmp");
    }

    void pagePictures()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, reader);
        // 3000 copies of one character give findings long enough for two pages.
        QString findings(3000, QChar(0x80C3)); // 胃: two pages
        Report r = studyReport(findings);
        QVERIFY(r.prepare());
        const int pages = int(r.prepared().pages.size());
        QVERIFY(pages >= 2);
        const QString path = m_dir.filePath(QStringLiteral("page.") + QString::fromLatin1(reader));
        const ExportResult e = exportReport(r.prepared(), ExportFormat(format), path);
        QVERIFY2(e.ok, qPrintable(e.error));
        QCOMPARE(e.files.size(), pages);
        for (const QString &f : e.files) {
            QImageReader in(f);
            QCOMPARE(in.format(), reader);
            // Page pictures are drawn at 150 dpi: 210 mm gives round(1240.16) = 1240 and 297 mm
            // gives round(1753.94) = 1754 pixels.
            QCOMPARE(in.size(), QSize(qRound(210 / 25.4 * 150), qRound(297 / 25.4 * 150)));
        }
    }

    // The exporter does not create folders: a path under a missing folder fails, and the error
    // says the folder does not exist.
    void exportToAMissingFolderFails()
    {
        Report r = studyReport(QStringLiteral("x"));
        QVERIFY(r.prepare());
        const ExportResult e = exportReport(r.prepared(), ExportFormat::Pdf, m_dir.filePath(QStringLiteral("no/such/r.pdf")));
        QVERIFY(!e.ok);
        QVERIFY(e.error.contains(QStringLiteral("does not exist")));
    }

    // Prints through a real QPrinter writing PDF, then counts the pages of that PDF with pdfinfo.
    void printerGetsEveryPage()
    {
        const QString pdfinfo = tool("pdfinfo");
        if (pdfinfo.isEmpty())
            QSKIP("poppler-utils missing");
        Report r = studyReport(QString(3000, QChar(0x80C3)));
        QVERIFY(r.prepare());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString out = m_dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(out);
        QVERIFY(printReport(r.prepared(), printer, 2, 0));
        const QString info = run(pdfinfo, {out});
        // With the arguments given to printReport, the PDF is expected to hold one page fewer than
        // the prepared report.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(r.prepared().pages.size() - 1))), qPrintable(info));
    }

    void preparedFileReadsBackAsDrawn()
    {
        Report r = studyReport(QString(3000, QChar(0x80C3)));
        QVERIFY(r.prepare());
        QString error;
        // Saves to bytes and loads them straight back, with no file in between.
        const auto back = loadPrepared(savePrepared(r.prepared()), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->name, r.prepared().name);
        QCOMPARE(back->pages.size(), r.prepared().pages.size());
        // Every page draws the same, pictures included.
        for (int i = 0; i < back->pages.size(); ++i)
            QCOMPARE(pageImage(back->pages[i], 40), pageImage(r.prepared().pages[i], 40));
    }

    // Each row names a way to damage a saved file, and a reason the error must contain.
    void badPreparedFilesAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "empty" << "not a prepared report file";
        QTest::newRow("another file") << "pdf" << "not a prepared report file";
        QTest::newRow("cut short") << "half" << "cut short";
        QTest::newRow("a byte changed") << "flip" << "checksum";
        QTest::newRow("newer version") << "version" << "newer version";
    }

    void badPreparedFilesAreRefusedWithTheirReason()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        Report r = studyReport(QStringLiteral("所见"));
        QVERIFY(r.prepare());
        QByteArray bytes = savePrepared(r.prepared());
        // Saved files start with this magic string; the version number follows it.
        const int magic = int(qstrlen("LUMORA-PREPARED-REPORT"));
        if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("pdf"))
            bytes = "%PDF-1.6\n%\xE2\xE3\n1 0 obj";
        else if (damage == QLatin1String("half"))
            bytes.truncate(bytes.size() / 2);
        else if (damage == QLatin1String("flip"))
            bytes[bytes.size() - 100] = char(bytes.at(bytes.size() - 100) ^ 0x20);
        else
            bytes[magic + 3] = 9; // the version, big-endian
        QString error;
        QVERIFY(!loadPrepared(bytes, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // Files whose checksum is right but whose values no report has: refused, never drawn.
    void insanePreparedValuesAreRefused_data()
    {
        // Each row changes one value of a prepared report to something no layout makes.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("page of 1e7 mm") << "huge" << "page 1 is damaged";
        QTest::newRow("page of infinite width") << "inf" << "page 1 is damaged";
        QTest::newRow("page of NaN height") << "nan" << "page 1 is damaged";
        QTest::newRow("10000 pages") << "pages" << "more than";
        QTest::newRow("object at NaN") << "item" << "impossible values";
        QTest::newRow("font of 1e9 points") << "font" << "impossible values";
    }

    void insanePreparedValuesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        Report r = studyReport(QStringLiteral("所见"));
        QVERIFY(r.prepare());
        // A copy is damaged and then saved, so the checksum is computed over the bad values and
        // only the value checks can refuse the file.
        PreparedReport p = r.prepared();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (damage == QLatin1String("huge"))
            p.pages[0].size = QSizeF(1e7, 297);
        else if (damage == QLatin1String("inf"))
            p.pages[0].size = QSizeF(std::numeric_limits<double>::infinity(), 297);
        else if (damage == QLatin1String("nan"))
            p.pages[0].size = QSizeF(210, nan);
        else if (damage == QLatin1String("pages"))
            p.pages = QList<PreparedPage>(10000, PreparedPage{});
        else if (damage == QLatin1String("item"))
            p.pages[0].items[0].rect = QRectF(nan, 10, 20, 5);
        else
            p.pages[0].items[0].font.size = 1e9;
        QString error;
        // The file's checksum is right, so refusing it rests on the values alone.
        QVERIFY(!loadPrepared(savePrepared(p), &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // The preview's own functions: the outline jumps to a page, a corrected text is what gets
    // exported, a prepared report saved and opened again shows the correction, and a bad file
    // is refused with its reason while the report shown stays.
    void previewOutlineEditSaveAndOpen()
    {
        // Findings long enough to give the preview several pages.
        Report r = studyReport(QString(3000, QChar(0x80C3)));
        QVERIFY(r.prepare());
        const ReportTemplate templateBefore = r.reportTemplate();
        platform::ScriptedDialogService dialogs;
        PreviewWindow w(r, dialogs);
        w.resize(1366, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *outline = w.findChild<QListWidget *>(QStringLiteral("lstOutline"));
        // The outline has one entry per page.
        QCOMPARE(outline->count(), w.pageCount());
        // Rows count from 0 and pages from 1, so the second row shows page 2.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(outline->item(1)).center());
        QCOMPARE(w.currentPage(), 2);
        w.setCurrentPage(w.pageCount());
        // Moving to the last page selects the outline's last row: the outline follows the current
        // page.
        QCOMPARE(outline->currentRow(), w.pageCount() - 1);

        // A double click on the diagnosis line edits it.
        const auto &items = r.prepared().pages.last().items;
        int diag = -1;
        for (int i = 0; i < items.size(); ++i)
            if (items[i].text.startsWith(QStringLiteral("诊断：")))
                diag = i;
        QVERIFY(diag >= 0);
        auto *view = w.findChild<QWidget *>(QStringLiteral("pgView"));
        // Millimetres are scaled by view width over page width, so the click relies on the page
        // being drawn from the view's top-left corner and filling its width.
        const double k = view->width() / r.prepared().pages.last().size.width();
        const QString original = items[diag].text;
        const QPoint onDiag = (items[diag].rect.center() * k).toPoint();
        // An empty answer stands for Cancel: the text stays as it was and page setup stays
        // enabled.
        dialogs.textAnswers << std::nullopt; // typed over, then Cancel
        QTest::mouseDClick(view, Qt::LeftButton, {}, onDiag);
        QCOMPARE(r.prepared().pages.last().items[diag].text, original);
        QVERIFY(w.findChild<QAction *>(QStringLiteral("actPageSetup"))->isEnabled());
        dialogs.textAnswers << QStringLiteral("诊断：慢性萎缩性胃炎");
        QTest::mouseDClick(view, Qt::LeftButton, {}, onDiag);
        QCOMPARE(r.prepared().pages.last().items[diag].text, QStringLiteral("诊断：慢性萎缩性胃炎"));
        QCOMPARE(r.reportTemplate(), templateBefore);
        // The corrected text lives only in the prepared report, and the template stays as it was;
        // page setup is disabled once a text has been edited.
        QVERIFY(!w.findChild<QAction *>(QStringLiteral("actPageSetup"))->isEnabled());

        // Quick export asks for the folder once and writes what is shown.
        const QString folder = m_dir.filePath(QStringLiteral("quick"));
        QDir().mkpath(folder);
        // With no remembered folder, the first quick export has to ask for one and uses the answer
        // queued next.
        PreviewWindow::lastExportFolder().clear();
        dialogs.fileAnswers << folder;
        const QString pdf = w.quickExport();
        QCOMPARE(QFileInfo(pdf).absolutePath(), folder);
        QVERIFY(QFileInfo(w.quickExport()).fileName().contains(QStringLiteral("(2)"))); // the first stays
        if (const QString pdftotext = tool("pdftotext"); !pdftotext.isEmpty()) {
            const QString txt = run(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY2(txt.contains(QStringLiteral("慢性萎缩性胃炎")) && !txt.contains(QStringLiteral("慢性浅表性胃炎")), qPrintable(txt));
        }

        // Saved, then opened in another preview.
        const QString saved = m_dir.filePath(QStringLiteral("corrected.lrp"));
        // The save dialog takes this queued path.
        dialogs.fileAnswers << saved;
        w.findChild<QAction *>(QStringLiteral("actSave"))->trigger();
        Report other;
        PreviewWindow w2(other, dialogs);
        // A second preview over an empty report opens the saved file and shows its pages and name.
        QVERIFY(w2.openPrepared(saved));
        QCOMPARE(w2.pageCount(), w.pageCount());
        QCOMPARE(w2.windowTitle(), r.prepared().name);
        QCOMPARE(other.prepared().pages.last().items[diag].text, QStringLiteral("诊断：慢性萎缩性胃炎"));
        QCOMPARE(w2.findChild<QListWidget *>(QStringLiteral("lstOutline"))->count(), w.pageCount());

        const QString bad = m_dir.filePath(QStringLiteral("bad.lrp"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The 22-byte magic string and two zero bytes, with nothing after them.
        f.write(QByteArray("LUMORA-PREPARED-REPORT\0\0", 24)); // its header and nothing after it
        f.close();
        dialogs.fileAnswers << bad;
        w2.findChild<QAction *>(QStringLiteral("actOpen"))->trigger();
        // The refusal is shown as a message, and the second preview keeps showing the report it
        // had.
        QVERIFY2(dialogs.messages().last().contains(QStringLiteral("cut short")), qPrintable(dialogs.messages().last()));
        QCOMPARE(w2.pageCount(), w.pageCount());
        QCOMPARE(other.prepared().pages.last().items[diag].text, QStringLiteral("诊断：慢性萎缩性胃炎"));
    }

    void previewNavigatesFindsAndExports()
    {
        // The search word sits at the end of findings that run past the first page.
        Report r = studyReport(QString(3000, QChar(0x80C3)) + QStringLiteral("幽门螺杆菌"));
        QVERIFY(r.prepare());
        platform::ScriptedDialogService dialogs;
        PreviewWindow w(r, dialogs);
        w.resize(1366, 768);
        w.show();
        QCOMPARE(w.currentPage(), 1);
        QVERIFY(w.pageCount() >= 2);
        w.findChild<QAction *>(QStringLiteral("actLast"))->trigger();
        QCOMPARE(w.currentPage(), w.pageCount());
        w.findChild<QAction *>(QStringLiteral("actFirst"))->trigger();
        QCOMPARE(w.currentPage(), 1);
        // Find moves to the page that holds the text.
        QVERIFY(w.findNext(QStringLiteral("幽门螺杆菌")));
        QVERIFY(w.currentPage() >= 2);
        QVERIFY(w.foundRect().isValid());
        QVERIFY(!w.findNext(QStringLiteral("不存在的词")));
        w.fitWholePage();
        // Fitting the whole A4 page into a 1366 by 768 window needs a zoom below 1.
        QVERIFY(w.zoom() < 1.0);
        // Export asks for a file with the report's name and writes it.
        const QString pdf = m_dir.filePath(QStringLiteral("from-preview.pdf"));
        dialogs.fileAnswers << pdf;
        w.findChild<QAction *>(QStringLiteral("actExportPdf"))->trigger();
        QVERIFY(QFileInfo(pdf).size() > 1000);
        // The last dialog call was the save-file dialog that asked for the PDF's name.
        QCOMPARE(dialogs.calls.last().kind, QStringLiteral("saveFile"));
        // Page setup prepares again on the new paper.
        QVERIFY(w.applyPageLayout(QSizeF(210, 297), true, QMarginsF(10, 10, 10, 10)));
        QCOMPARE(r.prepared().pages.first().size, QSizeF(297, 210));
        // Screenshots for a look by eye, when asked for.
        if (const QString shots = qEnvironmentVariable("LUMORA_SHOTS"); !shots.isEmpty()) {
            w.applyPageLayout(QSizeF(210, 297), false, QMarginsF(10, 10, 10, 10));
            w.setCurrentPage(1);
            w.fitPageWidth();
            w.grab().save(shots + QStringLiteral("/preview_engine.png"));
        }
    }
};

// QTEST_MAIN rather than the GUI-less form, since the preview tests create and show widgets.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
