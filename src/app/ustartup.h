#pragma once

class QApplication;

// Creates the program-wide modules in their order, shows the login and the main window, runs
// the message loop and destroys the modules in reverse. Gives the process exit code.
int RunWorkstation(QApplication &app);

// Applies the one look of every window (style and application style sheet).
void ApplyAppLook(QApplication &app);
