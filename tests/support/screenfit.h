#pragma once
// Checks a shown window as a user meets it on a small screen: every text fits its control,
// the window fits the work area of its screen, every button lies inside what shows it.

#include <QString>
#include <QStringList>

class QWidget;

// One line per fault, naming the window and the control, e.g.
// "TfrmX/btnY (QPushButton): text \"Abc\" needs 84 px, has 60". Every page of the window's tab
// widgets is looked at; the window is left on the pages it showed.
QStringList fitFaults(QWidget *window);

// The faults of one control alone (no window or page checks).
QStringList controlFaults(QWidget *control);

// A title bar the window manager adds above a window whose frame the platform does not report.
constexpr int kAssumedTitleBar = 30;

// Saves a picture of window as name.png into LUMORA_SHOT_DIR when that is set.
void saveShot(QWidget *window, const QString &name);
