#pragma once
// The modal preview of a prepared report: page navigation with an outline of the pages, zoom,
// find, print through the system's print dialog, page setup, export to every format and a quick
// export to PDF, opening and saving prepared reports, and correcting a text before printing.

#include "platform/report/exports.h"
#include "platform/report/report.h"

#include <QDialog>

#include <functional>
#include <QImage>

class QAction;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace platform {
class DialogService;
}

namespace platform::report {

// Captions of the window, given by the program in its language. "%s" is replaced by the value.
struct PreviewTexts {
    QString print = QStringLiteral("Print"), exportTo = QStringLiteral("Export"),
            quickExport = QStringLiteral("Quick export"), open = QStringLiteral("Open"), save = QStringLiteral("Save"),
            pageSetup = QStringLiteral("Page setup"), zoomIn = QStringLiteral("Zoom in"),
            zoomOut = QStringLiteral("Zoom out"), pageWidth = QStringLiteral("Page width"),
            wholePage = QStringLiteral("Whole page"), first = QStringLiteral("First page"),
            prior = QStringLiteral("Previous page"), next = QStringLiteral("Next page"),
            last = QStringLiteral("Last page"), outline = QStringLiteral("Outline"), edit = QStringLiteral("Edit"),
            find = QStringLiteral("Find"), findNext = QStringLiteral("Find next"),
            notFound = QStringLiteral("\"%s\" was not found."), ofPages = QStringLiteral("/ %s"),
            outlinePage = QStringLiteral("Page %s"), editCaption = QStringLiteral("Edit text"),
            preparedFilter = QStringLiteral("Prepared report (*.lrp)"),
            exportFailed = QStringLiteral("The report could not be exported: %s"),
            exported = QStringLiteral("The report was saved as %s"),
            openFailed = QStringLiteral("The report file could not be opened: %s"),
            saveFailed = QStringLiteral("The report file could not be saved: %s"),
            printFailed = QStringLiteral("The report could not be printed."), close = QStringLiteral("Close"),
            picturesMissing = QStringLiteral("These pictures are missing or unreadable: %s");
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
    // Writes a PDF named after the report into the last export folder (asked for once) without
    // further questions; the file written, or empty.
    QString quickExport();
    // Prepared report files: the pages as they are shown, corrections included. A file that
    // cannot be read is refused with the reason and the report shown stays.
    bool openPrepared(const QString &path);
    bool savePrepared(const QString &path);
    void open(); // asks for the file
    void save();

    // The text object under a point of the current page (mm), or -1.
    int textAt(const QPointF &mm) const;
    // Marks a text of the current page (-1: none); Edit works on the marked text.
    void markText(int item);
    // Asks for the marked text's new wording and puts it on the page; false when nothing is marked.
    bool editMarked();
    // Pages that must print as they are (a document kept as it was handed out): no text is
    // edited, no page laid out again and no other file opened in their place.
    void setPagesFixed(bool fixed);
    bool pagesFixed() const { return m_fixed; }
    // Changes the paper and margins of every template page and prepares again.
    bool applyPageLayout(const QSizeF &paperMm, bool landscape, const QMarginsF &marginsMm);
    // Prints on a printer that is set up (the print dialog has run).
    bool printTo(QPrinter &printer, int fromPage = 0, int toPage = 0);
    void print();     // the system's print dialog, then printing
    void pageSetup(); // the system's page setup dialog

    // Where exports were written last (remembered while the program runs).
    static QString &lastExportFolder();

    // Asked before the report leaves the window: printed (kind "print", no path), exported
    // (its suffix, e.g. "pdf") or saved as a prepared file ("prepared"); false stops it.
    using OutputGuard = std::function<bool(const QString &kind, const QString &path)>;
    void setOutputGuard(OutputGuard guard) { m_outputGuard = std::move(guard); }

private:
    bool outputAllowed(const QString &kind, const QString &path) { return !m_outputGuard || m_outputGuard(kind, path); }
    OutputGuard m_outputGuard;
    Report &m_report;
    DialogService &m_dialogs;
    PreviewTexts m_texts;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_page = nullptr;
    QLabel *m_pages = nullptr;
    QLabel *m_missing = nullptr; // the pictures the report names but could not read
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_find = nullptr;
    QBoxLayout *m_bars = nullptr; // the two tool bars' row, or column on a narrow window
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_pagesBar = nullptr;
    QListWidget *m_outline = nullptr;
    QAction *m_pageSetupAction = nullptr, *m_editAction = nullptr;
    double m_zoom = 1.0;
    int m_current = 1;
    QString m_findText;
    int m_findPage = 0, m_findItem = -1;
    int m_markItem = -1; // on the current page
    QRectF m_foundRect;
    // Pages opened from a file or corrected by hand are not prepared again from the template.
    bool m_ownPages = false;
    bool m_fixed = false;

    void buildToolBar(QToolBar *bar);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildOutline();
    QString fileBase() const;
};

} // namespace platform::report
