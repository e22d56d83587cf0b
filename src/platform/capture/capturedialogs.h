#pragma once
// The device's own pages: its inputs, every format it offers, and its controls (each a slider
// with its range and default, applied while it moves). Each is a modal dialog; OK keeps the
// choice, Cancel puts back what was there.

#include <QString>

class QWidget;

namespace platform::capture {

class VideoCapture;

struct DialogTexts
{
    QString title;
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    QString defaults = QStringLiteral("Default"); // the controls page's button that resets all
};

// Lists the inputs in "lstInputs"; OK selects the chosen one. True when an input was chosen.
bool showInputSourceDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts);
// Lists the formats in "lstFormats"; OK makes the chosen one current. True when it was chosen.
bool showVideoFormatDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts);
// A slider per control, named "sld_" + the control's id; "btnDefault" resets them all.
bool showVideoPropertiesDialog(VideoCapture &capture, QWidget *parent, const DialogTexts &texts);

} // namespace platform::capture
