/*
 * Finds the length of a media item, or one picture from it, without playing it. Both start from
 * MediaAddress::uriFor and give up when the address is refused. duration asks a GstDiscoverer,
 * while frameAt pauses a temporary playbin at the wanted time and takes one frame from its sink.
 * Both block the calling thread; the asynchronous forms run them as MediaProbe jobs.
 */
#include "platform/media/MediaInfo.h"

#include "platform/media/MediaAddress.h"
#include "platform/media/MediaProbe.h"
#include "platform/media/MediaRuntime.h"
#include "platform/ui/Image.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>

namespace media {

std::optional<double> MediaInfo::duration(const std::string& pathOrURI, double timeoutSeconds)
{
    ensureGStreamer();
    std::string uri = MediaAddress::uriFor(pathOrURI).value_or(std::string());
    if (uri.empty())
        return std::nullopt;
    // GStreamer counts in nanoseconds: 2.5 seconds become 2,500,000,000.
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeoutSeconds * GST_SECOND), nullptr);
    if (!discoverer)
        return std::nullopt;
    std::optional<double> result;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.c_str(), nullptr);
    if (info) {
        GstClockTime nanoseconds = gst_discoverer_info_get_duration(info);
        // Information can come back for a failed or timed-out discovery too, so the result is
        // checked along with the duration.
        if (gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK && GST_CLOCK_TIME_IS_VALID(nanoseconds)
            && nanoseconds > 0)
            result = double(nanoseconds) / GST_SECOND;
        gst_discoverer_info_unref(info);
    }
    g_object_unref(discoverer);
    return result;
}

std::shared_ptr<ui::Image> MediaInfo::frameAt(
    const std::string& pathOrURI, double seconds, double timeoutSeconds)
{
    ensureGStreamer();
    std::string uri = MediaAddress::uriFor(pathOrURI).value_or(std::string());
    GstElement* pipeline = uri.empty() ? nullptr : gst_element_factory_make("playbin", nullptr);
    if (!pipeline)
        return nullptr;
    // The playbin takes over both sinks, so this pointer is used only while the pipeline exists.
    GstElement* sink = makeFrameSink();
    GstElement* silent = gst_element_factory_make("fakesink", nullptr);
    g_object_set(pipeline, "uri", uri.c_str(), "video-sink", sink, "audio-sink", silent, nullptr);
    // One timeout for the whole call: every wait (preroll, seek, frame) takes what is left of it.
    gint64 deadline = g_get_monotonic_time() + gint64(std::max(timeoutSeconds, 0.0) * G_USEC_PER_SEC);
    // With a timeout of 20 seconds, a preroll of 12 and a seek of 5 leave 3 for the frame. The
    // lower bound of 0 keeps an overrun from turning into a huge unsigned wait.
    auto remaining = [deadline] {
        return GstClockTime(std::max<gint64>(deadline - g_get_monotonic_time(), 0)) * GST_USECOND;
    };
    std::shared_ptr<ui::Image> image;
    // Pausing is enough to have the first frame decoded and held at the sink.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    // Running out of time is reported as a change still in progress, not a failure, so the steps
    // below still run with no time left.
    if (gst_element_get_state(pipeline, nullptr, nullptr, remaining()) != GST_STATE_CHANGE_FAILURE) {
        if (seconds > 0) {
            // The flush discards the frame already held; the accurate flag asks for the exact time
            // rather than a nearby key frame.
            gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(seconds * GST_SECOND));
            // The seek finishes asynchronously, so this waits for the pipeline to settle at the
            // new position.
            gst_element_get_state(pipeline, nullptr, nullptr, remaining());
        }
        if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), remaining())) {
            image = imageOfSample(sample);
            gst_sample_unref(sample);
        }
    }
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return image;
}

void MediaInfo::durationAsync(std::weak_ptr<const void> owner, std::string pathOrURI, double timeoutSeconds,
    std::function<void(std::optional<double>)> completion)
{
    // The address moves into the job, which may run after this call has returned.
    MediaProbe::run<std::optional<double>>(
        std::move(owner),
        [pathOrURI = std::move(pathOrURI), timeoutSeconds] { return duration(pathOrURI, timeoutSeconds); },
        std::move(completion));
}

void MediaInfo::frameAtAsync(std::weak_ptr<const void> owner, std::string pathOrURI, double seconds,
    double timeoutSeconds, std::function<void(std::shared_ptr<ui::Image>)> completion)
{
    // A failed read is passed on as a null image.
    MediaProbe::run<std::shared_ptr<ui::Image>>(
        std::move(owner),
        [pathOrURI = std::move(pathOrURI), seconds, timeoutSeconds] {
            return frameAt(pathOrURI, seconds, timeoutSeconds);
        },
        std::move(completion));
}

} // namespace media
