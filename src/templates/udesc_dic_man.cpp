/*
 * Builds the maintenance window for description templates and the picker that writes a chosen
 * template into the open study. Both show the workstation type's body parts above the templates of
 * the selected part. Both work on the shared FDQryDescDic dataset. The maintenance window binds
 * its code, title and content edits to that dataset's current row. New, Save and Delete move the
 * row through the insert, edit, post and remove states. A close or Escape leaves unsaved typing
 * only after the user confirms it. The picker shows the content read-only; on Add, the caller
 * inserts the template, replacing or following the description as the Cover box says.
 */
#include "templates/udesc_dic_man.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dialogservice.h"
#include "templates/utemplateui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBEdit;
using platform::widgets::DBGrid;
using platform::widgets::DBMemo;
using platform::widgets::GridColumn;
using platform::widgets::named;

namespace {
const QString kCode = QStringLiteral("code");

// Body parts above the templates of the current one.
QSplitter *PartsAndTemplates(QWidget *parent, TDMSQL &sql, const TLang &lang, const QString &titleTitle,
                             DBGrid **templates)
{
    // The templates grid is handed back through templates so that the caller can connect to it.
    // Both columns are bound to FDQryDescDic.
    auto *left = new QSplitter(Qt::Vertical, parent);
    left->addWidget(BodyPartGrid(left, sql, lang, lang.Grd_datavalue));
    *templates = TemplateGrid(left, "grdDescDic", &sql.FDQryDescDic,
                              {GridColumn(kCode, lang.Grd_datacode, 70, Qt::AlignCenter),
                               GridColumn(QStringLiteral("title"), titleTitle, 160)});
    left->addWidget(*templates);
    return left;
}

// The template set follows the body part; it starts closed so that a window opened without a
// workstation type or body part shows no templates of an earlier one.
void LoadParts(TDMSQL &sql, const QString &wsTypeId)
{
    // BodyPartScrollSW is set before LoadBodyParts runs, so the loading sees this window's value.
    sql.FDQryDescDic.close();
    sql.BodyPartScrollSW = 0;
    sql.LoadBodyParts(wsTypeId);
}
} // namespace

TfrmDescDicMan::TfrmDescDicMan(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_type(wsTypeId)
{
    setObjectName(QStringLiteral("frmDescDicMan"));
    const TLang &lang = ctrl.Lang;
    resize(980, 620);

    // New, Save and Delete sit left of a stretch and Close at the right end. Close goes through
    // accept, and so through done and its unsaved-text check.
    auto *bar = new QHBoxLayout;
    auto *add = DictButton(this, "btnNew", lang.Btn_new);
    auto *save = DictButton(this, "btnSave", lang.Btn_save);
    auto *del = DictButton(this, "btnDel", lang.Btn_del);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(add, &QPushButton::clicked, this, &TfrmDescDicMan::btnNewClick);
    connect(save, &QPushButton::clicked, this, &TfrmDescDicMan::btnSaveClick);
    connect(del, &QPushButton::clicked, this, &TfrmDescDicMan::btnDelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {add, save, del})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(close);

    DBGrid *templates = nullptr;
    QSplitter *left = PartsAndTemplates(this, sql, lang, lang.Grd_datavalue, &templates);

    m_edit = new QGroupBox(lang.Grpbox_desctitle, this);
    m_edit->setObjectName(QStringLiteral("grpDescTitle"));
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_desccode, named<DBEdit>("edtCode", m_edit));
    form->addRow(lang.Lbl_desctitle, named<DBEdit>("edtTitle", m_edit));
    auto *box = new QVBoxLayout(m_edit);
    box->addLayout(form);
    box->addWidget(named<DBMemo>("mmoContent", m_edit), 1);
    // The three editors follow whichever template row is current in FDQryDescDic; typing there
    // edits that row.
    platform::widgets::bindFields(m_edit, &sql.FDQryDescDic,
                                  {{"edtCode", "code"}, {"edtTitle", "title"}, {"mmoContent", "content"}});

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(left);
    body->addWidget(m_edit);
    body->setStretchFactor(0, 2);
    body->setStretchFactor(1, 3);
    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(body, 1);

    // The connection is made before LoadParts, so every reload of the template set updates whether
    // the editors are enabled. The call after it sets the state for the set already loaded, which
    // starts closed.
    connect(&sql.FDQryDescDic, &Dataset::rowsReset, this, &TfrmDescDicMan::followState);
    LoadParts(sql, wsTypeId);
    followState();
}

TfrmDescDicMan::~TfrmDescDicMan()
{
    // The connection is dropped first so that no signal from the shared dataset reaches this
    // window while it is being destroyed. The pending row is then discarded, so the dataset is not
    // left in insert or edit for its next user.
    disconnect(&m_sql.FDQryDescDic, nullptr, this, nullptr);
    cancelPending();
}

// Text can be typed only where a template can be: with a body part's templates loaded.
void TfrmDescDicMan::followState() { m_edit->setEnabled(m_sql.FDQryDescDic.isActive()); }

void TfrmDescDicMan::cancelPending()
{
    Dataset &ds = m_sql.FDQryDescDic;
    // Only the insert and edit states hold a pending row; in browse mode there is nothing to
    // cancel.
    if (ds.state() == Dataset::Insert || ds.state() == Dataset::Edit)
        ds.cancel();
}

void TfrmDescDicMan::done(int r)
{
    // Typed text goes only on the user's word, as in the other editors.
    const Dataset &ds = m_sql.FDQryDescDic;
    // A new row counts as unsaved even when nothing was typed into it, while an edited row counts
    // only once it is modified. For example, pressing New and then Close asks the user, but
    // opening an edit and closing unchanged does not.
    const bool unsaved = ds.state() == Dataset::Insert || (ds.state() == Dataset::Edit && ds.isModified());
    // A refused confirmation returns without calling QDialog::done, so the window stays open with
    // the text as typed.
    if (unsaved && !m_ctrl.Dialogs().confirm(this, m_ctrl.Lang.Win_msgbox_cap_warning, m_ctrl.Lang.Msg_edit_confirm_close))
        return;
    cancelPending();
    QDialog::done(r);
}

void TfrmDescDicMan::btnNewClick()
{
    Dataset &ds = m_sql.FDQryDescDic;
    // A template needs a workstation type, a selected body part and a loaded template set. Without
    // all three the user is told to set up the body part list first.
    if (m_type.isEmpty() || m_sql.FDQryBodyParts.currentRow() < 0 || !ds.isActive()) {
        DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_init_bodylist);
        return;
    }
    // A second New while a row is already being inserted adds no further row; it only moves focus
    // back to the title.
    if (ds.state() != Dataset::Insert && !ds.append())
        return;
    findChild<DBEdit *>(QStringLiteral("edtTitle"))->setFocus();
}

bool TfrmDescDicMan::btnSaveClick()
{
    Dataset &ds = m_sql.FDQryDescDic;
    // There is nothing to store outside insert or edit, so the call reports false without a
    // message.
    if (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit)
        return false;
    // A refusal leaves the row as typed.
    const QString refusal = m_sql.DescDicRefusal();
    if (!refusal.isEmpty()) {
        DictInfo(m_ctrl, this, refusal);
        return false;
    }
    // A failed post shows the dataset's last error. The row stays in its editing state, so the
    // user can correct it and press Save again.
    if (!ds.post()) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
        return false;
    }
    Log->Info(QStringLiteral("Save description item: ") + ds.asString(kCode));
    return true;
}

void TfrmDescDicMan::btnDelClick()
{
    Dataset &ds = m_sql.FDQryDescDic;
    // With no loaded set or no rows there is nothing to delete.
    if (!ds.isActive() || ds.isEmpty())
        return;
    // A row never stored is only dropped.
    if (ds.state() == Dataset::Insert) {
        ds.cancel();
        return;
    }
    // While the row is being edited, the code in the message comes from m_sql.DescDicCode instead
    // of the code field being typed in.
    const QString code = ds.state() == Dataset::Edit ? m_sql.DescDicCode : ds.asString(kCode);
    if (!DictConfirm(m_ctrl, this, QString(m_ctrl.Lang.Msg_desc_confirm_del).replace(QStringLiteral("%s"), code)))
        return;
    // Pending typing is discarded before removal, so remove acts on the row in browse state.
    // Declining the confirmation leaves the typing in place.
    ds.cancel();
    Log->Info(QStringLiteral("Delete description item: ") + code);
    if (!ds.remove())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
}

TfrmDescSelect::TfrmDescSelect(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDescSelect"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_descselect_cap);
    resize(900, 580);

    DBGrid *templates = nullptr;
    QSplitter *left = PartsAndTemplates(this, sql, lang, lang.Grd_title, &templates);
    // A double-click on a template accepts the picker just as Add does.
    connect(templates, &DBGrid::rowDoubleClicked, this, &QDialog::accept);

    auto *content = named<DBMemo>("mmoContent", this);
    content->setReadOnly(true);
    // The content pane shows the current template's text from FDQryDescDic and cannot be typed in.
    content->setDataField(&sql.FDQryDescDic, QStringLiteral("content"));
    m_cover = new QCheckBox(lang.Lbl_desccover, this);
    m_cover->setObjectName(QStringLiteral("sChkCover"));
    QPushButton *add = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnAdd", lang.Btn_add2, &add);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    // The Cover box stands first in the button row, before the Add and Cancel buttons.
    buttons->insertWidget(0, m_cover);

    auto *right = new QWidget(this);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->addWidget(content, 1);
    rightBox->addLayout(buttons);
    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(left);
    body->addWidget(right);
    body->setStretchFactor(0, 2);
    body->setStretchFactor(1, 3);
    auto *root = new QVBoxLayout(this);
    root->addWidget(body);

    // The template set is closed before the body parts load, so no template of an earlier body
    // part shows until a part is selected.
    sql.FDQryDescDic.close();
    LoadPartsForStudy(sql, wsTypeId, 0);
}

bool TfrmDescSelect::Cover() const { return m_cover->isChecked(); }

bool RunDescSelect(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
{
    // The picker uses the workstation type held in ctrl.WSTYPEID and lives on the stack only for
    // this call.
    TfrmDescSelect picker(ctrl, sql, ctrl.WSTYPEID, parent);
    // Cancel, Escape or closing the window returns false without touching the study.
    if (picker.exec() != QDialog::Accepted)
        return false;
    // The result is InsertDescTemplate's own. The picker's Cover box chooses between replacing the
    // description and following it.
    return sql.InsertDescTemplate(picker.Cover());
}
