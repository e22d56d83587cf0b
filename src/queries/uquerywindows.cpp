/*
 * Registers the statistics launcher button, which opens the saved-query list on the global data
 * modules.
 */
#include "queries/uquerywindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "queries/uquery_list.h"

void RegisterQueryWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnStatRpt"), [](QWidget *parent) -> QDialog * {
        return new TfrmQueryList(*DMCTRL, *DMSQL, *DMList, parent);
    });
}
