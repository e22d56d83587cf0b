/*
 * Implements the dialog interface twice: QtDialogService shows real Qt message boxes, input boxes
 * and file, font and colour dialogs, and ScriptedDialogService records each call and answers from
 * queues a test fills. The message boxes pass through dress, which replaces the standard buttons'
 * captions with buttonTexts and widens the box to fit its title. Every file dialog goes through
 * runFileDialog, which forces Qt's own dialog with an icon provider that judges files by name
 * alone, and firstOf reduces its result to one path. In the double the file calls share one answer
 * queue, and nextFile records each call's kind.
 */
#include "platform/widgets/dialogservice.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

namespace platform {

namespace {

// Information leaves the switch and reaches the final return.
QMessageBox::Icon toBoxIcon(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::Warning:
        return QMessageBox::Warning;
    case DialogService::Icon::Error:
        return QMessageBox::Critical;
    case DialogService::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Every picture format the program writes, first all together, then one by one.
QString pictureFilter()
{
    // Qt's filter format: groups separated by ;; with patterns in parentheses; the dialog starts
    // with the first group selected.
    return QStringLiteral("All pictures (*.jpg *.jpeg *.jp2 *.j2k *.png *.tif *.tiff *.bmp *.tga *.wdp);;"
                          "JPEG (*.jpg *.jpeg);;"
                          "JPEG 2000 (*.jp2 *.j2k);;"
                          "PNG (*.png);;"
                          "TIFF (*.tif *.tiff);;"
                          "Bitmap (*.bmp);;"
                          "TGA (*.tga);;"
                          "HD Photo (*.wdp);;"
                          "All files (*)");
}

// A message box is at least as wide as its title bar needs: the caption, the program's name that
// the title bar adds after it, the window icon and the title bar's buttons.
void fitTitle(QMessageBox &box)
{
    QString caption = box.windowTitle();
    // Only a non-empty display name is added to the measured caption.
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        caption += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    QFont bold = box.font();
    bold.setBold(true);
    // Measured with a bold copy of the box's own font.
    const int wanted = QFontMetrics(bold).horizontalAdvance(caption) + 120;
    // A zero-height spacer spanning every column in a new bottom row holds the grid at least that
    // wide; a layout that is not a grid gets nothing.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The box's buttons captioned in the program's language, and the box wide enough for its title.
void dress(QMessageBox &box, const QtDialogService::ButtonTexts &t)
{
    // References into t, which outlives the loop, so no caption is copied.
    const struct {
        QMessageBox::StandardButton button;
        const QString &text;
    } texts[] = {{QMessageBox::Ok, t.ok},         {QMessageBox::Cancel, t.cancel}, {QMessageBox::Yes, t.yes},
                 {QMessageBox::No, t.no},         {QMessageBox::Retry, t.retry},   {QMessageBox::Close, t.close},
                 {QMessageBox::Save, t.save},     {QMessageBox::Discard, t.discard}};
    // Only buttons present in this box are relabelled and an empty text keeps Qt's caption; e.g. a
    // confirm box has just Yes and No, so only t.yes and t.no are used.
    for (const auto &b : texts)
        if (QAbstractButton *button = box.button(b.button); button && !b.text.isEmpty())
            button->setText(b.text);
    fitTitle(box);
}

// An empty path counts as no choice.
std::optional<QString> nonEmpty(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

// ---- the real dialogs -------------------------------------------------------------------------

void QtDialogService::message(QWidget *parent, Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(toBoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    dress(box, buttonTexts());
    box.exec();
}

bool QtDialogService::confirm(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    dress(box, buttonTexts());
    // No is the default, so pressing Enter without choosing answers No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogService::retry(QWidget *parent, Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(toBoxIcon(icon), caption, text, QMessageBox::Retry | QMessageBox::Close, parent);
    dress(box, buttonTexts());
    box.setDefaultButton(QMessageBox::Retry);
    // Escape answers Close, so it returns false.
    box.setEscapeButton(QMessageBox::Close);
    return box.exec() == QMessageBox::Retry;
}

DialogService::SaveChoice QtDialogService::askSave(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    dress(box, buttonTexts());
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Any result other than Save or Discard is treated as Cancel.
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveChoice::Save;
    case QMessageBox::Discard:
        return SaveChoice::Discard;
    default:
        return SaveChoice::Cancel;
    }
}

QString QtDialogService::inputBox(QWidget *parent, const QString &title, const QString &prompt, const QString &okText,
                                  const QString &cancelText, const QString &text, bool numbersOnly)
{
    // The dialog is built here so that its button captions and the line edit's validator can be
    // set before it runs.
    QInputDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setLabelText(prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextValue(text);
    if (!okText.isEmpty())
        dlg.setOkButtonText(okText);
    if (!cancelText.isEmpty())
        dlg.setCancelButtonText(cancelText);
    if (numbersOnly) {
        // Digits only: no sign, no separators.
        if (auto *edit = dlg.findChild<QLineEdit *>())
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    // exec's result is ignored; a Cancel still returns whatever was typed.
    dlg.exec();
    return dlg.textValue();
}

std::optional<QString> QtDialogService::editText(QWidget *parent, const QString &caption, const QString &text)
{
    bool ok = false;
    // The caption serves as both the window title and the label.
    const QString out = QInputDialog::getText(parent, caption, caption, QLineEdit::Normal, text, &ok);
    // ok is false only when cancelled; an accepted empty text comes back as an empty string, not
    // as nullopt.
    return ok ? std::optional<QString>(out) : std::nullopt;
}

namespace {

// Draws a listed entry from its name alone. Qt's own provider types a file by reading its first
// bytes; opening and closing a descriptor of the station's live database in this process would
// drop every lock the station's connection holds on it.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    // DontUseCustomDirectoryIcons keeps folders on the generic folder icon.
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // folders and drives: no file is opened
        // MatchExtension types the file by its name only; a name with no known extension gets the
        // database's default type.
        const QMimeType mime = m_mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        // The readable description when the database has one, else the MIME name such as
        // text/plain.
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimes;
};

// The program's file dialog: Qt's own (a desktop's dialog reads files to draw them), listing by
// names only and leaving links as they are.
std::optional<QStringList> runFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                                         const QString &filter, QFileDialog::FileMode mode,
                                         QFileDialog::AcceptMode accept, QString *selectedFilter = nullptr)
{
    // Declared before the dialog so it is destroyed after it; the dialog only points at the
    // provider.
    NameOnlyIconProvider icons;
    // Started at the file system's root and moved once the provider is set: the dialog lists the
    // folder it is made with at once, and by default that is the last one visited.
    QFileDialog dialog(parent, caption, QDir::rootPath(), filter);
    // Directory mode also lists folders only.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontResolveSymlinks
                      | (mode == QFileDialog::Directory ? QFileDialog::ShowDirsOnly : QFileDialog::Options()));
    dialog.setIconProvider(&icons);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    // An empty dir starts in the home folder.
    const QFileInfo start(dir.isEmpty() ? QDir::homePath() : dir);
    if (accept == QFileDialog::AcceptSave && !start.isDir()) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else {
        dialog.setDirectory(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    }
    // A filter passed in is preselected; on acceptance the chosen one is written back through the
    // same pointer, and a cancelled dialog leaves it as it was.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // A rejected dialog or an empty selection gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}

// Only the first selected path is used; an empty one counts as cancelled.
std::optional<QString> firstOf(const std::optional<QStringList> &files)
{
    return files ? nonEmpty(files->constFirst()) : std::nullopt;
}

} // namespace

std::optional<QString> QtDialogService::openFile(QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter)
{
    return firstOf(runFileDialog(parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

std::optional<QString> QtDialogService::openPicture(QWidget *parent, const QString &caption, const QString &dir)
{
    return firstOf(runFileDialog(parent, caption, dir, pictureFilter(), QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

std::optional<QString> QtDialogService::saveFile(QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter, QString *selectedFilter)
{
    return firstOf(runFileDialog(parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, selectedFilter));
}

std::optional<QString> QtDialogService::chooseFolder(QWidget *parent, const QString &caption, const QString &dir)
{
    // No filter is needed: Directory mode makes runFileDialog list folders only.
    return firstOf(runFileDialog(parent, caption, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen));
}

std::optional<QFont> QtDialogService::chooseFont(QWidget *parent, const QFont &initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return font;
}

std::optional<QColor> QtDialogService::chooseColour(QWidget *parent, const QColor &initial)
{
    // QColorDialog returns an invalid colour when cancelled, which becomes nullopt.
    const QColor colour = QColorDialog::getColor(initial, parent);
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

// ---- the scripted double ----------------------------------------------------------------------

void ScriptedDialogService::message(QWidget *, Icon icon, const QString &caption, const QString &text)
{
    // dir stays empty for every call that is not a file or folder dialog.
    calls.append({QStringLiteral("message"), icon, caption, text, QString()});
}

bool ScriptedDialogService::confirm(QWidget *, const QString &caption, const QString &text)
{
    calls.append({QStringLiteral("confirm"), Icon::Information, caption, text, QString()});
    // An empty queue answers No; answers are used once each, front first, in the order a test
    // queued them.
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

bool ScriptedDialogService::retry(QWidget *, Icon icon, const QString &caption, const QString &text)
{
    calls.append({QStringLiteral("retry"), icon, caption, text, QString()});
    return retryAnswers.isEmpty() ? false : retryAnswers.takeFirst();
}

DialogService::SaveChoice ScriptedDialogService::askSave(QWidget *, const QString &caption, const QString &text)
{
    calls.append({QStringLiteral("askSave"), Icon::Information, caption, text, QString()});
    // takeFirst consumes the queued choices in call order; none left gives Cancel.
    return saveAnswers.isEmpty() ? SaveChoice::Cancel : saveAnswers.takeFirst();
}

QString ScriptedDialogService::inputBox(QWidget *, const QString &title, const QString &prompt, const QString &,
                                        const QString &, const QString &text, bool)
{
    // Only title and prompt are recorded, the prompt in Call::text; the starting text, button
    // captions and numbersOnly are not kept.
    calls.append({QStringLiteral("input"), Icon::Information, title, prompt, QString()});
    // With no queued answer the starting text comes back unchanged, as if the box closed
    // untouched.
    return inputAnswers.isEmpty() ? text : inputAnswers.takeFirst();
}

std::optional<QString> ScriptedDialogService::editText(QWidget *, const QString &caption, const QString &text)
{
    calls.append({QStringLiteral("edit"), Icon::Information, caption, text, QString()});
    // An empty queue returns the text as given; a queued nullopt acts as Cancel.
    return textAnswers.isEmpty() ? std::optional<QString>(text) : textAnswers.takeFirst();
}

// Shared by the four file and folder calls: the kind tells them apart in calls, the start folder
// goes into Call::dir, and answers come from the one fileAnswers queue, so a test queues them in
// call order across kinds.
std::optional<QString> ScriptedDialogService::nextFile(const QString &kind, const QString &caption, const QString &dir)
{
    calls.append({kind, Icon::Information, caption, QString(), dir});
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
}

std::optional<QString> ScriptedDialogService::openFile(QWidget *, const QString &caption, const QString &dir,
                                                       const QString &)
{
    return nextFile(QStringLiteral("openFile"), caption, dir);
}

std::optional<QString> ScriptedDialogService::openPicture(QWidget *, const QString &caption, const QString &dir)
{
    return nextFile(QStringLiteral("openPicture"), caption, dir);
}

std::optional<QString> ScriptedDialogService::saveFile(QWidget *, const QString &caption, const QString &dir,
                                                       const QString &filter, QString *selectedFilter)
{
    auto answer = nextFile(QStringLiteral("saveFile"), caption, dir);
    // The first filter stands for the one the user would have left selected.
    if (answer && selectedFilter && selectedFilter->isEmpty())
        *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
    return answer;
}

std::optional<QString> ScriptedDialogService::chooseFolder(QWidget *, const QString &caption, const QString &dir)
{
    return nextFile(QStringLiteral("folder"), caption, dir);
}

std::optional<QFont> ScriptedDialogService::chooseFont(QWidget *, const QFont &initial)
{
    // Only the font's family is recorded, as the call's text.
    calls.append({QStringLiteral("font"), Icon::Information, QString(), initial.family(), QString()});
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
}

std::optional<QColor> ScriptedDialogService::chooseColour(QWidget *, const QColor &initial)
{
    // The colour is recorded by QColor::name, in #rrggbb form.
    calls.append({QStringLiteral("colour"), Icon::Information, QString(), initial.name(), QString()});
    return colourAnswers.isEmpty() ? std::nullopt : colourAnswers.takeFirst();
}

// Every call of kind "message" counts, so information, warning and error texts all appear, in call
// order.
QStringList ScriptedDialogService::messages() const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == QLatin1String("message"))
            out << c.text;
    return out;
}

} // namespace platform
