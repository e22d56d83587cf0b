#pragma once
// Window sizes that follow the screen: a window keeps its design size where the work area
// (the screen less the task bar) has room, gives way on a small screen, and may take a share
// of a larger one.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform::widgets {

// What the window manager puts around a top-level window: its frame once the window has one,
// else a typical title bar and border.
QMargins windowFrame(const QWidget *window);

// The room a top-level window's client area has on its screen's work area (the primary
// screen's before it is shown).
QRect clientWorkArea(const QWidget *window);

// Resizes a top-level window to design, at most what the work area leaves it; with share > 0
// a larger work area gives it that share of its room when that is more than design.
void fitToScreen(QWidget *window, QSize design, double share = 0.0);

} // namespace platform::widgets
