/*
 * Sizes a top-level window to its screen. clientWorkArea takes the available geometry of the
 * window's screen, or the primary screen, and removes the frame margins from windowFrame.
 * fitToScreen then grows the design size to a share of that room and caps it there.
 */
#include "platform/widgets/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform::widgets {

QMargins windowFrame(const QWidget *window)
{
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    // Before the window is shown, the two rectangles are equal, so fixed margins of 4, 30, 4, 4
    // are used.
    if (outer != inner)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    return QMargins(4, 30, 4, 4);
}

QRect clientWorkArea(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1366×728 area is assumed.
    if (!screen)
        return QRect(QPoint(0, 0), QSize(1366, 728)).marginsRemoved(windowFrame(window));
    return screen->availableGeometry().marginsRemoved(windowFrame(window));
}

void fitToScreen(QWidget *window, QSize design, double share)
{
    const QRect room = clientWorkArea(window);
    QSize size = design;
    // Example: design 800×600, room 1900×1000, share 0.5 gives 950×500, expanded to 950×600, which
    // fits. In a room of 700×500, the same window is capped to 700×500.
    if (share > 0)
        size = size.expandedTo((QSizeF(room.size()) * share).toSize());
    window->resize(size.boundedTo(room.size()));
}

} // namespace platform::widgets
