/*
 * Shows the body parts of one workstation type in a grid over the shared FDQryBodyParts dataset
 * and adds, edits and deletes them. The list puts the dataset into Insert or Edit before it opens
 * TfrmBodyLstEdit and cancels or posts the row afterwards. The editor binds its fields to the
 * current row and reads the dataset state to know whether it is inserting. It remembers the row's
 * code, name and help code for the field checks and stores the legend picture as bytes in the same
 * row.
 */
#include "dict/ubodylist.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmlstsrc.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dialogservice.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBEdit;
using platform::widgets::GridColumn;

namespace {
// Column names of FDQryBodyParts used in more than one place.
const QString kName = QStringLiteral("name");
const QString kCode = QStringLiteral("gen_code");
const QString kHelp = QStringLiteral("help_code");
const QString kLegend = QStringLiteral("legend");
} // namespace

TfrmBodyList::TfrmBodyList(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, const QString &wsTypeId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists)
{
    setObjectName(QStringLiteral("frmBodyList"));
    const TLang &lang = ctrl.Lang;
    resize(760, 520);

    auto *bar = new QHBoxLayout;
    auto *add = DictButton(this, "btnNew", lang.Btn_new);
    auto *edit = DictButton(this, "btnEdit", lang.Btn_edit);
    // Only enabled body parts are listed, so there is nothing to switch: the button shows the
    // state of the row and stays inactive.
    m_toggle = DictButton(this, "btnDisable", lang.Btn_enable);
    m_toggle->setEnabled(false);
    auto *del = DictButton(this, "btnDel", lang.Btn_del);
    auto *close = DictButton(this, "btnClose", lang.Btn_close);
    connect(add, &QPushButton::clicked, this, &TfrmBodyList::btnNewClick);
    connect(edit, &QPushButton::clicked, this, &TfrmBodyList::btnEditClick);
    connect(del, &QPushButton::clicked, this, &TfrmBodyList::btnDelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    for (QPushButton *b : {add, edit, m_toggle, del})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(close);

    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdBodyParts"));
    m_grid->setDataset(&sql.FDQryBodyParts);
    // Column order matters: sex is index 4, the index FillGridPickList gets below.
    m_grid->setColumns({GridColumn(kCode, lang.Grd_datacode, 80, Qt::AlignCenter), GridColumn(kName, lang.Grd_datavalue, 200),
                        GridColumn(kHelp, lang.Grd_helpcode, 110), GridColumn(QStringLiteral("price"), lang.Grd_price, 80,
                                                                             Qt::AlignRight | Qt::AlignVCenter),
                        GridColumn(QStringLiteral("sex"), lang.Grd_sex, 70, Qt::AlignCenter),
                        GridColumn(QStringLiteral("stoped"), lang.Grd_enstatus, 70, Qt::AlignCenter)});
    // The stoped column shows 0 as enabled and 1 as disabled.
    platform::data::PickList state;
    state.append(lang.Grdlst_enable, 0);
    state.append(lang.Grdlst_disable, 1);
    m_grid->setPickList(QStringLiteral("stoped"), state);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &platform::widgets::DBGrid::rowDoubleClicked, this, &TfrmBodyList::btnEditClick);

    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(m_grid, 1);

    // Both signals keep the toggle's text in step with the current row.
    connect(&sql.FDQryBodyParts, &Dataset::currentRowChanged, this, &TfrmBodyList::rowChanged);
    connect(&sql.FDQryBodyParts, &Dataset::rowChanged, this, &TfrmBodyList::rowChanged);
    // The rows are loaded before the sex pick list and before rowChanged, so the toggle reflects
    // the first row.
    sql.LoadBodyParts(wsTypeId);
    FillGridPickList(m_grid, 4, lists.PKListSex());
    rowChanged();
}

// Drops the dataset's connections as soon as destruction starts, so rowChanged is not called while
// the dialog's widgets are being torn down.
TfrmBodyList::~TfrmBodyList() { disconnect(&m_sql.FDQryBodyParts, nullptr, this, nullptr); }

// When m_runEdit is set, it is used instead of exec, and its result is compared with Accepted just
// like exec's.
int TfrmBodyList::runEdit(QDialog &dlg) { return m_runEdit ? m_runEdit(dlg) : dlg.exec(); }

// stoped = 1 shows the enable text and anything else the disable text. Without an active dataset
// or current row, the text is left as it was.
void TfrmBodyList::rowChanged()
{
    const Dataset &ds = m_sql.FDQryBodyParts;
    if (ds.isActive() && ds.currentRow() >= 0)
        m_toggle->setText(ds.asInt(QStringLiteral("stoped")) == 1 ? m_ctrl.Lang.Btn_enable : m_ctrl.Lang.Btn_disable);
}

// append must succeed first, because the editor reads the Insert state when it is built. A
// rejected editor cancels the new row, and a failed post logs nothing.
void TfrmBodyList::btnNewClick()
{
    Dataset &ds = m_sql.FDQryBodyParts;
    if (!ds.isActive() || !ds.append())
        return;
    TfrmBodyLstEdit dlg(m_ctrl, m_sql, m_lists, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    if (!PostOrCancel(m_ctrl, this, ds))
        return;
    Log->Info(QStringLiteral("Add body part: ") + ds.asString(kName));
}

// Needs a current row. edit() must succeed before the editor opens on it.
void TfrmBodyList::btnEditClick()
{
    Dataset &ds = m_sql.FDQryBodyParts;
    if (!ds.isActive() || ds.isEmpty() || !ds.edit())
        return;
    TfrmBodyLstEdit dlg(m_ctrl, m_sql, m_lists, this);
    if (runEdit(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, ds);
}

// Deleting is refused while another row refers to the part through parts_id; otherwise the user is
// asked to confirm.
void TfrmBodyList::btnDelClick()
{
    DeleteUnlessReferenced(m_ctrl, m_sql, this, m_sql.FDQryBodyParts, QStringLiteral("parts_id"),
                           m_ctrl.Lang.Msg_bodypart_deny_del, m_ctrl.Lang.Msg_bodypart_confirm_del);
}

// m_inserting and the old code, name and help code are taken at construction, so the dataset must
// already be in Insert or Edit with the row to change.
TfrmBodyLstEdit::TfrmBodyLstEdit(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_inserting(sql.FDQryBodyParts.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmBodyLstEdit"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_bodyedit_cap);
    Dataset &ds = sql.FDQryBodyParts;
    m_oldCode = ds.asString(kCode);
    m_oldName = ds.asString(kName);
    m_oldHelp = ds.asString(kHelp);
    // Loaded before the sex combo gets FDQrySex as its list.
    lists.LoadSex();

    using platform::widgets::named;
    auto *name = named<DBEdit>("edtName", this);
    connect(name, &DBEdit::left, this, &TfrmBodyLstEdit::edtNameExit);
    auto *sex = named<platform::widgets::DBLookupCombo>("cbbSex", this);
    sex->setEditable(true);
    sex->setListSource(&lists.FDQrySex, QStringLiteral("data_code"), QStringLiteral("data_value"),
                       {QStringLiteral("data_code"), QStringLiteral("help_code"), QStringLiteral("data_value")},
                       {QStringLiteral("data_code"), QStringLiteral("help_code")});
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_code, named<DBEdit>("edtCode", this));
    form->addRow(lang.Lbl_name, name);
    form->addRow(lang.Lbl_helpcode, named<DBEdit>("edtHelpCode", this));
    form->addRow(lang.Lbl_price, named<DBEdit>("edtPrice", this));
    form->addRow(lang.Lbl_psex, sex);

    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("imgLegend"));
    m_legend->setAlignment(Qt::AlignCenter);
    m_legend->setFixedSize(220, 220);
    m_legend->setStyleSheet(QStringLiteral("background: #ffffff; border: 1px solid #c9d3dd;"));
    auto *load = DictButton(this, "btnLoad", lang.Btn_import2);
    auto *clear = DictButton(this, "btnClear", lang.Btn_clear2);
    connect(load, &QPushButton::clicked, this, &TfrmBodyLstEdit::btnLoadClick);
    connect(clear, &QPushButton::clicked, this, &TfrmBodyLstEdit::btnClearClick);
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(load);
    pictureButtons->addWidget(clear);
    auto *picture = new QVBoxLayout;
    picture->addWidget(m_legend);
    picture->addLayout(pictureButtons);
    auto *body = new QHBoxLayout;
    body->addLayout(form, 1);
    body->addLayout(picture);

    QPushButton *save = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save);
    connect(save, &QPushButton::clicked, this, &TfrmBodyLstEdit::btnSaveClick);
    auto *root = new QVBoxLayout(this);
    root->addLayout(body);
    root->addLayout(buttons);
    m_unbound = platform::widgets::bindFields(this, &ds,
                                              {{"edtCode", "gen_code"}, {"edtName", "name"}, {"edtHelpCode", "help_code"},
                                               {"edtPrice", "price"}, {"cbbSex", "sex"}});
    platform::widgets::setFixedDialogFlags(this);
    showLegend();
}

// The picture is scaled to 216 × 216, the 220-pixel label less 4, keeping its aspect. Empty or
// undecodable bytes clear the label.
void TfrmBodyLstEdit::showLegend()
{
    QImage img;
    const QByteArray bytes = m_sql.FDQryBodyParts.asBytes(kLegend);
    if (!bytes.isEmpty() && img.loadFromData(bytes))
        m_legend->setPixmap(QPixmap::fromImage(
            img.scaled(m_legend->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        m_legend->clear();
}

// Each time the name field is left, the help code is recomputed from the name, replacing what was
// typed there.
void TfrmBodyLstEdit::edtNameExit()
{
    // Only while the row is being edited: the window may be closing with the row cancelled.
    Dataset &ds = m_sql.FDQryBodyParts;
    if (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit)
        return;
    ds.setValue(kHelp, TDMCTRL::GetPYCode(ds.asString(kName)));
}

void TfrmBodyLstEdit::btnLoadClick()
{
    // Nothing happens when no file is chosen.
    const auto chosen = m_ctrl.Dialogs().openPicture(this, m_ctrl.Lang.Btn_import2, QString());
    if (!chosen)
        return;
    QFile file(*chosen);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Only a picture that can be shown again is stored.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_file_format_error);
        return;
    }
    m_sql.FDQryBodyParts.setValue(kLegend, bytes);
    showLegend();
}

void TfrmBodyLstEdit::btnClearClick()
{
    // Setting NULL makes showLegend find no bytes and clear the picture.
    m_sql.FDQryBodyParts.setNull(kLegend);
    showLegend();
}

// Hands the three remembered values and the insert flag to CheckFields together with the current
// row; the returned text is what the save checks.
QString TfrmBodyLstEdit::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    return CheckFields(m_sql, lang, m_sql.FDQryBodyParts, QStringLiteral("body_parts"), m_inserting,
                       {{"gen_code", lang.Lbl_code, m_oldCode},
                        {"name", lang.Lbl_name, m_oldName},
                        {"help_code", lang.Lbl_helpcode, m_oldHelp}});
}

void TfrmBodyLstEdit::btnSaveClick()
{
    // The outcome of Validate decides, inside AcceptUnlessRefused, whether the dialog closes as
    // accepted.
    AcceptUnlessRefused(m_ctrl, this, Validate());
}
