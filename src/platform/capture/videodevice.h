#pragma once
// The video capture devices of the machine and what each offers: formats (pixel format, size,
// frame rate), inputs and controls.

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::capture {

struct VideoDevice
{
    QString name;    // as the device list shows it
    QString path;    // the V4L2 device node; empty for the test source
    QString caps;    // what the device offers, in GStreamer's caps text
    bool testSource = false;
};

// One format the device offers.
struct VideoMode
{
    QString format; // GStreamer's raw format name ("YUY2", "BGRx" ...) or "MJPG"
    int width = 0;
    int height = 0;
    int fpsNum = 0;
    int fpsDen = 1;

    double fps() const { return fpsDen ? double(fpsNum) / fpsDen : 0.0; }
    QString text() const; // "YUY2 640x480 30 fps"
    bool operator==(const VideoMode &o) const
    {
        return format == o.format && width == o.width && height == o.height && fpsNum == o.fpsNum &&
               fpsDen == o.fpsDen;
    }
};

struct VideoInput
{
    int index = 0;
    QString name;
};

// A device control shown as a slider; values are whole numbers within the control's range.
struct VideoControl
{
    QByteArray id;
    QString name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
};

// Starts GStreamer once; false (with the reason) when it cannot run.
bool initGStreamer(QString *error = nullptr);

// The capture devices in a stable order (by device node, then name); the test source, when
// asked for, comes last.
QList<VideoDevice> videoDevices(bool withTestSource);
VideoDevice testSourceDevice();

// The formats a device offers, each format × size × frame rate once. Ranges (as a test source
// offers them) are given as the usual sizes and rates that fall within them.
QList<VideoMode> offeredModes(const QString &caps, bool testSource);

// The offered mode that comes nearest to format, width × height: the same format (under its
// usual other names too), else the first format offered; then the nearest size; then the rate
// nearest 30 frames per second. *exact tells whether format and size were offered as asked.
VideoMode nearestMode(const QList<VideoMode> &modes, const QString &format, int width, int height, bool *exact);

// Inputs and controls of a V4L2 device node (empty when it has none or cannot be opened).
QList<VideoInput> v4l2Inputs(const QString &path, int *current);
bool v4l2SelectInput(const QString &path, int index, QString *error);
QList<VideoControl> v4l2Controls(const QString &path);
bool v4l2SetControl(const QString &path, const QByteArray &id, int value);

} // namespace platform::capture
