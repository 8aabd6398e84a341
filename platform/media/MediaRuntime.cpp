/*
 * Starts GStreamer, builds the sink that hands out decoded video frames, and copies such a frame
 * into a Cairo image. The caps set on the sink fix the layout imageOfSample() relies on: one plane
 * of four bytes a pixel, so rows are copied without conversion.
 */
#include "platform/media/MediaRuntime.h"

#include "platform/ui/Image.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cairo.h>
#include <cstring>
#include <mutex>

namespace media {

void ensureGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement* makeFrameSink()
{
    ensureGStreamer();
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink)
        return nullptr;
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA");
    // With two frames waiting, a third pushes out the oldest instead of stalling the pipeline
    // behind a slow reader.
    g_object_set(sink, "caps", caps, "max-buffers", 2, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);
    return sink;
}

std::shared_ptr<ui::Image> imageOfSample(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    int width = GST_VIDEO_INFO_WIDTH(&info);
    int height = GST_VIDEO_INFO_HEIGHT(&info);
    auto image = ui::Image::create(width, height);
    if (!image)
        return nullptr;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return nullptr;
    cairo_surface_t* surface = image->cairoSurface();
    // Cairo needs a flush before its pixels are touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    const auto* source = static_cast<const unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // Copied by row because the strides may differ: either side may pad beyond width * 4.
    for (int row = 0; row < height; ++row)
        std::memcpy(target + row * targetStride, source + row * sourceStride, size_t(width) * 4);
    gst_video_frame_unmap(&frame);
    cairo_surface_mark_dirty(surface);
    return image;
}

} // namespace media
