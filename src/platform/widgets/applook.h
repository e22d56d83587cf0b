#pragma once
// The one look of every window: Fusion, a calm light palette, the Chinese UI font and the
// application style sheet. Sizes in the sheet are in points, so the look scales with the
// screen's device pixel ratio.

#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace platform::widgets {

// The font family used for every window; falls back to the system font when not installed.
inline constexpr const char *kUiFontFamily = "WenQuanYi Micro Hei";

QPalette lookPalette();
// Fusion, lookPalette(), the UI font at pointSize, then the style sheet (may be empty).
void applyLook(QApplication &app, const QString &styleSheet, double pointSize = 10.0);

// A dialog of fixed size with a title and a close button only, as every small window of the
// program is.
void setFixedDialogFlags(QWidget *dialog);

} // namespace platform::widgets
