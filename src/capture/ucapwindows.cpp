/*
 * Hooks capture into the rest of the program: the launcher's "btnCapSet" opens the capture
 * settings, and the study report gets a capture panel built on the global DMCTRL, DMSQL and
 * DMList.
 */
#include "capture/ucapwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "capture/ucap_panel.h"
#include "capture/ucap_set.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudyreport_plugins.h"

void RegisterCaptureWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnCapSet"),
                           [](QWidget *parent) -> QDialog * { return new TfrmCapSetting(*DMCTRL, parent); });
    StudyReportPlugins().capturePanel = [](TfrmStudyReport &, QWidget *host) -> QWidget * {
        return new TfraCapPanel(*DMCTRL, *DMSQL, DMList, host);
    };
    // A widget that is not a TfraCapPanel is ignored.
    StudyReportPlugins().finishCaptures = [](QWidget *panel) {
        if (auto *p = qobject_cast<TfraCapPanel *>(panel))
            p->finishRecording();
    };
}
