#include "audit/uauditwindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "audit/uaudit_log.h"
#include "db/udmsql.h"
#include "platform/widgets/dialogservice.h"

void RegisterAuditWindows()
{
    // Who did what is for the administrator alone, whatever rights a user was given.
    RegisterLauncherWindow(QStringLiteral("btnAuditLog"), [](QWidget *parent) -> QDialog * {
        if (!DMCTRL->Admin) {
            DMCTRL->Dialogs().information(parent, DMCTRL->Lang.Win_msgbox_cap_info, DMCTRL->Lang.Msg_audit_admin_only);
            return nullptr;
        }
        return new TfrmAuditLog(*DMCTRL, *DMSQL, parent);
    });
}
