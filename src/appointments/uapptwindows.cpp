#include "appointments/uapptwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "appointments/upatient_appt.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudyreport_plugins.h"

void RegisterAppointmentWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnAppoint"), [](QWidget *parent) -> QDialog * {
        return new TfrmPatientAppt(*DMCTRL, *DMSQL, *DMList, parent);
    });
    TStudyReportPlugins &plugins = StudyReportPlugins();
    plugins.loadAppointments = [](const QDate &day) {
        return DMSQL->LoadPatientsAppt(day.toString(QStringLiteral("yyyy-MM-dd"))).toInt();
    };
}
