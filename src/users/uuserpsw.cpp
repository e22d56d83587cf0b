/*
 * Builds the password dialog: two masked boxes and a save and cancel row. On OK, the typed text is
 * checked and HashPassword of it is stored in UserPsW before the dialog accepts, so callers read
 * UserPsW only after Accepted.
 */
#include "users/uuserpsw.h"

#include "app/udmctrl.h"
#include "app/upassword.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/enternavigator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUserPsw::TfrmUserPsw(TDMCTRL &ctrl, QWidget *parent) : QDialog(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("frmUserPsw"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_resetpsw_cap);
    // The two boxes differ only in their object names.
    auto passwordBox = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
        return e;
    };
    m_new = passwordBox("edtNewPsw");
    m_confirm = passwordBox("edtCfmPsw");
    auto *form = new QFormLayout;
    form->addRow(lang.Lbl_newpsw, m_new);
    form->addRow(lang.Lbl_cfmpsw, m_confirm);

    QPushButton *ok = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnOK", lang.Btn_save2, &ok);
    connect(ok, &QPushButton::clicked, this, &TfrmUserPsw::btnOKClick);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
    platform::widgets::EnterNavigator::install(this);
    resize(340, sizeHint().height());
    platform::widgets::setFixedDialogFlags(this);
}

void TfrmUserPsw::btnOKClick()
{
    // An empty password protects nothing: the account would open to anyone who knows its name.
    if (m_new->text().isEmpty() && m_confirm->text().isEmpty()) {
        DictInfo(m_ctrl, this, m_ctrl.Lang.Msg_psw_empty);
        m_new->setFocus();
        return;
    }
    // A password typed in one box only fails here as a mismatch, not as an empty password.
    if (m_new->text() != m_confirm->text()) {
        // After a mismatch both boxes keep their text and the dialog stays open.
        m_ctrl.Dialogs().information(this, QString(), m_ctrl.Lang.Msg_psw_confirm_differ);
        return;
    }
    // The confirm box is hashed; at this point it equals the new box.
    UserPsW = HashPassword(m_confirm->text());
    accept();
}
