/*
 * Lays out a grid print job as report pages. layOut computes the page geometry, column widths, row
 * height and rows per page once into a GridPlan. It appends that many empty pages and returns a
 * filler that builds any page's items on demand. The filler shares the plan through a shared_ptr,
 * so the plan outlives layOut. setupGridReport installs a template and a layouter that captures
 * the job by value.
 */
#include "platform/report/gridprint.h"

#include <QFontMetricsF>
#include <cmath>
#include <memory>

namespace platform::report {

namespace {

constexpr double kMmPerPx = 25.4 / 96.0;
constexpr double kMmPerPt = 25.4 / 72.0;

// From points to mm with 1.45 line spacing: 10 pt gives about 5.1 mm.
double lineHeight(const ReportFont &f) { return f.size * kMmPerPt * 1.45; }

// The height of a wrapped text at a width, in mm.
double textHeight(const QString &text, const ReportFont &f, double widthMm)
{
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(dotFont(f));
    // The box is effectively unbounded in height, so the text wraps only at the given width.
    const QRectF r = fm.boundingRect(QRectF(0, 0, widthMm * dotsPerMm(), 1e7), Qt::TextWordWrap, text);
    // The result is never less than one line, plus 1 mm of room.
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

// Rows have one height, so page breaks follow from arithmetic: the pages are counted at once
// and each is laid out when it is first shown or printed.
struct GridPlan {
    GridPrintJob job;
    QSizeF size;
    double left = 0, top = 0, contentW = 0, footerY = 0, footerH = 0;
    QList<double> widths;
    ReportFont cellFont, titleFont;
    double rowH = 0, headerH = 0, textBeforeH = 0;
    int firstRows = 0, rowsPerPage = 1, pageCount = 1;

    // Page 0 holds firstRows rows and every later page holds rowsPerPage. With 20 and 30, page 2
    // starts at row 50.
    int firstRowOf(int page) const { return page == 0 ? 0 : firstRows + (page - 1) * rowsPerPage; }
    void fill(int page, PreparedPage &out) const;
};

void GridPlan::fill(int page, PreparedPage &out) const
{
    // The page is cleared first, so filling the same page again does not duplicate its items.
    out.items.clear();
    out.items << textItem(QRectF(left, top, contentW, headerH), job.title, job.headerFont, job.textColor, HAlign::Center);
    double y = top + headerH;
    if (page == 0 && !job.textBefore.isEmpty()) {
        PreparedItem it = textItem(QRectF(left, y, contentW, textBeforeH), job.textBefore, job.cellFont, job.textColor,
                                   HAlign::Left);
        it.singleLine = false;
        it.wordWrap = true;
        out.items << it;
        y += textBeforeH + 1;
    }
    double x = left;
    for (int c = 0; c < job.columns.size(); ++c) {
        PreparedItem it = textItem(QRectF(x, y, widths[c], rowH), padded(job.columns[c].title, job.columns[c].titleAlign),
                                   titleFont, job.textColor, job.columns[c].titleAlign);
        it.fill = QColor(0xEE, 0xEE, 0xEE);
        it.frame = FrameAll;
        it.frameWidth = 0.15;
        out.items << it;
        x += widths[c];
    }
    y += rowH;
    const int from = firstRowOf(page);
    // Page 0 may hold no rows when the text before the grid fills it. The last page stops at
    // rowCount.
    const int to = qMin(job.rowCount, page == 0 ? firstRows : from + rowsPerPage);
    out.items.reserve(out.items.size() + qsizetype(qMax(0, to - from)) * job.columns.size() + 4);
    for (int r = from; r < to; ++r) {
        const double rowY = y + (r - from) * rowH;
        x = left;
        for (int c = 0; c < job.columns.size(); ++c) {
            PreparedItem &it = out.items.emplaceBack();
            it.kind = PreparedItem::Kind::Text;
            it.rect = QRectF(x, rowY, widths[c], rowH);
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
    }

    // The footer: a line over three texts with the page numbers.
    PreparedItem line;
    line.kind = PreparedItem::Kind::Line;
    line.rect = QRectF(left, footerY + 0.5, contentW, 0);
    line.frameWidth = 0.2;
    out.items << line;
    const QRectF r(left, footerY + 1.5, contentW, footerH - 1.5);
    const QString count = QString::number(pageCount);
    auto number = [&](QString t) {
        // %p is the 1-based page number and %n is the page count: "%p / %n" on the third of seven
        // pages gives "3 / 7".
        return t.replace(QStringLiteral("%p"), QString::number(page + 1)).replace(QStringLiteral("%n"), count);
    };
    out.items << textItem(r, number(job.footerLeft), job.footerFont, job.textColor, HAlign::Left);
    out.items << textItem(r, number(job.footerCenter), job.footerFont, job.textColor, HAlign::Center);
    out.items << textItem(r, number(job.footerRight), job.footerFont, job.textColor, HAlign::Right);
}

bool layOut(const GridPrintJob &job, const ReportTemplate &tmpl, PreparedReport &out, Report::PageFiller *fill,
            QString *error)
{
    auto plan = std::make_shared<GridPlan>();
    GridPlan &g = *plan;
    g.job = job;
    // Only the template's first page sets the paper size and margins. Every unit from here on is
    // mm.
    const ReportPage &page = tmpl.pages.first();
    g.size = page.size();
    const QMarginsF m = page.margins;
    g.left = m.left();
    g.top = m.top();
    g.contentW = g.size.width() - m.left() - m.right();
    g.footerH = lineHeight(job.footerFont) + 2;
    g.footerY = g.size.height() - m.bottom() - g.footerH;
    const double bottom = g.footerY;
    // The job is refused when less than 10 mm of width or 20 mm of height is left between the
    // header and the footer.
    if (g.contentW <= 10 || bottom - g.top <= 20) {
        *error = QStringLiteral("the page leaves no room for the grid");
        return false;
    }

    // Columns keep their screen widths.
    double total = 0;
    for (const GridPrintColumn &c : job.columns) {
        // Columns are at least 4 mm wide.
        g.widths << qMax(4.0, c.widthPx * kMmPerPx);
        total += g.widths.last();
    }
    // A grid wider than the paper is narrowed to fit it, its text with it.
    g.cellFont = job.cellFont;
    if (total > g.contentW) {
        for (double &w : g.widths)
            w *= g.contentW / total;
        // The widths and the font shrink by the same factor: 300 mm of columns on 180 mm of paper
        // gives 0.6, so a 10 pt font becomes 6 pt, and never less than 5 pt.
        g.cellFont.size = qMax(5.0, g.cellFont.size * g.contentW / total);
    }
    g.rowH = qMax(job.rowHeightPx * kMmPerPx, lineHeight(g.cellFont) + 1);
    g.headerH = lineHeight(job.headerFont) + 3;
    g.titleFont = g.cellFont;
    g.titleFont.bold = true;

    // Rows under the column titles: the first page also holds the text before the grid; every
    // page holds at least one row, however short the paper.
    double firstY = g.top + g.headerH;
    if (!job.textBefore.isEmpty()) {
        g.textBeforeH = textHeight(job.textBefore, job.cellFont, g.contentW);
        firstY += g.textBeforeH + 1;
    }
    // Counts the data rows that fit below y once the column-title row (one rowH) is taken. With
    // bottom 270, y 30 and rowH 6, that is floor(234.01 / 6) = 39. The 0.01 keeps an exact fit
    // from losing a row to rounding.
    auto rowsFrom = [&](double y) { return int(std::floor((bottom + 0.01 - (y + g.rowH)) / g.rowH)); };
    g.firstRows = qMax(0, rowsFrom(firstY));
    g.rowsPerPage = qMax(1, rowsFrom(g.top + g.headerH));
    const int rest = qMax(0, job.rowCount - g.firstRows);
    // Leftover rows are divided rounding up: 100 rows with 39 on the first page and 40 per later
    // page give 1 + 2 = 3 pages. An empty grid still has one page.
    g.pageCount = 1 + (rest + g.rowsPerPage - 1) / g.rowsPerPage;

    for (int i = 0; i < g.pageCount; ++i)
        out.pages.append(PreparedPage{g.size, {}});
    *fill = [plan](int index, PreparedPage &p) { plan->fill(index, p); };
    return true;
}

} // namespace

void setupGridReport(Report &report, const GridPrintJob &job)
{
    ReportTemplate t;
    t.name = job.title;
    // Margins are in mm, in the order left, top, right, bottom.
    t.pages.first().margins = QMarginsF(15, 12, 15, 12);
    report.setTemplate(t);
    report.setFileName(job.title);
    report.setLayouter([job](const ReportTemplate &tmpl, PreparedReport &out, Report::PageFiller *fill, QString *error) {
        return layOut(job, tmpl, out, fill, error);
    });
}

} // namespace platform::report
