#include "app/uapplication.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/inputguard.h"

#include <QEvent>
#include <QMessageBox>
#include <QMetaEnum>

namespace {

QString describe(QObject *receiver, QEvent *event)
{
    QString what = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?");
    if (receiver && !receiver->objectName().isEmpty())
        what += QLatin1Char(' ') + receiver->objectName();
    if (event) {
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        what += QStringLiteral(", event ") + (type ? QString::fromLatin1(type) : QString::number(event->type()));
    }
    return what;
}

// An error box shown from the handler may itself run events that fail again: one box at a time.
bool g_reporting = false;

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Before any window: every drop-down and spin box of the program is guarded from the wheel.
    platform::widgets::installInputGuard();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(&e, describe(receiver, event));
    } catch (...) {
        HandleException(nullptr, describe(receiver, event));
    }
    return false;
}

void TApplication::HandleException(const std::exception *E, const QString &AContext)
{
    const QString message = E ? QString::fromUtf8(E->what()) : QStringLiteral("Unknown exception");
    if (Log) {
        if (E)
            Log->LogException(E, AContext);
        else
            Log->LogException(QStringLiteral("unknown"), message, AContext);
    }
    if (g_reporting)
        return;
    g_reporting = true;
    try {
        QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : QApplication::activeWindow();
        if (DMCTRL)
            DMCTRL->Dialogs().error(parent, DMCTRL->Lang.Win_msgbox_cap_error, message);
        else
            QMessageBox::critical(parent, QStringLiteral("Error"), message);
    } catch (...) {
        // Nothing more can be said; the log has it.
    }
    g_reporting = false;
}
