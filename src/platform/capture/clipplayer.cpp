#include "platform/capture/clipplayer.h"

#include "platform/capture/gstframe.h"
#include "platform/capture/videodevice.h"

#include <QFile>
#include <QFileInfo>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace platform::capture {

// The frames' end of the pipeline: the newest decoded frame with its time, handed over under a
// lock. Frames come while playing and, while paused, after every seek (the preroll).
struct ClipPlayer::Sink
{
    ClipPlayer *owner = nullptr;
    quint64 generation = 0;
    std::atomic<bool> pending{false};
    std::atomic<int> flushes{0}; // flushing seeks that reached the sink
    QMutex lock;
    QImage latest;
    qint64 pts = -1;  // as the frame came: cut to the seek's time when it began before it
    qint64 end = -1;  // where it ends: not cut
    int flushed = 0;  // the seeks that had reached the sink before it
    QString error; // the first error of the pipeline, for open()

    static GstFlowReturn onPreroll(GstAppSink *sink, gpointer data)
    {
        static_cast<Sink *>(data)->take(gst_app_sink_pull_preroll(sink));
        return GST_FLOW_OK;
    }
    static GstFlowReturn onSample(GstAppSink *sink, gpointer data)
    {
        static_cast<Sink *>(data)->take(gst_app_sink_pull_sample(sink));
        return GST_FLOW_OK;
    }

    void take(GstSample *sample)
    {
        if (!sample)
            return;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        qint64 time = -1, duration = -1;
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
            const GstSegment *segment = gst_sample_get_segment(sample);
            const guint64 t = segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                                      : GST_BUFFER_PTS(buffer);
            if (t != GST_CLOCK_TIME_NONE)
                time = qint64(t);
        }
        if (buffer && GST_BUFFER_DURATION_IS_VALID(buffer))
            duration = qint64(GST_BUFFER_DURATION(buffer));
        // A copy of its own: the sink reuses its samples, and one still held is not to be changed.
        QImage frame = frameImage(sample).copy();
        {
            QMutexLocker l(&lock);
            latest.swap(frame);
            pts = time;
            end = time >= 0 && duration >= 0 ? time + duration : -1;
            flushed = flushes.load();
        }
        // One pending signal is enough: the receiver takes the newest frame when it gets there.
        if (!pending.exchange(true)) {
            ClipPlayer *player = owner;
            const quint64 gen = generation;
            QMetaObject::invokeMethod(
                player,
                [player, gen] {
                    if (player->m_generation != gen || !player->m_sink)
                        return;
                    player->m_sink->pending = false;
                    player->takeFrame();
                },
                Qt::QueuedConnection);
        }
        // frame (the one replaced) is released here, outside the lock
    }

    static GstPadProbeReturn onFlush(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP)
            static_cast<Sink *>(data)->flushes.fetch_add(1);
        return GST_PAD_PROBE_OK;
    }

    static GstBusSyncReply onMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Sink *>(data);
        const int type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_EOS)
            return GST_BUS_DROP;
        QString text;
        if (type == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            text = err ? QString::fromUtf8(err->message) : QStringLiteral("error");
            g_clear_error(&err);
            QMutexLocker l(&self->lock);
            if (self->error.isEmpty())
                self->error = text;
        }
        ClipPlayer *player = self->owner;
        const quint64 gen = self->generation;
        QMetaObject::invokeMethod(
            player, [player, gen, type, text] { player->handleBus(gen, type, text); }, Qt::QueuedConnection);
        return GST_BUS_DROP;
    }
};

ClipPlayer::ClipPlayer(QObject *parent) : QObject(parent) {}

ClipPlayer::~ClipPlayer() { close(); }

bool ClipPlayer::open(const QString &file)
{
    close();
    if (!initGStreamer(&m_lastError))
        return false;
    if (!QFileInfo(file).isFile()) {
        m_lastError = QStringLiteral("The clip file is not there: ") + file;
        return false;
    }
    GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
    GstElement *appsink = gst_element_factory_make("appsink", "clip_frames");
    if (!pipeline || !appsink) {
        m_lastError = QStringLiteral("The clip player cannot be made (GStreamer's playbin or appsink is missing)");
        if (pipeline)
            gst_object_unref(pipeline);
        if (appsink)
            gst_object_unref(gst_object_ref_sink(appsink));
        return false;
    }
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(appsink, "caps", caps, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    gst_object_ref(appsink); // kept for the frame rate below; playbin takes the floating one
    gchar *uri = gst_filename_to_uri(QFile::encodeName(QFileInfo(file).absoluteFilePath()).constData(), nullptr);
    g_object_set(pipeline, "uri", uri, "video-sink", appsink, nullptr);
    g_free(uri);
    // Pictures only: a clip has no sound, and another stream would only hold the clock.
    gst_util_set_object_arg(G_OBJECT(pipeline), "flags", "video");

    m_pipeline = pipeline;
    ++m_generation;
    m_sink = std::make_shared<Sink>();
    m_sink->owner = this;
    m_sink->generation = m_generation;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = &Sink::onPreroll;
    callbacks.new_sample = &Sink::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, m_sink.get(), nullptr);
    if (GstPad *pad = gst_element_get_static_pad(appsink, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &Sink::onFlush, m_sink.get(), nullptr);
        gst_object_unref(pad);
    }
    m_seeks = 0;
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Sink::onMessage, m_sink.get(), nullptr);
    gst_object_unref(bus);

    // Paused, the first frame is decoded: a file that is no clip says so now.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const GstStateChangeReturn state = gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    QString error;
    {
        QMutexLocker l(&m_sink->lock);
        error = m_sink->error;
    }
    if (state != GST_STATE_CHANGE_SUCCESS || !error.isEmpty()) {
        gst_object_unref(appsink);
        close();
        m_lastError = error.isEmpty() ? QStringLiteral("The clip cannot be read: ") + file : error;
        return false;
    }

    gint64 duration = 0;
    if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        m_duration = duration;
    GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
    if (gst_element_query(pipeline, query)) {
        gboolean seekable = FALSE;
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        m_seekable = seekable;
    }
    gst_query_unref(query);
    // One frame's length from the frame rate; a clip of variable rate steps by its frames' own.
    m_frameLength = GST_SECOND / 30;
    if (GstPad *pad = gst_element_get_static_pad(appsink, "sink")) {
        if (GstCaps *current = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, current) && GST_VIDEO_INFO_FPS_N(&info) > 0)
                m_frameLength = qint64(gst_util_uint64_scale(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info),
                                                             GST_VIDEO_INFO_FPS_N(&info)));
            gst_caps_unref(current);
        }
        gst_object_unref(pad);
    }
    gst_object_unref(appsink);
    takeFrame();
    if (m_frame.isNull()) {
        close();
        m_lastError = QStringLiteral("The clip holds no picture: ") + file;
        return false;
    }
    return true;
}

void ClipPlayer::close()
{
    if (m_pipeline) {
        ++m_generation; // frames and messages on their way belong to the clip closed
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    m_sink.reset();
    m_duration = 0;
    m_frameLength = 0;
    m_seekable = false;
    m_atEnd = false;
    m_frame = QImage();
    m_frameStart = 0;
    m_stepping = false;
    setPlaying(false);
}

void ClipPlayer::takeFrame()
{
    if (!m_sink)
        return;
    qint64 pts, end;
    int flushed;
    {
        QMutexLocker l(&m_sink->lock);
        m_frame = m_sink->latest;
        pts = m_sink->pts;
        end = m_sink->end;
        flushed = m_sink->flushed;
    }
    // A frame shown after a seek into its middle came with the seek's time: its end tells
    // where it really began.
    if (end >= 0 && m_frameLength > 0)
        m_frameStart = qMax<qint64>(0, pts >= 0 ? qMin(pts, end - m_frameLength) : end - m_frameLength);
    else if (pts >= 0)
        m_frameStart = pts;
    if (m_stepping && flushed == m_seeks) {
        // The step's frame: where frames were left out while recording, there is none in that
        // place, and the step goes one frame further (back) until it reaches one.
        const bool moved = m_stepDirection > 0 ? m_frameStart > m_stepFrom : m_frameStart < m_stepFrom;
        const qint64 further = m_stepTarget + m_stepDirection * m_frameLength;
        if (!moved && m_stepTries < 8 && further >= 0 && (m_duration <= 0 || further < m_duration)) {
            ++m_stepTries;
            m_stepTarget = further;
            seekTo(further + m_frameLength / 2);
            return;
        }
        m_stepping = false;
    }
    emit frameChanged();
}

void ClipPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void ClipPlayer::play()
{
    if (!m_pipeline || m_playing)
        return;
    if (m_atEnd)
        seekTo(0);
    m_stepping = false;
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    setPlaying(true);
}

void ClipPlayer::pause()
{
    if (!m_pipeline || !m_playing)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    setPlaying(false);
}

void ClipPlayer::togglePlay()
{
    if (m_playing)
        pause();
    else
        play();
}

void ClipPlayer::seek(qint64 ms)
{
    m_stepping = false;
    seekTo(ms * 1000000);
}

void ClipPlayer::seekTo(qint64 ns)
{
    if (!m_pipeline)
        return;
    if (m_duration > 0)
        ns = qMin(ns, m_duration);
    ns = qMax<qint64>(0, ns);
    // Accurate: the frame at that time, not the key frame before it.
    if (gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), ns))
        ++m_seeks;
    m_atEnd = false;
}

void ClipPlayer::stepFrames(int frames)
{
    if (!m_pipeline || frames == 0 || m_frameLength <= 0)
        return;
    pause();
    // Steps asked for before the last one's frame came add up.
    const qint64 from = m_stepping ? m_stepTarget : m_frameStart;
    qint64 target = from + frames * m_frameLength;
    const qint64 last = m_duration > m_frameLength ? m_duration - m_frameLength : 0;
    target = qBound<qint64>(0, target, m_duration > 0 ? last : target);
    if (target == from)
        return;
    if (!m_stepping)
        m_stepFrom = m_frameStart;
    m_stepping = true;
    m_stepDirection = target > m_stepFrom ? 1 : -1;
    m_stepTries = 0;
    m_stepTarget = target;
    // The middle of the wanted frame: times in the file are rounded, its start may lie a little
    // before or after where the frame rate puts it.
    seekTo(target + m_frameLength / 2);
}

void ClipPlayer::handleBus(quint64 generation, int type, const QString &text)
{
    if (generation != m_generation || !m_pipeline)
        return;
    if (type == GST_MESSAGE_EOS) {
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        m_atEnd = true;
        setPlaying(false);
        emit finished();
        return;
    }
    m_lastError = text;
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    setPlaying(false);
    emit errorOccurred(text);
}

} // namespace platform::capture
