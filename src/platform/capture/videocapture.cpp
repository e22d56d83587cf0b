/*
 * Runs one live capture pipeline per connection: a V4L2 device or a test pattern, a caps filter
 * for the chosen mode, JPEG decoding for MJPG modes, conversion to BGRx, and a tee feeding a view
 * sink that keeps only the newest frame. Each build or teardown bumps m_generation. Each callback
 * that crosses to the interface thread carries the generation or sink it came from, so work from
 * an old connection is dropped. A recording is a bin on a second tee pad that encodes VP8 into
 * WebM and writes the bytes itself to a .part file, renamed when finishRecording ends it.
 */
#include "platform/capture/videocapture.h"

#include "platform/capture/gstframe.h"

#include <QFile>
#include <QPointer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform::capture {

namespace {

// One switch for the whole process, passed to videoDevices here, so every VideoCapture lists the
// same devices; atomic since it is read without a lock.
std::atomic<bool> g_testSource{false};

// The test source's "inputs": patterns a demonstration can switch between.
constexpr struct {
    // nick is the value given to videotestsrc's pattern property, name what the user sees; the
    // index in this table is the input number.
    const char *nick;
    const char *name;
} kPatterns[] = {{"smpte", "Colour bars"}, {"ball", "Moving ball"},  {"snow", "Snow"},
                 {"checkers-8", "Checkers"}, {"gradient", "Gradient"}, {"black", "Black"}};

// The test source's controls, on its colour balance: slider value = property × 100.
constexpr struct {
    // Each entry becomes a VideoControl in the constructor, with def as both default and starting
    // value. Example: contrast 150 sets the property to 1.5.
    const char *property;
    const char *name;
    int min, max, def;
} kBalance[] = {{"brightness", "Brightness", -100, 100, 0},
                {"contrast", "Contrast", 0, 200, 100},
                {"saturation", "Saturation", 0, 200, 100},
                {"hue", "Hue", -100, 100, 0}};

// MJPG maps to image/jpeg and every other format to raw video of that name; the rate is left out
// when fpsNum is 0. Example: YUY2 640x480 at 30/1 gives
// video/x-raw,format=YUY2,width=640,height=480,framerate=30/1.
QString modeCaps(const VideoMode &m)
{
    const QString rate = m.fpsNum > 0 ? QStringLiteral(",framerate=%1/%2").arg(m.fpsNum).arg(m.fpsDen) : QString();
    if (m.format == QLatin1String("MJPG"))
        return QStringLiteral("image/jpeg,width=%1,height=%2%3").arg(m.width).arg(m.height).arg(rate);
    return QStringLiteral("video/x-raw,format=%1,width=%2,height=%3%4").arg(m.format).arg(m.width).arg(m.height).arg(rate);
}

} // namespace

// The view's end of the stream: the newest frame, handed over under a lock.
struct VideoCapture::FrameSink
{
    VideoCapture *owner = nullptr;
    // grabbing lets the view stop taking frames without stopping the stream; pending is true while
    // a frameReady call is queued; counter points at the owner's m_frames.
    std::atomic<bool> grabbing{true};
    std::atomic<bool> pending{false};
    std::atomic<quint64> *counter = nullptr;
    mutable QMutex lock;
    // latest and sequence are guarded by lock. sequence rises by one for each frame stored, so a
    // reader can tell whether the frame changed.
    QImage latest;
    quint64 sequence = 0;

    // Runs on the streaming thread. Samples that come while grabbing is off are released
    // unconverted, so latest keeps the last frame taken.
    static GstFlowReturn onSample(GstAppSink *appsink, gpointer data)
    {
        auto *self = static_cast<FrameSink *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        if (!self->grabbing.load()) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        // frameImage takes over the sample reference, so it is not released here. A null image
        // from a bad sample still replaces latest and is counted.
        QImage frame = frameImage(sample);
        {
            QMutexLocker l(&self->lock);
            self->latest.swap(frame);
            ++self->sequence;
        }
        self->counter->fetch_add(1);
        // One pending signal is enough: the receiver reads the newest frame when it gets there.
        if (!self->pending.exchange(true)) {
            VideoCapture *owner = self->owner;
            // Only raw pointers are captured. On the interface thread self is compared with m_sink
            // before any use, so a call queued by a sink since replaced or destroyed does nothing.
            QMetaObject::invokeMethod(
                owner,
                [owner, self] {
                    // The sink belongs to the connection that was current when the frame came.
                    if (owner->m_sink.get() != self)
                        return;
                    // Cleared before emitting, so a frame that arrives while the slot runs queues
                    // a new call.
                    self->pending = false;
                    emit owner->frameReady();
                },
                Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
        // frame (the one replaced) is released here, outside the lock
    }
};

// A recording: a branch of the stream that encodes and hands the file's bytes to us, so that
// a failed write (a full disk) ends the clip, not the live video. The muxer is told the file is
// seekable and moves our write position with byte segments: at the end it goes back to write the
// clip's duration and the index of its frames.
struct VideoCapture::Recording
{
    VideoCapture *owner = nullptr;
    // generation ties a queued write failure to this recording; file is the final name, part the
    // name written while recording.
    quint64 generation = 0;
    QString file, part;
    int fd = -1;
    GstElement *bin = nullptr;
    GstPad *teePad = nullptr;
    // m, cv and eos let finishRecording wait for the sink's end of stream; writeError is also set
    // under m.
    std::mutex m;
    std::condition_variable cv;
    bool eos = false;
    QString writeError;
    std::atomic<bool> failed{false};
    std::atomic<qint64> written{0}; // the file's length
    qint64 position = 0;            // where the next piece goes (streaming thread only)
    std::atomic<qint64> frames{0};
    // The first frame's PTS, set by onFrame; NONE until a frame passes.
    GstClockTime base = GST_CLOCK_TIME_NONE;
    int width = 0, height = 0;

    // Writes each muxer output buffer at position with pwrite, looping over partial writes and
    // retrying on EINTR; a write of 0 bytes is reported as ENOSPC. After the first failure later
    // buffers are dropped unwritten while the sink still returns OK, so the live stream goes on.
    static GstFlowReturn onData(GstAppSink *appsink, gpointer data)
    {
        auto *self = static_cast<Recording *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (!self->failed.load() && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const qint64 before = self->written.load();
            qint64 done = 0;
            while (done < qint64(map.size)) {
                // pwrite takes the offset explicitly, so when the muxer goes back, earlier bytes
                // are overwritten without moving a file position.
                const ssize_t n = ::pwrite(self->fd, map.data + done, map.size - done, self->position + done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    const QString why = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
                    // Back to the last whole piece: the clip so far stays readable.
                    if (::ftruncate(self->fd, before) != 0) {
                    }
                    {
                        std::lock_guard<std::mutex> l(self->m);
                        self->writeError = why;
                    }
                    self->failed = true;
                    VideoCapture *owner = self->owner;
                    const quint64 generation = self->generation;
                    // Queued to the interface thread, where finishRecording runs only if this
                    // recording is still the current one, since it may have been stopped
                    // meanwhile.
                    QMetaObject::invokeMethod(
                        owner,
                        [owner, generation, why] {
                            if (owner->m_rec && owner->m_rec->generation == generation)
                                owner->finishRecording(QStringLiteral("The clip cannot be written: ") + why);
                        },
                        Qt::QueuedConnection);
                    break;
                }
                done += n;
            }
            // position moves only after a whole buffer is written, and written keeps the furthest
            // end reached. Example: written is 5000; the muxer goes back to 40 and writes 8 bytes,
            // so position becomes 48 and written stays 5000.
            if (!self->failed.load()) {
                self->position += done;
                if (self->position > before)
                    self->written = self->position;
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // The file end of the muxer: it may seek (in bytes) and asks whether it can.
    static GstPadProbeReturn onDownstream(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<Recording *>(data);
        // The muxer's seeking query in bytes is answered as seekable over the whole file and
        // marked handled, so the answer goes back without the query travelling further. Queries in
        // other formats pass on unchanged.
        if (info->type & GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM) {
            GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
            if (GST_QUERY_TYPE(query) != GST_QUERY_SEEKING)
                return GST_PAD_PROBE_OK;
            GstFormat format;
            gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
            if (format != GST_FORMAT_BYTES)
                return GST_PAD_PROBE_OK;
            gst_query_set_seeking(query, GST_FORMAT_BYTES, TRUE, 0, -1);
            return GST_PAD_PROBE_HANDLED;
        }
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            // Pieces before this event have all been written: the sink hands them over in order.
            if (segment->format == GST_FORMAT_BYTES)
                self->position = qint64(segment->start);
        }
        return GST_PAD_PROBE_OK;
    }

    // Runs on the streaming thread when the branch's EOS reaches the appsink, after the muxer's
    // final bytes have been handed over, and wakes finishRecording.
    static void onEos(GstAppSink *, gpointer data)
    {
        auto *self = static_cast<Recording *>(data);
        std::lock_guard<std::mutex> l(self->m);
        self->eos = true;
        self->cv.notify_all();
    }

    // Frames of the clip start at its own zero.
    static GstPadProbeReturn onFrame(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<Recording *>(data);
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        // Example: a first PTS of 12.5 s becomes 0, and a frame at 12.54 s becomes 40 ms. A PTS
        // earlier than base is clamped to 0.
        if (self->base == GST_CLOCK_TIME_NONE)
            self->base = GST_BUFFER_PTS(buffer);
        // A writable buffer may be a new copy, so it is put back into info for the rest of the
        // stream to use. DTS is cleared since it is still on the old timeline.
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_PTS(buffer) = GST_BUFFER_PTS(buffer) >= self->base ? GST_BUFFER_PTS(buffer) - self->base : 0;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        self->frames.fetch_add(1);
        return GST_PAD_PROBE_OK;
    }

    // Runs when the stream is between two frames: the branch is cut off and told to finish.
    static GstPadProbeReturn onIdle(GstPad *pad, GstPadProbeInfo *, gpointer data)
    {
        // Fires on the tee pad while no buffer is passing. EOS is sent straight to the branch's
        // sink after unlinking, so only the recording ends. Removing the probe leaves the pad
        // ready to be released in finishRecording.
        auto *self = static_cast<Recording *>(data);
        GstPad *sink = gst_element_get_static_pad(self->bin, "sink");
        gst_pad_unlink(pad, sink);
        gst_pad_send_event(sink, gst_event_new_eos());
        gst_object_unref(sink);
        return GST_PAD_PROBE_REMOVE;
    }
};

// The bus of one connection; messages go to the interface thread tagged with the connection
// they belong to.
struct BusBridge
{
    // Owned by the bus sync handler and deleted through destroy when that handler is replaced.
    VideoCapture *owner;
    quint64 generation;

    // Runs on whichever thread posts the message. Only errors, warnings and EOS are forwarded, and
    // every message is dropped from the bus. The source element's name lets handleBusMessage tell
    // recorder elements (named rec_…) from the device.
    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *bridge = static_cast<BusBridge *>(data);
        const int type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING && type != GST_MESSAGE_EOS)
            return GST_BUS_DROP;
        QString text;
        if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
            GError *err = nullptr;
            gchar *debug = nullptr;
            if (type == GST_MESSAGE_ERROR)
                gst_message_parse_error(message, &err, &debug);
            else
                gst_message_parse_warning(message, &err, &debug);
            text = err ? QString::fromUtf8(err->message) : QString();
            g_clear_error(&err);
            g_free(debug);
        }
        const QString source = GST_MESSAGE_SRC(message) ? QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)))
                                                        : QString();
        VideoCapture *owner = bridge->owner;
        const quint64 generation = bridge->generation;
        QMetaObject::invokeMethod(
            owner, [owner, generation, type, source, text] { owner->handleBusMessage(generation, type, source, text); },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }
    static void destroy(gpointer data) { delete static_cast<BusBridge *>(data); }
};

VideoCapture::VideoCapture(QObject *parent) : QObject(parent)
{
    // Registered so that RecordResult can travel through queued signal connections.
    qRegisterMetaType<platform::capture::RecordResult>();
    // Step 1, value starting at the default.
    for (const auto &b : kBalance)
        m_testControls << VideoControl{b.property, QString::fromLatin1(b.name), b.min, b.max, 1, b.def, b.def};
}

VideoCapture::~VideoCapture()
{
    if (m_rec)
        finishRecording(QString());
    destroyPipeline();
}

void VideoCapture::setTestSourceEnabled(bool on) { g_testSource = on; }

bool VideoCapture::testSourceEnabled() { return g_testSource.load(); }

QStringList VideoCapture::videoInputs()
{
    QStringList names;
    for (const VideoDevice &d : videoDevices(g_testSource.load()))
        names << d.name;
    return names;
}

void VideoCapture::setFrameGrabbing(bool on)
{
    // Kept here as well, because each new sink made by buildPipeline starts from m_grabbing.
    m_grabbing = on;
    if (m_sink)
        m_sink->grabbing = on;
}

void VideoCapture::log(Level level, const QString &text) { emit logMessage(level, text); }

bool VideoCapture::selectVideoSource(int index)
{
    const QList<VideoDevice> devices = videoDevices(g_testSource.load());
    if (devices.isEmpty()) {
        m_lastError = QStringLiteral("No video capture device is present");
        return false;
    }
    // An index out of range is clamped, not refused: below 0 takes the first device, past the end
    // the last. Example: index 5 with 2 devices uses 1 and logs a warning.
    int chosen = index;
    if (index < 0 || index >= devices.size()) {
        chosen = index < 0 ? 0 : int(devices.size()) - 1;
        log(Level::Warn, QStringLiteral("Capture device %1 is not present (%2 listed), using %3: %4")
                             .arg(index)
                             .arg(devices.size())
                             .arg(chosen)
                             .arg(devices.at(chosen).name));
    }
    // Another device path drops the running connection; the same path keeps it.
    if (isConnected() && devices.at(chosen).path != m_device.path)
        disconnectDevice();
    m_sourceIndex = chosen;
    m_device = devices.at(chosen);
    return true;
}

QList<VideoMode> VideoCapture::modes() const { return offeredModes(m_device.caps, m_device.testSource); }

bool VideoCapture::connectDevice()
{
    if (isConnected())
        return true;
    if (m_sourceIndex < 0 && !selectVideoSource(0))
        return false;
    // With no mode chosen yet (width 0), the device mode nearest to BGRx 640x480 is taken. The
    // pipeline ends in Ready, and run starts the stream.
    if (m_mode.width == 0) {
        const QList<VideoMode> all = modes();
        if (!all.isEmpty())
            m_mode = nearestMode(all, QStringLiteral("BGRx"), 640, 480, nullptr);
    }
    return buildPipeline();
}

void VideoCapture::disconnectDevice()
{
    if (m_rec)
        finishRecording(QString());
    destroyPipeline();
}

bool VideoCapture::buildPipeline()
{
    QString error;
    if (!initGStreamer(&error)) {
        m_lastError = error;
        return false;
    }
    const bool jpeg = m_mode.format == QLatin1String("MJPG");
    QString source;
    // The device path is quoted so a path with spaces stays one property value.
    if (m_device.testSource)
        source = QStringLiteral("videotestsrc name=src is-live=true");
    else
        source = QStringLiteral("v4l2src name=src device=\"%1\"").arg(m_device.path);
    // The colour balance of the test source passes frames through untouched at its defaults.
    const QString desc = source + QStringLiteral(" ! capsfilter name=srccaps") +
                         (jpeg ? QStringLiteral(" ! jpegdec") : QString()) + QStringLiteral(" ! videoconvert") +
                         (m_device.testSource ? QStringLiteral(" ! videobalance name=balance") : QString()) +
                         QStringLiteral(" ! video/x-raw,format=BGRx ! tee name=t allow-not-linked=true"
                                        " ! appsink name=view max-buffers=1 drop=true sync=false");
    GError *err = nullptr;
    GstElement *pipeline = gst_parse_launch(desc.toUtf8().constData(), &err);
    if (!pipeline || err) {
        m_lastError = QStringLiteral("The capture pipeline cannot be made: ") +
                      (err ? QString::fromUtf8(err->message) : QString());
        g_clear_error(&err);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    m_pipeline = pipeline;
    m_pipelineJpeg = jpeg;
    // A new generation for this connection, carried by its bus bridge below.
    ++m_generation;
    m_capsFilter = gst_bin_get_by_name(GST_BIN(pipeline), "srccaps");
    m_tee = gst_bin_get_by_name(GST_BIN(pipeline), "t");
    m_testSource = m_device.testSource ? gst_bin_get_by_name(GST_BIN(pipeline), "src") : nullptr;
    m_balance = m_device.testSource ? gst_bin_get_by_name(GST_BIN(pipeline), "balance") : nullptr;
    m_frames = 0;

    // A fresh sink for each pipeline, so frameReady calls queued by the old one no longer match
    // m_sink.
    m_sink = std::make_shared<FrameSink>();
    m_sink->owner = this;
    m_sink->grabbing = m_grabbing;
    m_sink->counter = &m_frames;
    GstElement *view = gst_bin_get_by_name(GST_BIN(pipeline), "view");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &FrameSink::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(view), &callbacks, m_sink.get(), nullptr);
    gst_object_unref(view);

    GstBus *bus = gst_element_get_bus(pipeline);
    // The sync handler runs on the posting thread; the bridge holds the generation at build time.
    gst_bus_set_sync_handler(bus, &BusBridge::onMessage, new BusBridge{this, m_generation}, &BusBridge::destroy);
    gst_object_unref(bus);

    // Caps and test settings are set before Ready, so the device opens in the chosen mode.
    applyCaps();
    applyTestSettings();
    // Ready opens the device: a missing or busy one says so now.
    if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        m_lastError = QStringLiteral("The capture device cannot be opened: ") + m_device.name;
        destroyPipeline();
        return false;
    }
    return true;
}

void VideoCapture::destroyPipeline()
{
    if (!m_pipeline)
        return;
    ++m_generation; // messages still on their way belong to the old connection
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    // Replacing the sync handler makes the bus call BusBridge::destroy on the old bridge.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    for (GstElement **e : {&m_capsFilter, &m_tee, &m_testSource, &m_balance})
        if (*e) {
            gst_object_unref(*e);
            *e = nullptr;
        }
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_running = false;
    // With the sink gone, latestFrame returns a null image and frameReady calls still queued do
    // nothing.
    m_sink.reset();
}

void VideoCapture::applyCaps()
{
    // Width 0 means no mode has been chosen, so the caps filter stays open.
    if (!m_capsFilter || m_mode.width == 0)
        return;
    GstCaps *caps = gst_caps_from_string(modeCaps(m_mode).toUtf8().constData());
    g_object_set(m_capsFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
}

void VideoCapture::applyTestSettings()
{
    // m_testPattern is only set by selectInput after a range check; control values are divided by
    // 100.
    if (m_testSource)
        gst_util_set_object_arg(G_OBJECT(m_testSource), "pattern", kPatterns[m_testPattern].nick);
    if (m_balance)
        for (const VideoControl &c : m_testControls)
            g_object_set(m_balance, c.id.constData(), c.value / 100.0, nullptr);
}

bool VideoCapture::setVideoFormat(int width, int height, const QString &format)
{
    const QList<VideoMode> all = modes();
    if (all.isEmpty()) {
        m_lastError = QStringLiteral("The capture device offers no format");
        return false;
    }
    bool exact = false;
    // nearestMode picks the closest offered mode; a mismatch is logged as a warning, not refused.
    const VideoMode m = nearestMode(all, format, width, height, &exact);
    if (!exact)
        log(Level::Warn, QStringLiteral("Capture format %1 %2x%3 is not offered by %4, using %5")
                             .arg(format)
                             .arg(width)
                             .arg(height)
                             .arg(m_device.name, m.text()));
    setMode(m);
    return true;
}

void VideoCapture::setMode(const VideoMode &mode)
{
    m_mode = mode;
    if (!m_pipeline)
        return;
    // MJPG needs jpegdec in the pipeline, so switching between MJPG and any other format rebuilds
    // the pipeline.
    if ((mode.format == QLatin1String("MJPG")) != m_pipelineJpeg) {
        // Another decoder is needed: a new pipeline, running again if it ran.
        const bool wasRunning = m_running;
        if (m_rec)
            finishRecording(QString());
        destroyPipeline();
        if (buildPipeline() && wasRunning)
            run();
        return;
    }
    if (m_running) {
        // A clip keeps one format: it ends here.
        if (m_rec)
            finishRecording(QString());
        // The stream goes to Ready and back to Playing around the caps change.
        gst_element_set_state(m_pipeline, GST_STATE_READY);
        applyCaps();
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    } else {
        applyCaps();
    }
}

void VideoCapture::videoFormat(int *width, int *height, QString *format) const
{
    if (width)
        *width = m_mode.width;
    if (height)
        *height = m_mode.height;
    if (format)
        *format = m_mode.format;
}

bool VideoCapture::run()
{
    // Connects first when needed, so run alone is enough to start streaming.
    if (!isConnected() && !connectDevice())
        return false;
    if (m_running)
        return true;
    // A failed start tears the connection down, so the next run builds it again.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        m_lastError = QStringLiteral("The capture device cannot stream: ") + m_device.name;
        destroyPipeline();
        return false;
    }
    m_running = true;
    return true;
}

QImage VideoCapture::latestFrame(quint64 *sequence) const
{
    if (!m_sink) {
        if (sequence)
            *sequence = 0;
        return QImage();
    }
    // The returned image shares the sink's data by implicit sharing, so it keeps that GStreamer
    // sample held; sequence is 0 with no connection.
    QMutexLocker l(&m_sink->lock);
    if (sequence)
        *sequence = m_sink->sequence;
    return m_sink->latest;
}

QImage VideoCapture::grabFrame() const
{
    const QImage frame = latestFrame();
    // A deep copy, so the caller's image no longer holds the GStreamer sample.
    return frame.isNull() ? QImage() : frame.copy();
}

QList<VideoInput> VideoCapture::inputs() const
{
    // For the test source the inputs are its patterns, numbered by their index in kPatterns.
    if (m_device.testSource) {
        QList<VideoInput> out;
        for (int i = 0; i < int(std::size(kPatterns)); ++i)
            out << VideoInput{i, QString::fromLatin1(kPatterns[i].name)};
        return out;
    }
    return m_device.path.isEmpty() ? QList<VideoInput>() : v4l2Inputs(m_device.path, nullptr);
}

int VideoCapture::currentInput() const
{
    if (m_device.testSource)
        return m_testPattern;
    // 0 is returned when there is no device path.
    int current = 0;
    if (!m_device.path.isEmpty())
        v4l2Inputs(m_device.path, &current);
    return current;
}

bool VideoCapture::selectInput(int index)
{
    const QList<VideoInput> all = inputs();
    if (index < 0 || index >= all.size()) {
        log(Level::Warn, QStringLiteral("Input %1 is not offered by %2").arg(index).arg(m_device.name));
        return false;
    }
    if (m_device.testSource) {
        // Applied at once, also on a running pipeline.
        m_testPattern = index;
        applyTestSettings();
        return true;
    }
    QString error;
    if (!v4l2SelectInput(m_device.path, index, &error)) {
        log(Level::Warn, QStringLiteral("Input %1 of %2 cannot be chosen: %3").arg(index).arg(m_device.name, error));
        return false;
    }
    return true;
}

QList<VideoControl> VideoCapture::controls() const
{
    if (m_device.testSource)
        return m_testControls;
    return m_device.path.isEmpty() ? QList<VideoControl>() : v4l2Controls(m_device.path);
}

bool VideoCapture::setControl(const QByteArray &id, int value)
{
    if (m_device.testSource) {
        for (VideoControl &c : m_testControls)
            if (c.id == id) {
                // Test controls are clamped to their range; an unknown id returns false. Real
                // devices pass the value to v4l2SetControl as given.
                c.value = qBound(c.minimum, value, c.maximum);
                applyTestSettings();
                return true;
            }
        return false;
    }
    return v4l2SetControl(m_device.path, id, value);
}

bool VideoCapture::startRecording(const QString &file)
{
    // One recording at a time; a second call returns false without setting m_lastError.
    if (m_rec)
        return false;
    if (!m_running || !m_tee) {
        m_lastError = QStringLiteral("The video is not running");
        return false;
    }
    auto rec = std::make_unique<Recording>();
    rec->owner = this;
    rec->generation = m_generation;
    rec->file = file;
    rec->part = file + QStringLiteral(".part");
    rec->width = m_mode.width;
    rec->height = m_mode.height;
    rec->fd = ::open(QFile::encodeName(rec->part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (rec->fd < 0) {
        m_lastError = QStringLiteral("The clip file %1 cannot be made: %2")
                          .arg(rec->part, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // VP8 in WebM: royalty-free, played by browsers and common players. The muxer writes its
    // clusters as they come (a clip cut short stays playable) and, when the clip ends, the
    // duration and the index that seeking needs. The queue drops frames rather than hold up the
    // live view when the encoder falls behind.
    const int bitrate = qMax(500000, m_mode.width * m_mode.height * 4);
    const QString desc = QStringLiteral("queue name=rec_queue leaky=downstream max-size-buffers=60 max-size-bytes=0 "
                                        "max-size-time=0 ! videoconvert name=rec_convert ! video/x-raw,format=I420 "
                                        "! vp8enc name=rec_enc deadline=1 cpu-used=8 threads=2 lag-in-frames=0 "
                                        "keyframe-max-dist=30 target-bitrate=%1 ! webmmux name=rec_mux streamable=false "
                                        "! appsink name=rec_sink sync=false")
                             .arg(bitrate);
    GError *err = nullptr;
    // TRUE ghosts the unlinked pads, which gives the bin the sink pad linked to the tee below.
    GstElement *bin = gst_parse_bin_from_description(desc.toUtf8().constData(), TRUE, &err);
    if (!bin || err) {
        m_lastError = QStringLiteral("The recorder cannot be made: ") + (err ? QString::fromUtf8(err->message) : QString());
        g_clear_error(&err);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        ::close(rec->fd);
        QFile::remove(rec->part);
        return false;
    }
    // Sinking the floating reference keeps rec->bin ours after gst_bin_add; finishRecording
    // releases it.
    gst_object_ref_sink(bin);
    gst_element_set_name(bin, "rec_bin");
    rec->bin = bin;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "rec_sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Recording::onData;
    callbacks.eos = &Recording::onEos;
    // The callbacks and probes get rec.get(); the Recording lives in m_rec until finishRecording
    // ends it.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, rec.get(), nullptr);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &Recording::onDownstream, rec.get(), nullptr);
    gst_object_unref(sinkPad);
    gst_object_unref(sink);
    // Frames are counted (and their times moved to the clip's zero) after the queue, so that
    // frames it dropped are not counted.
    GstElement *queue = gst_bin_get_by_name(GST_BIN(bin), "rec_queue");
    GstPad *queueSrc = gst_element_get_static_pad(queue, "src");
    gst_pad_add_probe(queueSrc, GST_PAD_PROBE_TYPE_BUFFER, &Recording::onFrame, rec.get(), nullptr);
    gst_object_unref(queueSrc);
    gst_object_unref(queue);
    GstPad *binSink = gst_element_get_static_pad(bin, "sink");

    // The branch runs before it is linked: a frame pushed into a branch still stopped would be
    // refused as flushing, and the tee would stop the live video with it.
    gst_bin_add(GST_BIN(m_pipeline), bin);
    const bool running = gst_element_sync_state_with_parent(bin);
    rec->teePad = gst_element_request_pad_simple(m_tee, "src_%u");
    // The branch must be running before linking, so the link is tried only when the state sync
    // succeeded.
    const bool linked = running && gst_pad_link(rec->teePad, binSink) == GST_PAD_LINK_OK;
    gst_object_unref(binSink);
    if (!linked) {
        m_lastError = QStringLiteral("The recorder cannot be started");
        // Undone in reverse: pad released, branch stopped and removed, file closed and deleted.
        gst_element_release_request_pad(m_tee, rec->teePad);
        gst_object_unref(rec->teePad);
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        gst_object_unref(bin);
        ::close(rec->fd);
        QFile::remove(rec->part);
        return false;
    }
    m_rec = std::move(rec);
    log(Level::Info, QStringLiteral("Recording started: ") + file);
    return true;
}

RecordResult VideoCapture::stopRecording()
{
    // With no recording, an empty RecordResult, not m_lastRecord.
    if (!m_rec)
        return RecordResult();
    finishRecording(QString());
    return m_lastRecord;
}

void VideoCapture::finishRecording(const QString &error)
{
    if (!m_rec)
        return;
    // m_rec is moved out first, so any call that comes back here finds no recording.
    std::unique_ptr<Recording> rec = std::move(m_rec);
    // Cut the branch off between two frames and let it finish the clip.
    gst_pad_add_probe(rec->teePad, GST_PAD_PROBE_TYPE_IDLE, &Recording::onIdle, rec.get(), nullptr);
    {
        std::unique_lock<std::mutex> l(rec->m);
        // Waits at most five seconds for the muxer to finish; after that the bin is stopped
        // whether or not EOS arrived.
        rec->cv.wait_for(l, std::chrono::seconds(5), [&rec] { return rec->eos; });
    }
    gst_element_set_state(rec->bin, GST_STATE_NULL);
    // The tee pad is released and the bin removed only while the pipeline exists.
    if (m_pipeline) {
        gst_element_release_request_pad(m_tee, rec->teePad);
        gst_bin_remove(GST_BIN(m_pipeline), rec->bin);
    }
    gst_object_unref(rec->teePad);
    gst_object_unref(rec->bin);

    RecordResult r;
    r.file = rec->file;
    r.frames = rec->frames.load();
    r.bytes = rec->written.load();
    r.width = rec->width;
    r.height = rec->height;
    r.error = error;
    // A write failure reported by onData fills the error only when no other reason was given.
    if (r.error.isEmpty() && rec->failed.load())
        r.error = QStringLiteral("The clip cannot be written: ") + rec->writeError;
    ::fsync(rec->fd);
    ::close(rec->fd);
    // The .part file is renamed even when the clip ended in error, so whatever was written stays
    // under the final name.
    if (!QFile::rename(rec->part, rec->file) && r.error.isEmpty())
        r.error = QStringLiteral("The clip cannot be renamed to ") + rec->file;
    log(r.error.isEmpty() ? Level::Info : Level::Warn,
        QStringLiteral("Recording ended: %1 (%2 frames, %3 bytes)%4")
            .arg(r.file)
            .arg(r.frames)
            .arg(r.bytes)
            .arg(r.error.isEmpty() ? QString() : QStringLiteral(": ") + r.error));
    m_lastRecord = r;
    // Emitted for every ended recording, also those ended by errors or disconnection.
    emit recordingStopped(r);
}

void VideoCapture::failTestSource(const QString &why)
{
    // Only for the test source: its error goes through the bus bridge and handleBusMessage to
    // fail, as a device failure would.
    if (!m_testSource)
        return;
    GError *err = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, why.toUtf8().constData());
    gst_element_post_message(m_testSource, gst_message_new_error(GST_OBJECT(m_testSource), err, nullptr));
    g_error_free(err);
}

void VideoCapture::handleBusMessage(quint64 generation, int type, const QString &source, const QString &text)
{
    // Messages from an old connection, or coming after teardown, are ignored.
    if (generation != m_generation || !m_pipeline)
        return;
    if (type == GST_MESSAGE_WARNING) {
        log(Level::Warn, QStringLiteral("Capture device %1: %2").arg(m_device.name, text));
        return;
    }
    // Errors from recorder elements end only the recording; the live video goes on.
    if (source.startsWith(QLatin1String("rec_"))) {
        finishRecording(QStringLiteral("The recorder failed: ") + text);
        return;
    }
    // Any other error, or EOS from the device, ends the connection.
    fail(type == GST_MESSAGE_EOS ? QStringLiteral("the device ended its stream") : text);
}

void VideoCapture::fail(const QString &text)
{
    const QString why = QStringLiteral("Capture device lost: %1: %2").arg(m_device.name, text);
    m_lastError = why;
    log(Level::Error, why);
    // The recording is finished before the pipeline is destroyed, so its bin is still there to
    // end.
    if (m_rec)
        finishRecording(why);
    destroyPipeline();
    emit deviceLost(why);
}

} // namespace platform::capture
