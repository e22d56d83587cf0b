#pragma once
// One door for every message box and standard dialog, so that tests can script the answers.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace platform {

class DialogService
{
public:
    enum class Icon { Information, Warning, Error };

    virtual ~DialogService() = default;

    // A message box with one OK button.
    virtual void message(QWidget *parent, Icon icon, const QString &caption, const QString &text) = 0;
    void information(QWidget *p, const QString &cap, const QString &text) { message(p, Icon::Information, cap, text); }
    void warning(QWidget *p, const QString &cap, const QString &text) { message(p, Icon::Warning, cap, text); }
    void error(QWidget *p, const QString &cap, const QString &text) { message(p, Icon::Error, cap, text); }

    // A Yes/No question; true for Yes.
    virtual bool confirm(QWidget *parent, const QString &caption, const QString &text) = 0;

    // Something the program waits for (a disk to be connected): Retry or Close; true for Retry.
    // Escape closes.
    virtual bool retry(QWidget *parent, Icon icon, const QString &caption, const QString &text) = 0;

    // Unsaved changes: save them, discard them, or go back to them (Cancel, also Escape).
    enum class SaveChoice { Save, Discard, Cancel };
    virtual SaveChoice askSave(QWidget *parent, const QString &caption, const QString &text) = 0;

    // The one-value input box. numbersOnly restricts the entry to whole numbers. The result is
    // the entry's text whichever button closed the box.
    virtual QString inputBox(QWidget *parent, const QString &title, const QString &prompt, const QString &okText,
                             const QString &cancelText, const QString &text, bool numbersOnly) = 0;
    // A text to correct, with OK and Cancel; an empty optional when the user cancelled.
    virtual std::optional<QString> editText(QWidget *parent, const QString &caption, const QString &text) = 0;

    // Standard dialogs; an empty optional means the user cancelled.
    virtual std::optional<QString> openFile(QWidget *parent, const QString &caption, const QString &dir,
                                            const QString &filter) = 0;
    virtual std::optional<QString> openPicture(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                            const QString &filter, QString *selectedFilter = nullptr) = 0;
    virtual std::optional<QString> chooseFolder(QWidget *parent, const QString &caption, const QString &dir) = 0;
    virtual std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial) = 0;
    virtual std::optional<QColor> chooseColour(QWidget *parent, const QColor &initial) = 0;
};

// The real dialogs on screen.
class QtDialogService : public DialogService
{
public:
    // Captions of the message boxes' buttons; an empty one keeps Qt's own.
    struct ButtonTexts {
        QString ok, cancel, yes, no, retry, close, save, discard;
    };
    virtual ButtonTexts buttonTexts() const { return {}; }

    void message(QWidget *parent, Icon icon, const QString &caption, const QString &text) override;
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override;
    bool retry(QWidget *parent, Icon icon, const QString &caption, const QString &text) override;
    SaveChoice askSave(QWidget *parent, const QString &caption, const QString &text) override;
    QString inputBox(QWidget *parent, const QString &title, const QString &prompt, const QString &okText,
                     const QString &cancelText, const QString &text, bool numbersOnly) override;
    std::optional<QString> editText(QWidget *parent, const QString &caption, const QString &text) override;
    std::optional<QString> openFile(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) override;
    std::optional<QString> openPicture(QWidget *parent, const QString &caption, const QString &dir) override;
    std::optional<QString> saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter, QString *selectedFilter) override;
    std::optional<QString> chooseFolder(QWidget *parent, const QString &caption, const QString &dir) override;
    std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial) override;
    std::optional<QColor> chooseColour(QWidget *parent, const QColor &initial) override;
};

// A test double: records every call and answers from queues. With an empty queue it answers
// "No" / Close / cancelled / the entry text as given (the text to edit, too); a save question goes back.
class ScriptedDialogService : public DialogService
{
public:
    struct Call {
        QString kind; // "message", "confirm", "retry", "askSave", "input", "edit", "openFile", "openPicture", "saveFile", "folder", "font", "colour"
        Icon icon = Icon::Information;
        QString caption;
        QString text;
        QString dir; // where a file or folder dialog started
    };

    QList<Call> calls;
    QList<bool> confirmAnswers;
    QList<bool> retryAnswers;
    QList<SaveChoice> saveAnswers;
    QList<QString> inputAnswers;
    QList<std::optional<QString>> textAnswers; // edit text; empty: cancelled
    QList<std::optional<QString>> fileAnswers; // open file, open picture, save file and folder share this queue
    QList<std::optional<QFont>> fontAnswers;
    QList<std::optional<QColor>> colourAnswers;

    void message(QWidget *parent, Icon icon, const QString &caption, const QString &text) override;
    bool confirm(QWidget *parent, const QString &caption, const QString &text) override;
    bool retry(QWidget *parent, Icon icon, const QString &caption, const QString &text) override;
    SaveChoice askSave(QWidget *parent, const QString &caption, const QString &text) override;
    QString inputBox(QWidget *parent, const QString &title, const QString &prompt, const QString &okText,
                     const QString &cancelText, const QString &text, bool numbersOnly) override;
    std::optional<QString> editText(QWidget *parent, const QString &caption, const QString &text) override;
    std::optional<QString> openFile(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter) override;
    std::optional<QString> openPicture(QWidget *parent, const QString &caption, const QString &dir) override;
    std::optional<QString> saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter, QString *selectedFilter) override;
    std::optional<QString> chooseFolder(QWidget *parent, const QString &caption, const QString &dir) override;
    std::optional<QFont> chooseFont(QWidget *parent, const QFont &initial) override;
    std::optional<QColor> chooseColour(QWidget *parent, const QColor &initial) override;

    // The messages shown so far (kind "message"), newest last.
    QStringList messages() const;

private:
    std::optional<QString> nextFile(const QString &kind, const QString &caption, const QString &dir);
};

} // namespace platform
