/*
 * Reads a movie back through GStreamer's discoverer and copies the answer into a plain struct, so
 * a test can check the file without handling GStreamer objects. The struct starts out empty and
 * stays so when the discoverer cannot be made or its result is not OK. A separate helper works on
 * the bytes of a JPEG and shares nothing with the movie code.
 */
#pragma once

// What GStreamer's discoverer reads back of a movie file: its duration and the caps of its
// streams (tests only).

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <optional>
#include <string>
#include <vector>

namespace mediatest {

struct MovieFacts {
    // Set only when discovery succeeds, which tells a failed read from a movie of length 0.
    std::optional<double> duration;
    std::string container;
    std::vector<std::string> videoCaps;
    std::vector<std::string> audioCaps;
    int width = 0;
    int height = 0;
};

inline MovieFacts discoverMovie(const std::string& path, double timeoutSeconds = 60)
{
    gst_init(nullptr, nullptr);
    MovieFacts facts;
    // The time-out is passed in nanoseconds: 60 seconds times GST_SECOND makes 60,000,000,000.
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeoutSeconds * GST_SECOND), nullptr);
    if (!discoverer)
        return facts;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = uri ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        facts.duration = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        if (GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info)) {
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(top)) {
                gchar* text = gst_caps_to_string(caps);
                facts.container = text;
                g_free(text);
                // The getter hands over a reference and the string an allocation, so both are
                // released once the text is copied.
                gst_caps_unref(caps);
            }
            gst_discoverer_stream_info_unref(top);
        }
        auto collect = [](GList* list, std::vector<std::string>& into) {
            for (GList* item = list; item; item = item->next) {
                GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(item->data));
                if (caps) {
                    gchar* text = gst_caps_to_string(caps);
                    into.push_back(text);
                    g_free(text);
                    gst_caps_unref(caps);
                }
            }
        };
        GList* videos = gst_discoverer_info_get_video_streams(info);
        collect(videos, facts.videoCaps);
        // The size comes from the first video stream alone and must be read before the list is
        // freed.
        if (videos) {
            auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
            facts.width = int(gst_discoverer_video_info_get_width(video));
            facts.height = int(gst_discoverer_video_info_get_height(video));
        }
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        collect(audios, facts.audioCaps);
        gst_discoverer_stream_info_list_free(audios);
    }
    // A failed discovery can return an info object too, so it is released outside the success
    // branch.
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return facts;
}

// The first quantisation table's first value of a JPEG (the luminance DC step): 16 at libjpeg's
// quality 50, 8 at 75, 1 at 100; 0 when the bytes hold none.
inline int jpegLuminanceDCStep(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 2; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xdb)
            return (jpeg[i + 4] >> 4) ? (jpeg[i + 5] << 8 | jpeg[i + 6]) : jpeg[i + 5];
    }
    return 0;
}

} // namespace mediatest
