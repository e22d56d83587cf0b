#pragma once
// Marks a window's fields from the required-field rows: labels get their caption from the data,
// black, red when the field is required; required inputs show a placeholder while empty.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform::widgets {

// One row of the required-field list of a window.
struct RequiredControl
{
    QString name;     // the field's display name (a label's caption)
    QString control;  // objectName of the control on the window
    QString ctrlType; // "lbl" for a label; "edt" or anything else for an input
    bool required = false;
};

// Red of the labels of required fields.
inline constexpr unsigned kRequiredLabelRgb = 0xD00000;

// Walks the rows. Labels ("lbl"): caption := name, colour black, red when required. Inputs:
// when required and placeholder is not empty, the placeholder text (an empty-value text for
// drop-downs, date and lookup boxes); pass an empty placeholder to mark labels only.
// Returns the control names that are not on the window (each row names one that should be).
QStringList MarkRequiredControls(QWidget *window, const QList<RequiredControl> &rows, const QString &placeholder);

} // namespace platform::widgets
