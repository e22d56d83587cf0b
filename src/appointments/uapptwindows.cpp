/*
 * Hooks the appointment windows into the program. The launcher button btnAppoint opens the booking
 * calendar on the global data modules. The study report window's plugin slots load a day's
 * bookings, open the calendar, fill the task list's menu and book for the window's patient,
 * reloading the task list after each window closes.
 */
#include "appointments/uapptwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "appointments/uappt_change.h"
#include "appointments/upatient_appt.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudyreport.h"
#include "studies/ustudyreport_plugins.h"

void RegisterAppointmentWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnAppoint"), [](QWidget *parent) -> QDialog * {
        return new TfrmPatientAppt(*DMCTRL, *DMSQL, *DMList, parent);
    });
    TStudyReportPlugins &plugins = StudyReportPlugins();
    plugins.loadAppointments = [](const QDate &day) {
        // True selects the task-list variant; the row count comes back as text and is turned into
        // a number.
        return DMSQL->LoadPatientsAppt(day.toString(QStringLiteral("yyyy-MM-dd")), true).toInt();
    };
    // Both windows read days into the task list the study window shows: it shows its own day again
    // afterwards, with what was booked meanwhile.
    plugins.appointmentCalendar = [](TfrmStudyReport &window) {
        TfrmPatientAppt calendar(window.Ctrl(), window.Sql(), window.Lists(), &window);
        calendar.setWindowTitle(window.btnAppointCaption);
        calendar.exec();
        window.LoadTaskList();
    };
    plugins.taskListMenu = [](TfrmStudyReport &window, QMenu &menu) {
        AddApptActions(menu, window.Ctrl(), window.Sql(), window.Lists(), &window, [&window] { window.LoadTaskList(); });
    };
    plugins.bookAppointment = [](TfrmStudyReport &window) {
        // With no patient in the study window nothing opens and the task list is not reloaded.
        if (window.PatientID().isEmpty())
            return;
        TfrmPatientApptAdd editor(window.Ctrl(), window.Sql(), window.Lists(), &window);
        editor.PID = window.PatientID();
        editor.PName = window.PatientName();
        editor.PSex = window.PSex();
        editor.exec();
        window.LoadTaskList();
    };
}
