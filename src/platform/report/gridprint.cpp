#include "platform/report/gridprint.h"

#include <QFontMetricsF>

namespace platform::report {

namespace {

constexpr double kMmPerPx = 25.4 / 96.0;
constexpr double kMmPerPt = 25.4 / 72.0;

double lineHeight(const ReportFont &f) { return f.size * kMmPerPt * 1.45; }

// The height of a wrapped text at a width, in mm.
double textHeight(const QString &text, const ReportFont &f, double widthMm)
{
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(dotFont(f));
    const QRectF r = fm.boundingRect(QRectF(0, 0, widthMm * dotsPerMm(), 1e7), Qt::TextWordWrap, text);
    return qMax(r.height() / dotsPerMm(), lineHeight(f)) + 1;
}

// Cell texts keep a little room from the grid lines.
QString padded(const QString &text, HAlign a)
{
    if (a == HAlign::Left)
        return QLatin1Char(' ') + text;
    if (a == HAlign::Right)
        return text + QLatin1Char(' ');
    return text;
}

PreparedItem textItem(const QRectF &r, const QString &text, const ReportFont &f, const QColor &c, HAlign h)
{
    PreparedItem it;
    it.kind = PreparedItem::Kind::Text;
    it.rect = r;
    it.text = text;
    it.font = f;
    it.color = c;
    it.hAlign = h;
    it.vAlign = VAlign::Center;
    it.wordWrap = false;
    it.singleLine = true;
    return it;
}

bool layOut(const GridPrintJob &job, const ReportTemplate &tmpl, PreparedReport &out, QString *error)
{
    const ReportPage &page = tmpl.pages.first();
    const QSizeF size = page.size();
    const QMarginsF m = page.margins;
    const double left = m.left(), top = m.top();
    const double contentW = size.width() - m.left() - m.right();
    const double footerH = lineHeight(job.footerFont) + 2;
    const double bottom = size.height() - m.bottom() - footerH;
    if (contentW <= 10 || bottom - top <= 20) {
        *error = QStringLiteral("the page leaves no room for the grid");
        return false;
    }

    // Columns keep their screen widths.
    QList<double> widths;
    double total = 0;
    for (const GridPrintColumn &c : job.columns) {
        widths << qMax(4.0, c.widthPx * kMmPerPx);
        total += widths.last();
    }
    // A grid wider than the paper is narrowed to fit it, its text with it.
    ReportFont cellFont = job.cellFont;
    if (total > contentW) {
        for (double &w : widths)
            w *= contentW / total;
        cellFont.size = qMax(5.0, cellFont.size * contentW / total);
    }
    const double rowH = qMax(job.rowHeightPx * kMmPerPx, lineHeight(cellFont) + 1);
    const double headerH = lineHeight(job.headerFont) + 3;
    ReportFont titleFont = cellFont;
    titleFont.bold = true;

    auto newPage = [&]() -> double {
        PreparedPage p;
        p.size = size;
        p.items << textItem(QRectF(left, top, contentW, headerH), job.title, job.headerFont, job.textColor,
                            HAlign::Center);
        out.pages.append(p);
        return top + headerH;
    };
    auto titles = [&](double y) {
        double x = left;
        for (int c = 0; c < job.columns.size(); ++c) {
            PreparedItem it = textItem(QRectF(x, y, widths[c], rowH), padded(job.columns[c].title, job.columns[c].titleAlign),
                                       titleFont, job.textColor, job.columns[c].titleAlign);
            it.fill = QColor(0xEE, 0xEE, 0xEE);
            it.frame = FrameAll;
            it.frameWidth = 0.15;
            out.pages.last().items << it;
            x += widths[c];
        }
        return y + rowH;
    };

    double y = newPage();
    if (!job.textBefore.isEmpty()) {
        const double h = textHeight(job.textBefore, job.cellFont, contentW);
        PreparedItem it = textItem(QRectF(left, y, contentW, h), job.textBefore, job.cellFont, job.textColor,
                                   HAlign::Left);
        it.singleLine = false;
        it.wordWrap = true;
        out.pages.last().items << it;
        y += h + 1;
    }
    y = titles(y);
    for (int r = 0; r < job.rowCount; ++r) {
        if (y + rowH > bottom + 0.01)
            y = titles(newPage());
        QList<PreparedItem> &items = out.pages.last().items;
        double x = left;
        for (int c = 0; c < job.columns.size(); ++c) {
            // Made in place: a large grid has a million cells.
            PreparedItem &it = items.emplaceBack();
            it.kind = PreparedItem::Kind::Text;
            it.rect = QRectF(x, y, widths[c], rowH);
            it.hAlign = job.columns[c].align;
            it.text = padded(job.cell(r, c), it.hAlign);
            it.font = cellFont;
            it.color = job.textColor;
            it.vAlign = VAlign::Center;
            it.wordWrap = false;
            it.singleLine = true;
            it.frame = FrameAll;
            it.frameWidth = 0.1;
            x += widths[c];
        }
        y += rowH;
    }

    // The footer: a line over three texts; page numbers once the pages are counted.
    const QString count = QString::number(out.pages.size());
    for (int i = 0; i < out.pages.size(); ++i) {
        QList<PreparedItem> &items = out.pages[i].items;
        const double fy = size.height() - m.bottom() - footerH;
        PreparedItem line;
        line.kind = PreparedItem::Kind::Line;
        line.rect = QRectF(left, fy + 0.5, contentW, 0);
        line.frameWidth = 0.2;
        items << line;
        const QRectF r(left, fy + 1.5, contentW, footerH - 1.5);
        auto number = [&](QString t) {
            return t.replace(QStringLiteral("%p"), QString::number(i + 1)).replace(QStringLiteral("%n"), count);
        };
        items << textItem(r, number(job.footerLeft), job.footerFont, job.textColor, HAlign::Left);
        items << textItem(r, number(job.footerCenter), job.footerFont, job.textColor, HAlign::Center);
        items << textItem(r, number(job.footerRight), job.footerFont, job.textColor, HAlign::Right);
    }
    return true;
}

} // namespace

void setupGridReport(Report &report, const GridPrintJob &job)
{
    ReportTemplate t;
    t.name = job.title;
    t.pages.first().margins = QMarginsF(15, 12, 15, 12);
    report.setTemplate(t);
    report.setFileName(job.title);
    report.setLayouter([job](const ReportTemplate &tmpl, PreparedReport &out, QString *error) {
        return layOut(job, tmpl, out, error);
    });
}

} // namespace platform::report
