#include "studies/ustudywindows.h"

#include "app/udmctrl.h"
#include "app/ulauncher.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "studies/ustudyreport.h"

#include <QAbstractButton>

void RegisterStudyWindows()
{
    RegisterLauncherWindow(QStringLiteral("btnStudy"), [](QWidget *parent) -> QDialog * {
        // The window starts from no study: it loads the last one itself.
        DMSQL->FDQryStudy.close();
        auto *w = new TfrmStudyReport(*DMCTRL, *DMSQL, *DMList, parent);
        if (const auto *appoint = parent ? parent->findChild<QAbstractButton *>(QStringLiteral("btnAppoint")) : nullptr)
            w->btnAppointCaption = appoint->text();
        return w;
    });
}
