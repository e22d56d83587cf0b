#pragma once
// The modal preview of a prepared report: page navigation, zoom, find, print through the
// system's print dialog, page setup and export to every format.

#include "platform/report/exports.h"
#include "platform/report/report.h"

#include <QDialog>
#include <QImage>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace platform {
class DialogService;
}

namespace platform::report {

// Captions of the window, given by the program in its language.
struct PreviewTexts {
    QString print = QStringLiteral("Print"), exportTo = QStringLiteral("Export"),
            pageSetup = QStringLiteral("Page setup"), zoomIn = QStringLiteral("Zoom in"),
            zoomOut = QStringLiteral("Zoom out"), pageWidth = QStringLiteral("Page width"),
            wholePage = QStringLiteral("Whole page"), first = QStringLiteral("First page"),
            prior = QStringLiteral("Previous page"), next = QStringLiteral("Next page"),
            last = QStringLiteral("Last page"), find = QStringLiteral("Find"), findNext = QStringLiteral("Find next"),
            notFound = QStringLiteral("\"%s\" was not found."), ofPages = QStringLiteral("/ %n"),
            exportFailed = QStringLiteral("The report could not be exported: %s"),
            printFailed = QStringLiteral("The report could not be printed."), close = QStringLiteral("Close");
    QString errorCaption = QStringLiteral("Error"), infoCaption = QStringLiteral("Information");
};

class PageView;

class PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    PreviewWindow(Report &report, DialogService &dialogs, QWidget *parent = nullptr, const PreviewTexts &texts = {});
    ~PreviewWindow() override;

    int pageCount() const;
    int currentPage() const; // 1-based
    void setCurrentPage(int page);
    double zoom() const; // 1.0 = paper size on a 96 dpi screen
    void setZoom(double zoom);
    void fitPageWidth();
    void fitWholePage();
    // Finds text from after the last hit (from the start when the text changed); shows its page
    // and marks it. False when it is nowhere.
    bool findNext(const QString &text);
    QRectF foundRect() const { return m_foundRect; } // mm on the current page

    // Asks for a file name (the report's name as default) and writes it; false when cancelled
    // or failed (the failure shown).
    bool exportWith(ExportFormat format);
    // Changes the paper and margins of every template page and prepares again.
    bool applyPageLayout(const QSizeF &paperMm, bool landscape, const QMarginsF &marginsMm);
    // Prints on a printer that is set up (the print dialog has run).
    bool printTo(QPrinter &printer, int fromPage = 0, int toPage = 0);
    void print();     // the system's print dialog, then printing
    void pageSetup(); // the system's page setup dialog

    // Where exports were written last (remembered while the program runs).
    static QString &lastExportFolder();

private:
    Report &m_report;
    DialogService &m_dialogs;
    PreviewTexts m_texts;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pages = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_find = nullptr;
    double m_zoom = 1.0;
    int m_current = 1;
    QString m_findText;
    int m_findPage = 0, m_findItem = -1;
    QRectF m_foundRect;

    void buildToolBar(QToolBar *bar);
    void refresh();
};

} // namespace platform::report
