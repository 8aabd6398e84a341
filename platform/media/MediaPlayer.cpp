#include "platform/media/MediaPlayer.h"

#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/media/MediaAddress.h"
#include "platform/media/MediaCallbacks.h"
#include "platform/media/MediaRuntime.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cairo.h>

namespace media {

namespace {

    // The frame size of the playbin's first video stream, from the caps its decoder negotiated;
    // empty for sound or before the stream is prerolled.
    ui::Size negotiatedVideoSize(GstElement* playbin)
    {
        GstPad* pad = nullptr;
        g_signal_emit_by_name(playbin, "get-video-pad", 0, &pad);
        if (!pad)
            return {};
        GstCaps* caps = gst_pad_get_current_caps(pad);
        gst_object_unref(pad);
        if (!caps)
            return {};
        ui::Size size;
        int width = 0, height = 0;
        const GstStructure* structure = gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        if (structure && gst_structure_get_int(structure, "width", &width)
            && gst_structure_get_int(structure, "height", &height) && width > 0 && height > 0)
            size = ui::Size { double(width), double(height) };
        gst_caps_unref(caps);
        return size;
    }

    // What the network source of a web item has delivered: the byte range it read last (from
    // where its latest request began to where it has come), written on its streaming thread.
    struct ReceivedBytes {
        std::atomic<int64_t> start { 0 };
        std::atomic<int64_t> end { 0 };
        std::mutex mutex;
        GstElement* source = nullptr; // referenced; asked for the item's length in bytes

        ~ReceivedBytes() { forgetSource(); }
        // The source's probe holds this: letting go of the source breaks the cycle.
        void forgetSource()
        {
            std::lock_guard lock(mutex);
            if (source)
                gst_object_unref(source);
            source = nullptr;
        }
        // The item's length in bytes, from its source; 0 while unknown.
        int64_t length()
        {
            std::lock_guard lock(mutex);
            gint64 bytes = 0;
            if (!source || !gst_element_query_duration(source, GST_FORMAT_BYTES, &bytes) || bytes <= 0)
                return 0;
            return bytes;
        }
    };

    GstPadProbeReturn countReceived(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        auto& received = **static_cast<std::shared_ptr<ReceivedBytes>*>(data);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer)
            return GST_PAD_PROBE_OK;
        int64_t end = received.end.load();
        int64_t offset = GST_BUFFER_OFFSET_IS_VALID(buffer) ? int64_t(GST_BUFFER_OFFSET(buffer)) : end;
        // A request from elsewhere (a seek) starts a new range.
        if (offset != end)
            received.start = offset;
        received.end = offset + int64_t(gst_buffer_get_size(buffer));
        return GST_PAD_PROBE_OK;
    }

    void deleteReceived(gpointer data)
    {
        delete static_cast<std::shared_ptr<ReceivedBytes>*>(data);
    }

    // playbin made the item's source: its buffers are counted as they leave it.
    void sourceMade(GstElement*, GstElement* source, gpointer data)
    {
        auto& received = *static_cast<std::shared_ptr<ReceivedBytes>*>(data);
        {
            std::lock_guard lock(received->mutex);
            if (received->source)
                gst_object_unref(received->source);
            received->source = GST_ELEMENT(gst_object_ref(source));
        }
        received->start = 0;
        received->end = 0;
        if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countReceived,
                new std::shared_ptr<ReceivedBytes>(received), deleteReceived);
            gst_object_unref(pad);
        }
    }

} // namespace

struct MediaPlayer::Impl : std::enable_shared_from_this<Impl> {
    GstElement* pipeline = nullptr;
    guint busWatch = 0;
    // Frames posted from a pipeline's streaming thread carry the generation they belong to, so
    // that none of a released pipeline reaches the view.
    uint64_t generation = 0;
    State state = State::Idle;
    bool prerolled = false;
    bool wantsPlaying = false;
    std::string uri;
    double knownDuration = 0;
    double volume = 1;
    bool muted = false;
    double rate = 1;
    bool live = false;
    int buffering = 100;
    // What the source of a web item delivered (none for a local file).
    std::shared_ptr<ReceivedBytes> received;
    ui::Size videoSize;
    std::weak_ptr<ui::ImageView> view;
    std::function<void()> readyHandler;
    std::function<void(const std::shared_ptr<ui::Image>&)> frameHandler;
    std::function<void()> metadataHandler;
    std::function<void()> endHandler;
    std::function<void(const std::string&)> errorHandler;
    std::function<void(int)> bufferingHandler;

    bool seekable() const
    {
        if (!pipeline || live)
            return false;
        GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
        gboolean seekable = FALSE;
        if (gst_element_query(pipeline, query))
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
        gst_query_unref(query);
        return seekable;
    }

    // A flushing seek to `seconds` at the rate asked for.
    bool seekTo(double seconds)
    {
        return gst_element_seek(pipeline, rate, GST_FORMAT_TIME,
            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
            gint64(seconds * GST_SECOND), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    }

    double currentPosition() const
    {
        gint64 nanoseconds = 0;
        if (pipeline && gst_element_query_position(pipeline, GST_FORMAT_TIME, &nanoseconds)
            && nanoseconds > 0)
            return double(nanoseconds) / GST_SECOND;
        return 0;
    }

    void release()
    {
        ++generation;
        if (busWatch)
            g_source_remove(busWatch);
        busWatch = 0;
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        pipeline = nullptr;
        prerolled = false;
        wantsPlaying = false;
        knownDuration = 0;
        videoSize = {};
        live = false;
        buffering = 100;
        if (received)
            received->forgetSource();
        received.reset();
    }

    void handle(GstMessage* message)
    {
        // A handler may release the player: keep this alive until the message is handled.
        auto self = shared_from_this();
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            std::string text = error && error->message ? error->message : "playback failed";
            if (error)
                g_error_free(error);
            g_free(debug);
            if (state == State::Failed)
                return;
            state = State::Failed;
            if (pipeline)
                gst_element_set_state(pipeline, GST_STATE_NULL);
            if (auto handler = errorHandler)
                handler(text);
            return;
        }
        case GST_MESSAGE_EOS:
            if (state == State::Failed)
                return;
            state = State::Ended;
            wantsPlaying = false;
            if (auto handler = endHandler)
                handler();
            return;
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline))
                return;
            GstState oldState, newState, pending;
            gst_message_parse_state_changed(message, &oldState, &newState, &pending);
            if (newState >= GST_STATE_PAUSED && !prerolled) {
                prerolled = true;
                // The frames reach the view only once playing: the size comes from the stream.
                if (videoSize.width <= 0 || videoSize.height <= 0)
                    videoSize = negotiatedVideoSize(pipeline);
                if (state == State::Loading)
                    state = wantsPlaying ? State::Playing : State::Paused;
                if (rate != 1 && seekable())
                    seekTo(currentPosition());
                if (auto handler = readyHandler)
                    handler();
            }
            return;
        }
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(message, &percent);
            if (state == State::Failed || !pipeline)
                return;
            buffering = percent;
            // A stream that is playing waits for its buffer to fill (a live one never waits).
            if (!live && wantsPlaying && state != State::Ended)
                gst_element_set_state(pipeline, percent < 100 ? GST_STATE_PAUSED : GST_STATE_PLAYING);
            if (auto handler = bufferingHandler)
                handler(percent);
            return;
        }
        case GST_MESSAGE_DURATION_CHANGED:
            knownDuration = 0;
            if (auto handler = metadataHandler; handler && prerolled)
                handler();
            return;
        default:
            return;
        }
    }

    void showFrame(const std::shared_ptr<ui::Image>& image)
    {
        ui::Size size { double(image->pixelWidth()), double(image->pixelHeight()) };
        bool resized = size.width != videoSize.width || size.height != videoSize.height;
        videoSize = size;
        if (auto handler = metadataHandler; handler && resized)
            handler();
        if (auto shown = view.lock())
            shown->setImage(image);
        if (auto handler = frameHandler)
            handler(image);
    }
};

MediaPlayer::MediaPlayer()
    : m_impl(std::make_shared<Impl>())
{
}

MediaPlayer::~MediaPlayer()
{
    m_impl->release();
}

std::string MediaPlayer::audioSinkName()
{
    const char* name = g_getenv("XQ_AUDIO_SINK");
    return name && *name ? name : "autoaudiosink";
}

bool MediaPlayer::open(const std::string& pathOrURI)
{
    ensureGStreamer();
    m_impl->release();
    m_impl->uri = MediaAddress::uriFor(pathOrURI).value_or(std::string());
    m_impl->state = State::Idle;
    if (m_impl->uri.empty())
        return false;
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if (!pipeline)
        return false;
    GstElement* audioSink = gst_element_factory_make(audioSinkName().c_str(), nullptr);
    if (!audioSink)
        audioSink = gst_element_factory_make("fakesink", nullptr);
    // A sound that plays unheard still takes its time, as a real sink would.
    if (audioSink && G_OBJECT_TYPE(audioSink) == g_type_from_name("GstFakeSink"))
        g_object_set(audioSink, "sync", TRUE, nullptr);
    GstElement* videoSink = makeFrameSink();
    if (!audioSink || !videoSink) {
        if (audioSink)
            gst_object_unref(audioSink);
        if (videoSink)
            gst_object_unref(videoSink);
        gst_object_unref(pipeline);
        return false;
    }
    deliverFrames<Impl, &Impl::showFrame>(videoSink, m_impl);
    g_object_set(pipeline, "uri", m_impl->uri.c_str(), "audio-sink", audioSink, "video-sink", videoSink,
        "volume", m_impl->volume, "mute", m_impl->muted, nullptr);

    // A web item streams through a bounded buffer in memory (the server waits while it is full),
    // and what it loaded is counted as it arrives; never playbin's download mode, which copies
    // the whole item into a file of the host's cache folder, outside the sandbox, even while
    // paused, and leaves it there when the process ends first.
    if (MediaAddress::isWebAddress(m_impl->uri)) {
        g_object_set(pipeline, "buffer-size", gint(base::limits::mediaStreamBufferBytes), nullptr);
        m_impl->received = std::make_shared<ReceivedBytes>();
        g_signal_connect_data(
            pipeline, "source-setup", G_CALLBACK(sourceMade),
            new std::shared_ptr<ReceivedBytes>(m_impl->received),
            [](gpointer data, GClosure*) { deleteReceived(data); }, G_CONNECT_DEFAULT);
    }
    m_impl->busWatch = watchBus(pipeline, m_impl);
    m_impl->pipeline = pipeline;
    m_impl->state = State::Loading;
    m_impl->live = gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_NO_PREROLL;
    return true;
}

void MediaPlayer::play()
{
    auto& impl = *m_impl;
    if (!impl.pipeline || impl.state == State::Failed)
        return;
    if (impl.state == State::Ended)
        impl.seekTo(0);
    impl.wantsPlaying = true;
    if (impl.state != State::Loading)
        impl.state = State::Playing;
    // A stream refilling its buffer starts once it is full (the buffering report starts it).
    if (impl.buffering >= 100 || impl.live)
        gst_element_set_state(impl.pipeline, GST_STATE_PLAYING);
}

void MediaPlayer::pause()
{
    auto& impl = *m_impl;
    if (!impl.pipeline || impl.state == State::Failed)
        return;
    impl.wantsPlaying = false;
    if (impl.state == State::Playing)
        impl.state = State::Paused;
    gst_element_set_state(impl.pipeline, GST_STATE_PAUSED);
}

void MediaPlayer::stop()
{
    m_impl->release();
    m_impl->state = State::Idle;
}

bool MediaPlayer::seek(double seconds)
{
    auto& impl = *m_impl;
    if (!impl.pipeline || impl.state == State::Failed || impl.state == State::Idle)
        return false;
    // Not a number is no position; a time past what GStreamer's clock holds (about 292 years)
    // is clamped so that its conversion to nanoseconds stays defined.
    if (std::isnan(seconds))
        return false;
    seconds = std::clamp(seconds, 0.0, double(G_MAXINT64 / GST_SECOND));
    bool sought = impl.seekTo(seconds);
    if (sought && impl.state == State::Ended)
        impl.state = impl.wantsPlaying ? State::Playing : State::Paused;
    return sought;
}

MediaPlayer::State MediaPlayer::state() const
{
    return m_impl->state;
}

const std::string& MediaPlayer::uri() const
{
    return m_impl->uri;
}

double MediaPlayer::duration() const
{
    auto& impl = *m_impl;
    if (impl.knownDuration > 0 || !impl.pipeline)
        return impl.knownDuration;
    gint64 nanoseconds = 0;
    if (gst_element_query_duration(impl.pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds > 0)
        impl.knownDuration = double(nanoseconds) / GST_SECOND;
    return impl.knownDuration;
}

double MediaPlayer::position() const
{
    auto& impl = *m_impl;
    if (!impl.pipeline)
        return 0;
    if (impl.state == State::Ended)
        return duration();
    return impl.currentPosition();
}

ui::Size MediaPlayer::videoSize() const
{
    return m_impl->videoSize;
}

double MediaPlayer::volume() const
{
    return m_impl->volume;
}

void MediaPlayer::setVolume(double volume)
{
    m_impl->volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    if (m_impl->pipeline)
        g_object_set(m_impl->pipeline, "volume", m_impl->volume, nullptr);
}

bool MediaPlayer::isMuted() const
{
    return m_impl->muted;
}

void MediaPlayer::setMuted(bool muted)
{
    m_impl->muted = muted;
    if (m_impl->pipeline)
        g_object_set(m_impl->pipeline, "mute", muted, nullptr);
}

double MediaPlayer::rate() const
{
    return m_impl->state == State::Playing ? m_impl->rate : 0;
}

bool MediaPlayer::canPlayAtRate(double rate) const
{
    if (rate == 0 || rate == 1)
        return true;
    return rate > 0 && m_impl->prerolled && m_impl->seekable();
}

bool MediaPlayer::setRate(double rate)
{
    auto& impl = *m_impl;
    if (!canPlayAtRate(rate))
        return false;
    if (rate == 0) {
        pause();
        return true;
    }
    if (rate != impl.rate) {
        impl.rate = rate;
        if (impl.pipeline && impl.prerolled && impl.seekable())
            impl.seekTo(position());
    }
    return true;
}

bool MediaPlayer::isLive() const
{
    return m_impl->live;
}

int MediaPlayer::bufferingPercent() const
{
    return m_impl->buffering;
}

std::vector<std::pair<double, double>> MediaPlayer::bufferedRanges() const
{
    auto& impl = *m_impl;
    double total = duration();
    if (!impl.pipeline || !impl.prerolled || total <= 0)
        return {};
    if (impl.uri.rfind("file:", 0) == 0)
        return { { 0.0, total } };
    std::vector<std::pair<double, double>> ranges;
    if (!impl.received)
        return ranges;
    int64_t length = impl.received->length();
    int64_t start = impl.received->start.load();
    int64_t end = std::min(impl.received->end.load(), length);
    if (length > 0 && end > start)
        ranges.emplace_back(total * double(start) / double(length), total * double(end) / double(length));
    return ranges;
}

void MediaPlayer::setBufferingHandler(std::function<void(int)> handler)
{
    m_impl->bufferingHandler = std::move(handler);
}

void MediaPlayer::setVideoView(const std::shared_ptr<ui::ImageView>& view)
{
    m_impl->view = view;
}

void MediaPlayer::setReadyHandler(std::function<void()> handler)
{
    m_impl->readyHandler = std::move(handler);
}

void MediaPlayer::setMetadataHandler(std::function<void()> handler)
{
    m_impl->metadataHandler = std::move(handler);
}

void MediaPlayer::setFrameHandler(std::function<void(const std::shared_ptr<ui::Image>&)> handler)
{
    m_impl->frameHandler = std::move(handler);
}

void MediaPlayer::setEndHandler(std::function<void()> handler)
{
    m_impl->endHandler = std::move(handler);
}

void MediaPlayer::setErrorHandler(std::function<void(const std::string&)> handler)
{
    m_impl->errorHandler = std::move(handler);
}

} // namespace media
