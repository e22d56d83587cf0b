/*
 * Builds the details dialog of one user account and binds its boxes to the current row of
 * FDQryUser, so typing writes straight into that dataset row. The constructor records the row's
 * code and logon name as they were when the window opened, and whether the dataset is inserting.
 * That flag decides whether the password button or the creation date is shown, and it is passed on
 * to the field check in Validate. Leaving either name box rebuilds the display name and the logon
 * name. Save hands the result of Validate to AcceptUnlessRefused; the caller then posts or cancels
 * the row and reads UserPsW.
 */
#include "users/uuser_infor_edit.h"

#include "app/PYIndexUnit.h"
#include "app/udmctrl.h"
#include "app/uicons.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/enternavigator.h"
#include "users/uuserpsw.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBCheckBox;
using platform::widgets::DBEdit;
using platform::widgets::DBText;
using platform::widgets::named;

// Only the first 19 characters are parsed, the length of the yyyy-MM-dd HH:mm:ss pattern, which
// drops any fractional seconds or suffix. The space form is tried first and the ISO form with a
// "T" second. If neither parses, the full original text comes back unchanged, so a null value
// gives an empty string.
QString UserCreateDateText(const QVariant &value)
{
    const QString text = value.toString();
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : text;
}

// m_inserting is taken from the dataset state once, at construction, so later state changes do not
// alter which widgets show or how Validate checks.
TfrmUserInfor::TfrmUserInfor(TDMCTRL &ctrl, TDMSQL &sql, bool system, QWidget *parent)
    : QDialog(parent), System(system), m_ctrl(ctrl), m_sql(sql),
      m_inserting(sql.FDQryUser.state() == Dataset::Insert)
{
    setObjectName(QStringLiteral("frmUserInfor"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_userinfo_cap);
    Dataset &ds = sql.FDQryUser;
    // These are read before any editing, so they keep the values the row had when the window
    // opened; Validate hands them to CheckFields together with the code and logon name checks.
    CurCode = ds.asString(QStringLiteral("code"));
    CurLgNameCode = ds.asString(QStringLiteral("logon_name"));

    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("imgHeader"));
    header->setPixmap(LoadPicture(QStringLiteral("jpg_userinfo_bar_354_65")));

    auto *code = named<DBEdit>("edtCode", this);
    code->setCharFilter(platform::widgets::CharFilter::DigitsAndU);
    m_first = named<DBEdit>("edtFirstName", this);
    m_last = named<DBEdit>("edtLastName", this);
    // Both name boxes report leaving through the same slot, so the derived names are rebuilt from
    // both boxes whichever one the user left.
    connect(m_first, &DBEdit::left, this, &TfrmUserInfor::edtNameExit);
    connect(m_last, &DBEdit::left, this, &TfrmUserInfor::edtNameExit);
    auto *display = named<DBEdit>("edtDisName", this);
    auto *logon = named<DBEdit>("edtLogName", this);
    auto *duty = named<DBEdit>("edtDuty", this);
    auto *admin = named<DBCheckBox>("chkAdmin", this);
    admin->setText(lang.Grdlst_admin);
    admin->setEnabled(false); // administrators come with the installation only
    auto *created = named<DBText>("txtCreateDate", this);
    auto *createdLabel = named<QLabel>("lblCreateDate", lang.Grd_creatdate, this);
    // The creation date is hidden for a new row, and the password button below is shown only for a
    // new row, so the two never show together.
    createdLabel->setVisible(!m_inserting);
    created->setVisible(!m_inserting);

    auto *form = new QFormLayout;
    form->addRow(named<QLabel>("lblCode", lang.Lbl_usercode, this), code);
    form->addRow(named<QLabel>("lblFirstName", lang.Lbl_firstname, this), m_first);
    form->addRow(named<QLabel>("lblLastName", lang.Lbl_lastname, this), m_last);
    form->addRow(named<QLabel>("lblDisName", lang.Grd_disname, this), display);
    form->addRow(named<QLabel>("lblLogName", lang.Grd_logname, this), logon);
    form->addRow(named<QLabel>("lblDuty", lang.Grd_duty, this), duty);
    form->addRow(QString(), admin);
    form->addRow(createdLabel, created);

    auto *password = DictButton(this, "btnPassword", lang.Btn_password);
    // An existing account gets its password from the user manager's reset button instead.
    password->setVisible(m_inserting);
    QPushButton *save = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnSave", lang.Btn_save2, &save);
    buttons->insertWidget(0, password);
    // ActionCancelRow hands back only the action button, so the cancel button is found by its
    // object name.
    auto *cancel = findChild<QPushButton *>(QStringLiteral("btnCancel"));
    connect(password, &QPushButton::clicked, this, &TfrmUserInfor::btnPasswordClick);
    connect(save, &QPushButton::clicked, this, &TfrmUserInfor::btnSaveClick);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addLayout(form);
    body->addLayout(buttons);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(header);
    root->addLayout(body);

    // An administrator's window can only be cancelled.
    for (QWidget *w : {static_cast<QWidget *>(code), static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_last),
                       static_cast<QWidget *>(display), static_cast<QWidget *>(logon), static_cast<QWidget *>(duty),
                       static_cast<QWidget *>(save)})
        w->setEnabled(!System);

    // The password button sits first in the button row but is placed last in the tab chain, after
    // cancel.
    QWidget::setTabOrder(code, m_first);
    QWidget::setTabOrder(m_first, m_last);
    QWidget::setTabOrder(m_last, display);
    QWidget::setTabOrder(display, logon);
    QWidget::setTabOrder(logon, duty);
    QWidget::setTabOrder(duty, admin);
    QWidget::setTabOrder(admin, save);
    QWidget::setTabOrder(save, cancel);
    QWidget::setTabOrder(cancel, password);
    platform::widgets::EnterNavigator::install(this);

    created->setFormatter(UserCreateDateText);
    // The widget names here must match the names given with named<> above. The return value is
    // kept for UnboundFields().
    m_unbound = platform::widgets::bindFields(this, &ds,
                                              {{"edtCode", "code"},
                                               {"edtFirstName", "first_name"},
                                               {"edtLastName", "last_name"},
                                               {"edtDisName", "display_name"},
                                               {"edtLogName", "logon_name"},
                                               {"edtDuty", "duty"},
                                               {"chkAdmin", "system"},
                                               {"txtCreateDate", "create_date"}});
    // The window is never narrower than 354 pixels, and is wider only when the layout needs it.
    setFixedWidth(qMax(354, sizeHint().width()));
    platform::widgets::setFixedDialogFlags(this);
}

// Nothing happens for an administrator window, or when the dataset is neither inserting nor
// editing. Both derived fields are overwritten on every exit, so a hand-typed display or logon
// name is replaced. The display name is the plain join with no separator: "Ann" and "Lee" give
// "AnnLee".
void TfrmUserInfor::edtNameExit()
{
    Dataset &ds = m_sql.FDQryUser;
    if (System || (ds.state() != Dataset::Insert && ds.state() != Dataset::Edit))
        return;
    const QString name = m_first->text() + m_last->text();
    ds.setValue(QStringLiteral("display_name"), name);
    ds.setValue(QStringLiteral("logon_name"), PYPlainConvert(name));
}

void TfrmUserInfor::btnPasswordClick()
{
    TfrmUserPsw dlg(m_ctrl, this);
    // UserPsW changes only on Accepted, so cancelling keeps any hash chosen earlier.
    if ((m_run ? m_run(dlg) : dlg.exec()) == QDialog::Accepted)
        UserPsW = dlg.UserPsW;
}

QString TfrmUserInfor::Validate()
{
    const TLang &lang = m_ctrl.Lang;
    // The code and logon name are checked against their opening values. The display name passes no
    // opening value and a false flag, unlike the other two.
    return CheckFields(m_sql, lang, m_sql.FDQryUser, QStringLiteral("user_list"), m_inserting,
                       {{"code", lang.Lbl_usercode, CurCode},
                        {"display_name", lang.Grd_disname, QString(), false},
                        {"logon_name", lang.Grd_logname, CurLgNameCode}});
}

void TfrmUserInfor::btnSaveClick()
{
    // This repeats the disabled save button, so even a direct call cannot accept an
    // administrator's row.
    if (System)
        return;
    AcceptUnlessRefused(m_ctrl, this, Validate());
}
