#pragma once

// Registers the study report window on the main window's study button.
void RegisterStudyWindows();

class QWidget;
class QString;

// Opens the study window on the study numbered StudyNum (from a list of studies elsewhere), as
// the study button would: its right is checked first. False when refused or not found (told).
bool OpenStudyWindow(QWidget *parent, const QString &StudyNum);
