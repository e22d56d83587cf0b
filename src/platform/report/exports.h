#pragma once
// Writing a prepared report to files: PDF (text selectable, pictures at print resolution and
// high quality), HTML with PNG pictures beside it, an .xlsx workbook with one sheet per page, RTF with
// PNG pictures laid out page by page, and one PNG or BMP picture per page.

#include "platform/report/prepared.h"

#include <QString>
#include <QStringList>

class QPrinter;

namespace platform::report {

enum class ExportFormat { Pdf, Html, Xlsx, Rtf, Png, Bmp };

struct ExportOptions {
    double imageDpi = 150; // page pictures
    // Pictures in a PDF: finer than this at their printed size they are scaled down to it; the
    // eye cannot tell more on paper, and a report with four camera frames stays small.
    double pdfPictureDpi = 300;
    QString creator = QStringLiteral("Lumora");
};

struct ExportResult {
    bool ok = false;
    QString error;
    QStringList files; // what was written
};

ExportResult exportReport(const PreparedReport &report, ExportFormat format, const QString &path,
                          const ExportOptions &options = {});

// The file extension and a file-dialog filter for a format.
QString exportSuffix(ExportFormat format);
QString exportFilter(ExportFormat format);

// Prints pages fromPage..toPage (1-based, 0 for all) on a printer that is set up already.
bool printReport(const PreparedReport &report, QPrinter &printer, int fromPage = 0, int toPage = 0);

namespace detail {
ExportResult writePdf(const PreparedReport &report, const QString &path, const ExportOptions &options);
ExportResult writeHtml(const PreparedReport &report, const QString &path);
ExportResult writeRtf(const PreparedReport &report, const QString &path);
ExportResult writeXlsx(const PreparedReport &report, const QString &path);
ExportResult writeImages(const PreparedReport &report, const QString &path, const char *format, double dpi);
} // namespace detail

} // namespace platform::report
