/*
 * Lets the btnDBMan launcher button open a database management window built on DMCTRL and DMSQL.
 */
#include "dbman/udbmanwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmsql.h"
#include "dbman/udbman.h"

void RegisterDBManWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnDBMan"), [](QWidget *parent) -> QDialog * {
        return new TfrmDBMan(*DMCTRL, *DMSQL, parent);
    });
}
