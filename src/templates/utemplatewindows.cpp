/*
 * Ties the template windows into the launcher and the study report. The two launcher buttons get
 * factories that open the description and diagnosis dictionary managers, and the report's two
 * picker hooks run the selection dialogs with the report window's own control and database
 * modules.
 */
#include "templates/utemplatewindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmsql.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"
#include "templates/udesc_dic_man.h"
#include "templates/udiag_dic_man.h"
#include "templates/udiag_dic_sel.h"

void RegisterTemplateWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnDescDic"), [](QWidget *parent) -> QDialog * {
        // WSTYPEID is read each time the button opens a window, not once at registration.
        return new TfrmDescDicMan(*DMCTRL, *DMSQL, DMCTRL->WSTYPEID, parent);
    });
    RegisterLauncherWindow(QStringLiteral("btnDiagDic"), [](QWidget *parent) -> QDialog * {
        return new TfrmDiagDicMan(*DMCTRL, *DMSQL, DMCTRL->WSTYPEID, parent);
    });
    TStudyReportPlugins &plugins = StudyReportPlugins();
    plugins.descriptionPicker = [](TfrmStudyReport &w) { return RunDescSelect(w.Ctrl(), w.Sql(), &w); };
    plugins.diagnosisPicker = [](TfrmStudyReport &w) { return RunDiagSelect(w.Ctrl(), w.Sql(), &w); };
}
