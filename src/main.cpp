// The program's start routine: log, context, database, lookup lists, printing, login, main
// window, message loop.

#include "app/uappstate.h"
#include "app/uapplication.h"
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/ustartup.h"

int main(int argc, char *argv[])
{
    // The log exists before everything else and after everything else.
    TLog log;
    Log = &log;
    int rc = 0;
    {
        TApplication app(argc, argv);
        rc = RunWorkstation(app, CommandLineOptions(app.arguments()));
    }
    Log = nullptr;
    return rc;
}
