/*
 * Registers the study search and the image search with the launcher under their button names,
 * built on the shared control, SQL and list modules, and sets the report plugins' study copy to
 * CopyShownStudy.
 */
#include "studies/usearchwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/umedia_browse.h"
#include "studies/ustudy_search.h"
#include "studies/ustudy_setcopy.h"
#include "studies/ustudyreport_plugins.h"

void RegisterSearchWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnSearch"), [](QWidget *parent) -> QDialog * {
        return new TfrmStudySearch(*DMCTRL, *DMSQL, *DMList, parent);
    });
    RegisterLauncherWindow(QStringLiteral("btnMedia"),
                           [](QWidget *parent) -> QDialog * { return new TfrmMediaBrowse(*DMCTRL, *DMSQL, parent); });
    StudyReportPlugins().copyStudy = CopyShownStudy;
}
