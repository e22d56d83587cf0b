/*
 * Provides a preview dialog for a Report. PageView draws the current prepared page at the zoom and
 * reports clicks in page millimetres. PreviewWindow keeps the page number, zoom, find position and
 * marked text item, and refresh() pushes that state into the spin box, outline, zoom box and view
 * after every change. Opening a prepared file or editing a text sets m_ownPages, after which page
 * setup is refused because preparing again would replace those pages; setPagesFixed also blocks
 * opening, editing and page setup. Export, save and print all work from the report's prepared
 * pages and first pass through outputAllowed.
 */
#include "platform/report/previewwindow.h"

#include "platform/report/preparedfile.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/screenfit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace platform::report {

// The current page drawn at the zoom, cached until either changes. A click marks the text under
// it, a double click edits it.
class PageView : public QWidget
{
public:
    // Set by the window; each receives the point in page millimetres, and is called only while a
    // page is shown.
    std::function<void(const QPointF &mm)> clicked, doubleClicked;

    explicit PageView(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("pgView")); }

    // Clearing the cache makes the next paint render at the new zoom, and the fixed size lets the
    // scroll area scroll. The view keeps only the pointer, so the window calls show again whenever
    // the pages or the page number change.
    void show(const PreparedPage *page, double zoom, const QRectF &mark)
    {
        m_page = page;
        m_zoom = zoom;
        m_mark = mark;
        m_cache = QImage();
        if (page)
            setFixedSize(pixelSize());
        update();
    }
    // For A4 at zoom 1, 210 / 25.4 × 96 ≈ 793.7 rounds to 794 px, and 297 mm ≈ 1122.5 rounds to
    // 1123 px.
    QSize pixelSize() const
    {
        if (!m_page)
            return QSize(1, 1);
        const double dpi = 96.0 * m_zoom;
        return QSize(qRound(m_page->size.width() / 25.4 * dpi), qRound(m_page->size.height() / 25.4 * dpi));
    }

protected:
    // Divides by the widget's pixels per page millimetre, the same factor the mark is painted
    // with; 794 px over 210 mm gives about 3.78.
    QPointF toMm(const QPointF &pos) const
    {
        const double k = m_page ? width() / m_page->size.width() : 1.0;
        return pos / k;
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (m_page && e->button() == Qt::LeftButton && clicked)
            clicked(toMm(e->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (m_page && e->button() == Qt::LeftButton && doubleClicked)
            doubleClicked(toMm(e->position()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!m_page)
            return;
        const qreal ratio = devicePixelRatioF();
        // Rendered at device pixels (zoom times ratio) and tagged with the ratio, so it draws at
        // its logical size but stays sharp on high-density screens; it is rebuilt only after
        // show() clears it.
        if (m_cache.isNull()) {
            m_cache = pageImage(*m_page, 96.0 * m_zoom * ratio);
            m_cache.setDevicePixelRatio(ratio);
        }
        p.drawImage(QPoint(0, 0), m_cache);
        // The mark is scaled from millimetres with the same factor as clicks, then filled
        // translucently and outlined.
        if (m_mark.isValid()) {
            const double k = width() / m_page->size.width();
            QRectF r(m_mark.x() * k, m_mark.y() * k, m_mark.width() * k, m_mark.height() * k);
            p.fillRect(r, QColor(255, 200, 0, 90));
            p.setPen(QPen(QColor(230, 120, 0), 1.5));
            p.drawRect(r);
        }
    }

private:
    const PreparedPage *m_page = nullptr;
    double m_zoom = 1;
    QRectF m_mark;
    QImage m_cache;
};

PreviewWindow::PreviewWindow(Report &report, DialogService &dialogs, QWidget *parent, const PreviewTexts &texts)
    : QDialog(parent), m_report(report), m_dialogs(dialogs), m_texts(texts)
{
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(report.title().isEmpty() ? report.preparedName() : report.title());
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Two tool bars, side by side where the window is wide enough and one above the other where
    // it is not, so that no button hides behind a tool bar's overflow.
    auto *bars = new QWidget(this);
    bars->setObjectName(QStringLiteral("pnlToolBars"));
    // resizeEvent switches this layout between side by side and stacked.
    m_bars = new QBoxLayout(QBoxLayout::LeftToRight, bars);
    m_bars->setContentsMargins(0, 0, 0, 0);
    m_bars->setSpacing(0);
    auto *bar = new QToolBar(bars);
    bar->setObjectName(QStringLiteral("tbPreview"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pagesBar = new QToolBar(bars);
    m_pagesBar->setObjectName(QStringLiteral("tbPages"));
    m_pagesBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_bars->addWidget(bar);
    m_bars->addWidget(m_pagesBar, 1);
    m_toolBar = bar;
    layout->addWidget(bars);
    // Before anything is printed: which pictures will print as missing.
    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("lblMissingPictures"));
    m_missing->setWordWrap(true);
    m_missing->setTextFormat(Qt::PlainText);
    m_missing->setStyleSheet(QStringLiteral("QLabel{background:#fff3cd;color:#664d03;padding:4px 8px;}"));
    // Each picture with the reason it is left out (gone, too large, not a picture).
    const QList<MissingPicture> missing = report.missingPictureReasons();
    // The text's %s is replaced by the list of missing pictures; the banner shows only when the
    // list is not empty.
    m_missing->setText(QString(m_texts.picturesMissing).replace(QStringLiteral("%s"), listMissing(missing)));
    m_missing->setVisible(!missing.isEmpty());
    layout->addWidget(m_missing);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splPreview"));
    m_outline = new QListWidget(split);
    m_outline->setObjectName(QStringLiteral("lstOutline"));
    // Outline rows count from 0 and pages from 1. The check, together with the blocker in refresh,
    // keeps page changes from feeding back.
    connect(m_outline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row + 1 != m_current)
            setCurrentPage(row + 1);
    });
    m_scroll = new QScrollArea(split);
    m_scroll->setObjectName(QStringLiteral("sbxPages"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PageView(m_scroll);
    // A click marks the topmost text at the point, or clears the mark when there is none, because
    // textAt then gives -1.
    m_view->clicked = [this](const QPointF &mm) { markText(textAt(mm)); };
    // Marking first makes editMarked work on the item under the pointer.
    m_view->doubleClicked = [this](const QPointF &mm) {
        markText(textAt(mm));
        editMarked();
    };
    m_scroll->setWidget(m_view);
    split->addWidget(m_outline);
    split->addWidget(m_scroll);
    split->setStretchFactor(1, 1);
    split->setSizes({130, 870});
    layout->addWidget(split, 1);
    // Must run before refresh, which uses the spin box, label, zoom box and actions made here.
    buildToolBar(bar);
    platform::widgets::fitToScreen(this, QSize(1000, 760), 0.9);
    rebuildOutline();
    refresh();
}

PreviewWindow::~PreviewWindow() = default;

QString &PreviewWindow::lastExportFolder()
{
    static QString folder;
    return folder;
}

void PreviewWindow::buildToolBar(QToolBar *bar)
{
    QToolBar *to = bar;
    // to is captured by reference, so reassigning it later sends the following actions to the
    // pages bar.
    auto add = [&](const char *name, const QString &text, auto slot, const QKeySequence &key = {}) {
        QAction *a = to->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actOpen", m_texts.open, [this] { open(); }, QKeySequence::Open);
    add("actSave", m_texts.save, [this] { save(); }, QKeySequence::Save);
    add("actPrint", m_texts.print, [this] { print(); }, QKeySequence::Print);
    auto *exportButton = new QToolButton(bar);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setText(m_texts.exportTo);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(exportButton);
    const struct {
        const char *name;
        ExportFormat format;
    } kinds[] = {{"actExportPdf", ExportFormat::Pdf}, {"actExportHtml", ExportFormat::Html},
                 {"actExportXlsx", ExportFormat::Xlsx}, {"actExportRtf", ExportFormat::Rtf},
                 {"actExportPng", ExportFormat::Png},  {"actExportBmp", ExportFormat::Bmp}};
    for (const auto &k : kinds) {
        // Each menu entry is labelled with its format's file filter.
        QAction *a = menu->addAction(exportFilter(k.format));
        a->setObjectName(QLatin1String(k.name));
        const ExportFormat f = k.format;
        connect(a, &QAction::triggered, this, [this, f] { exportWith(f); });
    }
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);
    add("actQuickExport", m_texts.quickExport, [this] { quickExport(); });
    m_pageSetupAction = add("actPageSetup", m_texts.pageSetup, [this] { pageSetup(); });
    m_editAction = add("actEdit", m_texts.edit, [this] { editMarked(); });
    QAction *outline = add("actOutline", m_texts.outline, [this](bool on) { m_outline->setVisible(on); });
    outline->setCheckable(true);
    outline->setChecked(true);
    bar->addSeparator();
    // Each step divides or multiplies by 1.25, clamped by setZoom: 100% → 125% → 156%.
    add("actZoomOut", m_texts.zoomOut, [this] { setZoom(m_zoom / 1.25); }, QKeySequence::ZoomOut);
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cbbZoom"));
    // The item data is the zoom factor; -1 and -2 mark the two fit entries.
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    m_zoomBox->addItem(m_texts.pageWidth, -1.0);
    m_zoomBox->addItem(m_texts.wholePage, -2.0);
    // Index 2 is the 100% entry.
    m_zoomBox->setCurrentIndex(2);
    // activated fires only on the user's choice, not when refresh sets the index.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const double z = m_zoomBox->itemData(i).toDouble();
        if (z == -1.0)
            fitPageWidth();
        else if (z == -2.0)
            fitWholePage();
        else
            setZoom(z);
    });
    bar->addWidget(m_zoomBox);
    add("actZoomIn", m_texts.zoomIn, [this] { setZoom(m_zoom * 1.25); }, QKeySequence::ZoomIn);
    to = m_pagesBar; // the pages, finding and closing
    bar = m_pagesBar;
    add("actFirst", m_texts.first, [this] { setCurrentPage(1); }, QKeySequence(Qt::CTRL | Qt::Key_Home));
    add("actPrior", m_texts.prior, [this] { setCurrentPage(m_current - 1); }, QKeySequence(Qt::Key_PageUp));
    m_page = new QSpinBox(bar);
    m_page->setObjectName(QStringLiteral("spnPage"));
    m_page->setMinimum(1);
    // refresh blocks this box's signals while it sets the value, so only the user's changes reach
    // setCurrentPage.
    connect(m_page, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != m_current)
            setCurrentPage(v);
    });
    bar->addWidget(m_page);
    m_pages = new QLabel(bar);
    m_pages->setObjectName(QStringLiteral("lblPages"));
    m_pages->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(m_pages);
    add("actNext", m_texts.next, [this] { setCurrentPage(m_current + 1); }, QKeySequence(Qt::Key_PageDown));
    add("actLast", m_texts.last, [this] { setCurrentPage(pageCount()); }, QKeySequence(Qt::CTRL | Qt::Key_End));
    bar->addSeparator();
    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setPlaceholderText(m_texts.find);
    m_find->setMaximumWidth(180);
    bar->addWidget(m_find);
    // An empty field does nothing. A search that finds nothing anywhere in the report says so in a
    // message.
    auto findAction = add("actFind", m_texts.findNext, [this] {
        if (!m_find->text().isEmpty() && !findNext(m_find->text()))
            m_dialogs.message(this, DialogService::Icon::Information, m_texts.infoCaption,
                              QString(m_texts.notFound).replace(QStringLiteral("%s"), m_find->text()));
    });
    connect(m_find, &QLineEdit::returnPressed, findAction, &QAction::trigger);
    findAction->setShortcut(QKeySequence::FindNext);
    bar->addSeparator();
    add("actClose", m_texts.close, [this] { reject(); });
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The bars sit side by side only when the window is as wide as both preferred widths together;
    // otherwise they stack.
    const bool wide = width() >= m_toolBar->sizeHint().width() + m_pagesBar->sizeHint().width();
    m_bars->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

int PreviewWindow::pageCount() const { return m_report.pageCount(); }
int PreviewWindow::currentPage() const { return m_current; }
double PreviewWindow::zoom() const { return m_zoom; }

void PreviewWindow::setCurrentPage(int page)
{
    const int n = pageCount();
    if (n == 0)
        return;
    // Clamped, so Prior on page 1 and Next on the last page stay put.
    page = qBound(1, page, n);
    // A mark or find highlight belongs to one page and is dropped when the page changes.
    if (page != m_current) {
        m_foundRect = QRectF();
        m_markItem = -1;
    }
    m_current = page;
    refresh();
    // A newly shown page starts at its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void PreviewWindow::setZoom(double zoom)
{
    // The zoom is limited to 10% through 800%.
    m_zoom = qBound(0.1, zoom, 8.0);
    refresh();
}

void PreviewWindow::fitPageWidth()
{
    if (pageCount() == 0)
        return;
    const QSizeF mm = m_report.page(m_current - 1).size;
    // Leaves 8 px and the vertical scroll bar's width. With a 900 px viewport and a 17 px bar, 875
    // px over A4's 793.7 px at zoom 1 gives about 1.10.
    const int room = m_scroll->viewport()->width() - 8 - m_scroll->verticalScrollBar()->sizeHint().width();
    setZoom(room / (mm.width() / 25.4 * 96.0));
}

void PreviewWindow::fitWholePage()
{
    if (pageCount() == 0)
        return;
    const QSizeF mm = m_report.page(m_current - 1).size;
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    // The smaller of the two ratios, so both the width and the height fit.
    setZoom(qMin(room.width() / (mm.width() / 25.4 * 96.0), room.height() / (mm.height() / 25.4 * 96.0)));
}

void PreviewWindow::refresh()
{
    const int n = pageCount();
    // The page is 0 when there are no pages, and is otherwise kept in range.
    m_current = n == 0 ? 0 : qBound(1, m_current, n);
    {
        // Blockers stop these updates from calling setCurrentPage back.
        const QSignalBlocker block(m_page);
        m_page->setMaximum(qMax(1, n));
        m_page->setValue(qMax(1, m_current));
    }
    m_pages->setText(QString(m_texts.ofPages).replace(QStringLiteral("%s"), QString::number(n)));
    // m_foundRect holds both a find hit and a clicked mark.
    m_view->show(n ? &m_report.page(m_current - 1) : nullptr, m_zoom, m_foundRect);
    {
        const QSignalBlocker block(m_outline);
        m_outline->setCurrentRow(m_current - 1);
    }
    m_editAction->setEnabled(m_markItem >= 0 && !m_fixed);
    m_pageSetupAction->setEnabled(!m_ownPages && !m_fixed);
    const int percent = qRound(m_zoom * 100);
    // findData matches only listed zooms. 1.25 finds the 125% entry, while 1.5625 rounds to 156,
    // finds nothing and gives index -1, so the placeholder "156%" shows.
    const int i = m_zoomBox->findData(percent / 100.0);
    // A zoom between the listed ones shows as the box's placeholder.
    m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(percent));
    m_zoomBox->setCurrentIndex(i);
}

bool PreviewWindow::findNext(const QString &text)
{
    const auto &pages = m_report.prepared().pages;
    if (text.isEmpty() || pages.isEmpty())
        return false;
    // New search text starts again before the first item of the first page.
    if (text != m_findText) {
        m_findText = text;
        m_findPage = 0;
        m_findItem = -1;
    }
    // From after the last hit to the end, then from the start up to it.
    const int total = [&] {
        int t = 0;
        for (const auto &p : pages)
            t += int(p.items.size());
        return t;
    }();
    int page = m_findPage, item = m_findItem;
    // Checks at most total + 1 items, so a search with no match stops after one full wrap.
    for (int step = 0; step <= total; ++step) {
        ++item;
        while (page < pages.size() && item >= pages[page].items.size()) {
            ++page;
            item = 0;
        }
        // Past the end, the search wraps to the first item of the first non-empty page; with no
        // items anywhere it fails.
        if (page >= pages.size()) {
            page = 0;
            item = 0;
            while (page < pages.size() && pages[page].items.isEmpty())
                ++page;
            if (page >= pages.size())
                return false;
        }
        const PreparedItem &it = pages[page].items[item];
        QString shown = it.text;
        // Rich text is searched as plain text, so tag and attribute names never match.
        if (it.kind == PreparedItem::Kind::RichText)
            shown = QTextDocumentFragment::fromHtml(shown).toPlainText();
        if ((it.kind == PreparedItem::Kind::Text || it.kind == PreparedItem::Kind::RichText) &&
            shown.contains(text, Qt::CaseInsensitive)) {
            m_findPage = page;
            m_findItem = item;
            m_current = page + 1;
            m_foundRect = it.rect;
            // Only plain Text hits become the marked item that can be edited; rich text hits are
            // highlighted only.
            m_markItem = it.kind == PreparedItem::Kind::Text ? item : -1;
            refresh();
            // Scrolls so the centre of the hit shows with 50 px and 80 px of margin.
            const double k = m_view->width() / pages[page].size.width();
            m_scroll->ensureVisible(qRound(it.rect.center().x() * k), qRound(it.rect.center().y() * k), 50, 80);
            return true;
        }
    }
    return false;
}

bool PreviewWindow::exportWith(ExportFormat format)
{
    QString folder = lastExportFolder();
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Proposes the last folder, the cleaned prepared name and the format's suffix.
    const auto path = m_dialogs.saveFile(this, m_texts.exportTo,
                                         folder + QLatin1Char('/') + fileBase() + QLatin1Char('.') + exportSuffix(format),
                                         exportFilter(format));
    if (!path)
        return false;
    QString file = *path;
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + exportSuffix(format);
    // Nothing is written unless outputAllowed accepts the format and path.
    if (!outputAllowed(exportSuffix(format), file))
        return false;
    const ExportResult r = exportReport(m_report.prepared(), format, file);
    if (!r.ok) {
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                          QString(m_texts.exportFailed).replace(QStringLiteral("%s"), r.error));
        return false;
    }
    // The folder is remembered only after a successful export.
    lastExportFolder() = QFileInfo(file).absolutePath();
    return true;
}

QString PreviewWindow::fileBase() const
{
    QString base = m_report.preparedName();
    // Characters not allowed in Windows file names become underscores, so "A/B: x" becomes "A_B_
    // x".
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return base.isEmpty() ? QStringLiteral("report") : base;
}

QString PreviewWindow::quickExport()
{
    if (pageCount() == 0)
        return {};
    QString folder = lastExportFolder();
    // Asks for a folder only when none is remembered or the remembered one is gone.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const auto chosen = m_dialogs.chooseFolder(this, m_texts.quickExport, QDir::homePath());
        if (!chosen || chosen->isEmpty())
            return {};
        folder = *chosen;
    }
    // Never over an earlier export: "name (2).pdf", "name (3).pdf" …
    const QDir dir(folder);
    QString file = dir.filePath(fileBase() + QStringLiteral(".pdf"));
    // If "report.pdf" exists, "report (2).pdf" is tried, then "report (3).pdf", and so on.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(fileBase()).arg(n));
    if (!outputAllowed(QStringLiteral("pdf"), file))
        return {};
    const ExportResult r = exportReport(m_report.prepared(), ExportFormat::Pdf, file);
    if (!r.ok) {
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                          QString(m_texts.exportFailed).replace(QStringLiteral("%s"), r.error));
        return {};
    }
    lastExportFolder() = folder;
    m_dialogs.message(this, DialogService::Icon::Information, m_texts.infoCaption,
                      QString(m_texts.exported).replace(QStringLiteral("%s"), QDir::toNativeSeparators(file)));
    return file;
}

bool PreviewWindow::openPrepared(const QString &path)
{
    QString error;
    const auto opened = readPreparedFile(path, &error);
    if (!opened) {
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                          QString(m_texts.openFailed)
                              .replace(QStringLiteral("%s"), QDir::toNativeSeparators(path) + QStringLiteral(": ") + error));
        return false;
    }
    // Replaces the prepared pages only; the template stays as it was.
    m_report.setPrepared(*opened);
    m_missing->hide(); // the file carries its own pictures
    // Page setup is now refused, because preparing again would discard the opened pages.
    m_ownPages = true;
    m_current = 1;
    m_markItem = -1;
    m_foundRect = QRectF();
    m_findText.clear();
    setWindowTitle(opened->name);
    rebuildOutline();
    refresh();
    return true;
}

bool PreviewWindow::savePrepared(const QString &path)
{
    QString error;
    if (!outputAllowed(QStringLiteral("prepared"), path))
        return false;
    if (writePreparedFile(m_report.prepared(), path, &error))
        return true;
    m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption,
                      QString(m_texts.saveFailed)
                          .replace(QStringLiteral("%s"), QDir::toNativeSeparators(path) + QStringLiteral(": ") + error));
    return false;
}

void PreviewWindow::setPagesFixed(bool fixed)
{
    m_fixed = fixed;
    // Found by object name, since the window keeps no member for it.
    if (QAction *open = findChild<QAction *>(QStringLiteral("actOpen")))
        open->setEnabled(!fixed);
    refresh();
}

void PreviewWindow::open()
{
    if (m_fixed)
        return;
    const QString folder = lastExportFolder().isEmpty() ? QDir::homePath() : lastExportFolder();
    if (const auto path = m_dialogs.openFile(this, m_texts.open, folder, m_texts.preparedFilter))
        openPrepared(*path);
}

void PreviewWindow::save()
{
    const QString folder = lastExportFolder().isEmpty() ? QDir::homePath() : lastExportFolder();
    const auto path = m_dialogs.saveFile(this, m_texts.save,
                                         folder + QLatin1Char('/') + fileBase() + QLatin1Char('.') +
                                             QLatin1String(PreparedFileSuffix),
                                         m_texts.preparedFilter);
    if (!path)
        return;
    QString file = *path;
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + QLatin1String(PreparedFileSuffix);
    // This calls the member savePrepared, which shows its own errors, not the free function.
    if (savePrepared(file))
        lastExportFolder() = QFileInfo(file).absolutePath();
}

// Only plain Text items are hit, not rich text or pictures; -1 means none.
int PreviewWindow::textAt(const QPointF &mm) const
{
    if (pageCount() == 0)
        return -1;
    const auto &items = m_report.page(m_current - 1).items;
    // The last drawn is on top.
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[i].kind == PreparedItem::Kind::Text && items[i].rect.contains(mm))
            return i;
    return -1;
}

void PreviewWindow::markText(int item)
{
    // An out-of-range index, such as -1 from textAt, clears the mark.
    const int n = pageCount() ? int(m_report.page(m_current - 1).items.size()) : 0;
    m_markItem = item >= 0 && item < n ? item : -1;
    // The mark reuses m_foundRect, so the view highlights it the same way as a find hit.
    m_foundRect = m_markItem >= 0 ? m_report.page(m_current - 1).items[m_markItem].rect : QRectF();
    refresh();
}

bool PreviewWindow::editMarked()
{
    if (m_fixed || m_markItem < 0 || pageCount() == 0)
        return false;
    const QString before = m_report.page(m_current - 1).items[m_markItem].text;
    const std::optional<QString> after = m_dialogs.editText(this, m_texts.editCaption, before);
    // Cancelling, or leaving the text unchanged, changes nothing and does not set m_ownPages.
    if (!after || *after == before)
        return false;
    m_report.setPreparedText(m_current - 1, m_markItem, *after);
    // Edited pages would be lost by preparing again, so page setup is now refused.
    m_ownPages = true;
    refresh();
    return true;
}

void PreviewWindow::rebuildOutline()
{
    const QSignalBlocker block(m_outline);
    m_outline->clear();
    for (int i = 1; i <= pageCount(); ++i)
        m_outline->addItem(QString(m_texts.outlinePage).replace(QStringLiteral("%s"), QString::number(i)));
}

bool PreviewWindow::applyPageLayout(const QSizeF &paperMm, bool landscape, const QMarginsF &marginsMm)
{
    if (m_ownPages || m_fixed)
        return false; // preparing again would drop the corrections or the opened pages
    ReportTemplate t = m_report.reportTemplate();
    const ReportTemplate before = t;
    // Every template page gets the same paper, orientation and margins.
    for (ReportPage &p : t.pages) {
        p.paper = paperMm;
        p.landscape = landscape;
        p.margins = marginsMm;
    }
    m_report.setTemplate(t);
    // When preparing fails, the earlier template is restored and prepared again, so the pages
    // match the template.
    if (!m_report.prepare()) {
        m_report.setTemplate(before);
        m_report.prepare();
        return false;
    }
    m_foundRect = QRectF();
    m_markItem = -1;
    m_findText.clear();
    rebuildOutline();
    refresh();
    return true;
}

bool PreviewWindow::printTo(QPrinter &printer, int fromPage, int toPage)
{
    return printReport(m_report.prepared(), printer, fromPage, toPage);
}

void PreviewWindow::print()
{
    // HighResolution prints at the printer's own resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.preparedName());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, qMax(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted || !outputAllowed(QStringLiteral("print"), QString()))
        return;
    // Without a chosen page range, both bounds go to printReport as 0.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!printTo(printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0))
        m_dialogs.message(this, DialogService::Icon::Error, m_texts.errorCaption, m_texts.printFailed);
}

void PreviewWindow::pageSetup()
{
    if (m_report.reportTemplate().pages.isEmpty())
        return;
    // The dialog starts from the first template page, and its result is applied to every page
    // through applyPageLayout.
    const ReportPage &p = m_report.reportTemplate().pages.first();
    QPrinter printer;
    printer.setPageLayout(QPageLayout(QPageSize(p.paper, QPageSize::Millimeter),
                                      p.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, p.margins,
                                      QPageLayout::Millimeter));
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPageLayout layout = printer.pageLayout();
    applyPageLayout(layout.pageSize().size(QPageSize::Millimeter), layout.orientation() == QPageLayout::Landscape,
                    layout.margins(QPageLayout::Millimeter));
}

} // namespace platform::report
