/*
 * Applies a window's required-field rows to its widgets. Each row's control is looked up by object
 * name, the window itself included. Labels get their caption, a colour and a "required" property.
 * Required inputs get the placeholder. Names not found are collected and returned to the caller.
 */
#include "platform/widgets/requiredmarking.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace platform::widgets {

namespace {

QWidget *findControl(QWidget *window, const QString &name)
{
    // findChild searches only the window's children, so the window itself is checked first.
    if (window->objectName() == name)
        return window;
    // findChild searches recursively and returns one match when several children share the name.
    return window->findChild<QWidget *>(name);
}

void setCaption(QWidget *w, const QString &text)
{
    // Widgets that are neither labels nor buttons get a "text" property. Where the class has no
    // such property, Qt adds a dynamic one, which shows nothing.
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
    else
        w->setProperty("text", text);
}

void setPlaceholder(QWidget *w, const QString &text)
{
    // An editable combo box shows the placeholder of its own line edit, so both texts are set; a
    // non-editable box uses only its own.
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->setPlaceholderText(text);
        if (combo->lineEdit())
            combo->lineEdit()->setPlaceholderText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setPlaceholderText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
        memo->setPlaceholderText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        rich->setPlaceholderText(text);
    } else {
        w->setProperty("placeholderText", text);
    }
}

} // namespace

QStringList MarkRequiredControls(QWidget *window, const QList<RequiredControl> &rows, const QString &placeholder)
{
    QStringList missing;
    if (!window)
        return missing;
    for (const RequiredControl &row : rows) {
        QWidget *w = findControl(window, row.control);
        if (!w) {
            missing << row.control;
            continue;
        }
        // "LBL" or "Lbl" also counts as a label. A label row sets caption and colour whether or
        // not it is required, so an optional label is set back to black.
        if (row.ctrlType.compare(QLatin1String("lbl"), Qt::CaseInsensitive) == 0) {
            setCaption(w, row.name);
            // a widget style sheet wins over the application's, so the colour holds in every look
            w->setStyleSheet(QStringLiteral("color: %1;").arg(
                row.required ? QStringLiteral("#%1").arg(kRequiredLabelRgb, 6, 16, QLatin1Char('0')) : QStringLiteral("#000000")));
            // The property is written as true or false on every label row, so it follows the data
            // on each call.
            w->setProperty("required", row.required);
        } else if (row.required && !placeholder.isEmpty()) {
            setPlaceholder(w, placeholder);
            w->setProperty("required", true);
        }
    }
    // A missing control named by two rows appears twice in the list.
    return missing;
}

} // namespace platform::widgets
