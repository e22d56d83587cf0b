/*
 * Shows the result of a saved query in a read-only grid bound to TDMSQL's result dataset, together
 * with the query title, its parameters, maker, date and row count. The font, colour, row height
 * and per-column properties come from the query and column-property datasets and are applied again
 * after each re-run. Font and row-height changes are saved back through TDMSQL. Print, preview and
 * export build their output from the grid as it is shown, so hidden columns, titles, widths and
 * formatted texts carry over. Output leaving the preview, and file exports, are recorded through
 * TDMSQL's audit first.
 */
#include "queries/uquery_table.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/report/gridprint.h"
#include "platform/report/previewwindow.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "queries/uquery_export.h"
#include "queries/uquery_param.h"
#include "reports/ureportwindows.h"

#include <QDateTime>
#include <QEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace rpt = platform::report;

namespace {

QPixmap icon32(const TDMCTRL &ctrl, const char *name)
{
    return ctrl.ImageList32().value(int(IconNames32().indexOf(QString::fromLatin1(name))));
}

// Codes 1 and 2 select right and centre; every other code, including 0, gives left, and each is
// vertically centred.
Qt::Alignment alignOf(int code)
{
    switch (code) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

rpt::HAlign hAlignOf(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return rpt::HAlign::Right;
    if (a & Qt::AlignHCenter)
        return rpt::HAlign::Center;
    return rpt::HAlign::Left;
}

// A display format as the column properties write it: a number picture ("0.00", "#,##0") or a
// date picture ("yyyy-mm-dd hh:nn").
platform::data::DatasetModel::Formatter formatterOf(const QString &fmt)
{
    // A 0 or # marks a number picture, and any other text is treated as a date picture. Decimals
    // are the characters after the first dot: for "#,##0.00" the dot is at 5, so 8 - 5 - 1 = 2.
    if (fmt.contains(QLatin1Char('0')) || fmt.contains(QLatin1Char('#'))) {
        const int dot = int(fmt.indexOf(QLatin1Char('.')));
        const int decimals = dot < 0 ? 0 : int(fmt.size()) - dot - 1;
        const bool groups = fmt.contains(QLatin1Char(','));
        return [decimals, groups](const QVariant &v) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            // Values that do not convert to a number are shown as their plain text.
            if (!v.isValid() || !ok)
                return v.toString();
            QString s = QString::number(d, 'f', decimals);
            if (groups) {
                const int point = int(s.indexOf(QLatin1Char('.')));
                // Commas go in every three digits leftwards from the point, stopping before a
                // leading minus. 1234567.891 becomes "1234567.89", then "1234,567.89" at index 4,
                // then "1,234,567.89" at index 1. "-1234.00" becomes "-1,234.00".
                for (int i = (point < 0 ? int(s.size()) : point) - 3; i > (s.startsWith(QLatin1Char('-')) ? 1 : 0); i -= 3)
                    s.insert(i, QLatin1Char(','));
            }
            return s;
        };
    }
    QString qt = fmt;
    // The order matters: mm becomes MM (month) before nn becomes mm (minutes), or the minutes
    // would also turn into months. "yyyy-mm-dd hh:nn" becomes "yyyy-MM-dd HH:mm".
    qt.replace(QStringLiteral("mm"), QStringLiteral("MM")).replace(QStringLiteral("nn"), QStringLiteral("mm"))
        .replace(QStringLiteral("hh"), QStringLiteral("HH"));
    return [qt](const QVariant &v) {
        const QString s = v.toString();
        // The full timestamp is tried first, then the first ten characters as a date at midnight;
        // if neither parses, the text is shown unchanged.
        QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return dt.isValid() ? dt.toString(qt) : s;
    };
}

} // namespace

TfrmQueryTable::TfrmQueryTable(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists), m_grid(new platform::widgets::DBGrid(this))
{
    const TLang &L = ctrl.Lang;
    setObjectName(QStringLiteral("frmQueryTable"));
    // The query dataset must already be positioned on the query being shown, since the title and
    // the layout below are read from it.
    const QString title = sql.CaptionText(sql.FDQryQuery.asString(QStringLiteral("title")));
    setWindowTitle(L.Win_querytable_cap + title);
    resize(1000, 640);

    auto *bar = new QHBoxLayout;
    struct Tool {
        const char *name;
        QString text;
        const char *icon;
        // Only tools with a void member are wired in the loop; Export and Locate return bool and
        // Close goes to reject, so those three are connected by object name below.
        void (TfrmQueryTable::*run)();
    };
    const Tool tools[] = {
        {"btnSet", L.Btn_set, "ico_printer_set_32", &TfrmQueryTable::PrintSetup},
        {"btnPreview", L.Btn_preview, "ico_preview_32", &TfrmQueryTable::Preview},
        {"btnPrint", L.Btn_print, "ico_print_32", &TfrmQueryTable::Print},
        {"btnExport", L.Btn_export, "ico_table_exp_xls_32", nullptr},
        {"btnQuery", L.Btn_query, "ico_search_32", &TfrmQueryTable::Query},
        {"btnLocate", L.Btn_locate, "ico_row_locate_32", nullptr},
        {"btnFont", L.Btn_font, "ico_font_style_32", &TfrmQueryTable::ChooseFont},
        {"btnRowHeight", L.Btn_rowheight, "ico_row_height_32", &TfrmQueryTable::SetRowHeight},
        {"btnClose", L.Btn_close, "ico_cancel_32", nullptr},
    };
    for (const Tool &t : tools) {
        QToolButton *b = ToolBarButton(this, t.name, t.text, icon32(ctrl, t.icon));
        bar->addWidget(b);
        if (t.run)
            connect(b, &QToolButton::clicked, this, [this, run = t.run] { (this->*run)(); });
    }
    bar->addStretch();
    connect(findChild<QToolButton *>(QStringLiteral("btnExport")), &QToolButton::clicked, this, [this] { Export(); });
    connect(findChild<QToolButton *>(QStringLiteral("btnLocate")), &QToolButton::clicked, this, [this] { Locate(); });
    connect(findChild<QToolButton *>(QStringLiteral("btnClose")), &QToolButton::clicked, this, &QDialog::reject);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setPointSize(16);
    tf.setBold(true);
    m_title->setFont(tf);
    m_param = new QLabel(this);
    m_param->setObjectName(QStringLiteral("lblQueryParam"));
    m_param->setWordWrap(true);
    m_maker = new QLabel(L.Lbl_maketabpers + ctrl.UDisName, this);
    m_maker->setObjectName(QStringLiteral("lblMakeTabPers"));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("lblMakeTabDate"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblRecordCount"));

    m_grid->setObjectName(QStringLiteral("grdQuery"));
    // The filter lets fitColumns rerun when the grid is resized or shown; see eventFilter.
    m_grid->installEventFilter(this);
    m_grid->setDataset(&sql.FDQryQTable);
    m_grid->setGridReadOnly(true);

    auto *lines = new QHBoxLayout;
    lines->addWidget(m_maker);
    lines->addStretch();
    lines->addWidget(m_date);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbQuery"));
    status->setSizeGripEnabled(false);
    status->addWidget(m_count);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_title);
    layout->addWidget(m_param);
    layout->addWidget(m_grid, 1);
    layout->addLayout(lines);
    layout->addWidget(status);

    // The page layout starts as A4 portrait with 15 mm side and 12 mm top and bottom margins;
    // PrintSetup replaces it and PrintedReport uses it.
    m_pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                               QPageLayout::Millimeter);
    applyLayout();
    refreshLines();
}

TfrmQueryTable::~TfrmQueryTable() = default;

QString TfrmQueryTable::paramLine() const { return m_param->text(); }

// An empty font name or a non-positive size keeps the grid's current value. A null colour means
// black, and a non-positive row height means 24.
void TfrmQueryTable::applyLayout()
{
    platform::data::Dataset &q = m_sql.FDQryQuery;
    QFont f = m_grid->font();
    const QString name = q.asString(QStringLiteral("font_name"));
    if (!name.isEmpty())
        f.setFamily(name);
    if (q.asInt(QStringLiteral("font_size")) > 0)
        f.setPointSize(q.asInt(QStringLiteral("font_size")));
    const QColor color = q.isNull(QStringLiteral("font_color")) ? QColor(Qt::black)
                                                                 : TDMCTRL::WinColorToQColor(quint32(q.asLongLong(QStringLiteral("font_color"))));
    applyFont(f, color);
    setRowHeight(q.asInt(QStringLiteral("row_height")) > 0 ? q.asInt(QStringLiteral("row_height")) : 24);
    applyColumnProps();
}

void TfrmQueryTable::applyColumnProps()
{
    // Every result column, titled by its name, then the stored properties by position.
    m_grid->setColumns({});
    // Every field's formatter is cleared first, so a format from an earlier result does not stay
    // on a column that has no property row now.
    platform::data::DatasetModel *model = m_grid->datasetModel();
    const platform::data::Dataset &result = m_sql.FDQryQTable;
    for (int c = 0; c < result.fieldCount(); ++c)
        model->setFormatter(result.fieldName(c), {});
    m_sql.LoadTableColProp();
    platform::data::Dataset &props = m_sql.FDQryTableCol;
    if (props.isActive()) {
        for (int r = 0; r < props.rowCount(); ++r) {
            auto at = [&](const char *f) { return props.valueAt(r, props.fieldIndex(QLatin1String(f))); };
            const int index = at("col_index").toInt();
            // Property rows are matched to result fields by position, and rows whose position is
            // past the result's field count are ignored.
            if (index < 0 || index >= result.fieldCount())
                continue;
            const QString field = result.fieldName(index);
            // Only 1 shows a column; 0, null or any other value hides it.
            if (at("is_visible").toInt() != 1) {
                m_grid->setFieldVisible(field, false);
                continue;
            }
            m_grid->setFieldVisible(field, true);
            // The title first: the stored width grows to fit the title in the shown language.
            if (!at("col_name").toString().isEmpty())
                m_grid->setColumnTitle(field, m_sql.CaptionText(at("col_name").toString()));
            if (at("col_width").toInt() > 0)
                m_grid->setFieldWidth(field, at("col_width").toInt());
            m_grid->setFieldAlignment(field, alignOf(at("alignment").toInt()));
            // Titles keep one alignment per grid; the first visible column's stands for all.
            if (index == 0)
                m_grid->horizontalHeader()->setDefaultAlignment(alignOf(at("title_align").toInt()));
            const QString fmt = at("data_fmt").toString().trimmed();
            if (!fmt.isEmpty())
                model->setFormatter(field, formatterOf(fmt));
        }
    }
    // Only 1 in auto_fit_width turns on stretching; fitColumns still falls back to interactive
    // sizing when the columns would not fit.
    m_autoFit = m_sql.FDQryQuery.asInt(QStringLiteral("auto_fit_width")) == 1;
    fitColumns();
}

void TfrmQueryTable::fitColumns()
{
    QHeaderView *header = m_grid->horizontalHeader();
    bool stretch = m_autoFit;
    if (stretch) {
        int shown = 0, widest = 0;
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c)) {
                ++shown;
                widest = std::max(widest, header->sectionSizeHint(c));
            }
        // Stretching is kept only if an equal share of the viewport is at least the widest header
        // hint. For example, 900 px over 4 shown columns gives 225, which is at least a widest
        // hint of 200, so the columns stretch.
        stretch = shown == 0 || m_grid->viewport()->width() / shown >= widest;
    }
    const auto mode = stretch ? QHeaderView::Stretch : QHeaderView::Interactive;
    // Section 0's mode stands for the whole header; if it already matches, nothing changes and
    // user-set widths survive repeated resize events.
    if (header->count() > 0 && header->sectionResizeMode(0) == mode)
        return;
    header->setSectionResizeMode(mode);
    // On leaving stretch mode each shown column is widened to at least its hint and never
    // narrowed.
    if (!stretch)
        for (int c = 0; c < header->count(); ++c)
            if (!header->isSectionHidden(c))
                header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
}

bool TfrmQueryTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitColumns();
    // The event is passed on after fitting, so the filter never swallows the grid's events.
    return QDialog::eventFilter(watched, event);
}

void TfrmQueryTable::applyFont(const QFont &font, const QColor &color)
{
    // The font and colour are kept for ChooseFont's defaults and for PrintedReport.
    m_font = font;
    m_color = color;
    m_grid->setFont(font);
    m_grid->horizontalHeader()->setFont(font);
    QPalette p = m_grid->palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    m_grid->setPalette(p);
    m_grid->horizontalHeader()->setPalette(p);
}

void TfrmQueryTable::setRowHeight(int h)
{
    // The same height is used for the data rows, the fixed header height and the printed row
    // height.
    m_titleHeight = h;
    m_grid->verticalHeader()->setMinimumSectionSize(qMin(h, 8));
    m_grid->verticalHeader()->setDefaultSectionSize(h);
    m_grid->horizontalHeader()->setFixedHeight(h);
}

void TfrmQueryTable::refreshLines()
{
    const TLang &L = m_ctrl.Lang;
    QString line = L.Lbl_queryparam;
    platform::data::Dataset &params = m_sql.FDQryQueryParam;
    // Without active parameter rows the line gets Lbl_no; otherwise each parameter adds
    // "name=value;", with the name passed through CaptionText.
    if (!params.isActive() || params.rowCount() == 0) {
        line += L.Lbl_no;
    } else {
        const int name = params.fieldIndex(QStringLiteral("name")), value = params.fieldIndex(QStringLiteral("defualt_value"));
        for (int r = 0; r < params.rowCount(); ++r)
            line += m_sql.CaptionText(params.valueAt(r, name).toString()) + QLatin1Char('=') + params.valueAt(r, value).toString() +
                    QLatin1Char(';');
    }
    m_param->setText(line);
    // The creation time is taken on each refresh, so a re-run shows and prints its own time.
    m_madeAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_date->setText(L.Lbl_maketabdate + m_madeAt);
    m_count->setText(L.Lbl_recordcount + QLatin1Char(' ') +
                     QString::number(m_sql.FDQryQTable.isActive() ? m_sql.FDQryQTable.rowCount() : 0));
}

void TfrmQueryTable::Query()
{
    const TLang &L = m_ctrl.Lang;
    try {
        const QString sql = InputQueryParam(m_ctrl, m_sql, m_lists, this, m_sql.FDQryQuery.asString(QStringLiteral("sql_txt")));
        if (sql.isEmpty())
            return;
        QString why;
        // A refused statement only shows the reason; the properties and lines below are still
        // reapplied to whatever the result dataset holds.
        if (m_sql.RunQueryTable(sql, &why) == TDMSQL::TQueryRun::Refused)
            m_ctrl.Dialogs().warning(this, L.Win_msgbox_cap_error, QString(L.Msg_query_readonly).replace(QStringLiteral("%s"), why));
        // Columns are rebuilt before the lines, so a new result's fields get their stored
        // properties.
        applyColumnProps();
        refreshLines();
    } catch (const std::exception &e) {
        Log->LogException(&e, QStringLiteral("query table print/preview"));
        m_ctrl.Dialogs().warning(this, L.Win_msgbox_cap_error, QString::fromUtf8(e.what()));
    }
}

bool TfrmQueryTable::Locate()
{
    const TLang &L = m_ctrl.Lang;
    // The search dialog opens even when there is no result; an inactive result then gives false.
    const QString text = m_ctrl.Dialogs().inputBox(this, L.Win_searchrecord_cap, L.Msg_input_searchtxt_below, L.Btn_ok2,
                                                   L.Btn_cancel2, QString(), false);
    platform::data::Dataset &ds = m_sql.FDQryQTable;
    if (!ds.isActive())
        return false;
    // Whole columns one after the other: the first column holding the text decides the row.
    for (int c = 0; c < ds.fieldCount(); ++c)
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.valueAt(r, c).toString().compare(text, Qt::CaseInsensitive) == 0) {
                ds.moveTo(r);
                return true;
            }
    return false;
}

void TfrmQueryTable::ChooseFont()
{
    const std::optional<QFont> font = m_ctrl.Dialogs().chooseFont(this, m_font);
    if (!font)
        return;
    // The font dialog has no colour of its own here: the colour dialog follows it.
    const QColor color = m_ctrl.Dialogs().chooseColour(this, m_color).value_or(m_color);
    QFont f = m_font;
    f.setFamily(font->family());
    // Only family and size are taken from the dialog, and the current size stays when the dialog
    // gives none.
    f.setPointSize(font->pointSize() > 0 ? font->pointSize() : m_font.pointSize());
    applyFont(f, color);
    // The colour is saved in the Windows colour form that applyLayout reads back with
    // WinColorToQColor.
    m_sql.SaveQueryFont(f.family(), f.pointSize(), TDMCTRL::QColorToWinColor(color));
}

void TfrmQueryTable::SetRowHeight()
{
    const TLang &L = m_ctrl.Lang;
    const QString text = m_ctrl.Dialogs().inputBox(this, L.Win_setrowheight_cap, L.Msg_input_rowheight_below, L.Btn_ok2,
                                                   L.Btn_cancel2, QString::number(m_titleHeight), true);
    bool ok = false;
    const int h = text.trimmed().toInt(&ok);
    // Heights outside 1..1000 and non-numbers are rejected with the typed text in the message.
    if (!ok || h <= 0 || h > 1000) {
        m_ctrl.Dialogs().error(this, L.Win_msgbox_cap_error, QString(L.Msg_rowheight_invalid).replace(QStringLiteral("%s"), text));
        return;
    }
    // An unchanged height is neither reapplied nor saved.
    if (h == m_titleHeight)
        return;
    setRowHeight(h);
    m_sql.SaveQueryRowHeight(h);
}

std::unique_ptr<rpt::Report> TfrmQueryTable::PrintedReport()
{
    const TLang &L = m_ctrl.Lang;
    rpt::GridPrintJob job;
    job.title = m_sql.CaptionText(m_sql.FDQryQuery.asString(QStringLiteral("title")));
    job.textBefore = m_param->text();
    job.footerLeft = m_maker->text();
    job.footerCenter = L.Lbl_footpage;
    job.footerRight = m_date->text();
    QAbstractItemModel *model = m_grid->model();
    QList<int> columns;
    // The printed columns follow the grid: hidden columns are skipped, and titles and widths are
    // taken as shown. Each column's alignment comes from row 0, and the header's single default
    // alignment is used for all titles.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        columns << c;
        rpt::GridPrintColumn col;
        col.title = model->headerData(c, Qt::Horizontal).toString();
        col.widthPx = m_grid->columnWidth(c);
        col.align = hAlignOf(Qt::Alignment(model->index(0, c).data(Qt::TextAlignmentRole).toInt()));
        col.titleAlign = hAlignOf(m_grid->horizontalHeader()->defaultAlignment());
        job.columns << col;
    }
    job.rowCount = model->rowCount();
    // Cells print their display text, so the formatters set in applyColumnProps apply on paper
    // too.
    job.cell = [model, columns](int r, int c) { return model->index(r, columns[c]).data(Qt::DisplayRole).toString(); };
    job.cellFont = rpt::ReportFont{m_font.family(), double(m_font.pointSize() > 0 ? m_font.pointSize() : 10), false, false};
    job.textColor = m_color;
    job.rowHeightPx = m_titleHeight;
    auto report = std::make_unique<rpt::Report>();
    rpt::setupGridReport(*report, job);
    // The template's first page takes the paper size, orientation and margins from m_pageLayout,
    // and is set back before prepare.
    rpt::ReportTemplate t = report->reportTemplate();
    const QSizeF paper = m_pageLayout.pageSize().size(QPageSize::Millimeter);
    t.pages.first().paper = paper;
    t.pages.first().landscape = m_pageLayout.orientation() == QPageLayout::Landscape;
    t.pages.first().margins = m_pageLayout.margins(QPageLayout::Millimeter);
    report->setTemplate(t);
    // A failed layout is only logged here; the report is still returned and callers detect it by a
    // page count of 0.
    if (!report->prepare())
        Log->Error(QStringLiteral("Query table not laid out for printing: ") + report->lastError());
    return report;
}

void TfrmQueryTable::PrintSetup()
{
    QPrinter printer;
    // The setup dialog edits a scratch printer, and only an accepted dialog copies its layout
    // back.
    printer.setPageLayout(m_pageLayout);
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted)
        m_pageLayout = printer.pageLayout();
}

void TfrmQueryTable::tellPrintFailed(const QString &why)
{
    m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                           QString(m_ctrl.Lang.Msg_query_print_failed).replace(QStringLiteral("%s"), why));
}

void TfrmQueryTable::Preview()
{
    std::unique_ptr<rpt::Report> report = PrintedReport();
    // Zero pages means prepare failed, and its error is shown.
    if (report->pageCount() == 0) {
        tellPrintFailed(report->lastError());
        return;
    }
    rpt::PreviewWindow window(*report, m_ctrl.Dialogs(), this, ReportPreviewTexts(m_ctrl.Lang));
    window.setObjectName(QStringLiteral("frmQueryPreview"));
    // The result table may list patients: what leaves the preview is recorded first.
    window.setOutputGuard([this, &window](const QString &kind, const QString &path) {
        QString error;
        if (m_sql.Audit(kind == QLatin1String("print") ? QStringLiteral("print") : QStringLiteral("export"), QString(),
                        QString(),
                        TDMSQL::AuditDetail({{QStringLiteral("title"), windowTitle()},
                                             {QStringLiteral("file"), QDir::toNativeSeparators(path)}}),
                        &error))
            return true;
        m_ctrl.Dialogs().error(&window, m_ctrl.Lang.Win_msgbox_cap_error, error);
        return false;
    });
    // The window refers to the local report, so it runs modally before the report goes out of
    // scope.
    window.exec();
}

void TfrmQueryTable::Print()
{
    std::unique_ptr<rpt::Report> report = PrintedReport();
    if (report->pageCount() == 0) {
        tellPrintFailed(report->lastError());
        return;
    }
    QPrinter printer;
    // A cancelled print dialog just returns. A failed print names the output file when printing to
    // a file, and the printer otherwise.
    printer.setDocName(report->preparedName());
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!rpt::printReport(report->prepared(), printer)) {
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName()
                                                                 : QDir::toNativeSeparators(printer.outputFileName());
        Log->Error(QStringLiteral("Query table not printed: ") + where);
        tellPrintFailed(QStringLiteral("%1 did not take the job").arg(where));
    }
}

bool TfrmQueryTable::Export()
{
    // The export uses the query title, not the window title, and returns whether a file was
    // written.
    return ExportReport(m_ctrl, this, m_grid, m_sql.CaptionText(m_sql.FDQryQuery.asString(QStringLiteral("title"))));
}
