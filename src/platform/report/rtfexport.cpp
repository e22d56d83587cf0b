// The report as RTF: every object a frame placed on its page in twips, pictures as PNG.
#include "platform/report/exports.h"

#include <QBuffer>
#include <QTextDocumentFragment>
#include <QSaveFile>
#include <QStringList>

namespace platform::report::detail {

namespace {

// Millimetres to twips, 1440 to the inch: 10 mm gives qRound(566.9) = 567 and an A4 width of 210
// mm gives 11906.
int twips(double mm) { return qRound(mm * 1440.0 / 25.4); }

QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20 || u == 0) {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Gathers the fonts and colours in the order objects first use them and hands out their indices.
// Because writeRtf fills it while building the body, its header must be taken only after every
// page is done.
class Tables
{
public:
    int font(const QString &family)
    {
        int i = int(m_fonts.indexOf(family));
        if (i < 0) {
            m_fonts << family;
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }
    // Alpha is masked off, so colours differing only in transparency share one entry. The index is
    // shifted by one because the colour table's first, empty entry is the automatic colour.
    int colour(const QColor &c)
    {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        int i = int(m_colours.indexOf(rgb));
        if (i < 0) {
            m_colours << rgb;
            i = int(m_colours.size()) - 1;
        }
        return i + 1; // 0 is the automatic colour
    }
    QByteArray header() const
    {
        QByteArray h = "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            h += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 " + rtfText(m_fonts[i]) + ";}";
        h += "}\n{\\colortbl;";
        for (QRgb c : m_colours)
            h += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
                 QByteArray::number(qBlue(c)) + ';';
        h += "}\n";
        return h;
    }

private:
    QStringList m_fonts;
    QList<QRgb> m_colours;
};

// A frame placed from the page's own edges. A negative \absh makes the height exact instead of a
// minimum, and width and height never drop below one twip.
QByteArray frame(const QRectF &r)
{
    return "\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.x())) + "\\posy" +
           QByteArray::number(twips(r.y())) + "\\absw" + QByteArray::number(qMax(1, twips(r.width()))) + "\\absh-" +
           QByteArray::number(qMax(1, twips(r.height()))) + "\\nowrap\\sl0 ";
}

// The border width is clamped to 1..75 twips, so a 0.2 mm frame gives twips(0.2) = 11.
QByteArray borders(int sides, double width)
{
    QByteArray b;
    const QByteArray w = "\\brdrs\\brdrw" + QByteArray::number(qBound(1, twips(width), 75)) + ' ';
    if (sides & FrameTop)
        b += "\\brdrt" + w;
    if (sides & FrameLeft)
        b += "\\brdrl" + w;
    if (sides & FrameBottom)
        b += "\\brdrb" + w;
    if (sides & FrameRight)
        b += "\\brdrr" + w;
    return b;
}

QByteArray alignment(HAlign h)
{
    switch (h) {
    case HAlign::Left: return "\\ql";
    case HAlign::Center: return "\\qc";
    case HAlign::Right: return "\\qr";
    case HAlign::Justify: return "\\qj";
    }
    return "\\ql";
}

// A picture no finer than 300 dots per inch at the size it is printed.
QByteArray pngOf(const PreparedItem &it, QSize *size)
{
    QImage img = it.image;
    const QSize most(qRound(it.rect.width() / 25.4 * 300), qRound(it.rect.height() / 25.4 * 300));
    if (img.width() > most.width() || img.height() > most.height())
        img = img.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    *size = img.size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toHex();
}

} // namespace

// Each prepared page becomes its own section with its own page size and zero margins, so every
// frame's \posx and \posy count from the paper's corner. QSaveFile replaces the file at path only
// when commit succeeds, so a failed export leaves any earlier file as it was.
ExportResult writeRtf(const PreparedReport &report, const QString &path)
{
    Tables tables;
    QByteArray body;
    for (int p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        if (p > 0)
            body += "\\sect\\sectd\\sbkpage";
        body += "\\pgwsxn" + QByteArray::number(twips(page.size.width())) + "\\pghsxn" +
                QByteArray::number(twips(page.size.height())) + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        for (const PreparedItem &it : page.items) {
            switch (it.kind) {
            case PreparedItem::Kind::Text:
            case PreparedItem::Kind::RichText: {
                // Rich text keeps its words; its styling stays in the other formats.
                QString text = it.text;
                if (it.kind == PreparedItem::Kind::RichText)
                    text = QTextDocumentFragment::fromHtml(text).toPlainText();
                // \fs is in half-points, so a 10.5 pt font gives qRound(21.0) = 21.
                body += '{' + frame(it.rect) + borders(it.frame, it.frameWidth) + alignment(it.hAlign) + "\\f" +
                        QByteArray::number(tables.font(it.font.family)) + "\\fs" +
                        QByteArray::number(qRound(it.font.size * 2)) + "\\cf" +
                        QByteArray::number(tables.colour(it.color)) + (it.font.bold ? "\\b" : "") +
                        (it.font.italic ? "\\i" : "") + ' ' + rtfText(text.trimmed()) + "\\par}\n";
                break;
            }
            case PreparedItem::Kind::Picture: {
                // Without a loaded image, the object's text is shown centred in a fully bordered
                // box instead.
                if (it.image.isNull()) {
                    body += '{' + frame(it.rect) + borders(FrameAll, 0.2) + "\\qc\\f" +
                            QByteArray::number(tables.font(it.font.family)) + ' ' + rtfText(it.text) + "\\par}\n";
                    break;
                }
                QSize px;
                const QByteArray hex = pngOf(it, &px);
                body += '{' + frame(it.rect) + "\\qc{\\pict\\pngblip\\picw" + QByteArray::number(px.width()) +
                        "\\pich" + QByteArray::number(px.height()) + "\\picwgoal" +
                        QByteArray::number(twips(it.rect.width())) + "\\pichgoal" +
                        QByteArray::number(twips(it.rect.height())) + '\n' + hex + "}\\par}\n";
                break;
            }
            case PreparedItem::Kind::Rect:
                // A rectangle with no sides chosen still gets all four borders.
                body += '{' + frame(it.rect) + borders(it.frame == FrameNone ? FrameAll : it.frame, it.frameWidth) +
                        "\\par}\n";
                break;
            case PreparedItem::Kind::Line: {
                // A frame with one border: lines run along the page's axes in report layouts.
                const bool vertical = qAbs(it.rect.width()) < qAbs(it.rect.height());
                QRectF r = it.rect.normalized();
                if (vertical)
                    r.setWidth(0.1);
                else
                    r.setHeight(0.1);
                body += '{' + frame(r) + borders(vertical ? FrameLeft : FrameTop, it.frameWidth) + "\\fs2\\par}\n";
                break;
            }
            }
        }
        // Each page's frames are followed by an ordinary 1 pt paragraph (\fs2 is two half-points).
        body += "\\pard\\plain\\fs2\\par\n";
    }
    // The tables come before the body in the file but are built here, after the body has
    // registered every font and colour.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\n" + tables.header();
    // The document-wide paper size is taken from the first page; an empty report gets only the
    // tables and an empty body.
    if (!report.pages.isEmpty())
        rtf += "\\paperw" + QByteArray::number(twips(report.pages.first().size.width())) + "\\paperh" +
               QByteArray::number(twips(report.pages.first().size.height())) +
               "\\margl0\\margr0\\margt0\\margb0\\sectd";
    rtf += body + "}\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) < 0 || !file.commit())
        return {false, file.errorString(), {}};
    return {true, {}, {path}};
}

} // namespace platform::report::detail
