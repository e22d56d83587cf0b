#include "app/ustartup.h"

#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

void ApplyAppLook(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile qss(QStringLiteral(":/style/lumora.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
}

int RunWorkstation(QApplication &app)
{
    app.setApplicationName(QString::fromLatin1(AppTitle));
    app.setApplicationDisplayName(QString::fromLatin1(AppTitle));
    app.setQuitOnLastWindowClosed(false);
    ApplyAppLook(app);

    auto ctrl = std::make_unique<TDMCTRL>();
    DMCTRL = ctrl.get();
    const bool contextReady = ctrl->DataModuleCreate();

    int rc = 0;
    std::unique_ptr<TDMSQL> sql;
    if (contextReady) {
        sql = std::make_unique<TDMSQL>();
        DMSQL = sql.get();
        sql->DataModuleCreate();
        // The lookup-list and print modules, the login and the main window are created here in
        // this order as they are built. A termination request keeps them from showing.
        rc = AppTerminateRequested() ? 1 : 0;
    } else {
        rc = 1;
    }

    DMSQL = nullptr;
    sql.reset();
    DMCTRL = nullptr;
    ctrl.reset();
    return rc;
}
