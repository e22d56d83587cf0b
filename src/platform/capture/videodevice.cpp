/*
 * Finds video capture devices through the GStreamer device monitor, keeping only V4L2 nodes, and
 * expands each device's caps text into concrete modes (format, size, rate) that nearestMode picks
 * from. Ranges in caps are narrowed to common sizes and rates so the mode list stays finite.
 * Inputs and controls skip GStreamer and talk to the V4L2 node with ioctls, opening and closing it
 * on every call. The functions that use GStreamer call initGStreamer first and give an empty
 * result when it fails.
 */
#include "platform/capture/videodevice.h"

#include <QFile>
#include <QSet>

#include <gst/gst.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::capture {

namespace {

// Sizes and rates offered from a range: the ones devices and monitors commonly use.
constexpr struct {
    int w, h;
} kCommonSizes[] = {{320, 240}, {352, 288}, {640, 480}, {720, 480}, {720, 576}, {800, 600},
                    {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 1200}, {1920, 1080}};
// Rates taken from a framerate range, in this order, so the highest fitting rate comes first in
// the mode list.
constexpr int kCommonRates[] = {60, 30, 25, 15};
// What the test source is listed with: the formats a frame grabber usually gives.
const char *const kTestFormats[] = {"BGRx", "RGB", "BGR", "YUY2", "UYVY", "I420", "NV12", "GRAY8"};

// Takes a GLib-allocated string (such as one from gst_caps_to_string), converts it and frees it,
// so the result is the only copy left.
QString gstString(gchar *s)
{
    const QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

// An integer caps field: a set of discrete values or an inclusive range. The default (no values,
// max -1 below min 0) contains nothing, which is what a missing field gives.
struct Range
{
    QList<int> values; // discrete values
    int min = 0, max = -1; // a range when max >= min and values is empty
    bool contains(int v) const { return values.isEmpty() ? v >= min && v <= max : values.contains(v); }
    bool isRange() const { return values.isEmpty(); }
};

// List entries that are not plain ints are skipped; an unknown value type leaves the empty range,
// so no common size matches it.
Range intField(const GstStructure *s, const char *field)
{
    Range r;
    const GValue *v = gst_structure_get_value(s, field);
    if (!v)
        return r;
    if (G_VALUE_HOLDS_INT(v)) {
        r.values << g_value_get_int(v);
    } else if (GST_VALUE_HOLDS_INT_RANGE(v)) {
        r.min = gst_value_get_int_range_min(v);
        r.max = gst_value_get_int_range_max(v);
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue *e = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_INT(e))
                r.values << g_value_get_int(e);
        }
    }
    return r;
}

// A missing framerate counts as 30/1; fractions with numerator 0 (a variable rate) are dropped. A
// range [5/1, 30/1] yields 30, 25 and 15, and [1/1, 60/1] yields all four common rates.
QList<QPair<int, int>> rateField(const GstStructure *s)
{
    QList<QPair<int, int>> out;
    const GValue *v = gst_structure_get_value(s, "framerate");
    auto add = [&out](const GValue *f) {
        if (GST_VALUE_HOLDS_FRACTION(f) && gst_value_get_fraction_numerator(f) > 0)
            out << qMakePair(gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f));
    };
    if (!v) {
        out << qMakePair(30, 1);
    } else if (GST_VALUE_HOLDS_FRACTION(v)) {
        add(v);
    } else if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            add(gst_value_list_get_value(v, i));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        const GValue *lo = gst_value_get_fraction_range_min(v);
        const GValue *hi = gst_value_get_fraction_range_max(v);
        const double min = double(gst_value_get_fraction_numerator(lo)) / gst_value_get_fraction_denominator(lo);
        const double max = double(gst_value_get_fraction_numerator(hi)) / gst_value_get_fraction_denominator(hi);
        for (int rate : kCommonRates)
            if (rate >= min && rate <= max)
                out << qMakePair(rate, 1);
    }
    return out;
}

// JPEG structures give the single name MJPG; any media type other than raw video gives no formats,
// so offeredModes builds no modes from it.
QStringList formatField(const GstStructure *s)
{
    const char *media = gst_structure_get_name(s);
    if (std::strcmp(media, "image/jpeg") == 0)
        return {QStringLiteral("MJPG")};
    if (std::strcmp(media, "video/x-raw") != 0)
        return {};
    QStringList out;
    const GValue *v = gst_structure_get_value(s, "format");
    if (v && G_VALUE_HOLDS_STRING(v)) {
        out << QString::fromUtf8(g_value_get_string(v));
    } else if (v && GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue *e = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_STRING(e))
                out << QString::fromUtf8(g_value_get_string(e));
        }
    }
    return out;
}

// The usual other names of a format, as older settings may hold them.
QString canonicalFormat(const QString &name)
{
    const QString n = name.trimmed();
    if (n.compare(QLatin1String("RGB24"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BGR"); // 24-bit RGB is stored blue first
    if (n.compare(QLatin1String("RGB32"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BGRx");
    if (n.compare(QLatin1String("MJPEG"), Qt::CaseInsensitive) == 0 ||
        n.compare(QLatin1String("JPEG"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MJPG");
    if (n.compare(QLatin1String("YUYV"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("YUY2");
    // Unknown names come back trimmed but with their case kept; nearestMode compares
    // case-insensitively.
    return n;
}

int v4l2Open(const QString &path)
{
    // O_CLOEXEC keeps the descriptor out of child processes started later.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// Repeats an ioctl that a signal interrupted (EINTR); any other failure returns -1 with errno left
// for the caller.
int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

// A rate within 0.01 of a whole number prints as that number, otherwise with two decimals: 30/1
// gives "YUY2 640x480 30 fps". offeredModes also uses this text as its duplicate key.
QString VideoMode::text() const
{
    const double rate = fps();
    const QString r = std::fabs(rate - std::round(rate)) < 0.01 ? QString::number(qRound(rate))
                                                                : QString::number(rate, 'f', 2);
    return QStringLiteral("%1 %2x%3 %4 fps").arg(format).arg(width).arg(height).arg(r);
}

// gst_init_check runs once per process even across threads; the result and reason are cached, and
// error is written only on failure.
bool initGStreamer(QString *error)
{
    static std::once_flag once;
    static bool ok = false;
    static QString why;
    std::call_once(once, [] {
        GError *err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) {
            why = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer cannot start");
            g_clear_error(&err);
        }
    });
    if (!ok && error)
        *error = why;
    return ok;
}

// The test source has no path; its caps span 16 to 4096 pixels and 1 to 60 fps, so offeredModes
// narrows them to all eleven common sizes and all four common rates.
VideoDevice testSourceDevice()
{
    VideoDevice d;
    d.name = QStringLiteral("Test pattern");
    d.testSource = true;
    QStringList formats;
    for (const char *f : kTestFormats)
        formats << QString::fromLatin1(f);
    d.caps = QStringLiteral("video/x-raw, format=(string){ %1 }, width=(int)[ 16, 4096 ], height=(int)[ 16, 4096 ], "
                            "framerate=(fraction)[ 1/1, 60/1 ]")
                 .arg(formats.join(QStringLiteral(", ")));
    return d;
}

QList<VideoDevice> videoDevices(bool withTestSource)
{
    QList<VideoDevice> out;
    if (initGStreamer()) {
        GstDeviceMonitor *monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        GList *devices = gst_device_monitor_get_devices(monitor);
        for (GList *l = devices; l; l = l->next) {
            GstDevice *dev = GST_DEVICE(l->data);
            VideoDevice d;
            d.name = gstString(gst_device_get_display_name(dev));
            if (GstStructure *props = gst_device_get_properties(dev)) {
                // The first of the two keys found gives the path.
                for (const char *key : {"api.v4l2.path", "device.path"}) {
                    if (const gchar *p = gst_structure_get_string(props, key)) {
                        d.path = QString::fromUtf8(p);
                        break;
                    }
                }
                gst_structure_free(props);
            }
            if (GstCaps *caps = gst_device_get_caps(dev)) {
                d.caps = gstString(gst_caps_to_string(caps));
                gst_caps_unref(caps);
            }
            // Only what the V4L2 source can open: other providers list the same cameras again.
            if (!d.path.startsWith(QLatin1String("/dev/video")))
                continue;
            // The first entry for a path wins; later ones with the same path are dropped.
            if (!std::any_of(out.cbegin(), out.cend(), [&d](const VideoDevice &o) { return o.path == d.path; }))
                out << d;
        }
        g_list_free_full(devices, gst_object_unref);
        gst_object_unref(monitor);
    }
    // mid(10) strips "/dev/video", so comparing length first orders the numbers without parsing:
    // "2" (length 1) sorts before "10" (length 2). Equal paths sort by name, and the test source,
    // appended after sorting, is always last.
    std::stable_sort(out.begin(), out.end(), [](const VideoDevice &a, const VideoDevice &b) {
        // /dev/video2 before /dev/video10
        const QString na = a.path.mid(10), nb = b.path.mid(10);
        if (na.size() != nb.size())
            return na.size() < nb.size();
        if (na != nb)
            return na < nb;
        return a.name < b.name;
    });
    if (withTestSource)
        out << testSourceDevice();
    return out;
}

// Each caps structure contributes every combination of its formats, sizes and rates, skipping any
// whose text was already produced. Invalid caps text gives an empty list.
QList<VideoMode> offeredModes(const QString &capsText, bool testSource)
{
    QList<VideoMode> out;
    if (capsText.isEmpty() || !initGStreamer())
        return out;
    GstCaps *caps = gst_caps_from_string(capsText.toUtf8().constData());
    if (!caps)
        return out;
    QSet<QString> seen;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps, i);
        QStringList formats = formatField(s);
        if (testSource)
            formats.erase(std::remove_if(formats.begin(), formats.end(),
                                         [](const QString &f) {
                                             return std::none_of(std::begin(kTestFormats), std::end(kTestFormats),
                                                                 [&f](const char *t) { return f == QLatin1String(t); });
                                         }),
                          formats.end());
        const Range w = intField(s, "width"), h = intField(s, "height");
        QList<QPair<int, int>> sizes;
        // Only one fixed width and one fixed height are taken as they are; otherwise the common
        // sizes inside both fields are offered, so a fixed width with a height range keeps just
        // the common sizes of that width.
        if (!w.isRange() && !h.isRange() && w.values.size() == 1 && h.values.size() == 1) {
            sizes << qMakePair(w.values.first(), h.values.first());
        } else {
            for (const auto &c : kCommonSizes)
                if (w.contains(c.w) && h.contains(c.h))
                    sizes << qMakePair(c.w, c.h);
        }
        const QList<QPair<int, int>> rates = rateField(s);
        for (const QString &f : formats)
            for (const auto &size : sizes)
                for (const auto &rate : rates) {
                    const VideoMode m{f, size.first, size.second, rate.first, rate.second};
                    const QString key = m.text();
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        out << m;
                    }
                }
    }
    gst_caps_unref(caps);
    return out;
}

// The format is the first mode matching the wanted name or its canonical alias, otherwise the
// first mode's format. Among modes of that format the smallest |dw|+|dh| wins, then the rate
// nearest 30 fps, then list order: for 1280x720 with 60 and 30 fps offered, 30 fps is taken. best
// is never null because the chosen format comes from modes. exact ignores the rate.
VideoMode nearestMode(const QList<VideoMode> &modes, const QString &format, int width, int height, bool *exact)
{
    if (exact)
        *exact = false;
    if (modes.isEmpty())
        return VideoMode();
    const QString wanted = canonicalFormat(format);
    QString chosen = modes.first().format;
    bool formatFound = false;
    for (const VideoMode &m : modes)
        if (m.format.compare(wanted, Qt::CaseInsensitive) == 0 || m.format.compare(format, Qt::CaseInsensitive) == 0) {
            chosen = m.format;
            formatFound = true;
            break;
        }
    const VideoMode *best = nullptr;
    auto sizeDistance = [&](const VideoMode &m) { return std::abs(m.width - width) + std::abs(m.height - height); };
    auto rateDistance = [](const VideoMode &m) { return std::fabs(m.fps() - 30.0); };
    for (const VideoMode &m : modes) {
        if (m.format != chosen)
            continue;
        if (!best || sizeDistance(m) < sizeDistance(*best) ||
            (sizeDistance(m) == sizeDistance(*best) && rateDistance(m) < rateDistance(*best)))
            best = &m;
    }
    if (exact)
        *exact = formatFound && best->width == width && best->height == height;
    return *best;
}

// Inputs are counted up from index 0 until the ioctl fails; current stays 0 when the node cannot
// be opened or the current input cannot be read.
QList<VideoInput> v4l2Inputs(const QString &path, int *current)
{
    QList<VideoInput> out;
    if (current)
        *current = 0;
    const int fd = v4l2Open(path);
    if (fd < 0)
        return out;
    for (__u32 i = 0;; ++i) {
        v4l2_input in;
        std::memset(&in, 0, sizeof in);
        in.index = i;
        if (xioctl(fd, VIDIOC_ENUMINPUT, &in) < 0)
            break;
        out << VideoInput{int(i), QString::fromUtf8(reinterpret_cast<const char *>(in.name))};
    }
    int cur = 0;
    if (current && xioctl(fd, VIDIOC_G_INPUT, &cur) == 0)
        *current = cur;
    ::close(fd);
    return out;
}

bool v4l2SelectInput(const QString &path, int index, QString *error)
{
    const int fd = v4l2Open(path);
    int i = index;
    // When open fails, errno comes from open, so error then describes the open failure.
    const bool ok = fd >= 0 && xioctl(fd, VIDIOC_S_INPUT, &i) == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Only integer and boolean controls that are neither disabled nor read-only are listed; the id is
// stored as a decimal string that v4l2SetControl parses back. A failed read of the current value
// leaves it 0, and the step is at least 1.
QList<VideoControl> v4l2Controls(const QString &path)
{
    QList<VideoControl> out;
    const int fd = v4l2Open(path);
    if (fd < 0)
        return out;
    v4l2_queryctrl q;
    std::memset(&q, 0, sizeof q);
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
        const bool slider = q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN;
        if (slider && !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY))) {
            v4l2_control c{q.id, 0};
            xioctl(fd, VIDIOC_G_CTRL, &c);
            out << VideoControl{QByteArray::number(q.id),
                                QString::fromUtf8(reinterpret_cast<const char *>(q.name)),
                                q.minimum,
                                q.maximum,
                                qMax(1, q.step),
                                q.default_value,
                                c.value};
        }
        // Setting the flag on the id just returned asks the driver for the control after it; the
        // loop ends when the ioctl fails.
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    ::close(fd);
    return out;
}

bool v4l2SetControl(const QString &path, const QByteArray &id, int value)
{
    const int fd = v4l2Open(path);
    if (fd < 0)
        return false;
    // An id that is not a decimal number parses as 0.
    v4l2_control c{__u32(id.toUInt()), value};
    const bool ok = xioctl(fd, VIDIOC_S_CTRL, &c) == 0;
    ::close(fd);
    return ok;
}

} // namespace platform::capture
