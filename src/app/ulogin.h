#pragma once
// The login window: one login per run, by user number or logon name.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDMCTRL;

class Tflogin : public QDialog
{
    Q_OBJECT
public:
    explicit Tflogin(TDMCTRL &ctrl, QWidget *parent = nullptr);

    QLineEdit *edtUser() const { return m_user; }
    QLineEdit *edtPassword() const { return m_password; }
    QPushButton *btnLogon() const { return m_logon; }
    QCheckBox *chkRemember() const { return m_remember; }
    // The language choice: the language files of the program folder, the current one chosen.
    QComboBox *cbbLanguage() const { return m_language; }
    // Every text of the window from the current text table (again after a language change).
    void SetCaptions();

public slots:
    void btnLogonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDMCTRL &m_ctrl;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_logon = nullptr;
    QCheckBox *m_remember = nullptr;
    QComboBox *m_language = nullptr;
    QLabel *m_product = nullptr, *m_prompt = nullptr, *m_lblUser = nullptr, *m_lblPass = nullptr,
           *m_lblLanguage = nullptr, *m_version = nullptr;
};

// Asks for the administrator's first password (twice, not empty) and stores it. False when the
// user cancelled or the password could not be stored.
class TfrmAdminPassword : public QDialog
{
    Q_OBJECT
public:
    TfrmAdminPassword(TDMCTRL &ctrl, const QString &adminName, QWidget *parent = nullptr);
    QString password() const;
    QLineEdit *edtNew() const { return m_new; }
    QLineEdit *edtConfirm() const { return m_confirm; }
    QPushButton *btnOK() const { return m_ok; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDMCTRL &m_ctrl;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_ok = nullptr;
};
