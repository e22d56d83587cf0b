/*
 * Edits the current query's parameters in a grid bound to TDMSQL's parameter dataset. The name
 * column is read-only and shown through CaptionText. Each value cell's editor comes from editorOf
 * and depends on that row's init_sql and data_type. Every closed editor leads to store, which
 * posts the row, and done commits the open editor and stores once more before closing.
 * InputQueryParam opens the window only when there are parameters and returns the substituted
 * statement from ApplyQueryParams.
 */
#include "queries/uquery_param.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/dbgrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The value field's name, spelt as in the dataset; the grid column, editor lookup and store all
// depend on it.
const QString kValue = QStringLiteral("defualt_value");
// What the masked date editor holds when no digit was typed.
const QString kBlankDate = QStringLiteral("    /  /  ");
} // namespace

TfrmQueryParam::TfrmQueryParam(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists), m_grid(new platform::widgets::DBGrid(this))
{
    const TLang &L = ctrl.Lang;
    setObjectName(QStringLiteral("frmQueryParam"));
    setWindowTitle(L.Win_queryparam_cap);
    resize(460, 300);
    m_grid->setObjectName(QStringLiteral("grdParam"));
    m_grid->setDataset(&sql.FDQryQueryParam);
    m_grid->setColumns({platform::widgets::GridColumn(QStringLiteral("name"), L.Grd_paramname, 160,
                                                      Qt::AlignLeft | Qt::AlignVCenter, true),
                        platform::widgets::GridColumn(kValue, L.Grd_paramvalue, 240)});
    m_grid->datasetModel()->setFormatter(QStringLiteral("name"),
                                         [&sql](const QVariant &v) { return sql.CaptionText(v.toString()); });
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setGridReadOnly(false);
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);

    auto *query = DictButton(this, "btnQuery", L.Btn_query2);
    auto *cancel = DictButton(this, "btnCancel", L.Btn_cancel2);
    query->setDefault(true);
    connect(query, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(query);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);

    // Each value cell edits by its own row's kind, whichever row is current when it opens; a
    // value left is stored at once.
    m_grid->setRowEditor(kValue, [this](int row) { return editorOf(row); });
    // Storing is deferred to the next event-loop pass, so it runs after the delegate has finished
    // with the closed editor.
    connect(m_grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { QTimer::singleShot(0, this, [this] { store(); }); });
}

void TfrmQueryParam::showEvent(QShowEvent *event)
{
    // The dataset is loaded only if it is not already active, so values typed in an earlier window
    // are not reloaded over.
    if (!m_sql.FDQryQueryParam.isActive())
        m_sql.LoadQueryParam();
    QDialog::showEvent(event);
}

platform::widgets::DBGrid::CellEditor TfrmQueryParam::editorOf(int row) const
{
    using Kind = platform::widgets::DBGrid::CellEditor::Kind;
    const platform::data::Dataset &ds = m_sql.FDQryQueryParam;
    // A row outside the dataset, or an inactive dataset, gets the default editor.
    if (!ds.isActive() || row < 0 || row >= ds.rowCount())
        return {};
    const QString initSql = ds.valueAt(row, ds.fieldIndex(QStringLiteral("init_sql"))).toString().trimmed();
    // A non-blank init_sql wins over the date type: its statement's texts become the pick list.
    if (!initSql.isEmpty())
        return {Kind::Combo, m_lists.LoadQueryParam(initSql).texts, QString()};
    // In the Qt input mask, the part after the semicolon sets the blank character to a space,
    // which is why an untyped date reads as kBlankDate.
    if (ds.valueAt(row, ds.fieldIndex(QStringLiteral("data_type"))).toString() == QLatin1String("2"))
        return {Kind::DateMask, {}, QStringLiteral("0000/00/00; ")};
    return {};
}

void TfrmQueryParam::store()
{
    platform::data::Dataset &ds = m_sql.FDQryQueryParam;
    // Only a row in Edit state has anything to post; otherwise this returns, so repeated calls
    // from closeEditor and done are harmless.
    if (ds.state() != platform::data::Dataset::Edit)
        return;
    // An empty date value is stored as the blank mask text rather than as null.
    if (ds.isNull(kValue) && ds.asString(QStringLiteral("data_type")) == QLatin1String("2"))
        ds.setValue(kValue, kBlankDate);
    // A failed post is logged and the edit is cancelled, so the dataset leaves Edit state.
    if (!ds.post()) {
        Log->Error(QStringLiteral("Query parameter not stored: ") + ds.lastError());
        ds.cancel();
    }
}

void TfrmQueryParam::done(int result)
{
    // Whichever button closes the window, what was typed is kept.
    m_grid->commitEditor();
    store();
    QDialog::done(result);
}

QString InputQueryParam(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent, const QString &SrcSQL)
{
    if (!sql.FDQryQueryParam.isActive())
        sql.LoadQueryParam();
    // Loading may still leave the dataset inactive. Both that and zero rows mean no parameters,
    // and the statement runs as written.
    if (!sql.FDQryQueryParam.isActive() || sql.FDQryQueryParam.rowCount() == 0)
        return SrcSQL;
    TfrmQueryParam dlg(ctrl, sql, lists, parent);
    // Cancel gives an empty text, which callers take as cancelled. The values typed were still
    // stored by done.
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return sql.ApplyQueryParams(SrcSQL);
}
