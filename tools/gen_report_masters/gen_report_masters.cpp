// Builds the master report templates and the scripts that ship them: each master's template as
// JSON text and a picture of it printed by the engine itself with an invented study. Run by
// tools/gen_report_masters.sh; the output is committed.
//
//   gen_report_masters <first version script> <update script> <seed script>
// A new database runs the seed scripts only. A database made before got the first masters from
// the first version script (read here, never rewritten: databases have run it) and gets the
// current ones from the update script, which replaces a master only while it still holds the
// format first shipped.

#include "platform/report/report.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace platform::report;

namespace {

ReportObject text(double x, double y, double w, double h, const QString &t, double size = 10.5, bool bold = false,
                  HAlign align = HAlign::Left)
{
    ReportObject o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.text = t;
    o.font.size = size;
    o.font.bold = bold;
    o.hAlign = align;
    o.vAlign = VAlign::Center;
    o.wordWrap = false;
    return o;
}

// Builds a horizontal rule at height y that starts at x and runs for length. The object's width
// holds that length, while the stroke thickness goes into frameWidth. By default it spans the full
// 190-wide band.
ReportObject line(double y, double width = 0.4, double x = 0, double length = 190)
{
    ReportObject o;
    o.kind = ReportObject::Kind::Line;
    o.x = x;
    o.y = y;
    o.width = length;
    o.frameWidth = width;
    return o;
}

// The picture's source is the expression "[ImgPath<index>]", which main fills from the variables
// ImgPath0 upwards. Indices start at 0, the same as the loop that sets those variables.
ReportObject picture(double x, double y, double w, double h, int index)
{
    ReportObject o;
    o.kind = ReportObject::Kind::Picture;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.text = QStringLiteral("[ImgPath%1]").arg(index);
    return o;
}

ReportBand band(ReportBand::Kind kind, const QString &name, double height, QList<ReportObject> objects)
{
    ReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.objects = objects;
    return b;
}

// The study date cut to yyyy-MM-dd. It is shared by the title band and the page header, so both
// print it the same way.
const QString kDate = QStringLiteral("[FormatDate('yyyy-MM-dd', 检查信息.\"检查日期\")]");
// The day the report was last saved.
const QString kReportDate = QStringLiteral("[FormatDate('yyyy-MM-dd', 检查信息.\"报告日期\")]");

// Lays out one A4 master from top to bottom: title, a page header from page 2 on, an optional
// picture band, findings, diagnosis, the signature summary and a page footer. pictures 0 adds no
// picture band, and 1 and 2 have their own layouts. Any other positive count gets the 2×2 grid, so
// pictures=3 still yields four slots.
ReportTemplate master(const QString &name, int pictures)
{
    ReportTemplate t;
    t.name = name;
    // Works on the template's first page, so a default-built ReportTemplate is expected to carry
    // one page already.
    ReportPage &p = t.pages.first();
    // The hospital, the report's name and the patient, visit and study facts.
    QList<ReportObject> head{
        text(0, 0, 190, 9, QStringLiteral("[HName]"), 18, true, HAlign::Center),
        text(0, 9, 190, 5, QStringLiteral("[HEName]"), 9, false, HAlign::Center),
        text(0, 15, 190, 9, QStringLiteral("[RptName]"), 16, true, HAlign::Center),
        text(0, 25, 95, 6, QStringLiteral("检查号：[检查信息.\"检查号\"]"), 10),
        text(95, 25, 95, 6, QStringLiteral("检查日期：") + kDate, 10, false, HAlign::Right),
        line(31.5, 0.6),
        text(0, 33, 64, 7, QStringLiteral("姓名：[患者信息.\"姓名\"]")),
        text(64, 33, 60, 7, QStringLiteral("性别：[患者信息.\"性别\"]")),
        text(124, 33, 66, 7, QStringLiteral("年龄：[就诊信息.\"年龄\"][就诊信息.\"年龄单位\"]")),
        text(0, 40, 64, 7, QStringLiteral("门诊/住院号：[就诊信息.\"住院号\"]")),
        text(64, 40, 60, 7, QStringLiteral("床号：[就诊信息.\"病房号\"] [就诊信息.\"床位号\"]")),
        text(124, 40, 66, 7, QStringLiteral("送检科室：[就诊信息.\"送检部门\"]")),
        text(0, 47, 124, 7, QStringLiteral("检查部位：[检查信息.\"检查部位汇总\"]")),
        text(124, 47, 66, 7, QStringLiteral("送检医师：[就诊信息.\"责任医师\"]")),
        text(0, 54, 124, 7, QStringLiteral("临床诊断：[就诊信息.\"入院诊断\"]")),
        text(124, 54, 66, 7, QStringLiteral("检查设备：[检查信息.\"设备型号\"]")),
        line(62, 0.4),
    };
    // A band height of 64 just clears the closing rule at 62.
    p.bands << band(ReportBand::Kind::ReportTitle, QStringLiteral("抬头"), 64, head);
    // Every further page names the patient, so that a page on its own (the signature on page 2)
    // still says whose report it is.
    ReportBand pageHeader =
        band(ReportBand::Kind::PageHeader, QStringLiteral("页眉"), 9,
             {text(0, 0, 64, 7, QStringLiteral("姓名：[患者信息.\"姓名\"]"), 10),
              text(64, 0, 60, 7, QStringLiteral("检查号：[检查信息.\"检查号\"]"), 10),
              text(124, 0, 66, 7, QStringLiteral("检查日期：") + kDate, 10, false, HAlign::Right), line(7.5, 0.4)});
    // Page 1 already shows these facts in the title band, so the header is left off there.
    pageHeader.printOnFirstPage = false;
    p.bands << pageHeader;

    if (pictures > 0) {
        QList<ReportObject> pics;
        double height = 0;
        if (pictures == 1) {
            // Centred: 35 + 120 + 35 = 190. The band height is 83, which is the 1 above the
            // picture, its 80 and 2 below.
            pics << picture(35, 1, 120, 80, 0);
            height = 83;
        } else if (pictures == 2) {
            // Side by side: one picture spans 2 to 93 and the other 97 to 188, with a 4 gap
            // between them.
            pics << picture(2, 1, 91, 62, 0) << picture(97, 1, 91, 62, 1);
            height = 65;
        } else {
            // Rows start at 1 and 57 and are each 54 tall, so the second row ends at 111. That
            // leaves a band of 113.
            pics << picture(10, 1, 83, 54, 0) << picture(97, 1, 83, 54, 1) << picture(10, 57, 83, 54, 2)
                 << picture(97, 57, 83, 54, 3);
            height = 113;
        }
        p.bands << band(ReportBand::Kind::MasterData, QStringLiteral("图像"), height, pics);
    }
    // Stretch with top-aligned wrapping lets long findings grow the band past its 17. The text is
    // indented 6 under its caption.
    ReportObject findings = text(6, 8, 184, 7, QStringLiteral("[检查信息.\"检查描述\"]"));
    findings.stretch = true;
    findings.wordWrap = true;
    findings.vAlign = VAlign::Top;
    p.bands << band(ReportBand::Kind::MasterData, QStringLiteral("检查所见"), 17,
                    {text(0, 1, 190, 7, QStringLiteral("检查所见："), 11, true), findings});
    // Set up the same way as the findings, but in bold at 11 so the conclusion stands out.
    ReportObject diagnosis = text(6, 8, 184, 7, QStringLiteral("[检查信息.\"检查提示\"]"), 11, true);
    diagnosis.stretch = true;
    diagnosis.wordWrap = true;
    diagnosis.vAlign = VAlign::Top;
    p.bands << band(ReportBand::Kind::MasterData, QStringLiteral("诊断提示"), 17,
                    {text(0, 1, 190, 7, QStringLiteral("诊断提示："), 11, true), diagnosis});
    // Grey small print placed at y 16, below the signature row, and so still inside the 23-high
    // summary band.
    ReportObject comment = text(0, 10, 190, 6, QStringLiteral("[RptComment]"), 9);
    comment.color = QColor(0x55, 0x55, 0x55);
    // The physician's printed name, room beside it to sign by hand, and the day of the last save.
    comment.y = 16;
    // The thin line from x 76 with length 52 is the space to sign by hand, and it ends at 128. The
    // report date then starts at 130 and is right-aligned to the margin.
    p.bands << band(ReportBand::Kind::Summary, QStringLiteral("签名"), 23,
                    {line(1, 0.4), text(0, 5, 64, 9, QStringLiteral("报告医师：[检查信息.\"诊断医师\"]")),
                     text(64, 5, 12, 9, QStringLiteral("签名：")), line(13, 0.2, 76, 52),
                     text(130, 5, 60, 9, QStringLiteral("报告日期：") + kReportDate, 10.5, false, HAlign::Right),
                     comment});
    // [Page] and [TotalPages] are filled in by the engine for each printed page.
    p.bands << band(ReportBand::Kind::PageFooter, QStringLiteral("页脚"), 6,
                    {text(0, 0, 190, 6, QStringLiteral("第 [Page] 页，共 [TotalPages] 页"), 9, false, HAlign::Center)});
    return t;
}

// An invented endoscopic view: a lit mucosa in a round field.
QImage samplePicture(int seed)
{
    // The black frame is left showing around the lit disc, which is centred at 320,240 with radius
    // 230.
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The seed moves the light so each sample differs. Seed 2, for example, puts the gradient
    // centre at (330, 200).
    QRadialGradient g(QPointF(300 + seed * 15, 220 - seed * 10), 260);
    g.setColorAt(0, QColor(250, 190, 170));
    g.setColorAt(0.5, QColor(215, 110, 95));
    g.setColorAt(1, QColor(90, 25, 25));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(320, 240), 230, 230);
    p.setPen(QPen(QColor(150, 40, 45, 160), 3));
    // QPainter angles are in sixteenths of a degree. Each arc starts at 20·(i + seed%3) degrees
    // and spans 120, so with i=1 and seed=0 an arc runs from 20° to 140°.
    for (int i = 0; i < 6; ++i)
        p.drawArc(QRectF(150 + i * 25 + seed * 7, 120 + i * 18, 260 - i * 20, 200), 20 * 16 * (i + seed % 3), 120 * 16);
    return img;
}

// A dataset with the given fields and exactly one row of values.
DataTable row(const QStringList &fields, const QVariantList &values) { return {fields, {values}}; }

// Prints the prepared report and returns its first page as PNG bytes, rendered through pageImage
// with 50. It returns empty bytes if preparing fails or yields no pages, and main treats that as
// an error.
QByteArray renderPicture(Report &report)
{
    if (!report.prepare() || report.prepared().pages.isEmpty())
        return {};
    QImage page = pageImage(report.prepared().pages.first(), 50);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

// Turns s into an SQL string literal by doubling single quotes, so it's becomes 'it''s'.
QString sqlText(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    // Setting this before QGuiApplication is built lets the tool paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen_report_masters <first version script> <update script> <seed script>\n");
        return 2;
    }
    // The formats the first version script shipped, by master id, as SQL text literals.
    QFile first(QString::fromLocal8Bit(argv[1]));
    if (!first.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString shipped = QString::fromUtf8(first.readAll());
    // An SQL string literal whose quotes may be doubled inside. For example, 'a''b' matches as one
    // literal and not as 'a'.
    const QString quoted = QStringLiteral("'[^']*(?:''[^']*)*'");
    // Matches each first-version row: a 36-character upper-case id, the code and name literals,
    // template 1, two NULLs and CAST(format AS BLOB). Capture 1 is the id. Capture 2 is the format
    // literal with its quotes kept, so it can go back into SQL unchanged.
    const QRegularExpression firstRow(QStringLiteral("VALUES \\('([0-9A-F-]{36})', %1, %1, 1, NULL, NULL, CAST\\((%1) AS BLOB\\)")
                                          .arg(quoted));
    QHash<QString, QString> firstFormats;
    // If an id turned up twice, the later row would replace the earlier one in the hash.
    for (auto it = firstRow.globalMatch(shipped); it.hasNext();) {
        const auto m = it.next();
        firstFormats.insert(m.captured(1), m.captured(2));
    }
    // The temporary directory and its samples last until main returns, which covers every render
    // in the loop.
    QTemporaryDir dir;
    QStringList pictures;
    // Four samples cover the largest master, which has four pictures. They are saved as JPEG at
    // quality 92.
    for (int i = 0; i < 4; ++i) {
        pictures << dir.filePath(QStringLiteral("sample%1.jpg").arg(i));
        samplePicture(i).save(pictures.last(), "JPEG", 92);
    }
    struct Master {
        const char *id, *code, *name;
        int pictures;
    };
    // These ids must be the ones the first version script used. An id missing from it stops the
    // run before any file is written.
    const Master masters[] = {
        {"6F1E1C2A-4B7D-4C59-9A52-1D8E3B0A7C01", "01", "文字报告", 0},
        {"6F1E1C2A-4B7D-4C59-9A52-1D8E3B0A7C02", "02", "单图报告", 1},
        {"6F1E1C2A-4B7D-4C59-9A52-1D8E3B0A7C03", "03", "双图报告", 2},
        {"6F1E1C2A-4B7D-4C59-9A52-1D8E3B0A7C04", "04", "四图报告", 4},
    };
    QByteArray seed, update;
    const QByteArray seedHeader = "-- The master report templates: a text-only report and reports with one, two and four\n"
                                  "-- pictures, A4 portrait. format holds the template (JSON), picture a page of it printed\n"
                                  "-- with an invented study. A master that is already there stays as it is.\n"
                                  "-- Generated by tools/gen_report_masters.sh.\n\n";
    const QByteArray updateHeader =
        "-- The master report templates name the patient on every page, print the day of the last save\n"
        "-- as the report date with room to sign beside the physician, and show the device model, the\n"
        "-- clinical diagnosis and the outpatient or admission number. Only a master still as first\n"
        "-- shipped is replaced; one changed since, and every workstation's copy, stay as they are.\n"
        "-- Generated by tools/gen_report_masters.sh.\n\n";
    // For each master, the loop builds the template and fills it with one invented study. It
    // prints the template, then appends a seed insert and a guarded update.
    for (const Master &m : masters) {
        const QString name = QString::fromUtf8(m.name);
        Report r;
        r.setTemplate(master(name, m.pictures));
        ReportData &d = r.data();
        d.setDataset(QStringLiteral("检查信息"),
                     row({QStringLiteral("设备型号"), QStringLiteral("检查号"), QStringLiteral("检查部位汇总"),
                          QStringLiteral("检查描述"), QStringLiteral("检查提示"), QStringLiteral("诊断医师"),
                          QStringLiteral("检查日期"), QStringLiteral("报告日期")},
                         {QStringLiteral("EG-600"), QStringLiteral("2412130007"), QStringLiteral("食管,胃窦,十二指肠"),
                          QStringLiteral("食管黏膜光滑，血管纹理清晰。贲门开闭良好。胃底黏液湖清亮，胃体黏膜光滑，"
                                         "胃角形态正常，胃窦黏膜红白相间，以红为主，可见散在点状糜烂。幽门圆，开闭好。"
                                         "十二指肠球部及降部未见异常。"),
                          QStringLiteral("慢性非萎缩性胃炎伴糜烂"), QStringLiteral("李医生"),
                          QStringLiteral("2024-12-13 09:30:00"), QStringLiteral("2024-12-13 10:05:00")}));
        d.setDataset(QStringLiteral("患者信息"),
                     row({QStringLiteral("姓名"), QStringLiteral("性别")}, {QStringLiteral("王某某"), QStringLiteral("男")}));
        d.setDataset(QStringLiteral("就诊信息"),
                     row({QStringLiteral("年龄"), QStringLiteral("年龄单位"), QStringLiteral("住院号"),
                          QStringLiteral("病房号"), QStringLiteral("床位号"), QStringLiteral("送检部门"),
                          QStringLiteral("责任医师"), QStringLiteral("入院诊断")},
                         {52, QStringLiteral("岁"), QStringLiteral("Z0012345"), QStringLiteral("3病区"),
                          QStringLiteral("12"), QStringLiteral("消化内科"), QStringLiteral("张医生"),
                          QStringLiteral("上腹痛待查")}));
        d.setVariable(QStringLiteral("HName"), quotedText(QStringLiteral("某某市人民医院")));
        d.setVariable(QStringLiteral("HEName"), quotedText(QStringLiteral("People's Hospital")));
        d.setVariable(QStringLiteral("RptName"), quotedText(QStringLiteral("电子胃镜检查报告")));
        d.setVariable(QStringLiteral("RptComment"), quotedText(QStringLiteral("本报告仅供临床参考。")));
        // The text-only master sets no ImgPath variable.
        for (int i = 0; i < m.pictures; ++i)
            d.setVariable(QStringLiteral("ImgPath%1").arg(i), quotedText(pictures[i]));
        const QByteArray picture = renderPicture(r);
        // Any engine warning, such as a field it could not resolve, stops the run with status 1. A
        // template that prints wrongly is therefore never written out.
        if (picture.isEmpty() || !r.warnings().isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", m.name, qPrintable(r.warnings().join(QStringLiteral("; "))));
            return 1;
        }
        // The JSON is quoted the same way as the literal captured from the first script. This lets
        // the update's WHERE compare the two formats byte for byte.
        const QString format = sqlText(QString::fromUtf8(r.saveTemplate()));
        const QString pictureHex = QString::fromLatin1(picture.toHex());
        // INSERT OR IGNORE keeps any row that already has this id. is_default is 0, pic_amt is the
        // picture count, and the page picture goes in as an X'…' hex blob.
        seed += QStringLiteral("INSERT OR IGNORE INTO print_fmt (id, code, name, template, machine_id, temp_id, format, "
                               "is_default, pic_amt, picture) VALUES ('%1', '%2', %3, 1, NULL, NULL, CAST(%4 AS BLOB), "
                               "0, %5, X'%6');\n\n")
                    .arg(QLatin1String(m.id), QLatin1String(m.code), sqlText(name), format)
                    .arg(m.pictures)
                    .arg(pictureHex)
                    .toUtf8();
        // The first-shipped format, still as a quoted SQL literal, or empty when the id was not
        // found.
        const QString old = firstFormats.value(QLatin1String(m.id));
        if (old.isEmpty()) {
            std::fprintf(stderr, "%s: not in %s\n", m.id, argv[1]);
            return 1;
        }
        // The row changes only while template=1 and its format still equals the first-shipped
        // bytes. A master edited since then fails the match and is left alone.
        update += QStringLiteral("UPDATE print_fmt SET format=CAST(%1 AS BLOB), picture=X'%2' WHERE id='%3' AND "
                                 "template=1 AND format=CAST(%4 AS BLOB);\n\n")
                      .arg(format, pictureHex, QLatin1String(m.id), old)
                      .toUtf8();
    }
    // Both scripts are written only after every master has rendered without a warning.
    const QList<QPair<const char *, QByteArray>> outputs{{argv[2], updateHeader + update}, {argv[3], seedHeader + seed}};
    for (const auto &[path, bytes] : outputs) {
        QFile f(QString::fromLocal8Bit(path));
        // A short write counts as a failure, just as a failed open does.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path);
            return 1;
        }
    }
    return 0;
}
