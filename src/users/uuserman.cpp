/*
 * Lists every account of FDQryUser in a grid and applies each tool-bar action to that one shared
 * dataset. The edit, disable, delete, reset and permission actions first check that the dataset is
 * active and has rows, and that the account still exists in the database. They then edit or delete
 * the current row and post it or cancel it. Child windows run through run(), which uses a runner
 * from the tests when one is set. The toggle button's look follows the current row's disabled
 * flag; it is refreshed by the dataset's signals and after each change.
 */
#include "users/uuserman.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "users/uuser_auth_edit.h"
#include "users/uuser_infor_edit.h"
#include "users/uuserpsw.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::GridColumn;

namespace {
// The field names are shared by the grid columns, the pick lists and the dataset calls below.
const QString kId = QStringLiteral("id");
const QString kCode = QStringLiteral("code");
const QString kLogon = QStringLiteral("logon_name");
const QString kSystem = QStringLiteral("system");
const QString kDisabled = QStringLiteral("disabled");
// Places in the shared 32-pixel icon list.
constexpr int kDisableIcon = 1, kCloseIcon = 3, kNewIcon = 25, kAuthorIcon = 26, kDelIcon = 27,
              kEditIcon = 28, kResetIcon = 29;

// Every "%s" in the message is replaced by the code, so "Delete %s?" with code "0007" gives
// "Delete 0007?". A text without "%s" comes back unchanged.
QString withCode(const QString &text, const QString &code) { return QString(text).replace(QStringLiteral("%s"), code); }
} // namespace

TfrmUserMan::TfrmUserMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmUserMan"));
    const TLang &lang = ctrl.Lang;
    resize(820, 560);

    const QList<QPixmap> &icons = ctrl.ImageList32();
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    auto tool = [&](const char *name, const QString &text, int icon) {
        // QList::value returns a null pixmap for an index outside the list, so a short icon list
        // gives a blank button instead of failing.
        QToolButton *b = ToolBarButton(this, name, text, icons.value(icon));
        bar->addWidget(b);
        return b;
    };
    connect(tool("btnNew", lang.Btn_new, kNewIcon), &QToolButton::clicked, this, &TfrmUserMan::btnNewClick);
    connect(tool("btnEdit", lang.Btn_edit, kEditIcon), &QToolButton::clicked, this, &TfrmUserMan::btnEditClick);
    // The toggle is kept because rowChanged restyles it as the row changes.
    m_toggle = tool("btnDisable", lang.Btn_disable, kDisableIcon);
    connect(m_toggle, &QToolButton::clicked, this, &TfrmUserMan::btnDisableClick);
    connect(tool("btnDel", lang.Btn_del, kDelIcon), &QToolButton::clicked, this, &TfrmUserMan::btnDelClick);
    connect(tool("btnReset", lang.Btn_reset, kResetIcon), &QToolButton::clicked, this, &TfrmUserMan::btnResetClick);
    connect(tool("btnAuthor", lang.Btn_author, kAuthorIcon), &QToolButton::clicked, this,
            &TfrmUserMan::btnAuthorClick);
    bar->addStretch(1);
    connect(tool("btnClose", lang.Btn_close, kCloseIcon), &QToolButton::clicked, this, &QDialog::accept);

    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdUser"));
    m_grid->setDataset(&sql.FDQryUser);
    m_grid->setColumns({GridColumn(kCode, lang.Grd_datacode, 80, Qt::AlignCenter),
                        GridColumn(QStringLiteral("display_name"), lang.Grd_disname, 140),
                        GridColumn(kLogon, lang.Grd_logname, 120), GridColumn(QStringLiteral("duty"), lang.Grd_duty, 110),
                        GridColumn(kSystem, lang.Grd_sysuser, 100, Qt::AlignCenter),
                        GridColumn(kDisabled, lang.Grd_enstatus, 70, Qt::AlignCenter),
                        GridColumn(QStringLiteral("create_date"), lang.Grd_creatdate, 150, Qt::AlignCenter)});
    // The stored values 1 and 0 of system are shown as administrator and operator; the disabled
    // values 0 and 1 are shown as enable and disable.
    platform::data::PickList kind;
    kind.append(lang.Grdlst_admin, 1);
    kind.append(lang.Grdlst_operator, 0);
    m_grid->setPickList(kSystem, kind);
    platform::data::PickList state;
    state.append(lang.Grdlst_enable, 0);
    state.append(lang.Grdlst_disable, 1);
    m_grid->setPickList(kDisabled, state);
    m_grid->datasetModel()->setFormatter(QStringLiteral("create_date"), UserCreateDateText);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // A double-click opens the details window for the current row, but only when the list has
    // rows.
    connect(m_grid, &platform::widgets::DBGrid::rowDoubleClicked, this, [this] {
        if (!m_sql.FDQryUser.isEmpty())
            btnEditClick();
    });

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStatus"));
    status->setSizeGripEnabled(false);
    auto *count = new QLabel(this);
    count->setObjectName(QStringLiteral("lblCount"));
    status->addWidget(count);

    auto *root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(m_grid, 1);
    root->addWidget(status);

    // Both moving to another row and a change inside the current row restyle the toggle.
    connect(&sql.FDQryUser, &Dataset::currentRowChanged, this, &TfrmUserMan::rowChanged);
    connect(&sql.FDQryUser, &Dataset::rowChanged, this, &TfrmUserMan::rowChanged);
    count->setText(lang.Lbl_usercount + QString::number(sql.LoadUserList()));
    // This runs once after loading, so the toggle matches the first row before any signal arrives.
    rowChanged();
}

// Removes every connection from FDQryUser to this dialog before its members and child buttons go
// away; the dataset belongs to TDMSQL, not to the dialog.
TfrmUserMan::~TfrmUserMan() { disconnect(&m_sql.FDQryUser, nullptr, this, nullptr); }

int TfrmUserMan::run(QDialog &dlg) { return m_run ? m_run(dlg) : dlg.exec(); }

void TfrmUserMan::rowChanged()
{
    const Dataset &ds = m_sql.FDQryUser;
    // Only an active dataset with a current row whose disabled value is exactly 1 counts as
    // disabled; any other case shows the enabled state.
    const bool disabled = ds.isActive() && ds.currentRow() >= 0 && ds.asInt(kDisabled) == 1;
    ShowToggleState(m_ctrl, m_toggle, disabled);
}

bool TfrmUserMan::currentUserGone()
{
    // The account is looked up in the database by its id, not in the loaded list. When it is
    // missing, the list is reloaded and the toggle refreshed, and true tells the caller to stop.
    if (m_sql.UserExists(m_sql.FDQryUser.asString(kId)))
        return false;
    DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_user_not_exist);
    m_sql.LoadUserList();
    rowChanged();
    return true;
}

void TfrmUserMan::btnNewClick()
{
    Dataset &ds = m_sql.FDQryUser;
    // A failed append leaves the list as it was.
    if (!ds.isActive() || !ds.append())
        return;
    try {
        // A new account always starts as an operator (system 0) and gets its code from GetINCCode
        // on user_list.
        ds.setValue(kSystem, 0);
        ds.setValue(kCode, m_sql.GetINCCode(QStringLiteral("user_list"), kCode));
    } catch (const TDMSQL::EConvertError &e) {
        // The largest stored code holds no number: no code can follow it.
        ds.cancel();
        Log->LogException(&e, QStringLiteral("new user"));
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, QString::fromUtf8(e.what()));
        return;
    }
    // The false flag matches the system value of 0 set above, so the details window stays
    // editable.
    TfrmUserInfor dlg(m_ctrl, m_sql, false, this);
    // The details window gets the same runner, so its own password window is scripted too.
    dlg.setDialogRunner(m_run);
    if (run(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    // SaveUser receives a fresh GUID and the hash chosen in the details window before the row is
    // posted. The log line is written only when the post succeeds.
    m_sql.SaveUser(TDMCTRL::GenGUID(), dlg.UserPsW);
    if (PostOrCancel(m_ctrl, this, ds))
        Log->Info(QStringLiteral("Add user: ") + ds.asString(kLogon));
}

void TfrmUserMan::btnEditClick()
{
    Dataset &ds = m_sql.FDQryUser;
    if (!ds.isActive() || ds.isEmpty() || currentUserGone() || !ds.edit())
        return;
    // Any nonzero system value opens the read-only administrator window.
    TfrmUserInfor dlg(m_ctrl, m_sql, ds.asInt(kSystem) != 0, this);
    dlg.setDialogRunner(m_run);
    if (run(dlg) != QDialog::Accepted) {
        ds.cancel();
        return;
    }
    PostOrCancel(m_ctrl, this, ds);
}

void TfrmUserMan::btnDisableClick()
{
    Dataset &ds = m_sql.FDQryUser;
    if (!ds.isActive() || ds.isEmpty() || currentUserGone())
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString code = ds.asString(kCode);
    // The action is the opposite of the current flag: a row with disabled 1 is enabled again by
    // writing 0, and any other value is disabled by writing 1.
    const bool enable = ds.asInt(kDisabled) == 1;
    // An administrator stays enabled; one found disabled may be enabled again, since a disabled
    // account cannot log in.
    if (ds.asInt(kSystem) != 0 && !enable) {
        // The refusal text is chosen by whether this is the last enabled administrator.
        DictInfo(m_ctrl, this,
                 m_sql.IsLastEnabledAdmin(ds.asString(kId)) ? lang.Msg_last_admin_deny : lang.Msg_sys_admin_deny_disable);
        return;
    }
    if (!DictConfirm(m_ctrl, this, withCode(enable ? lang.Msg_user_confirm_enable : lang.Msg_user_confirm_disable, code)))
        return;
    // If the row cannot be edited or the value cannot be set, nothing is posted or logged.
    if (!ds.edit() || !ds.setValue(kDisabled, enable ? 0 : 1))
        return;
    if (!enable)
        Log->Info(QStringLiteral("Disable user: ") + ds.asString(kLogon));
    PostOrCancel(m_ctrl, this, ds);
    // Called after the post so the toggle shows the row's new state.
    rowChanged();
}

void TfrmUserMan::btnDelClick()
{
    Dataset &ds = m_sql.FDQryUser;
    if (!ds.isActive() || ds.isEmpty() || currentUserGone())
        return;
    const TLang &lang = m_ctrl.Lang;
    const QString code = ds.asString(kCode);
    // Only Allowed goes on to the confirmation. Each refusal explains itself, and any other result
    // returns without a message.
    switch (m_sql.CheckUserDelete()) {
    case TDMSQL::TUserDelete::Allowed:
        break;
    case TDMSQL::TUserDelete::LastAdministrator:
        DictInfo(m_ctrl, this, lang.Msg_last_admin_deny);
        return;
    case TDMSQL::TUserDelete::Administrator:
        DictInfo(m_ctrl, this, lang.Msg_sys_admin_deny_del);
        return;
    case TDMSQL::TUserDelete::Referenced:
        DictInfo(m_ctrl, this, withCode(lang.Msg_user_deny_del, code));
        return;
    default:
        return;
    }
    if (!DictConfirm(m_ctrl, this, withCode(lang.Msg_user_confirm_del, code)))
        return;
    // The logon name is read before deleting, because the row is gone afterwards.
    const QString logon = ds.asString(kLogon);
    QString error;
    if (m_sql.DeleteCurrentUser(&error) == TDMSQL::TUserDelete::Deleted)
        Log->Info(QStringLiteral("Delete user: ") + logon);
    else if (!error.isEmpty())
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, error);
    // Deleting moves the current row, so the toggle is restyled from whichever row is now current.
    rowChanged();
}

void TfrmUserMan::btnResetClick()
{
    Dataset &ds = m_sql.FDQryUser;
    if (!ds.isActive() || ds.isEmpty() || currentUserGone())
        return;
    TfrmUserPsw dlg(m_ctrl, this);
    if (run(dlg) != QDialog::Accepted)
        return;
    // The log names the account only, never the password or its hash.
    if (ds.edit() && ds.setValue(QStringLiteral("password"), dlg.UserPsW) && PostOrCancel(m_ctrl, this, ds))
        Log->Info(QStringLiteral("Change user password: ") + ds.asString(kLogon));
}

void TfrmUserMan::btnAuthorClick()
{
    Dataset &ds = m_sql.FDQryUser;
    if (!ds.isActive() || ds.isEmpty() || currentUserGone())
        return;
    const QString id = ds.asString(kId);
    // The permission rows for this id are loaded before the window is built, because its
    // constructor shows what InitAuthorized loaded. Nothing here posts the account row.
    m_sql.InitAuthorized(id);
    TfrmUserAuthor dlg(m_ctrl, m_sql, id, this);
    run(dlg);
}
