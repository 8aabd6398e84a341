/*
 * Builds a GStreamer pipeline as text for one of three feeds, runs it, and passes its frames and
 * failures to the handlers. startWithFeed() tears down the previous pipeline, parses the new one,
 * fills in the file, connects the frame and bus callbacks and only then plays. The state sits in
 * an Impl shared with those callbacks, and release() is the single way down for stopping,
 * restarting, failing and destruction. Handlers live in Impl too but survive release(), so they
 * need setting only once.
 */
#include "platform/media/CameraSource.h"

#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/MediaCallbacks.h"
#include "platform/media/MediaRuntime.h"
#include "platform/ui/Image.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace media {

struct CameraSource::Impl {
    GstElement* pipeline = nullptr;
    guint busWatch = 0;
    // Which start the streaming callbacks belong to; stop() moves it on.
    uint64_t generation = 0;
    uint64_t frames = 0;
    std::function<void(const std::shared_ptr<ui::Image>&)> frameHandler;
    std::function<void(const std::string&)> errorHandler;

    // Can be called at any time, also twice or before a start, since each part is skipped when
    // absent. The generation moves on first, marking the callbacks of the old start as stale
    // before the pipeline goes.
    void release()
    {
        ++generation;
        if (busWatch) {
            g_source_remove(busWatch);
            busWatch = 0;
        }
        if (pipeline) {
            // GStreamer requires an element to be in the NULL state before its last reference is
            // dropped; this step also stops the streaming threads.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
    }

    void handle(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::string text = error ? error->message : "the camera's feed cannot be played";
            if (error)
                g_error_free(error);
            // The message was copied out first, and the pipeline goes before the handler runs.
            // Inside the handler isRunning() is therefore false, and a start() made there is not
            // undone afterwards.
            release();
            // Calling a copy lets the handler replace itself through setErrorHandler() without
            // destroying the function being run.
            if (auto handler = errorHandler)
                handler(text);
            return;
        }
        case GST_MESSAGE_EOS:
            // A movie plays in a loop; a picture or the pattern never ends.
            if (pipeline)
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0);
            return;
        default:
            return;
        }
    }

    void deliver(const std::shared_ptr<ui::Image>& image)
    {
        // Counted before the handler runs, so frameCount() read inside it includes the current
        // frame.
        ++frames;
        if (auto handler = frameHandler)
            handler(image);
    }
};

namespace {

    bool isPictureFile(const std::string& path)
    {
        static const std::array<const char*, 8> extensions
            = { "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp" };
        // Searching for a dot or slash together keeps a dot in a directory name from counting:
        // "/a.png/clip" stops at the slash and is no picture, while "/a/Photo.JPG" yields "jpg"
        // after lowering.
        size_t dot = path.find_last_of("./");
        if (dot == std::string::npos || path[dot] != '.')
            return false;
        std::string extension = path.substr(dot + 1);
        // The unsigned char parameter matters: std::tolower is undefined for the negative values
        // that non-ASCII bytes can have as plain char.
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    }

    std::string cameraPipelineDescription(bool hasFeed, bool picture)
    {
        const std::string rate = std::to_string(CameraSource::framesPerSecond) + "/1";
        // Holds at most two frames and drops the oldest, so a slow consumer loses frames instead
        // of stalling the pipeline. The name is how startWithFeed() finds the sink.
        const std::string sink
            = " ! appsink name=frames caps=video/x-raw,format=BGRA max-buffers=2 drop=true";
        if (!hasFeed) {
            return "videotestsrc is-live=true pattern=ball ! video/x-raw,width="
                + std::to_string(CameraSource::patternWidth)
                + ",height=" + std::to_string(CameraSource::patternHeight) + ",framerate=" + rate
                + " ! videoconvert" + sink;
        }
        // The single decoded picture is converted to BGRA before imagefreeze repeats it, so the
        // conversion is done once and not for every frame.
        if (picture) {
            return "filesrc name=feed ! decodebin ! videoconvert ! video/x-raw,format=BGRA"
                   " ! imagefreeze ! video/x-raw,framerate="
                + rate + sink;
        }
        // Movies have their own frame rate, so videorate duplicates or drops frames to reach 10/1.
        return "filesrc name=feed ! decodebin ! videoconvert ! videorate ! video/x-raw,format=BGRA,framerate="
            + rate + sink;
    }

} // namespace

CameraSource::CameraSource()
    : m_impl(std::make_shared<Impl>())
{
}

CameraSource::~CameraSource()
{
    // Needed explicitly: callbacks may still share the Impl, so dropping this reference alone need
    // not end the pipeline.
    m_impl->release();
}

bool CameraSource::start(std::string* error)
{
    const auto& camera = device::SimulatedDevice::shared().camera();
    if (!camera.isAvailable()) {
        // A source started earlier must not keep running once the device has no camera.
        stop();
        if (error)
            *error = "the device has no camera";
        return false;
    }
    return startWithFeed(camera.feedFile(), error);
}

bool CameraSource::startWithFeed(const std::string& feedFile, std::string* error)
{
    // Every failure leaves the source stopped, whatever had been built so far.
    auto fail = [&](std::string message) {
        m_impl->release();
        if (error)
            *error = std::move(message);
        return false;
    };
    ensureGStreamer();
    // Runs before the path is checked, so even a rejected feed ends the stream that was running.
    m_impl->release();
    m_impl->frames = 0;
    bool hasFeed = !feedFile.empty();
    if (hasFeed && feedFile.front() != '/')
        return fail("the camera's feed is not an absolute path: " + feedFile);
    bool picture = hasFeed && isPictureFile(feedFile);

    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(cameraPipelineDescription(hasFeed, picture).c_str(), &parseError);
    if (parseError) {
        std::string message = parseError->message;
        g_error_free(parseError);
        // Parsing can report an error and still return a partly built pipeline, which is not yet
        // in Impl and must be dropped here.
        if (pipeline)
            gst_object_unref(pipeline);
        return fail("no camera pipeline: " + message);
    }
    if (!pipeline)
        return fail("no camera pipeline");
    // From here Impl owns the pipeline, so the later failures clean it up through release().
    m_impl->pipeline = pipeline;
    if (hasFeed) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "feed");
        if (!source)
            return fail("no camera pipeline");
        // The path is set as a property and never put in the description, where spaces or quotes
        // would be parsed as pipeline syntax.
        g_object_set(source, "location", feedFile.c_str(), nullptr);
        gst_object_unref(source);
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames");
    if (!sink)
        return fail("no camera pipeline");
    // Frames and bus are connected before playing starts, so neither the first frame nor an early
    // error is missed.
    deliverFrames<Impl, &Impl::deliver>(sink, m_impl);
    gst_object_unref(sink);
    m_impl->busWatch = watchBus(pipeline, m_impl);
    // Only an immediate refusal shows here. State changes may finish later, so an unreadable file
    // can pass this test and arrive as a bus error in handle().
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return fail("the camera pipeline does not start");
    return true;
}

void CameraSource::stop()
{
    m_impl->release();
}

bool CameraSource::isRunning() const
{
    return m_impl->pipeline != nullptr;
}

uint64_t CameraSource::frameCount() const
{
    // Reset by the next start, not by stop(), so the total stays readable after stopping.
    return m_impl->frames;
}

void CameraSource::setFrameHandler(std::function<void(const std::shared_ptr<ui::Image>&)> handler)
{
    m_impl->frameHandler = std::move(handler);
}

void CameraSource::setErrorHandler(std::function<void(const std::string& message)> handler)
{
    m_impl->errorHandler = std::move(handler);
}

} // namespace media
