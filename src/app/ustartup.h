#pragma once

#include "app/udmctrl.h"
#include "db/udmsql.h"

class QApplication;

// What the database module needs, from the context's folders and settings.
TDMSQLConfig DatabaseConfig(const TDMCTRL &ctrl);
// Opens and migrates the database (TDMSQL::DataModuleCreate); on failure shows why and asks the
// application to terminate. Gives DBReady.
bool StartDatabase(TDMCTRL &ctrl, TDMSQL &sql);

// Creates the program-wide modules in their order, shows the login and the main window, runs
// the message loop and destroys the modules in reverse. Gives the process exit code. Tests
// give the context options (scripted dialogs, invented drives).
int RunWorkstation(QApplication &app, const TDMCTRL::Options &options = TDMCTRL::Options());
// The start options the command line gives: "--language <file|en|zh>" (also "--language=...").
// Other arguments are left alone.
TDMCTRL::Options CommandLineOptions(const QStringList &args);

// Applies the one look of every window (style and application style sheet).
void ApplyAppLook(QApplication &app);
