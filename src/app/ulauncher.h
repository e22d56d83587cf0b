#pragma once
// The function windows the main window's launcher buttons open, by button name. Each subsystem
// registers its window when it is built.

#include <QString>
#include <functional>

class QDialog;
class QWidget;

using TLauncherFactory = std::function<QDialog *(QWidget *parent)>;

void RegisterLauncherWindow(const QString &buttonName, TLauncherFactory factory);
TLauncherFactory LauncherWindow(const QString &buttonName);

// Registers the launcher windows of every subsystem; called once at start-up, before the main
// window.
void RegisterLauncherWindows();
