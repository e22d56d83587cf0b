/*
 * Checks that a prepared report has pages, a file name and an existing folder, then passes it to
 * the writer for the chosen format; it also prints a page range on a printer. The PDF writer draws
 * each page through renderPage after atPrintResolution has shrunk oversized pictures. A single
 * hash of scaled pictures is shared across the whole document, so a picture repeated on many pages
 * is scaled only once. PDF files and page pictures are written through QSaveFile, so the target
 * name appears only when commit succeeds.
 */
#include "platform/report/exports.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QtMath>

namespace platform::report {

QString exportSuffix(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("pdf");
    case ExportFormat::Html: return QStringLiteral("html");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Png: return QStringLiteral("png");
    case ExportFormat::Bmp: return QStringLiteral("bmp");
    }
    // Reached only for a value outside the enumeration, such as one cast from an int; the caller
    // then gets an empty suffix.
    return {};
}

QString exportFilter(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Pdf: return QStringLiteral("PDF (*.pdf)");
    case ExportFormat::Html: return QStringLiteral("HTML (*.html *.htm)");
    case ExportFormat::Xlsx: return QStringLiteral("Excel (*.xlsx)");
    case ExportFormat::Rtf: return QStringLiteral("RTF (*.rtf)");
    case ExportFormat::Png: return QStringLiteral("PNG (*.png)");
    case ExportFormat::Bmp: return QStringLiteral("BMP (*.bmp)");
    }
    return {};
}

ExportResult exportReport(const PreparedReport &report, ExportFormat format, const QString &path,
                          const ExportOptions &options)
{
    // The checks run in this order and stop at the first failure, so an empty report with an empty
    // path reports that it has no pages.
    if (report.isEmpty())
        return {false, QStringLiteral("the report has no pages"), {}};
    if (path.isEmpty())
        return {false, QStringLiteral("no file name"), {}};
    // absoluteDir resolves a relative path against the current directory. Only the folder's
    // existence is checked here; a failure to open the file is reported by the writer itself.
    const QDir dir = QFileInfo(path).absoluteDir();
    if (!dir.exists())
        return {false, QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(dir.path())), {}};
    switch (format) {
    case ExportFormat::Pdf: return detail::writePdf(report, path, options);
    case ExportFormat::Html: return detail::writeHtml(report, path);
    case ExportFormat::Xlsx: return detail::writeXlsx(report, path);
    case ExportFormat::Rtf: return detail::writeRtf(report, path);
    // PNG and BMP share one writer. imageDpi is used only here, and pdfPictureDpi only for PDF.
    case ExportFormat::Png: return detail::writeImages(report, path, "PNG", options.imageDpi);
    case ExportFormat::Bmp: return detail::writeImages(report, path, "BMP", options.imageDpi);
    }
    return {false, QStringLiteral("unknown format"), {}};
}

namespace {

// The page with its pictures at no more than dpi at their printed size. A picture drawn several
// times is scaled once, so that the PDF stores it once.
PreparedPage atPrintResolution(const PreparedPage &page, double dpi, QHash<QString, QImage> &scaled)
{
    PreparedPage out = page;
    for (PreparedItem &it : out.items) {
        if (it.kind != PreparedItem::Kind::Picture || it.image.isNull())
            continue;
        // The target size in pixels comes from the printed size in mm. For example, a picture 50.8
        // mm wide at 300 dpi wants qCeil(50.8 / 25.4 * 300) = 600 pixels, so a 2400-pixel frame is
        // scaled down while a 400-pixel one is left as it is.
        const QSize want(qCeil(it.rect.width() / 25.4 * dpi), qCeil(it.rect.height() / 25.4 * dpi));
        // A picture is never scaled up; if either side is larger than its target, KeepAspectRatio
        // fits the picture inside want, so one side may end below its target.
        if (it.image.width() <= want.width() && it.image.height() <= want.height())
            continue;
        // The key pairs the image's cacheKey with the target size. The same picture printed at two
        // sizes is therefore scaled twice, once for each size.
        const QString key = QStringLiteral("%1:%2x%3").arg(it.image.cacheKey()).arg(want.width()).arg(want.height());
        auto found = scaled.find(key);
        if (found == scaled.end())
            found = scaled.insert(key, it.image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        it.image = found.value();
    }
    return out;
}

} // namespace

namespace detail {

ExportResult writePdf(const PreparedReport &report, const QString &path, const ExportOptions &options)
{
    // Written beside the target and renamed at the end: a failed export leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, file.errorString(), {}};
    {
        // The inner block ends the painter and writer before commit, so the PDF is complete before
        // the file takes the target name.
        QPdfWriter pdf(&file);
        pdf.setResolution(int(DotsPerInch));
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        pdf.setCreator(options.creator);
        pdf.setTitle(report.name);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The report has at least one page, because exportReport checks this. The first page's
        // size must be set before begin(), since begin() opens that page.
        pdf.setPageSize(QPageSize(report.pages.first().size, QPageSize::Millimeter));
        QPainter painter;
        // Returning without commit leaves the QSaveFile uncommitted, so the target is not
        // replaced.
        if (!painter.begin(&pdf))
            return {false, QStringLiteral("the PDF writer could not start"), {}};
        QHash<QString, QImage> scaled;
        for (int i = 0; i < report.pages.size(); ++i) {
            const PreparedPage page = atPrintResolution(report.pages[i], options.pdfPictureDpi, scaled);
            // The first page is the one begin() opened. Each later page sets its own size before
            // newPage, so portrait and landscape pages can be mixed.
            if (i > 0) {
                pdf.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
                pdf.newPage();
            }
            // The target rectangle is the page size in mm times dotsPerMm, in the device dots of
            // the resolution set above.
            renderPage(painter, page, QRectF(0, 0, page.size.width() * dotsPerMm(), page.size.height() * dotsPerMm()));
        }
        painter.end();
    }
    if (!file.commit())
        return {false, file.errorString(), {}};
    return {true, {}, {path}};
}

ExportResult writeImages(const PreparedReport &report, const QString &path, const char *format, double dpi)
{
    const QFileInfo fi(path);
    ExportResult result{true, {}, {}};
    for (int i = 0; i < report.pages.size(); ++i) {
        // One page keeps the chosen name; more are numbered.
        const QString name = report.pages.size() == 1
                                 ? path
                                 : fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() +
                                       QStringLiteral("_%1.").arg(i + 1) + fi.suffix();
        QSaveFile file(name);
        // Writing stops at the first failing page. Pages already written stay on disk and are
        // returned in files together with the error.
        if (!file.open(QIODevice::WriteOnly) || !pageImage(report.pages[i], dpi).save(&file, format) ||
            !file.commit())
            return {false, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(name), file.errorString()),
                    result.files};
        result.files << name;
    }
    return result;
}

} // namespace detail

bool printReport(const PreparedReport &report, QPrinter &printer, int fromPage, int toPage)
{
    if (report.isEmpty())
        return false;
    // A fromPage of 0 means page 1. toPage is clamped to the page count, so pages 2..10 of a
    // 4-page report print pages 2, 3 and 4.
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? qMin(toPage, int(report.pages.size())) : int(report.pages.size());
    // In full-page mode the painter's origin is the paper corner rather than the printable area,
    // so the paper rectangle below covers the whole sheet.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(report.pages[first - 1].size, QPageSize::Millimeter));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int n = first; n <= last; ++n) {
        const PreparedPage &page = report.pages[n - 1];
        if (n > first) {
            printer.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
            printer.newPage();
        }
        // The paper rectangle is read again for each page because the page size may have changed.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        renderPage(painter, page, QRectF(QPointF(0, 0), paper.size()));
    }
    // The result is end()'s own, which reports whether the print job finished.
    return painter.end();
}

} // namespace platform::report
