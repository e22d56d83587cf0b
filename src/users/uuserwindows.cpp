/*
 * Registers two launcher button names with factories that build the user manager and the settings
 * dialog on the shared DMCTRL and DMSQL, parented to the widget the launcher passes.
 */
#include "users/uuserwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmsql.h"
#include "users/usys_setting.h"
#include "users/uuserman.h"

void RegisterUserWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnUserMan"),
                           [](QWidget *parent) -> QDialog * { return new TfrmUserMan(*DMCTRL, *DMSQL, parent); });
    RegisterLauncherWindow(QStringLiteral("btnSysParam"),
                           [](QWidget *parent) -> QDialog * { return new TfrmSysSetting(*DMCTRL, *DMSQL, parent); });
}
