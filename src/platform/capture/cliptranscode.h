#pragma once
// A recorded clip encoded again as H.264 (High profile, level 4.1) in an MP4 file: the form an
// archive takes video in. Runs to the end on the calling thread (never the interface's).

#include <QString>

#include <atomic>

namespace platform::capture {

struct H264Clip {
    bool ok = false;
    QString error;
    int width = 0, height = 0;
    qint64 frames = 0;
    double frameTimeMs = 0; // the time between two frames
};

// Whether this machine has an H.264 encoder (x264enc) and an MP4 writer.
bool h264EncoderAvailable(QString *why = nullptr);

// Decodes the clip at input (any container and codec GStreamer reads) and writes output, at most
// 1920x1080 and 30 frames a second, as level 4.1 requires. Stops early when *cancel turns true.
H264Clip transcodeToH264Mp4(const QString &input, const QString &output, const std::atomic_bool *cancel = nullptr);

} // namespace platform::capture
