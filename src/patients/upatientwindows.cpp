/*
 * Registers the btnPInfor launcher factory, which builds a new patient window in register mode
 * over the shared data modules.
 */
#include "patients/upatientwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "patients/upatient_infor.h"

void RegisterPatientWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnPInfor"), [](QWidget *parent) -> QDialog * {
        return new TfrmPatientInfor(*DMCTRL, *DMSQL, *DMList, TfrmPatientInfor::RegisterMode, parent);
    });
}
