/*
 * Registers one factory per dictionary launcher button; each creates its window when called, using
 * the global data modules and the parent it is given.
 */
#include "dict/udictwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "dict/ubodylist.h"
#include "dict/udatadic.h"
#include "dict/ureqdept.h"

void RegisterDictWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnDataDic"),
                           [](QWidget *parent) -> QDialog * { return new Tfrmdatadic(*DMCTRL, *DMSQL, parent); });
    RegisterLauncherWindow(QStringLiteral("btnBodyList"), [](QWidget *parent) -> QDialog * {
        // WSTYPEID is read when the window is created, not when it is registered.
        return new TfrmBodyList(*DMCTRL, *DMSQL, *DMList, DMCTRL->WSTYPEID, parent);
    });
    RegisterLauncherWindow(QStringLiteral("btnReqDept"),
                           [](QWidget *parent) -> QDialog * { return new TfrmReqDeptMan(*DMCTRL, *DMSQL, parent); });
}
