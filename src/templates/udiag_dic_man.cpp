/*
 * Builds the diagnosis library window, the per-body-part list of diagnosis entries, and the editor
 * for a single entry. The window binds a grid to FDQryDiagDic beside the body part grid. New and
 * Edit put the current row into insert or edit and open TfrmDiagDicEdit on it. The row is posted
 * only when that editor is accepted. The toggle button flips the entry's stoped flag between 0 and
 * 1, and its caption follows the current row through dataset signals. Delete asks the store
 * whether the entry may go, before asking the user. Every editor, and the common words window,
 * runs through runEdit, so a runner set in m_runEdit replaces exec for all of them.
 */
#include "templates/udiag_dic_man.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "templates/utemplateui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBEdit;
using platform::widgets::DBGrid;
using platform::widgets::GridColumn;
using platform::widgets::named;

namespace {
const QString kCode = QStringLiteral("code");
const QString kHelp = QStringLiteral("help_code");
const QString kContent = QStringLiteral("content");
const QString kStoped = QStringLiteral("stoped");
} // namespace

TfrmDiagDicMan::TfrmDiagDicMan(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmDiagDicMan"));
    const TLang &lang = ctrl.Lang;
    resize(1000, 620);

    auto *bar = new QHBoxLayout;
    auto *add = DictButton(this, "btnNew", lang.Btn_new);
    auto *edit = DictButton(this, "btnEdit", lang.Btn_edit);
    m_toggle = DictButton(this, "btnDisable", lang.Btn_disable);
    auto *del = DictButton(this, "btnDel", lang.Btn_del);
    auto *common = DictButton(this, "btnCommon", lang.Btn_common);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(add, &QPushButton::clicked, this, &TfrmDiagDicMan::btnNewClick);
    connect(edit, &QPushButton::clicked, this, &TfrmDiagDicMan::btnEditClick);
    connect(m_toggle, &QPushButton::clicked, this, &TfrmDiagDicMan::btnDisableClick);
    connect(del, &QPushButton::clicked, this, &TfrmDiagDicMan::btnDelClick);
    connect(common, &QPushButton::clicked, this, &TfrmDiagDicMan::btnCommonClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {add, edit, m_toggle, del, common})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(close);

    DBGrid *library = TemplateGrid(this, "grdDiagDic", &sql.FDQryDiagDic,
                                   {GridColumn(kCode, lang.Grd_datacode, 70, Qt::AlignCenter),
                                    GridColumn(kHelp, lang.Grd_helpcode, 120), GridColumn(kContent, lang.Grd_content, 320),
                                    GridColumn(QStringLiteral("ICD_id"), lang.Grd_ICDcode, 90),
                                    GridColumn(kStoped, lang.Grd_enstatus, 70, Qt::AlignCenter)});
    // Through this pick list the grid shows the stoped values as words: 0 as the enable label and
    // 1 as the disable label.
    platform::data::PickList state;
    state.append(lang.Grdlst_enable, 0);
    state.append(lang.Grdlst_disable, 1);
    library->setPickList(kStoped, state);
    connect(library, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicMan::btnEditClick);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(BodyPartGrid(body, sql, lang, lang.Grd_datavalue));
    body->addWidget(library);
    body->setStretchFactor(0, 1);
    body->setStretchFactor(1, 3);
    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(body, 1);

    // Moving to another row, changing a row or reloading the set all update the toggle button.
    for (auto signal : {&Dataset::currentRowChanged, &Dataset::rowChanged})
        connect(&sql.FDQryDiagDic, signal, this, &TfrmDiagDicMan::rowChanged);
    connect(&sql.FDQryDiagDic, &Dataset::rowsReset, this, &TfrmDiagDicMan::rowChanged);
    // The library is closed before the body parts load, so no entries of an earlier body part
    // show. BodyPartScrollSW is set before LoadBodyParts reads it.
    sql.FDQryDiagDic.close();
    sql.BodyPartScrollSW = 1;
    sql.LoadBodyParts(wsTypeId);
    rowChanged();
}

TfrmDiagDicMan::~TfrmDiagDicMan()
{
    disconnect(&m_sql.FDQryDiagDic, nullptr, this, nullptr);
    // Both shared datasets are closed on the way out, after the signals are dropped, so that they
    // are not left loaded for the next window.
    m_sql.FDQryDiagDic.close();
    m_sql.FDQryBodyParts.close();
}

int TfrmDiagDicMan::runEdit(QDialog &dlg) { return m_runEdit ? m_runEdit(dlg) : dlg.exec(); }

void TfrmDiagDicMan::rowChanged()
{
    const Dataset &ds = m_sql.FDQryDiagDic;
    // The toggle shows the disabled state only for a current row whose stoped value is 1. No set,
    // no row, or a value of 0 all show the enabled state.
    ShowToggleState(m_ctrl, m_toggle, ds.isActive() && ds.currentRow() >= 0 && ds.asInt(kStoped) == 1);
}

void TfrmDiagDicMan::btnNewClick()
{
    Dataset &ds = m_sql.FDQryDiagDic;
    // Unlike the description window, no workstation type is checked here; a selected body part and
    // a loaded library are enough.
    if (m_sql.FDQryBodyParts.currentRow() < 0 || !ds.isActive()) {
        DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_init_bodylist);
        return;
    }
    if (!ds.append())
        return;
    TfrmDiagDicEdit dlg(m_ctrl, m_sql, this);
    // A cancelled editor discards the appended row. An accepted one is posted, or cancelled by
    // PostOrCancel when the post fails.
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, ds);
}

void TfrmDiagDicMan::btnEditClick()
{
    Dataset &ds = m_sql.FDQryDiagDic;
    if (!ds.isActive() || ds.isEmpty() || !ds.edit())
        return;
    TfrmDiagDicEdit dlg(m_ctrl, m_sql, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, ds);
}

void TfrmDiagDicMan::btnDisableClick()
{
    Dataset &ds = m_sql.FDQryDiagDic;
    if (!ds.isActive() || ds.isEmpty())
        return;
    const QString code = ds.asString(kCode);
    // The confirmation text and the new value both follow the current flag. For example, stoped 1
    // makes disabled true, asks the enable question and writes 0. A failed write or post stops
    // here.
    const bool disabled = ds.asInt(kStoped) == 1;
    const QString text = disabled ? m_ctrl.Lang.Msg_diag_confirm_enable : m_ctrl.Lang.Msg_diag_confirm_disable;
    if (!DictConfirm(m_ctrl, this, QString(text).replace(QStringLiteral("%s"), code)))
        return;
    if (!ds.setValue(kStoped, disabled ? 0 : 1) || !PostOrCancel(m_ctrl, this, ds))
        return;
    // Only disabling is logged; enabling writes no log line.
    if (!disabled)
        Log->Info(QStringLiteral("Disable diagnosis item: ") + code);
}

void TfrmDiagDicMan::btnDelClick()
{
    Dataset &ds = m_sql.FDQryDiagDic;
    if (!ds.isActive() || ds.isEmpty())
        return;
    const QString code = ds.asString(kCode);
    // The store is asked first whether the entry's id may be deleted. A refusal names the entry's
    // code, and the user is never asked to confirm.
    if (!m_sql.DeleteDataAllow(QStringLiteral("diag_id"), ds.asString(QStringLiteral("id")))) {
        DictInfo(m_ctrl, this, QString(m_ctrl.Lang.Msg_diagdic_deny_del).replace(QStringLiteral("%s"), code));
        return;
    }
    if (!DictConfirm(m_ctrl, this, QString(m_ctrl.Lang.Msg_diagdic_confirm_del).replace(QStringLiteral("%s"), code)))
        return;
    Log->Info(QStringLiteral("Delete diagnosis item: ") + code);
    if (!ds.remove())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
}

void TfrmDiagDicMan::btnCommonClick()
{
    TfrmDiagDicCommon dlg(m_ctrl, m_sql, this);
    // The common words window gets the same runner, so its class editor runs through it too.
    dlg.setEditRunner(m_runEdit);
    runEdit(dlg);
}

TfrmDiagDicEdit::TfrmDiagDicEdit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_inserting(sql.FDQryDiagDic.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmDiagDicEdit"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_diagdicedit_cap);
    Dataset &ds = sql.FDQryDiagDic;
    // The code and help code as they stood before typing are kept for Validate, which passes them
    // to CheckFields.
    m_oldCode = ds.asString(kCode);
    m_oldHelp = ds.asString(kHelp);

    auto *code = named<DBEdit>("edtCode", this);
    // The code edit takes digits only.
    code->setCharFilter(platform::widgets::CharFilter::Digits);
    auto *content = named<DBEdit>("edtContent", this);
    content->setMinimumWidth(360);
    // Leaving the content edit recomputes the help code from the typed content.
    connect(content, &DBEdit::left, this, &TfrmDiagDicEdit::edtContentExit);
    auto *icd = named<DBEdit>("edtICD", this);
    icd->setReadOnly(true);
    // There is no ICD catalogue to choose from; a code that came with the entry can be removed.
    auto *select = DictButton(this, "btnSelectICD", lang.Btn_select2);
    select->setEnabled(false);
    auto *clear = DictButton(this, "btnClearICD", lang.Btn_clear2);
    // The ICD field is read-only; this button only sets ICD_id to null on the open row.
    connect(clear, &QPushButton::clicked, this, [this] { m_sql.FDQryDiagDic.setNull(QStringLiteral("ICD_id")); });
    auto *icdRow = new QHBoxLayout;
    icdRow->addWidget(icd, 1);
    icdRow->addWidget(select);
    icdRow->addWidget(clear);

    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_code, code);
    form->addRow(lang.Lbl_helpcode, named<DBEdit>("edtHelpCode", this));
    form->addRow(lang.Lbl_content, content);
    form->addRow(lang.Lbl_ICD, icdRow);
    QPushButton *save = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save);
    connect(save, &QPushButton::clicked, this, &TfrmDiagDicEdit::btnSaveClick);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    m_unbound = platform::widgets::bindFields(
        this, &ds, {{"edtCode", "code"}, {"edtHelpCode", "help_code"}, {"edtContent", "content"}, {"edtICD", "ICD_id"}});
    platform::widgets::setFixedDialogFlags(this);
}

void TfrmDiagDicEdit::edtContentExit()
{
    Dataset &ds = m_sql.FDQryDiagDic;
    // Outside insert or edit, leaving the content edit changes nothing.
    if (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit)
        return;
    ds.setValue(kHelp, TDMCTRL::GetPYCode(ds.asString(kContent)));
}

QString TfrmDiagDicEdit::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    // The checks run against the diag_lib table for three fields: code and help code with their
    // earlier values, and content with an empty earlier value and false.
    return CheckFields(m_sql, lang, m_sql.FDQryDiagDic, QStringLiteral("diag_lib"), m_inserting,
                       {{"code", lang.Lbl_code, m_oldCode},
                        {"content", lang.Lbl_content, QString(), false},
                        {"help_code", lang.Lbl_helpcode, m_oldHelp}});
}

// Save accepts the dialog only when Validate returns no refusal; the row itself is posted by the
// window that opened the editor.
void TfrmDiagDicEdit::btnSaveClick() { AcceptUnlessRefused(m_ctrl, this, Validate()); }
