// The report as one HTML file: each page a box of its paper size, every object placed in
// millimetres, pictures as PNG files in a folder beside it.
#include "platform/report/exports.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

namespace platform::report::detail {

namespace {

// Every length goes out as CSS millimetres with two decimals, so 12.5 becomes "12.50mm".
QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

// The object's place and size inside its page box. The .o class positions it absolutely with
// border-box sizing, so a border is drawn inside this rectangle and does not enlarge it.
QString boxStyle(const QRectF &r)
{
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;").arg(mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()));
}

// Emits one border declaration per side set in the frame bit mask; FrameNone gives an empty
// string. For example, FrameLeft | FrameBottom at width 0.2 gives border-left and border-bottom,
// each "0.20mm solid" plus the colour as #rrggbb.
QString borderStyle(int sides, double width, const QColor &c)
{
    QString s;
    const QString b = QStringLiteral("%1 solid %2;").arg(mm(width), c.name());
    if (sides & FrameLeft)
        s += QStringLiteral("border-left:") + b;
    if (sides & FrameTop)
        s += QStringLiteral("border-top:") + b;
    if (sides & FrameRight)
        s += QStringLiteral("border-right:") + b;
    if (sides & FrameBottom)
        s += QStringLiteral("border-bottom:") + b;
    return s;
}

// The size is in points, as in the report font. Bold and italic are written only when set, and
// sans-serif is the fallback when the family is not installed where the page is viewed.
QString fontStyle(const ReportFont &f, const QColor &c)
{
    return QStringLiteral("font-family:'%1',sans-serif;font-size:%2pt;%3%4color:%5;")
        .arg(f.family.toHtmlEscaped())
        .arg(f.size)
        .arg(f.bold ? QStringLiteral("font-weight:bold;") : QString(),
             f.italic ? QStringLiteral("font-style:italic;") : QString(), c.name());
}

// Text boxes are column flexboxes (the .t class), so justify-content moves the inner div
// vertically while text-align places the lines horizontally. The tables are indexed by the enum
// values, so their order must follow HAlign and VAlign.
QString alignStyle(HAlign h, VAlign v)
{
    static const char *hs[] = {"left", "center", "right", "justify"};
    static const char *vs[] = {"flex-start", "center", "flex-end"};
    return QStringLiteral("text-align:%1;justify-content:%2;").arg(QLatin1String(hs[int(h)]), QLatin1String(vs[int(v)]));
}

} // namespace

// Builds the whole document in a string and writes it only at the end. Pictures are saved as soon
// as they are first met, so result.files can list pictures even when the call fails.
ExportResult writeHtml(const PreparedReport &report, const QString &path)
{
    const QFileInfo fi(path);
    // For "out/study.html" the pictures go to "out/study_files". They are referenced by the folder
    // name alone, so the HTML file and its folder can be moved together.
    const QString folderName = fi.completeBaseName() + QStringLiteral("_files");
    const QString folder = fi.absolutePath() + QLatin1Char('/') + folderName;
    ExportResult result{true, {}, {}};
    // The key is QImage::cacheKey, so one image drawn on several pages, such as a repeated logo,
    // is saved once and referenced each time.
    QHash<qint64, QString> written; // one file per picture, however often it is drawn

    QString html;
    QTextStream out(&html);
    // Each .page is the positioned container its objects are placed against. In print media, the
    // grey background and spacing are dropped and every page breaks after itself.
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << report.name.toHtmlEscaped()
        << "</title>\n<style>\n"
           "body{background:#808080;margin:0;padding:8mm 0}\n"
           ".page{position:relative;background:#fff;margin:0 auto 8mm auto;overflow:hidden}\n"
           ".o{position:absolute;box-sizing:border-box;overflow:hidden}\n"
           ".t{display:flex;flex-direction:column;white-space:pre-wrap;line-height:1.25}\n"
           "@media print{body{background:none;padding:0}.page{margin:0;page-break-after:always}}\n"
           "</style></head><body>\n";
    for (int p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        out << "<div class=\"page\" style=\"width:" << mm(page.size.width()) << ";height:" << mm(page.size.height())
            << "\">\n";
        // The page's lines are collected here and written as one SVG after all other objects, so
        // they lie above the boxes whatever their place in the item order.
        QString lines;
        for (const PreparedItem &it : page.items) {
            switch (it.kind) {
            case PreparedItem::Kind::Text:
                // With wordWrap off, white-space switches from pre-wrap to pre, so lines break
                // only at their own newlines. The frame uses the text colour.
                out << "<div class=\"o t\" style=\"" << boxStyle(it.rect) << fontStyle(it.font, it.color)
                    << alignStyle(it.hAlign, it.vAlign)
                    << (it.fill.isValid() ? QStringLiteral("background:%1;").arg(it.fill.name()) : QString())
                    << (it.wordWrap ? QString() : QStringLiteral("white-space:pre;"))
                    << borderStyle(it.frame, it.frameWidth, it.color) << "\"><div>" << it.text.toHtmlEscaped()
                    << "</div></div>\n";
                break;
            case PreparedItem::Kind::RichText:
                // Rich text already is HTML, so it is written unescaped and gets no alignment of
                // its own.
                out << "<div class=\"o\" style=\"" << boxStyle(it.rect) << fontStyle(it.font, it.color)
                    << borderStyle(it.frame, it.frameWidth, it.color) << "\">" << it.text << "</div>\n";
                break;
            case PreparedItem::Kind::Picture: {
                // A picture that could not be read becomes a grey-framed placeholder showing the
                // item's text, centred.
                if (it.image.isNull()) {
                    out << "<div class=\"o t\" style=\"" << boxStyle(it.rect) << fontStyle(it.font, QColor(0x70, 0x70, 0x70))
                        << alignStyle(HAlign::Center, VAlign::Center) << "border:0.2mm solid #b0b0b0\"><div>"
                        << it.text.toHtmlEscaped() << "</div></div>\n";
                    break;
                }
                QString name = written.value(it.image.cacheKey());
                if (name.isEmpty()) {
                    // The folder is made only when the first picture is saved, so a report without
                    // pictures leaves no empty folder.
                    if (!QDir().mkpath(folder))
                        return {false, QStringLiteral("the folder %1 cannot be made").arg(folder), result.files};
                    // Names follow the order in which pictures first appear: picture1.png,
                    // picture2.png, and so on.
                    name = QStringLiteral("picture%1.png").arg(written.size() + 1);
                    const QString file = folder + QLatin1Char('/') + name;
                    if (!it.image.save(file, "PNG"))
                        return {false, QStringLiteral("%1 cannot be written").arg(file), result.files};
                    result.files << file;
                    written.insert(it.image.cacheKey(), name);
                }
                out << "<img class=\"o\" style=\"" << boxStyle(it.rect)
                    << borderStyle(it.frame, it.frameWidth, it.color) << "\" src=\"" << folderName.toHtmlEscaped()
                    << '/' << name << "\" alt=\"\">\n";
                break;
            }
            // A rectangle with no frame sides still gets a border on all four sides.
            case PreparedItem::Kind::Rect:
                out << "<div class=\"o\" style=\"" << boxStyle(it.rect)
                    << (it.fill.isValid() ? QStringLiteral("background:%1;").arg(it.fill.name()) : QString())
                    << borderStyle(it.frame == FrameNone ? FrameAll : it.frame, it.frameWidth, it.color)
                    << "\"></div>\n";
                break;
            case PreparedItem::Kind::Line:
                // The SVG's viewBox equals the page size in millimetres, so line coordinates and
                // stroke width go in raw millimetre numbers without units.
                lines += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>")
                             .arg(it.rect.left())
                             .arg(it.rect.top())
                             .arg(it.rect.right())
                             .arg(it.rect.bottom())
                             .arg(it.color.name())
                             .arg(it.frameWidth);
                break;
            }
        }
        if (!lines.isEmpty())
            out << "<svg class=\"o\" style=\"left:0;top:0;width:" << mm(page.size.width()) << ";height:"
                << mm(page.size.height()) << "\" viewBox=\"0 0 " << page.size.width() << ' ' << page.size.height()
                << "\">" << lines << "</svg>\n";
        out << "</div>\n";
    }
    out << "</body></html>\n";
    out.flush();

    // QSaveFile writes aside and replaces the target only on commit, so a failed write leaves any
    // earlier file at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        return {false, file.errorString(), result.files};
    // The HTML file is listed first, followed by the pictures in the order they were written.
    result.files.prepend(path);
    return result;
}

} // namespace platform::report::detail
