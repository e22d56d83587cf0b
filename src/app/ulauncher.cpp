/*
 * Keeps a table from launcher button names to factories that build the button's dialog under a
 * given parent. RegisterLauncherWindows has each subsystem add its entries, and LauncherWindow
 * looks one up by name.
 */
#include "app/ulauncher.h"

#include "appointments/uapptwindows.h"
#include "audit/uauditwindows.h"
#include "capture/ucapwindows.h"
#include "dbman/udbmanwindows.h"
#include "dicom/udicom_windows.h"
#include "dict/udictwindows.h"
#include "users/uuserwindows.h"
#include "patients/upatientwindows.h"
#include "queries/uquerywindows.h"
#include "reports/ureportwindows.h"
#include "studies/usearchwindows.h"
#include "studies/ustudywindows.h"
#include "templates/utemplatewindows.h"

#include <QHash>

namespace {
QHash<QString, TLauncherFactory> &registry()
{
    // A function-local static is built on first call, so registering works from any start-up code,
    // whatever the order of static initialisation.
    static QHash<QString, TLauncherFactory> r;
    return r;
}
} // namespace

void RegisterLauncherWindow(const QString &buttonName, TLauncherFactory factory)
{
    // QHash::insert replaces an existing entry, so a second factory under the same name overrides
    // the first.
    registry().insert(buttonName, std::move(factory));
}

// An unknown name yields an empty std::function, which callers must test before calling.
TLauncherFactory LauncherWindow(const QString &buttonName) { return registry().value(buttonName); }

void RegisterLauncherWindows()
{
    RegisterDictWindows();
    RegisterUserWindows();
    RegisterPatientWindows();
    RegisterStudyWindows();
    RegisterAppointmentWindows();
    RegisterCaptureWindows();
    RegisterTemplateWindows();
    RegisterReportWindows();
    RegisterQueryWindows();
    RegisterSearchWindows();
    RegisterDBManWindows();
    RegisterDicomWindows();
    RegisterAuditWindows();
}
