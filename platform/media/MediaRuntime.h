#pragma once

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

namespace ui {
class Image;
}

// The pieces of GStreamer that the players and readers of this folder share (not for outside use:
// it names GStreamer types).
namespace media {

// gst_init, once per process, from any thread.
void ensureGStreamer();
// An appsink taking video frames as BGRA (Cairo's ARGB32 byte order), the newest kept.
GstElement* makeFrameSink();
// The frame of a BGRA sample as an image; null when the sample holds none.
std::shared_ptr<ui::Image> imageOfSample(GstSample* sample);

} // namespace media
