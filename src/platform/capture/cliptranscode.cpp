/*
 * Re-encodes a clip to H.264 in MP4 by building one GStreamer pipeline from a fixed description,
 * setting the input and output files as properties, and pumping its bus on the calling thread
 * until end of stream, an error or cancellation. A buffer probe on the encoder's input counts
 * frames. After a clean end, that pad's negotiated caps give the size and frame rate reported in
 * H264Clip. h264EncoderAvailable runs first, so a missing x264enc or mp4mux is reported before any
 * file is touched, and a result that is not ok once the pipeline exists removes the output file.
 */
#include "platform/capture/cliptranscode.h"

#include "platform/capture/videodevice.h"

#include <QFile>

#include <gst/gst.h>

#include <atomic>

namespace platform::capture {

namespace {

// Counts the frames that reach the encoder.
GstPadProbeReturn countFrame(GstPad *, GstPadProbeInfo *info, gpointer counter)
{
    // Only buffer probes are installed, so this check only guards the type. The counter is atomic
    // because the probe runs on a streaming thread while the caller reads the value after the
    // loop.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        static_cast<std::atomic<qint64> *>(counter)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Looks the factory up in the registry without making an element; the factory found is a reference
// that has to be released.
bool hasElement(const char *factory)
{
    GstElementFactory *f = gst_element_factory_find(factory);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

} // namespace

// Initialises GStreamer first, since the registry lookups need it. why, when given, gets the
// reason for a false answer, naming the first element missing.
bool h264EncoderAvailable(QString *why)
{
    QString error;
    if (!initGStreamer(&error)) {
        if (why)
            *why = error;
        return false;
    }
    for (const char *factory : {"x264enc", "mp4mux"})
        if (!hasElement(factory)) {
            if (why)
                *why = QStringLiteral("the GStreamer element %1 is not installed").arg(QLatin1String(factory));
            return false;
        }
    return true;
}

// Every failure returns r with ok false and error set. ok stays true only when EOS arrives and the
// result has frames and a size. cancel may be null; it is checked about every 100 ms, so a
// cancellation can take that long to be seen.
H264Clip transcodeToH264Mp4(const QString &input, const QString &output, const std::atomic_bool *cancel)
{
    H264Clip r;
    if (!h264EncoderAvailable(&r.error))
        return r;
    if (!QFile::exists(input)) {
        r.error = QStringLiteral("the clip's file is missing");
        return r;
    }
    // The files are set as properties, never written into the description.
    GError *err = nullptr;
    // videoscale and videorate let the caps filter force width into 16..1920 and height into
    // 16..1080 with square pixels. videorate max-rate=30 only drops frames above 30 a second, so
    // slower clips keep their rate.
    GstElement *pipeline = gst_parse_launch(
        "filesrc name=in ! decodebin ! videoconvert ! videoscale ! videorate max-rate=30 "
        "! video/x-raw,format=I420,width=[16,1920],height=[16,1080],pixel-aspect-ratio=1/1 "
        "! x264enc name=enc speed-preset=veryfast bitrate=8000 key-int-max=60 option-string=level=4.1 "
        "! video/x-h264,profile=high,stream-format=avc,alignment=au ! mp4mux faststart=true "
        "! filesink name=out",
        &err);
    // A pipeline can come back together with an error, so either one counts as failure and both
    // are released.
    if (!pipeline || err) {
        r.error = QStringLiteral("the clip's encoder cannot be made: ") + (err ? QString::fromUtf8(err->message) : QString());
        g_clear_error(&err);
        if (pipeline)
            gst_object_unref(pipeline);
        return r;
    }
    GstElement *in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstElement *enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
    g_object_set(in, "location", QFile::encodeName(input).constData(), nullptr);
    g_object_set(out, "location", QFile::encodeName(output).constData(), nullptr);
    std::atomic<qint64> frames{0};
    // The probe sits after scaling and rate conversion, so frames dropped by videorate are not
    // counted.
    GstPad *encIn = gst_element_get_static_pad(enc, "sink");
    gst_pad_add_probe(encIn, GST_PAD_PROBE_TYPE_BUFFER, &countFrame, &frames, nullptr);

    GstBus *bus = gst_element_get_bus(pipeline);
    bool done = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        r.error = QStringLiteral("the clip cannot be read");
        done = true;
    }
    while (!done) {
        if (cancel && cancel->load()) {
            r.error = QStringLiteral("cancelled");
            break;
        }
        // The 100 ms timeout keeps the loop returning to the cancel check; only EOS and ERROR
        // messages are returned here.
        GstMessage *msg = gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!msg)
            continue;
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError *e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            r.error = QStringLiteral("the clip cannot be encoded: ") + (e ? QString::fromUtf8(e->message) : QString());
            g_clear_error(&e);
        } else {
            r.ok = true;
        }
        gst_message_unref(msg);
        done = true;
    }
    if (r.ok) {
        // What the encoder was given: the size and rate of every frame written.
        GstCaps *caps = gst_pad_get_current_caps(encIn);
        // caps is null when the encoder never negotiated, leaving width, height and the rate at 0.
        const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int num = 0, den = 1;
        if (s) {
            gst_structure_get_int(s, "width", &r.width);
            gst_structure_get_int(s, "height", &r.height);
            gst_structure_get_fraction(s, "framerate", &num, &den);
        }
        if (caps)
            gst_caps_unref(caps);
        r.frames = frames.load();
        if (num > 0 && den > 0) {
            // Example: 30/1 gives 33.33 ms, and 30000/1001 gives 33.37 ms.
            r.frameTimeMs = 1000.0 * den / num;
        } else {
            // A clip of varying rate: its frames spread evenly over its length.
            gint64 length = 0;
            // Example: a clip of 10 s (1e10 ns) with 250 frames gives 40 ms a frame.
            if (r.frames > 0 && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &length) && length > 0)
                r.frameTimeMs = double(length) / 1e6 / double(r.frames);
        }
        // A clean end with no frames or no negotiated size is still a failure, which also removes
        // the output below.
        if (r.frames == 0 || r.width == 0 || r.height == 0) {
            r.ok = false;
            r.error = QStringLiteral("the clip holds no frames");
        }
    }
    // The pipeline goes to NULL before the references are dropped, so its elements close their
    // files first. Each get_by_name and get_static_pad result holds its own reference.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(encIn);
    gst_object_unref(enc);
    gst_object_unref(out);
    gst_object_unref(in);
    gst_object_unref(pipeline);
    // Covers cancellation, encoder errors and empty results, so a partial MP4 is never left
    // behind.
    if (!r.ok)
        QFile::remove(output);
    return r;
}

} // namespace platform::capture
