/*
 * Helpers shared by the capture windows: making a VideoCapture whose log lines go to the program
 * log by level, the connect step and the full open sequence, and the button texts of the device
 * dialogs.
 */
#include "capture/ucapdevice.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"

using platform::capture::VideoCapture;

VideoCapture *NewVideoCapture(const TDMCTRL &ctrl, QObject *parent)
{
    // The switch is set from the context before the connection is made.
    VideoCapture::setTestSourceEnabled(ctrl.VideoTestSource);
    auto *cap = new VideoCapture(parent);
    // With the connection as context, the forwarding ends when the connection is deleted.
    QObject::connect(cap, &VideoCapture::logMessage, cap, [](VideoCapture::Level level, const QString &text) {
        // Without a program log the layer's lines are dropped.
        if (!Log)
            return;
        switch (level) {
        case VideoCapture::Level::Info:
            Log->Info(text);
            break;
        case VideoCapture::Level::Warn:
            Log->Warn(text);
            break;
        case VideoCapture::Level::Error:
            Log->Error(text);
            break;
        }
    });
    return cap;
}

bool ConnectVideo(VideoCapture &cap, int source)
{
    // An open connection is kept as it is, so a different source index is ignored until it is
    // disconnected.
    if (cap.isConnected())
        return true;
    cap.setFrameGrabbing(true);
    if (!cap.selectVideoSource(source) || !cap.connectDevice()) {
        Log->Error(QStringLiteral("Capture device not opened: ") + cap.lastError());
        return false;
    }
    return true;
}

bool OpenVideo(VideoCapture &cap, int source, const TDMCTRL &ctrl)
{
    if (!ConnectVideo(cap, source))
        return false;
    // Disconnecting on failure matters because ConnectVideo would otherwise return early on the
    // half-opened device at the next attempt.
    if (!cap.setVideoFormat(ctrl.VideoWidth, ctrl.VideoHeight, ctrl.VideoFormat) || !cap.run()) {
        Log->Error(QStringLiteral("Capture device not started: ") + cap.lastError());
        cap.disconnectDevice();
        return false;
    }
    return true;
}

platform::capture::DialogTexts DeviceDialogTexts(const TLang &lang, const QString &title)
{
    platform::capture::DialogTexts t;
    t.title = title;
    t.ok = lang.Btn_ok2;
    t.cancel = lang.Btn_cancel2;
    t.defaults = lang.Btn_ctrldefault;
    return t;
}
