/*
 * Holds the login dialog and the dialog for the administrator's first password, both working on
 * the shared TDMCTRL. Tflogin builds its widgets, fills the language choice from the controller
 * and takes every text from SetCaptions. Pressing logon runs LoginVerify; on success it stores the
 * name and the remember flag, saves them and accepts. TfrmAdminPassword accepts only a non-empty
 * new password that matches its confirmation, which the caller then reads through password(). In
 * both dialogs an event filter turns Enter in an edit box into a keyboard-style focus move to the
 * next box or button.
 */
#include "app/ulogin.h"

#include "platform/widgets/applook.h"

#include "app/uabout.h"
#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "platform/widgets/dialogservice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Moves the focus as Tab does: the window then draws the focus mark, so the user sees that the
// next Enter presses the button it landed on.
void focusByKey(QWidget *to)
{
    // Without this attribute a focus change made from code may show no focus frame, and the user
    // could not tell which button Enter will press.
    to->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    to->setFocus(Qt::TabFocusReason);
}

} // namespace

Tflogin::Tflogin(TDMCTRL &ctrl, QWidget *parent) : QDialog(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("flogin"));
    // The controller's progress display is stepped once more and closed before the dialog starts
    // waiting for input.
    ctrl.ProgressStepIt();
    ctrl.CloseProgress();
    Log->Info(QStringLiteral("Login form created, waiting for user"));

    platform::widgets::setFixedDialogFlags(this);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogon"));
    picture->setPixmap(LoadPicture(QStringLiteral("png_logon_240_150")));
    picture->setFixedSize(240, 150);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(LoadPicture(QStringLiteral("png_app_logo_32")));
    logo->setFixedSize(32, 32);
    auto *product = m_product = new QLabel(this);
    product->setObjectName(QStringLiteral("lblProduct"));

    auto *prompt = m_prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    auto *lblUser = m_lblUser = new QLabel(this);
    lblUser->setObjectName(QStringLiteral("lblUName"));
    auto *lblPass = m_lblPass = new QLabel(this);
    lblPass->setObjectName(QStringLiteral("lblUPass"));
    auto *lblLanguage = m_lblLanguage = new QLabel(this);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("cbbLanguage"));
    // Each entry shows the pair's second part and keeps the first as item data. The current
    // language is found by that data, and if no entry matches the index is -1 and nothing is
    // chosen.
    for (const auto &file : ctrl.LanguageFiles())
        m_language->addItem(file.second, file.first);
    m_language->setCurrentIndex(m_language->findData(ctrl.Language));
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("edtUName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtUPass"));
    m_password->setEchoMode(QLineEdit::Password);
    m_logon = new QPushButton(this);
    m_logon->setObjectName(QStringLiteral("btnLogon"));
    // Otherwise the focused button would become the dialog default and Enter could press it from
    // anywhere. The event filter decides what Enter does instead.
    m_logon->setAutoDefault(false);
    m_remember = new QCheckBox(this);
    m_remember->setObjectName(QStringLiteral("chkRemember"));
    auto *version = m_version = new QLabel(this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto *head = new QHBoxLayout;
    head->addWidget(logo);
    head->addWidget(product, 1);
    auto *form = new QGridLayout;
    form->addWidget(lblUser, 0, 0);
    form->addWidget(m_user, 0, 1);
    form->addWidget(lblPass, 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(lblLanguage, 2, 0);
    form->addWidget(m_language, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_remember);
    buttons->addStretch(1);
    buttons->addWidget(m_logon);
    auto *right = new QVBoxLayout;
    right->addLayout(head);
    right->addSpacing(8);
    right->addWidget(prompt);
    right->addLayout(form);
    right->addLayout(buttons);
    right->addStretch(1);
    right->addWidget(version, 0, Qt::AlignRight);
    auto *root = new QHBoxLayout(this);
    root->addWidget(picture, 0, Qt::AlignTop);
    root->addLayout(right, 1);
    root->setContentsMargins(14, 14, 14, 10);
    root->setSpacing(16);

    // Tab runs user, password, logon, remember, language, which is the same order the Enter
    // routing follows for the first three.
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_logon);
    setTabOrder(m_logon, m_remember);
    setTabOrder(m_remember, m_language);
    // Only these three widgets are filtered, because eventFilter gives Enter a meaning only for
    // them.
    m_user->installEventFilter(this);
    m_password->installEventFilter(this);
    m_logon->installEventFilter(this);
    connect(m_logon, &QPushButton::clicked, this, &Tflogin::btnLogonClick);
    // activated fires only on a user choice, not on setCurrentIndex, and picking the language
    // already in use does nothing.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        const QString file = m_language->itemData(index).toString();
        if (file == m_ctrl.Language)
            return;
        // When the switch fails, the selection goes back to the language still in use. Signals
        // stay blocked meanwhile so that restoring it triggers nothing.
        if (!m_ctrl.SwitchLanguage(file)) {
            const QSignalBlocker quiet(m_language);
            m_language->setCurrentIndex(m_language->findData(m_ctrl.Language));
            return;
        }
        SetCaptions();
        // The texts of the other language may need more room.
        adjustSize();
    });
    // All labels must exist first, because SetCaptions writes into each of them.
    SetCaptions();

    // A remembered name is filled in, and the cursor then starts in the password box. With no name
    // it starts in the user box.
    m_remember->setChecked(ctrl.RememberMe);
    if (ctrl.RememberMe)
        m_user->setText(ctrl.LogonName);
    (m_user->text().isEmpty() ? m_user : m_password)->setFocus();
}

void Tflogin::SetCaptions()
{
    const TLang &lang = m_ctrl.Lang;
    setWindowTitle(lang.Win_logon_cap);
    m_product->setText(lang.Win_main_cap);
    m_prompt->setText(lang.Msg_uname_input_prompt);
    m_lblUser->setText(lang.Lbl_uname);
    m_lblPass->setText(lang.Lbl_upass);
    m_lblLanguage->setText(lang.Lbl_language);
    m_logon->setText(lang.Btn_logon);
    m_remember->setText(lang.Lbl_remember);
    // The version caption is followed directly by the program's version text, with no separator
    // added here.
    m_version->setText(lang.Lbl_version + TfrmAbout::VersionText());
}

// Enter in the user box moves to the password box, and in the password box it moves to logon. On
// logon it clicks the button. The event is swallowed in those cases, and every other event goes to
// the base filter.
bool Tflogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_user) {
                focusByKey(m_password);
                return true;
            }
            if (watched == m_password) {
                focusByKey(m_logon);
                return true;
            }
            if (watched == m_logon) {
                // click() emits clicked, which reaches btnLogonClick through the connection made
                // in the constructor.
                m_logon->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tflogin::btnLogonClick()
{
    const TLang &lang = m_ctrl.Lang;
    const QString name = m_user->text();
    // Only the name is checked here. An empty password is passed on to LoginVerify.
    if (name.isEmpty()) {
        const QString msg = lang.Msg_uname_empty;
        Log->Warn(QStringLiteral("Login input validation failed: ") + msg);
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, msg);
        m_user->setFocus();
        return;
    }
    Log->Info(QStringLiteral("Login attempt, user=") + name);
    bool disabled = false;
    // LoginVerify reports through the flag whether a refusal came from a disabled user, so the
    // right message can be picked below.
    if (m_ctrl.LoginVerify(name, m_password->text(), &disabled)) {
        Log->Info(QStringLiteral("Login OK, user=") + name + QStringLiteral(" admin=") +
                  (m_ctrl.Admin ? QStringLiteral("True") : QStringLiteral("False")));
        // The name is stored even when remember is unchecked, and the settings are saved in both
        // cases. The constructor fills the box only when the remember flag is set.
        m_ctrl.LogonName = name;
        m_ctrl.RememberMe = m_remember->isChecked();
        m_ctrl.SaveLogonRegistry();
        accept();
        return;
    }
    if (disabled) {
        Log->Warn(QStringLiteral("Login refused (user disabled), user=") + name);
        m_ctrl.Dialogs().warning(this, lang.Win_msgbox_cap_warning, lang.Msg_user_disabled);
    } else {
        Log->Warn(QStringLiteral("Login failed (bad username or password), user=") + name);
        m_ctrl.Dialogs().warning(this, lang.Win_msgbox_cap_warning, lang.Msg_password_err);
    }
    // The password is kept rather than cleared, and focus returns to it for another try.
    m_password->setFocus();
}

// ---------------------------------------------------------------------------------------------

TfrmAdminPassword::TfrmAdminPassword(TDMCTRL &ctrl, const QString &adminName, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("frmAdminPassword"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_adminpsw_cap);
    platform::widgets::setFixedDialogFlags(this);
    // QString::replace swaps every "%s" in the prompt text for the administrator's name.
    auto *prompt = new QLabel(QString(lang.Msg_adminpsw_prompt).replace(QStringLiteral("%s"), adminName), this);
    prompt->setObjectName(QStringLiteral("lblPrompt"));
    prompt->setWordWrap(true);
    m_new = new QLineEdit(this);
    m_new->setObjectName(QStringLiteral("edtNewPsw"));
    m_new->setEchoMode(QLineEdit::Password);
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(QStringLiteral("edtCfmPsw"));
    m_confirm->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(this);
    // When the save caption is empty, the logon caption labels the button instead.
    m_ok = buttons->addButton(lang.Btn_save2.isEmpty() ? lang.Btn_logon : lang.Btn_save2,
                              QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = buttons->addButton(lang.Btn_cancel2, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The accepted signal goes to the overridden accept, so the checks there run before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAdminPassword::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmAdminPassword::reject);
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_newpsw, m_new);
    form->addRow(lang.Lbl_cfmpsw, m_confirm);
    auto *root = new QVBoxLayout(this);
    root->addWidget(prompt);
    root->addLayout(form);
    root->addWidget(buttons);
    setMinimumWidth(420);

    // Enter moves on from box to box and then to Save, as in the login window; on a focused
    // button it presses that button.
    m_new->installEventFilter(this);
    m_confirm->installEventFilter(this);
}

bool TfrmAdminPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The OK button is not filtered here. Enter on it falls to the button's own handling,
            // as the constructor's comment states.
            if (watched == m_new) {
                focusByKey(m_confirm);
                return true;
            }
            if (watched == m_confirm) {
                focusByKey(m_ok);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// After a successful accept this text equals the confirmation.
QString TfrmAdminPassword::password() const { return m_new->text(); }

void TfrmAdminPassword::accept()
{
    const TLang &lang = m_ctrl.Lang;
    // The empty check comes first, so an empty password reports emptiness rather than a mismatch.
    if (m_new->text().isEmpty()) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_psw_empty);
        m_new->setFocus();
        return;
    }
    if (m_new->text() != m_confirm->text()) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_psw_not_match);
        // Only the confirmation is cleared, so the user retypes it to match the new password still
        // in its box.
        m_confirm->clear();
        m_confirm->setFocus();
        return;
    }
    // Reached only when the password is non-empty and both entries match.
    QDialog::accept();
}
