/*
 * Builds the window for common diagnosis words, grouped into classes, and the small class editor
 * it opens. The classes grid and the words grid sit side by side, each under its own row of
 * buttons. Both are bound to shared datasets in TDMSQL. Classes are added and renamed through
 * TfrmDiagDicClsEdit, which edits the row that editClass put into insert or edit. The window posts
 * that row only after the editor is accepted. Words are typed straight into the grid. Each change
 * to a word's content recomputes its help code, and closing the window drops any unsaved word.
 */
#include "templates/udiag_dic_man.h"

#include "app/udmctrl.h"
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
const QString kContent = QStringLiteral("content");

// A grid under its own row of buttons, so that the two New and Delete buttons are told apart by
// where they stand.
QWidget *Pane(QWidget *parent, const QList<QPushButton *> &buttons, DBGrid *grid)
{
    // The buttons go left of a stretch, above a grid that takes all the spare height.
    auto *pane = new QWidget(parent);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : buttons)
        bar->addWidget(b);
    bar->addStretch(1);
    auto *box = new QVBoxLayout(pane);
    box->setContentsMargins(0, 0, 0, 0);
    box->addLayout(bar);
    box->addWidget(grid, 1);
    return pane;
}
} // namespace

TfrmDiagDicCommon::TfrmDiagDicCommon(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmDiagDicCommon"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_commondiag_cap);
    resize(900, 560);

    auto *newCls = DictButton(this, "btnNewCls", lang.Btn_new);
    auto *editCls = DictButton(this, "btnEditCls", lang.Btn_edit);
    // Classes are kept: the words of a class would lose their home.
    auto *delCls = DictButton(this, "btnDelCls", lang.Btn_del);
    // The delete button for classes is shown but never enabled, and no handler is connected to it.
    delCls->setEnabled(false);
    auto *newWord = DictButton(this, "btnNewWord", lang.Btn_new);
    auto *saveWord = DictButton(this, "btnSaveWord", lang.Btn_save);
    auto *delWord = DictButton(this, "btnDelWord", lang.Btn_del);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(newCls, &QPushButton::clicked, this, &TfrmDiagDicCommon::btnNewClsClick);
    connect(editCls, &QPushButton::clicked, this, &TfrmDiagDicCommon::btnEditClsClick);
    connect(newWord, &QPushButton::clicked, this, &TfrmDiagDicCommon::btnNewWordClick);
    connect(saveWord, &QPushButton::clicked, this, &TfrmDiagDicCommon::btnSaveWordClick);
    connect(delWord, &QPushButton::clicked, this, &TfrmDiagDicCommon::btnDelWordClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    DBGrid *classes = TemplateGrid(this, "grdDiagCls", &sql.FDQryDiagDicCls,
                                   {GridColumn(kCode, lang.Grd_datacode, 70, Qt::AlignCenter),
                                    GridColumn(QStringLiteral("name"), lang.Grd_datavalue, 160)});
    // A double-click on a class opens the same editor as the Edit button.
    connect(classes, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicCommon::btnEditClsClick);
    m_words = TemplateGrid(this, "grdDiagWord", &sql.FDQryDiagWord,
                           {GridColumn(kCode, lang.Grd_datacode, 80, Qt::AlignCenter),
                            GridColumn(kContent, lang.Grd_content, 260),
                            GridColumn(QStringLiteral("help_code"), lang.Grd_helpcode, 120)});
    // The words grid accepts typing in its cells, so a word is edited in place and stored with
    // Save.
    m_words->setGridReadOnly(false);

    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(Pane(body, {newCls, editCls, delCls}, classes));
    body->addWidget(Pane(body, {newWord, saveWord, delWord}, m_words));
    body->setStretchFactor(0, 2);
    body->setStretchFactor(1, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto *root = new QVBoxLayout(this);
    root->addWidget(body, 1);
    root->addLayout(bottom);

    // The help code field is kept in step with the content field through this connection to the
    // words dataset.
    connect(&sql.FDQryDiagWord, &Dataset::fieldChanged, this, &TfrmDiagDicCommon::wordFieldChanged);
    // Classes load last, once the grids are bound to their datasets.
    sql.LoadDiagComnDicCls();
}

TfrmDiagDicCommon::~TfrmDiagDicCommon() { disconnect(&m_sql.FDQryDiagWord, nullptr, this, nullptr); }

void TfrmDiagDicCommon::done(int r)
{
    // A word never saved is dropped with the window, as a changed cell is.
    Dataset &ds = m_sql.FDQryDiagWord;
    // Unlike the description window, this window asks for no confirmation: pending word changes
    // are always cancelled on close.
    if (ds.state() == Dataset::Insert || ds.state() == Dataset::Edit)
        ds.cancel();
    QDialog::done(r);
}

void TfrmDiagDicCommon::wordFieldChanged(int, int column)
{
    Dataset &ds = m_sql.FDQryDiagWord;
    // Only a change to the content column matters; the name compare ignores case. Writing
    // help_code below raises the signal again for another column, which returns here without
    // recursing.
    if (ds.fieldName(column).compare(kContent, Qt::CaseInsensitive) != 0)
        return;
    // In browse state no row is open for writing, so the help code is left alone.
    if (ds.state() == Dataset::Insert || ds.state() == Dataset::Edit)
        ds.setValue(QStringLiteral("help_code"), TDMCTRL::GetPYCode(ds.asString(kContent)));
}

void TfrmDiagDicCommon::editClass(bool inserting)
{
    Dataset &ds = m_sql.FDQryDiagDicCls;
    // Adding appends a row. Editing needs a non-empty set and a successful edit; a failing step
    // returns without opening the editor. For example, Edit on an empty class set does nothing.
    if (!ds.isActive() || !(inserting ? ds.append() : !ds.isEmpty() && ds.edit()))
        return;
    TfrmDiagDicClsEdit dlg(m_ctrl, m_sql, this);
    // When m_runEdit is set it runs the editor instead of exec. A result other than Accepted
    // discards the new or changed class.
    if ((m_runEdit ? m_runEdit(dlg) : dlg.exec()) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, ds);
}

void TfrmDiagDicCommon::btnNewClsClick() { editClass(true); }

void TfrmDiagDicCommon::btnEditClsClick() { editClass(false); }

void TfrmDiagDicCommon::btnNewWordClick()
{
    const Dataset &cls = m_sql.FDQryDiagDicCls;
    // A word belongs to the selected class, so it needs a loaded class set, a current class row,
    // and a class that is not itself still unsaved.
    if (!cls.isActive() || cls.currentRow() < 0 || cls.state() == Dataset::Insert) {
        DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_diagdic_no_commoncls);
        return;
    }
    Dataset &ds = m_sql.FDQryDiagWord;
    if (!ds.isActive() || !ds.append())
        return;
    // After the append, the content cell of the new row opens for typing.
    m_words->editField(kContent);
}

bool TfrmDiagDicCommon::btnSaveWordClick()
{
    Dataset &ds = m_sql.FDQryDiagWord;
    // A cell still being typed in is written first.
    if (m_words->isEditing())
        m_words->setFocus();
    if (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit)
        return false;
    // The store's rule shows a refusal and keeps the row as typed.
    const QString refusal = m_sql.DiagWordRefusal();
    // DiagWordRefusal is taken before the post is tried. When it is empty, a failed post shows the
    // dataset's error. When it is not empty, no error box appears here. Either way the row stays
    // as typed and the call returns false.
    if (!ds.post()) {
        if (refusal.isEmpty())
            m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
        return false;
    }
    return true;
}

void TfrmDiagDicCommon::btnDelWordClick()
{
    Dataset &ds = m_sql.FDQryDiagWord;
    if (!ds.isActive() || ds.isEmpty())
        return;
    // A word that was never stored is cancelled without any confirmation.
    if (ds.state() == Dataset::Insert) {
        ds.cancel();
        return;
    }
    // While the word is being edited, the message shows m_sql.DiagWordCode rather than the code
    // cell being typed in.
    const QString code = ds.state() == Dataset::Edit ? m_sql.DiagWordCode : ds.asString(kCode);
    if (!DictConfirm(m_ctrl, this, QString(m_ctrl.Lang.Msg_diagdic_comcls_confirm_del).replace(QStringLiteral("%s"), code)))
        return;
    // Pending typing is discarded before removal, so remove acts on the stored row; no log line is
    // written here.
    ds.cancel();
    if (!ds.remove())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, ds.lastError());
}

// The editor only binds its code and name edits to the class row that editClass opened. Save
// accepts the dialog, and the caller does the posting.
TfrmDiagDicClsEdit::TfrmDiagDicClsEdit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDiagDicClsEdit"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_diagdicclsedit_cap);
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_code, named<DBEdit>("edtCode", this));
    auto *name = named<DBEdit>("edtName", this);
    name->setMinimumWidth(260);
    form->addRow(lang.Lbl_name, name);
    QPushButton *save = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    m_unbound = platform::widgets::bindFields(this, &sql.FDQryDiagDicCls, {{"edtCode", "code"}, {"edtName", "name"}});
    platform::widgets::setFixedDialogFlags(this);
}
