#pragma once
// The workstation's side of the video layer: the device list as the settings say, the layer's
// log lines in the program's log, the shared opening sequence and the texts of the device pages.

#include "platform/capture/capturedialogs.h"
#include "platform/capture/videocapture.h"

class TDMCTRL;
class TLang;

// Makes a connection that lists the test source when the context says so and logs through the
// program's log.
platform::capture::VideoCapture *NewVideoCapture(const TDMCTRL &ctrl, QObject *parent);

// Step 1 of opening a device: unless connected, select the input by index, enable frame
// grabbing and connect. False (logged) when the device cannot be opened.
bool ConnectVideo(platform::capture::VideoCapture &cap, int source);
// The whole sequence: connect, set the stored format (the nearest offered), run.
bool OpenVideo(platform::capture::VideoCapture &cap, int source, const TDMCTRL &ctrl);

platform::capture::DialogTexts DeviceDialogTexts(const TLang &lang, const QString &title);
