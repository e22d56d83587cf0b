/*
 * Manages departments in the shared dataset sql.FDQryDept. TfrmReqDeptMan lists, filters, enables
 * or disables and deletes rows. For new and edit it puts the dataset into insert or edit state
 * before opening TfrmDeptInfor on that row. TfrmDeptInfor binds its edits to the current row,
 * validates on Save and accepts; the list then posts the row, or cancels it when the window was
 * cancelled or the post failed.
 */
#include "dict/ureqdept.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBEdit;
using platform::widgets::GridColumn;

namespace {
const QString kName = QStringLiteral("name");
const QString kCode = QStringLiteral("gen_code");
const QString kHelp = QStringLiteral("help_code");
const QString kDisabled = QStringLiteral("disabled");
// Places in the shared 32-pixel icon list.
} // namespace

TfrmReqDeptMan::TfrmReqDeptMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmReqDeptMan"));
    const TLang &lang = ctrl.Lang;
    resize(640, 520);

    auto *bar = new QHBoxLayout;
    auto *add = DictButton(this, "btnNew", lang.Btn_new);
    auto *edit = DictButton(this, "btnEdit", lang.Btn_edit);
    m_toggle = DictButton(this, "btnDisable", lang.Btn_disable);
    auto *del = DictButton(this, "btnDel", lang.Btn_del);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(add, &QPushButton::clicked, this, &TfrmReqDeptMan::btnNewClick);
    connect(edit, &QPushButton::clicked, this, &TfrmReqDeptMan::btnEditClick);
    connect(m_toggle, &QPushButton::clicked, this, &TfrmReqDeptMan::btnDisableClick);
    connect(del, &QPushButton::clicked, this, &TfrmReqDeptMan::btnDelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {add, edit, m_toggle, del})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(close);

    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("cbbFilter"));
    // The filter choices by index are 0 for all rows, 1 for enabled and 2 for disabled, as
    // btnFilterClick reads them.
    m_filter->addItems({lang.Cbo_all, lang.Grdlst_enable, lang.Grdlst_disable});
    auto *filter = DictButton(this, "btnFilter", lang.Btn_filter);
    connect(filter, &QPushButton::clicked, this, &TfrmReqDeptMan::btnFilterClick);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(m_filter);
    filterRow->addWidget(filter);
    filterRow->addStretch(1);

    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdDept"));
    m_grid->setDataset(&sql.FDQryDept);
    m_grid->setColumns({GridColumn(kCode, lang.Grd_datacode, 80, Qt::AlignCenter), GridColumn(kName, lang.Grd_datavalue, 240),
                        GridColumn(kHelp, lang.Grd_helpcode, 120),
                        GridColumn(kDisabled, lang.Grd_enstatus, 80, Qt::AlignCenter)});
    platform::data::PickList state;
    state.append(lang.Grdlst_enable, 0);
    state.append(lang.Grdlst_disable, 1);
    // The disabled column shows 0 and 1 as the enabled and disabled texts.
    m_grid->setPickList(kDisabled, state);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &platform::widgets::DBGrid::rowDoubleClicked, this, &TfrmReqDeptMan::btnEditClick);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStatus"));
    status->setSizeGripEnabled(false);
    auto *count = new QLabel(this);
    count->setObjectName(QStringLiteral("lblCount"));
    status->addWidget(count);

    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addLayout(filterRow);
    root->addWidget(m_grid, 1);
    root->addWidget(status);

    // Both current-row moves and row changes refresh the toggle button.
    connect(&sql.FDQryDept, &Dataset::currentRowChanged, this, &TfrmReqDeptMan::rowChanged);
    connect(&sql.FDQryDept, &Dataset::rowChanged, this, &TfrmReqDeptMan::rowChanged);
    // A filter left by an earlier opening does not carry over.
    sql.FDQryDept.setFiltered(false);
    count->setText(lang.Lbl_recordcount + QString::number(sql.LoadDeptList()));
    rowChanged();
}

// The dataset belongs to sql rather than to this window, so its connections to the window are
// dropped here.
TfrmReqDeptMan::~TfrmReqDeptMan() { disconnect(&m_sql.FDQryDept, nullptr, this, nullptr); }

// m_runEdit, when set, runs the edit window in place of the modal exec and supplies its result.
int TfrmReqDeptMan::runEdit(QDialog &dlg) { return m_runEdit ? m_runEdit(dlg) : dlg.exec(); }

void TfrmReqDeptMan::rowChanged()
{
    const Dataset &ds = m_sql.FDQryDept;
    // Without an active dataset or a current row the button shows Disable.
    const bool disabled = ds.isActive() && ds.currentRow() >= 0 && ds.asInt(kDisabled) == 1;
    ShowToggleState(m_ctrl, m_toggle, disabled);
}

void TfrmReqDeptMan::btnFilterClick()
{
    Dataset &ds = m_sql.FDQryDept;
    switch (m_filter->currentIndex()) {
    case 1:
        ds.setFilter(QStringLiteral("disabled=0"));
        ds.setFiltered(true);
        break;
    case 2:
        ds.setFilter(QStringLiteral("disabled=1"));
        ds.setFiltered(true);
        break;
    default:
        ds.setFiltered(false);
    }
    rowChanged();
}

void TfrmReqDeptMan::btnNewClick()
{
    Dataset &ds = m_sql.FDQryDept;
    // append puts the dataset in insert state before the edit window is built, which is how
    // TfrmDeptInfor knows the row is new.
    if (!ds.isActive() || !ds.append())
        return;
    TfrmDeptInfor dlg(m_ctrl, m_sql, this);
    // Any result but Accepted cancels the new row, so nothing half-filled stays in the dataset.
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    // Only a successful post is logged, with the name as stored.
    if (PostOrCancel(m_ctrl, this, m_sql.FDQryDept))
        Log->Info(QStringLiteral("Add department: ") + ds.asString(kName));
}

void TfrmReqDeptMan::btnEditClick()
{
    Dataset &ds = m_sql.FDQryDept;
    // edit() leaves the dataset in edit state, so TfrmDeptInfor looks up repeats only for values
    // that changed.
    if (!ds.isActive() || ds.isEmpty() || !ds.edit())
        return;
    TfrmDeptInfor dlg(m_ctrl, m_sql, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, m_sql.FDQryDept);
}

void TfrmReqDeptMan::btnDisableClick()
{
    Dataset &ds = m_sql.FDQryDept;
    if (!ds.isActive() || ds.isEmpty())
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString name = ds.asString(kName);
    // The flag flips: a row with disabled 1 is asked to be enabled and set to 0, and any other
    // value is set to 1.
    const bool enable = ds.asInt(kDisabled) == 1;
    const QString question = enable ? lang.Msg_dept_confirm_enable : lang.Msg_dept_confirm_disable;
    if (!DictConfirm(m_ctrl, this, QString(question).replace(QStringLiteral("%s"), name)))
        return;
    // A failed edit, set or post stops here; PostOrCancel has already shown the error and
    // cancelled the row.
    if (!ds.edit() || !ds.setValue(kDisabled, enable ? 0 : 1) || !PostOrCancel(m_ctrl, this, m_sql.FDQryDept))
        return;
    if (!enable)
        Log->Info(QStringLiteral("Disable department: ") + name);
    // A filtered list drops the row that no longer fits.
    if (ds.isFiltered())
        btnFilterClick();
    // The toggle follows the new value, or the row that became current after the filter dropped
    // this one.
    rowChanged();
}

void TfrmReqDeptMan::btnDelClick()
{
    // Refused while any stored row holds this department's id in dept_id.
    DeleteUnlessReferenced(m_ctrl, m_sql, this, m_sql.FDQryDept, QStringLiteral("dept_id"), m_ctrl.Lang.Msg_dept_deny_del,
                           m_ctrl.Lang.Msg_dept_confirm_del, QStringLiteral("Delete department: "));
}

// m_inserting is taken from the dataset state at construction, so the caller must call append or
// edit before building the window.
TfrmDeptInfor::TfrmDeptInfor(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_inserting(sql.FDQryDept.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmDeptInfor"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_reqdeptinfo_cap);
    Dataset &ds = sql.FDQryDept;
    // The values before the edit feed CheckFields, which skips the repeat lookup for unchanged
    // fields.
    m_oldCode = ds.asString(kCode);
    m_oldName = ds.asString(kName);
    m_oldHelp = ds.asString(kHelp);

    using platform::widgets::named;
    auto *code = named<DBEdit>("edtCode", this);
    code->setCharFilter(platform::widgets::CharFilter::Digits);
    auto *name = named<DBEdit>("edtName", this);
    connect(name, &DBEdit::left, this, &TfrmDeptInfor::edtNameExit);
    auto *form = new QFormLayout;
    form->addRow(lang.Grd_datacode, code);
    form->addRow(lang.Grd_datavalue, name);
    form->addRow(lang.Grd_helpcode, named<DBEdit>("edtHelpCode", this));

    QPushButton *save = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save);
    connect(save, &QPushButton::clicked, this, &TfrmDeptInfor::btnSaveClick);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    // Each pair links an edit's object name to a dataset field, so these names must match those
    // given to named above; controls that could not be bound are kept in m_unbound.
    m_unbound = platform::widgets::bindFields(this, &ds,
                                              {{"edtCode", "gen_code"}, {"edtName", "name"}, {"edtHelpCode", "help_code"}});
    resize(380, sizeHint().height());
    platform::widgets::setFixedDialogFlags(this);
}

void TfrmDeptInfor::edtNameExit()
{
    // Only while the row is being edited: the window may be closing with the row cancelled.
    Dataset &ds = m_sql.FDQryDept;
    // The help code is rewritten on every exit from the name, so a hand-typed help code is
    // replaced when the name is left again.
    if (ds.state() == Dataset::Insert || ds.state() == Dataset::Edit)
        ds.setValue(kHelp, TDMCTRL::GetPYCode(ds.asString(kName)));
}

QString TfrmDeptInfor::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    // All three fields must be filled and unique in req_dept, checked in this order, so two
    // departments with the same help code are refused.
    return CheckFields(m_sql, lang, m_sql.FDQryDept, QStringLiteral("req_dept"), m_inserting,
                       {{"gen_code", lang.Grd_datacode, m_oldCode},
                        {"help_code", lang.Grd_helpcode, m_oldHelp},
                        {"name", lang.Grd_datavalue, m_oldName}});
}

void TfrmDeptInfor::btnSaveClick()
{
    AcceptUnlessRefused(m_ctrl, this, Validate());
}
