/*
 * Writes pictures and sound to an MP4 file through a GStreamer pipeline: an appsrc and encoder per
 * track, one muxer, one file sink. Inputs are added first; startWriting() then builds the
 * pipeline, startSessionAtSourceTime() sets the source time that becomes zero in the movie,
 * samples are appended, and finishWriting() ends the streams and waits for the file on a
 * background thread. Video runs one frame behind, since a frame's duration is known only from the
 * next. The first failure is kept under a mutex and stops further appends.
 */
#include "platform/media/MovieWriter.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/media/MediaRuntime.h"
#include "platform/ui/Image.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace media {

namespace {

    // What an input may hold before it stops taking samples (isReadyForMoreMediaData).
    constexpr guint64 inputLimitBytes = 64u << 20;
    // The longest a finishing file waits for the encoders.
    constexpr GstClockTime finishLimit = 120 * GST_SECOND;

    // Seconds to nanoseconds, so 0.04 gives 40000000. GstClockTime is unsigned: a negative time
    // would wrap to a huge one, hence the clamp to 0.
    GstClockTime clockTime(double seconds)
    {
        return seconds <= 0 ? 0 : GstClockTime(std::llround(seconds * double(GST_SECOND)));
    }

    // The folder of a file path ("." for a bare name).
    std::string folderOf(const std::string& path)
    {
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return ".";
        // For "/a.mp4" the slash is at 0 and substr would give an empty string, so the root is
        // named outright.
        return slash == 0 ? "/" : path.substr(0, slash);
    }

} // namespace

// Owns one reference to the pipeline and one to each source found in it by name; a source stays
// null when its track was not added.
struct MovieWriter::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* video = nullptr;
    GstElement* audio = nullptr;

    ~Pipeline()
    {
        if (video)
            gst_object_unref(video);
        if (audio)
            gst_object_unref(audio);
        if (pipeline) {
            // GStreamer requires an element to be in the NULL state before its last reference
            // goes; this also stops the streaming threads.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

MovieWriter::MovieWriter(std::string path)
    : m_path(std::move(path))
{
}

MovieWriter::~MovieWriter() = default;

std::shared_ptr<MovieWriter> MovieWriter::make(const std::string& path, std::string* error)
{
    if (path.empty() || !base::FileUtils::isDirectory(folderOf(path))) {
        if (error)
            *error = "The folder of the movie does not exist: " + path;
        return nullptr;
    }
    return std::shared_ptr<MovieWriter>(new MovieWriter(path));
}

bool MovieWriter::canApplyVideoSettings(const MovieVideoSettings& settings)
{
    // Sizes must be even because the encoder is fed I420, whose colour planes have half the width
    // and half the height.
    return settings.width > 0 && settings.height > 0 && settings.width % 2 == 0 && settings.height % 2 == 0
        && settings.width <= 4096 && settings.height <= 4096 && settings.averageBitRate > 0;
}

bool MovieWriter::canApplyAudioSettings(const MovieAudioSettings& settings)
{
    return settings.sampleRate >= 8000 && settings.sampleRate <= 96000 && settings.channels >= 1
        && settings.channels <= 2;
}

bool MovieWriter::addVideoInput(const MovieVideoSettings& settings)
{
    // One track of each kind, and only before the start: the settings are read once, when the
    // pipeline is described.
    if (m_started || m_video || !canApplyVideoSettings(settings))
        return false;
    m_video = settings;
    return true;
}

bool MovieWriter::addAudioInput(const MovieAudioSettings& settings)
{
    if (m_started || m_audio || !canApplyAudioSettings(settings))
        return false;
    m_audio = settings;
    return true;
}

bool MovieWriter::startWriting()
{
    if (m_started)
        return false;
    // Set before anything can fail, so a writer whose start failed cannot be started again.
    m_started = true;
    // A movie of no track never ends: no source would tell its end.
    if (!m_video && !m_audio) {
        fail("The movie has no track");
        return false;
    }
    ensureGStreamer();
    std::string description;
    if (m_video) {
        const auto& video = *m_video;
        // x264enc takes its bitrate in kbit/s: 2500000 becomes 2500. Below 1000 the division gives
        // 0, which the max raises to 1.
        description += "appsrc name=video format=time caps=video/x-raw,format=BGRA,width="
            + std::to_string(video.width) + ",height=" + std::to_string(video.height)
            + ",framerate=" + std::to_string(video.expectedSourceFrameRate)
            + "/1 ! videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=superfast bitrate="
            + std::to_string(std::max(1, video.averageBitRate / 1000))
            + " key-int-max=" + std::to_string(std::max(1, video.maxKeyFrameInterval)) + " ! queue ! mux. ";
    }
    if (m_audio) {
        description += "appsrc name=audio format=time caps=audio/x-raw,format=S16LE,layout=interleaved,rate="
            + std::to_string(m_audio->sampleRate) + ",channels=" + std::to_string(m_audio->channels)
            + " ! audioconvert ! audioresample ! avenc_aac ! queue ! mux. ";
    }
    description += "mp4mux name=mux ! filesink name=file";
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    // A parse error may still come with a partly built pipeline, so both the error and the
    // pipeline are released here.
    if (parseError) {
        std::string message = parseError->message;
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        fail("The movie cannot be written: " + message);
        return false;
    }
    m_pipeline = std::make_unique<Pipeline>();
    m_pipeline->pipeline = pipeline;
    m_pipeline->video = gst_bin_get_by_name(GST_BIN(pipeline), "video");
    m_pipeline->audio = gst_bin_get_by_name(GST_BIN(pipeline), "audio");
    // No limit and no blocking in the sources themselves: a push returns at once, and holding back
    // is left to callers through isReadyForMoreMediaData().
    for (GstElement* source : { m_pipeline->video, m_pipeline->audio }) {
        if (source)
            g_object_set(source, "max-bytes", guint64(0), "block", FALSE, nullptr);
    }
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", m_path.c_str(), nullptr);
    gst_object_unref(file);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // checkBus() records the element's own message if one is waiting; the general text is used
        // only when there is none.
        if (checkBus())
            fail("The movie cannot be written: " + m_path);
        return false;
    }
    return checkBus();
}

void MovieWriter::startSessionAtSourceTime(double seconds)
{
    if (m_sessionStarted)
        return;
    m_sessionStarted = true;
    m_sessionStart = seconds;
}

bool MovieWriter::isReadyForMoreMediaData(CaptureMediaType type) const
{
    if (!m_pipeline || error())
        return false;
    GstElement* source = type == CaptureMediaType::Video ? m_pipeline->video : m_pipeline->audio;
    if (!source)
        return false;
    // The limit is 67108864 bytes. A 1920x1080 BGRA frame takes 8294400, so with eight queued the
    // input is still ready and with nine it is not.
    return gst_app_src_get_current_level_bytes(GST_APP_SRC(source)) < inputLimitBytes;
}

bool MovieWriter::appendSampleBuffer(CaptureMediaType type, const SampleBuffer& sample)
{
    if (!m_pipeline || !m_sessionStarted || !checkBus())
        return false;
    if (type == CaptureMediaType::Video) {
        if (!m_pipeline->video || !sample.image)
            return false;
        // A frame from before the session is dropped but reported as taken, since it is no
        // failure.
        if (sample.presentationTime < m_sessionStart)
            return true;
        // The new frame gives the held one its duration. With the session at 10.00, a frame at
        // 10.00 is held until one at 10.04 comes, then pushed at time 0 for 0.04 seconds, and the
        // newer one is held.
        if (m_heldFrame) {
            double interval = sample.presentationTime - m_heldFrame->presentationTime;
            // Frames of one instant (a stopped clock) show as one.
            if (interval <= 0)
                return true;
            m_lastFrameInterval = interval;
            m_pushedFrame = true;
            bool pushed = pushVideo(*m_heldFrame, interval);
            m_heldFrame = sample;
            return pushed;
        }
        m_heldFrame = sample;
        return true;
    }
    if (!m_pipeline->audio || sample.samples.empty())
        return false;
    // Sound from before the session's start is cut off.
    size_t skip = 0;
    double start = sample.presentationTime;
    int rate = m_audio ? m_audio->sampleRate : 44100;
    if (start < m_sessionStart) {
        skip = size_t(std::llround((m_sessionStart - start) * rate));
        if (skip >= sample.samples.size())
            return true;
        start = m_sessionStart;
    }
    size_t count = sample.samples.size() - skip;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, count * 2, nullptr);
    gst_buffer_fill(buffer, 0, sample.samples.data() + skip, count * 2);
    GST_BUFFER_PTS(buffer) = clockTime(start - m_sessionStart);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, guint64(rate));
    // The push takes over the buffer even when it fails, so it is not released here.
    if (gst_app_src_push_buffer(GST_APP_SRC(m_pipeline->audio), buffer) != GST_FLOW_OK) {
        fail("The sound cannot be written");
        return false;
    }
    m_pushedSound = true;
    return true;
}

bool MovieWriter::pushVideo(const SampleBuffer& sample, double duration)
{
    const ui::Image& image = *sample.image;
    int width = m_video->width;
    int height = m_video->height;
    if (image.pixelWidth() != width || image.pixelHeight() != height)
        return true; // a frame of another size than the track's: not this track's camera
    cairo_surface_t* surface = image.cairoSurface();
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    size_t rowBytes = size_t(width) * 4;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, rowBytes * size_t(height), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // The buffer is packed at width * 4 bytes a row, while Cairo's rows may be longer.
    for (int row = 0; row < height; ++row)
        std::memcpy(map.data + size_t(row) * rowBytes, data + size_t(row) * size_t(stride), rowBytes);
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = clockTime(sample.presentationTime - m_sessionStart);
    GST_BUFFER_DURATION(buffer) = clockTime(duration);
    // The end of the pictures in movie time; finishWriting() uses it as the length of a silent
    // sound track.
    m_videoEnd = std::max(m_videoEnd, sample.presentationTime - m_sessionStart + duration);
    if (gst_app_src_push_buffer(GST_APP_SRC(m_pipeline->video), buffer) != GST_FLOW_OK) {
        fail("The video cannot be written");
        return false;
    }
    return true;
}

void MovieWriter::finishWriting(std::function<void()> completion, std::optional<double> endTime)
{
    // The completion runs on this path too, on the background queue as after a normal finish. If
    // startWriting() failed earlier, its message stays, because fail() keeps the first.
    if (!m_pipeline) {
        fail("The movie was never started");
        base::BackgroundQueue::global().async(std::move(completion));
        return;
    }
    if (m_heldFrame && !error()) {
        // No later frame gives the last one its duration, so it repeats the previous interval, or
        // 0.1 seconds for a lone frame. A later end time wins: held at 12.0 with the end at 12.5,
        // it shows for 0.5.
        double shown = m_lastFrameInterval > 0 ? m_lastFrameInterval : 0.1;
        if (endTime && *endTime > m_heldFrame->presentationTime)
            shown = *endTime - m_heldFrame->presentationTime;
        // A picture of the end's own instant has no time to show, unless it is the only one.
        bool atTheEnd = endTime && *endTime <= m_heldFrame->presentationTime;
        if (!atTheEnd || !m_pushedFrame)
            pushVideo(*m_heldFrame, shown);
        m_heldFrame.reset();
        m_pushedFrame = true;
    }
    // A picture track without a picture makes a file no player opens.
    if (m_video && !m_pushedFrame)
        fail("The movie holds no picture");
    // So does a sound track without sound (a recording stopped at its first picture, before the
    // microphone gave any): it holds silence as long as the pictures.
    if (m_pipeline->audio && !m_pushedSound && !error()) {
        int rate = m_audio ? m_audio->sampleRate : 44100;
        int channels = m_audio ? std::max(1, m_audio->channels) : 1;
        // Pictures of 2.5 seconds at 44100 Hz need 110250 frames, which is 441000 bytes in stereo
        // at two bytes a sample.
        auto frames = size_t(std::max<long long>(1, std::llround(std::max(m_videoEnd, 0.1) * rate)));
        size_t bytes = frames * size_t(channels) * 2;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        gst_buffer_memset(buffer, 0, 0, bytes);
        GST_BUFFER_PTS(buffer) = 0;
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, guint64(rate));
        if (gst_app_src_push_buffer(GST_APP_SRC(m_pipeline->audio), buffer) != GST_FLOW_OK)
            fail("The sound cannot be written");
        m_pushedSound = true;
    }
    // The muxer completes the file only after each of its tracks has ended, so both sources are
    // told.
    for (GstElement* source : { m_pipeline->video, m_pipeline->audio }) {
        if (source)
            gst_app_src_end_of_stream(GST_APP_SRC(source));
    }
    // Keeps the writer and its pipeline alive while the background thread waits, even if the
    // caller lets go. This needs a writer owned by a shared_ptr, as make() returns.
    auto self = shared_from_this();
    base::BackgroundQueue::global().async([self, completion = std::move(completion)] {
        GstBus* bus = gst_element_get_bus(self->m_pipeline->pipeline);
        // Blocks until the end of stream has reached the file sink, an error arrives or the limit
        // passes, whichever is first.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, finishLimit, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message) {
            self->fail("The movie was not finished in time");
        } else {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* gerror = nullptr;
                gst_message_parse_error(message, &gerror, nullptr);
                self->fail(gerror ? gerror->message : "The movie cannot be written");
                if (gerror)
                    g_error_free(gerror);
            }
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        // Stopping the pipeline closes the file, so it must come before the completion, which may
        // open the movie.
        gst_element_set_state(self->m_pipeline->pipeline, GST_STATE_NULL);
        completion();
    });
}

// Looks for an error without waiting. Popping takes the message off the bus, so it is stored
// through fail(), and later calls return false from the stored error.
bool MovieWriter::checkBus()
{
    if (error())
        return false;
    if (!m_pipeline)
        return true;
    GstBus* bus = gst_element_get_bus(m_pipeline->pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return true;
    GError* gerror = nullptr;
    gst_message_parse_error(message, &gerror, nullptr);
    fail(gerror ? gerror->message : "The movie cannot be written");
    if (gerror)
        g_error_free(gerror);
    gst_message_unref(message);
    return false;
}

// Called from the caller's thread and from the finishing one, hence the lock. The first message
// stays, as later failures often just follow from it.
void MovieWriter::fail(std::string message)
{
    std::lock_guard lock(m_errorMutex);
    if (!m_error)
        m_error = std::move(message);
}

std::optional<std::string> MovieWriter::error() const
{
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

} // namespace media
