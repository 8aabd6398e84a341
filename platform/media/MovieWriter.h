#pragma once

#include "platform/media/CaptureSession.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace media {

// Settings of a movie's video track: H.264 at a size and an average bit rate.
struct MovieVideoSettings {
    int width = 0;
    int height = 0;
    int averageBitRate = 0;
    int expectedSourceFrameRate = 30;
    int maxKeyFrameInterval = 30;
};

// Settings of a movie's sound track: AAC at a rate and a number of channels.
struct MovieAudioSettings {
    int sampleRate = 44100;
    int channels = 1;
};

// Writes one MP4 movie from captured samples with GStreamer: H.264 video (x264enc) and AAC sound
// (avenc_aac) in an MP4 file (mp4mux). Tracks are added before startWriting(); the session's time
// starts at startSessionAtSourceTime() (earlier samples are dropped); finishWriting() completes the
// file and calls back on a thread of its own; a file with a picture track and no picture fails. Appends come
// from one thread at a time (the caller's serial queue); they only queue the sample for the pipeline, whose
// threads encode it.
class MovieWriter : public std::enable_shared_from_this<MovieWriter> {
public:
    // Null with the reason when the file's folder does not exist.
    static std::shared_ptr<MovieWriter> make(const std::string& path, std::string* error = nullptr);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const std::string& path() const { return m_path; }

    // Settings the encoders take: an even size up to 4096 pixels a side and a positive bit rate;
    // a rate of 8 to 96 kHz in one or two channels.
    static bool canApplyVideoSettings(const MovieVideoSettings& settings);
    static bool canApplyAudioSettings(const MovieAudioSettings& settings);
    // One track of each kind, before writing starts; false when it cannot be added.
    bool addVideoInput(const MovieVideoSettings& settings);
    bool addAudioInput(const MovieAudioSettings& settings);
    bool hasVideoInput() const { return m_video.has_value(); }
    bool hasAudioInput() const { return m_audio.has_value(); }

    // Builds and starts the pipeline; false with error() set when it does not start (no track,
    // the file cannot be created, an encoder is missing).
    bool startWriting();
    void startSessionAtSourceTime(double seconds);
    bool isReadyForMoreMediaData(CaptureMediaType type) const;
    // False with error() set when the pipeline has failed.
    bool appendSampleBuffer(CaptureMediaType type, const SampleBuffer& sample);
    // Ends the tracks and waits (on a thread of its own) until the file is complete or has failed;
    // then `completion` runs there and error() tells which. The last picture shows until
    // `endTime` (the samples' clock) when it is later than the picture; one of that very instant
    // is left out (unless it is the only one); without an end time it shows as long as the one
    // before it.
    void finishWriting(std::function<void()> completion, std::optional<double> endTime = std::nullopt);
    std::optional<std::string> error() const;

private:
    explicit MovieWriter(std::string path);
    bool pushVideo(const SampleBuffer& sample, double duration);
    bool checkBus();
    void fail(std::string message);

    struct Pipeline;
    std::string m_path;
    std::optional<MovieVideoSettings> m_video;
    std::optional<MovieAudioSettings> m_audio;
    std::unique_ptr<Pipeline> m_pipeline;
    bool m_started = false;
    double m_sessionStart = 0;
    bool m_sessionStarted = false;
    // The newest video frame, held until the next one says how long it shows.
    std::optional<SampleBuffer> m_heldFrame;
    double m_lastFrameInterval = 0;
    bool m_pushedFrame = false;
    // Where the pictures pushed end, from the session's start; whether any sound was pushed.
    double m_videoEnd = 0;
    bool m_pushedSound = false;
    mutable std::mutex m_errorMutex;
    std::optional<std::string> m_error;
};

} // namespace media
