#pragma once
// A decoded GStreamer video sample (BGRx) as a QImage over the sample's own memory: the sample is
// held until the image and its copies are gone.

#include <QImage>

typedef struct _GstSample GstSample;

namespace platform::capture {

// Takes over the reference to sample; a null image (the sample released) when it holds no
// readable video frame.
QImage frameImage(GstSample *sample);

} // namespace platform::capture
