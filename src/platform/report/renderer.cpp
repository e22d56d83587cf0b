#include "platform/report/prepared.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace platform::report {

QFont dotFont(const ReportFont &font)
{
    QFont f(font.family);
    // The size is in points and becomes pixels as size × DotsPerInch / 72, never below 1. For
    // example, 12 pt at 96 dpi is 16 px.
    f.setPixelSize(qMax(1, qRound(font.size * DotsPerInch / 72.0)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    // Outlines without hinting measure the same at every resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

namespace {

QRectF toDots(const QRectF &mm)
{
    const double k = dotsPerMm();
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

int alignment(HAlign h, VAlign v)
{
    int a = 0;
    switch (h) {
    case HAlign::Left: a |= Qt::AlignLeft; break;
    case HAlign::Center: a |= Qt::AlignHCenter; break;
    case HAlign::Right: a |= Qt::AlignRight; break;
    case HAlign::Justify: a |= Qt::AlignJustify; break;
    }
    switch (v) {
    case VAlign::Top: a |= Qt::AlignTop; break;
    case VAlign::Center: a |= Qt::AlignVCenter; break;
    case VAlign::Bottom: a |= Qt::AlignBottom; break;
    }
    return a;
}

// sides is a bit mask. FrameAll is drawn as one rectangle, and any other mask as separate lines.
// Square caps close the corners where two separate lines meet. The pen is at least one dot wide,
// so a zero width still shows.
void drawFrame(QPainter &p, const QRectF &r, int sides, double widthMm, const QColor &colour)
{
    if (sides == FrameNone)
        return;
    QPen pen(colour, qMax(1.0, widthMm * dotsPerMm()));
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (sides == FrameAll) {
        p.drawRect(r);
        return;
    }
    if (sides & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (sides & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (sides & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawItem(QPainter &p, const PreparedItem &it)
{
    const QRectF r = toDots(it.rect);
    switch (it.kind) {
    case PreparedItem::Kind::Line: {
        QPen pen(it.color, qMax(1.0, it.frameWidth * dotsPerMm()));
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
        return;
    }
    case PreparedItem::Kind::Rect:
        if (it.fill.isValid())
            p.fillRect(r, it.fill);
        // A Rect item whose mask is FrameNone is still drawn with all four sides. Any other mask
        // is drawn as given.
        drawFrame(p, r, it.frame == FrameNone ? FrameAll : it.frame, it.frameWidth, it.color);
        return;
    case PreparedItem::Kind::Picture:
        if (it.fill.isValid())
            p.fillRect(r, it.fill);
        if (!it.image.isNull()) {
            // keepAspect was applied when the item was made: rect is the picture's own box.
            p.drawImage(r, it.image);
        } else {
            // An unreadable picture leaves a frame, saying so when the picture was named; the
            // rest of the report prints.
            drawFrame(p, r, FrameAll, 0.2, QColor(0xB0, 0xB0, 0xB0));
            // The text here is the missing-picture message that markMissing in report.cpp puts on
            // the item.
            if (!it.text.isEmpty()) {
                p.setFont(dotFont(it.font));
                p.setPen(QColor(0x70, 0x70, 0x70));
                p.save();
                p.setClipRect(r);
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, it.text);
                p.restore();
            }
        }
        drawFrame(p, r, it.frame, it.frameWidth, it.color);
        return;
    case PreparedItem::Kind::RichText: {
        if (it.fill.isValid())
            p.fillRect(r, it.fill);
        // The HTML is laid out at the rectangle's width in dots, with no document margin. It is
        // drawn from the rectangle's top-left and clipped to it. The item's colour reaches the
        // text through the palette.
        QTextDocument doc;
        doc.setDefaultFont(dotFont(it.font));
        doc.setDocumentMargin(0);
        doc.setHtml(it.text);
        doc.setTextWidth(r.width());
        p.save();
        p.translate(r.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), r.size()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, it.color);
        doc.documentLayout()->draw(&p, ctx);
        p.restore();
        drawFrame(p, r, it.frame, it.frameWidth, it.color);
        return;
    }
    case PreparedItem::Kind::Text: {
        if (it.fill.isValid())
            p.fillRect(r, it.fill);
        p.setFont(dotFont(it.font));
        p.setPen(it.color);
        int flags = alignment(it.hAlign, it.vAlign);
        if (it.singleLine)
            flags |= Qt::TextSingleLine;
        else if (it.wordWrap)
            flags |= Qt::TextWordWrap;
        p.save();
        // The clip reaches one dot past the rectangle on each side. Strokes lying on the edge stay
        // visible, and anything further out is cut.
        p.setClipRect(r.adjusted(-1, -1, 1, 1));
        p.drawText(r, flags, it.text);
        p.restore();
        drawFrame(p, r, it.frame, it.frameWidth, it.color);
        return;
    }
    }
}

} // namespace

// The scale maps page dots onto the target. A 210 mm wide page drawn into a 794 px wide target is
// scaled by 794 / (210 × dotsPerMm), so items in page dots land inside the target.
void renderPage(QPainter &painter, const PreparedPage &page, const QRectF &target)
{
    painter.save();
    painter.translate(target.topLeft());
    const double k = dotsPerMm();
    painter.scale(target.width() / (page.size.width() * k), target.height() / (page.size.height() * k));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const PreparedItem &it : page.items)
        drawItem(painter, it);
    painter.restore();
}

QImage pageImage(const PreparedPage &page, double dpi)
{
    // Pixels are millimetres / 25.4 × dpi. An A4 page (210 × 297 mm) at 150 dpi gives 1240 × 1754
    // px, and its dots per metre are 150 / 0.0254 ≈ 5906.
    const QSize px(qRound(page.size.width() / 25.4 * dpi), qRound(page.size.height() / 25.4 * dpi));
    QImage img(px, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    renderPage(p, page, QRectF(QPointF(0, 0), QSizeF(px)));
    return img;
}

} // namespace platform::report
