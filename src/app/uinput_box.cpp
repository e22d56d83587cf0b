/*
 * A fixed-size modal box that asks for one value: a prompt, one line edit, and OK and Cancel.
 * Execute builds the box on its own stack, fills it through Setup, runs it, and reads back the
 * edit's text. The input mode is only stored by Setup; showEvent turns it into a digits validator
 * or none, centres the box on its screen, and selects the text. OK refuses an empty entry through
 * the dialog service. TAppDialogService sends the platform's input requests here and gives message
 * box buttons the language's captions.
 */
#include "app/uinput_box.h"

#include "app/ulang.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>

TfrmInputBox::TfrmInputBox(const TLang &lang, platform::DialogService &dialogs, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_lang(lang), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmInputBox"));

    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("lblCaption"));
    m_prompt->setWordWrap(true);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtInput"));
    m_edit->setMinimumWidth(300);

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter accepts from the edit. Cancel is not auto-default, so
    // giving it the focus does not make it the Enter target.
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    // The dialog is pinned to its layout's size hint, and the edit's 300-pixel minimum sets the
    // narrowest it can be.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, &TfrmInputBox::btnOKClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInputBox::Setup(const QString &Title, const QString &CaptionTxt, const QString &btnOK,
                         const QString &btnCancel, const QString &EdtTxt, bool InputStr)
{
    setWindowTitle(Title);
    m_prompt->setText(CaptionTxt);
    m_ok->setText(btnOK);
    m_cancel->setText(btnCancel);
    m_edit->setText(EdtTxt);
    InputMode = InputStr;
}

QString TfrmInputBox::Execute(const TLang &lang, platform::DialogService &dialogs, QWidget *parent,
                              const QString &Title, const QString &CaptionTxt, const QString &btnOK,
                              const QString &btnCancel, const QString &EdtTxt, bool InputStr)
{
    TfrmInputBox box(lang, dialogs, parent);
    box.Setup(Title, CaptionTxt, btnOK, btnCancel, EdtTxt, InputStr);
    box.exec();
    // The text is read before box is destroyed at the end of this function.
    return box.Text();
}

QString TfrmInputBox::Text() const
{
    return m_edit->text();
}

// One validator, parented to the edit, is created on the first show in number mode and reused
// later. "[0-9]*" also accepts an empty text, and btnOKClick catches that case.
void TfrmInputBox::showEvent(QShowEvent *event)
{
    // Digits only, as a number box of the platform would take them: no sign, no separators.
    if (!InputMode && !m_edit->validator())
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    else if (InputMode && m_edit->validator())
        m_edit->setValidator(nullptr);

    // Before the box is shown it may have no screen of its own, so the primary screen is used.
    // adjustSize comes first, so the centred frame has its final size.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        adjustSize();
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_edit->setFocus();
    m_edit->selectAll();
    QDialog::showEvent(event);
}

void TfrmInputBox::btnOKClick()
{
    // An empty entry keeps the box open with the focus back in the edit, so OK never closes it
    // empty.
    if (m_edit->text().isEmpty()) {
        m_dialogs.information(this, m_lang.Win_msgbox_cap_info, m_lang.Msg_inputbox_prompt);
        m_edit->setFocus();
        return;
    }
    accept();
}

QString TAppDialogService::inputBox(QWidget *parent, const QString &title, const QString &prompt,
                                    const QString &okText, const QString &cancelText, const QString &text,
                                    bool numbersOnly)
{
    // The flag is inverted: numbersOnly true gives InputStr false, which showEvent turns into the
    // digits-only validator.
    return TfrmInputBox::Execute(m_lang, *this, parent, title, prompt, okText, cancelText, text, !numbersOnly);
}

platform::QtDialogService::ButtonTexts TAppDialogService::buttonTexts() const
{
    return {m_lang.Btn_boxok,    m_lang.Btn_boxcancel, m_lang.Btn_boxyes,  m_lang.Btn_boxno,
            m_lang.Btn_boxretry, m_lang.Btn_boxclose,  m_lang.Btn_boxsave, m_lang.Btn_boxdiscard};
}
