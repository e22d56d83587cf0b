#pragma once
// The one-value input box, and the dialog service of the workstation that uses it.

#include "platform/widgets/dialogservice.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TLang;

class TfrmInputBox : public QDialog
{
    Q_OBJECT
public:
    TfrmInputBox(const TLang &lang, platform::DialogService &dialogs, QWidget *parent = nullptr);

    // True: free text; false: whole numbers only (applied when the box is shown).
    bool InputMode = true;

    // Asks for one value; the result is the entry's text whichever button closed the box.
    static QString Execute(const TLang &lang, platform::DialogService &dialogs, QWidget *parent,
                           const QString &Title, const QString &CaptionTxt, const QString &btnOK,
                           const QString &btnCancel, const QString &EdtTxt, bool InputStr);

    // Fills the box for one question; Execute does this before showing it.
    void Setup(const QString &Title, const QString &CaptionTxt, const QString &btnOK, const QString &btnCancel,
               const QString &EdtTxt, bool InputStr);
    QString Text() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();

    const TLang &m_lang;
    platform::DialogService &m_dialogs;
    QLabel *m_prompt;
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// The real dialogs, with the workstation's own input box.
class TAppDialogService : public platform::QtDialogService
{
public:
    explicit TAppDialogService(const TLang &lang) : m_lang(lang) {}

    QString inputBox(QWidget *parent, const QString &title, const QString &prompt, const QString &okText,
                     const QString &cancelText, const QString &text, bool numbersOnly) override;
    // The buttons of the message boxes in the program's language.
    ButtonTexts buttonTexts() const override;

private:
    const TLang &m_lang;
};
