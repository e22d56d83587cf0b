/*
 * Edits one user's function rights in a multi-select grid over FDQryuabrow, with one row per
 * function. The constructor ticks each row whose allow column is 1, and Select all and Clear
 * change only the ticks. Save walks every row and writes its tick through SaveUserAuthorize into
 * FDQryua, which PrepareUAData first opens for the user. The dialog is accepted only after every
 * row is stored, and Cancel rejects it without writing.
 */
#include "users/uuser_auth_edit.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUserAuthor::TfrmUserAuthor(TDMCTRL &ctrl, TDMSQL &sql, const QString &userId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_userId(userId)
{
    setObjectName(QStringLiteral("frmUserAuthor"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_userauthorize_cap);
    resize(640, 560);

    using platform::widgets::GridColumn;
    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdAuthor"));
    m_grid->setDataset(&sql.FDQryuabrow);
    m_grid->setColumns({GridColumn(QStringLiteral("p_code"), lang.Grd_modcode, 110, Qt::AlignCenter),
                        GridColumn(QStringLiteral("p_name"), lang.Grd_modname, 160),
                        GridColumn(QStringLiteral("c_code"), lang.Grd_funcode, 90, Qt::AlignCenter),
                        GridColumn(QStringLiteral("c_name"), lang.Grd_funname)});
    // Whole rows, many at once, a check box each; the ticks are kept by function id.
    m_grid->setMultiSelect(true, QStringLiteral("c_id"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    for (const QString &field : {QStringLiteral("p_name"), QStringLiteral("c_name")})
        m_grid->datasetModel()->setFormatter(field, [&sql](const QVariant &v) { return sql.CaptionText(v.toString()); });

    auto makeButton = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *selectAll = makeButton("btnSelectAll", lang.Btn_selectall2);
    auto *clear = makeButton("btnClear", lang.Btn_clear2);
    auto *save = makeButton("btnSave", lang.Btn_save2);
    auto *cancel = makeButton("btnCancel", lang.Btn_cancel2);
    connect(selectAll, &QPushButton::clicked, this, &TfrmUserAuthor::btnSelectAllClick);
    connect(clear, &QPushButton::clicked, this, &TfrmUserAuthor::btnClearClick);
    connect(save, &QPushButton::clicked, this, &TfrmUserAuthor::btnSaveClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmUserAuthor::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(m_grid, 1);
    root->addLayout(buttons);

    // Tick the rows the user holds, then go back to the first row.
    platform::data::Dataset &rows = sql.FDQryuabrow;
    if (rows.isActive()) {
        const int allow = rows.fieldIndex(QStringLiteral("allow"));
        for (int r = 0; r < rows.rowCount(); ++r)
            m_grid->setRowChecked(r, rows.valueAt(r, allow).toInt() == 1);
        // The tick loop does not move the cursor, so it is set explicitly to the first row.
        rows.first();
    }
}

void TfrmUserAuthor::btnSelectAllClick() { m_grid->checkAll(); }

void TfrmUserAuthor::btnClearClick() { m_grid->uncheckAll(); }

void TfrmUserAuthor::btnSaveClick()
{
    platform::data::Dataset &rows = m_sql.FDQryuabrow;
    // FDQryua is reopened before saving, so SaveUserAuthorize's locate searches the user's current
    // rows.
    m_sql.PrepareUAData(m_userId);
    bool ok = rows.isActive();
    m_grid->beginUpdate();
    // Stops at the first failed row. Rows already written stay stored, because each is posted on
    // its own: a failure on the third row leaves the first two saved.
    for (bool more = rows.first(); more && ok; more = rows.next())
        ok = m_sql.SaveUserAuthorize(m_userId, m_grid->isRowChecked(rows.currentRow()));
    rows.first();
    m_grid->endUpdate();
    if (!ok) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, m_sql.FDQryua.lastError());
        return;
    }
    // granted is the number of ticked rows, not the number of rows written.
    Log->InfoFmt(QStringLiteral("User rights saved: user=%s granted=%d"), {m_userId, int(m_grid->checkedRows().size())});
    accept();
}
