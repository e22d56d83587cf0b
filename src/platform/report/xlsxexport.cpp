// The report as an .xlsx workbook: one sheet per page, texts in the cells of a grid made from
// where the objects start, pictures placed over the cells at their printed size.
#include "platform/report/exports.h"

#include <QBuffer>
#include <QMap>
#include <QTextDocumentFragment>
#include <algorithm>
#include <xlsxwriter.h>

namespace platform::report::detail {

namespace {

// Distinct positions, closer ones merged; the index of a position in them.
struct Axis {
    // Positions in millimetres; finish must run before index is used.
    QList<double> stops;
    void add(double v) { stops.append(v); }
    // Sorts the stops and keeps one only when it lies more than 0.8 mm past the last one kept.
    // With 0, 0.5 and 1.0, the 0.5 is dropped and the 1.0 stays.
    void finish()
    {
        std::sort(stops.begin(), stops.end());
        QList<double> merged;
        for (double v : stops)
            if (merged.isEmpty() || v - merged.last() > 0.8)
                merged.append(v);
        stops = merged;
    }
    // Returns the last stop no more than 0.8 mm past v, so a value just short of a merged stop
    // still falls in it. With stops 10, 40 and 210, v = 39.5 gives 1, and anything before the
    // first stop gives 0.
    int index(double v) const
    {
        int best = 0;
        for (int i = 0; i < stops.size(); ++i)
            if (stops[i] <= v + 0.8)
                best = i;
        return best;
    }
};

QByteArray pictureBytes(const PreparedItem &it)
{
    // At most 300 dots per inch at the printed size, 96 dots per inch in the file's header so
    // that the scale below comes out right.
    QImage img = it.image;
    const QSize most(qRound(it.rect.width() / 25.4 * 300), qRound(it.rect.height() / 25.4 * 300));
    if (img.width() > most.width() || img.height() > most.height())
        img = img.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // 3780 dots per metre is the header density the comment above asks for.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Pictures with transparency are kept as PNG; the rest become JPEG at quality 95 to keep the
    // workbook small.
    if (img.hasAlphaChannel())
        img.save(&buffer, "PNG");
    else
        img.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

// Builds each sheet's grid from the left and top edges of its text and picture items, sizes the
// columns and rows from the gaps between them, and then places items in the cell where they start.
// Line and rect items take no part in the grid and are not written to the workbook. Nothing is on
// disk until workbook_close, which also reports any write error.
ExportResult writeXlsx(const PreparedReport &report, const QString &path)
{
    const QByteArray file = path.toUtf8();
    lxw_workbook *book = workbook_new(file.constData());
    if (!book)
        return {false, QStringLiteral("the workbook cannot be made"), {}};
    QMap<QString, lxw_format *> formats;
    // Cell formats are cached by font, size, weight, slant, alignment and colour, so equal styles
    // share one libxlsxwriter format. Justify falls back to left.
    auto formatOf = [&](const PreparedItem &it) {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(it.font.family)
                                .arg(it.font.size)
                                .arg(it.font.bold)
                                .arg(it.font.italic)
                                .arg(int(it.hAlign))
                                .arg(it.color.rgb());
        lxw_format *&f = formats[key];
        if (!f) {
            f = workbook_add_format(book);
            const QByteArray family = it.font.family.toUtf8();
            format_set_font_name(f, family.constData());
            format_set_font_size(f, it.font.size);
            if (it.font.bold)
                format_set_bold(f);
            if (it.font.italic)
                format_set_italic(f);
            format_set_font_color(f, it.color.rgb() & 0xFFFFFF);
            format_set_align(f, it.hAlign == HAlign::Center  ? LXW_ALIGN_CENTER
                                : it.hAlign == HAlign::Right ? LXW_ALIGN_RIGHT
                                                             : LXW_ALIGN_LEFT);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        return f;
    };
    QList<QByteArray> keep; // picture bytes live until the workbook is closed
    for (int p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        const QByteArray name = QStringLiteral("Page %1").arg(p + 1).toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
        Axis cols, rows;
        for (const PreparedItem &it : page.items) {
            if (it.kind == PreparedItem::Kind::Text || it.kind == PreparedItem::Kind::RichText ||
                it.kind == PreparedItem::Kind::Picture) {
                cols.add(it.rect.left());
                rows.add(it.rect.top());
            }
        }
        // The page's far edges are added as stops, so the last column and row reach the page edge
        // and get a size.
        cols.add(page.size.width());
        rows.add(page.size.height());
        cols.finish();
        rows.finish();
        for (int c = 0; c + 1 < cols.stops.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), (cols.stops[c + 1] - cols.stops[c]) / 1.9, nullptr);
        for (int r = 0; r + 1 < rows.stops.size(); ++r)
            worksheet_set_row(sheet, lxw_row_t(r), (rows.stops[r + 1] - rows.stops[r]) * 72.0 / 25.4, nullptr);

        QMap<QPair<int, int>, QPair<QString, const PreparedItem *>> cells;
        for (const PreparedItem &it : page.items) {
            const int r = rows.index(it.rect.top()), c = cols.index(it.rect.left());
            if (it.kind == PreparedItem::Kind::Text || it.kind == PreparedItem::Kind::RichText) {
                QString text = it.text;
                if (it.kind == PreparedItem::Kind::RichText)
                    text = QTextDocumentFragment::fromHtml(text).toPlainText();
                // Several texts starting in the same merged cell are joined with newlines, and the
                // cell takes the format of the first of them.
                auto &cell = cells[{r, c}];
                cell.first = cell.first.isEmpty() ? text : cell.first + QLatin1Char('\n') + text;
                if (!cell.second)
                    cell.second = &it;
            } else if (it.kind == PreparedItem::Kind::Picture && !it.image.isNull()) {
                keep.append(pictureBytes(it));
                const QByteArray &bytes = keep.last();
                // The encoded bytes are decoded again to get their real pixel size after
                // pictureBytes has scaled them.
                QImage shown;
                shown.loadFromData(bytes);
                lxw_image_options options{};
                // The offset from the cell's corner and the scale are both in 96-dpi pixels, so
                // the picture prints at its report size. A 40 mm wide item is 151.2 pixels, and
                // from a 300-pixel image that gives x_scale 0.504. qMax guards against an image
                // that fails to decode.
                options.x_offset = qRound((it.rect.left() - cols.stops[c]) / 25.4 * 96);
                options.y_offset = qRound((it.rect.top() - rows.stops[r]) / 25.4 * 96);
                options.x_scale = it.rect.width() / 25.4 * 96 / qMax(1, shown.width());
                options.y_scale = it.rect.height() / 25.4 * 96 / qMax(1, shown.height());
                worksheet_insert_image_buffer_opt(sheet, lxw_row_t(r), lxw_col_t(c),
                                                  reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                  size_t(bytes.size()), &options);
            }
        }
        // Texts are written after all pictures, in QMap order, which is row first and then column.
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const QByteArray text = it.value().first.toUtf8();
            worksheet_write_string(sheet, lxw_row_t(it.key().first), lxw_col_t(it.key().second), text.constData(),
                                   formatOf(*it.value().second));
        }
    }
    const lxw_error err = workbook_close(book);
    if (err != LXW_NO_ERROR)
        return {false, QString::fromUtf8(lxw_strerror(err)), {}};
    return {true, {}, {path}};
}

} // namespace platform::report::detail
