#include "platform/widgets/inputguard.h"

#include "platform/widgets/fieldlink.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>

namespace platform::widgets {

namespace {

// The drop-down or spin box that a wheel event over widget would change, or null.
QWidget *wheelBox(QObject *watched)
{
    auto *w = qobject_cast<QWidget *>(watched);
    for (int depth = 0; w && depth < 2; ++depth, w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool takesWheelFocus(const QWidget *w)
{
    return (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus;
}

class InputGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // A box that took the focus from the wheel would then let the wheel change it.
            if (auto *box = wheelBox(watched); box == watched && takesWheelFocus(box))
                box->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel:
            if (QWidget *box = wheelBox(watched); box && !box->hasFocus())
                return passWheelOn(box, static_cast<QWheelEvent *>(event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A button that takes the focus already made the control leave on this press.
            if (auto *b = qobject_cast<QAbstractButton *>(watched);
                b && b->isEnabled() && !(b->focusPolicy() & Qt::ClickFocus))
                commitFocusedEdit();
            break;
        case QEvent::Shortcut:
            commitFocusedEdit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The area around the box scrolls instead; without one the wheel goes on to the parents.
    static bool passWheelOn(QWidget *box, QWheelEvent *wheel)
    {
        if (takesWheelFocus(box))
            box->setFocusPolicy(Qt::StrongFocus);
        for (QWidget *p = box->parentWidget(); p; p = p->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(p);
            if (!area)
                continue;
            QWidget *viewport = area->viewport();
            QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), Qt::MouseEventNotSynthesized,
                               wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &passed);
            wheel->accept();
            return true;
        }
        wheel->ignore();
        return true;
    }
};

QPointer<InputGuard> g_guard;

} // namespace

void installInputGuard()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (g_guard || !app || QThread::currentThread() != app->thread())
        return;
    g_guard = new InputGuard(app);
    app->installEventFilter(g_guard);
}

void commitFocusedEdit()
{
    // The focus may sit in a part of the control (the text of a drop-down or spin box).
    QWidget *w = QApplication::focusWidget();
    for (int depth = 0; w && depth < 2; ++depth, w = w->parentWidget()) {
        const auto links = w->findChildren<FieldLink *>(QString(), Qt::FindDirectChildrenOnly);
        for (FieldLink *link : links)
            link->commitPending();
        if (!links.isEmpty() || w->isWindow())
            break;
    }
}

} // namespace platform::widgets
