/*
 * Wraps the first plane of a decoded sample as a QImage without copying. The buffer is mapped for
 * reading, and the map and the sample reference live in a HeldSample that QImage's cleanup
 * callback releases once no image shares the data.
 */
#include "platform/capture/gstframe.h"

#include <gst/gst.h>
#include <gst/video/video.h>

namespace platform::capture {

namespace {

struct HeldSample
{
    GstSample *sample;
    GstMapInfo map;
};

void releaseSample(void *p)
{
    auto *held = static_cast<HeldSample *>(p);
    gst_buffer_unmap(gst_sample_get_buffer(held->sample), &held->map);
    gst_sample_unref(held->sample);
    delete held;
}

} // namespace

// BGRx is RGB32 on this byte order.
QImage frameImage(GstSample *sample)
{
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        gst_sample_unref(sample);
        return QImage();
    }
    auto *held = new HeldSample{sample, GstMapInfo()};
    if (!gst_buffer_map(buffer, &held->map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete held;
        return QImage();
    }
    // The stride from the video info is passed on, so rows padded beyond width × 4 bytes are read
    // correctly.
    return QImage(static_cast<const uchar *>(held->map.data), GST_VIDEO_INFO_WIDTH(&info),
                  GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32,
                  releaseSample, held);
}

} // namespace platform::capture
