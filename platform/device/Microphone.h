#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace device {

// Posted on the default notification centre when something takes the audio away from the
// application (a phone call), with {"type": "began"}.
inline constexpr const char* AudioSessionInterruptionNotification = "AudioSessionInterruptionNotification";

// One recording of the simulated microphone into a WAVE file (16-bit mono PCM at its sample
// rate). The file exists from the start with a header for no samples; stopping writes the samples
// of the time that passed on the main run loop's clock between start and stop (so a manual clock
// decides the length) and the final header. Any thread.
class MicrophoneRecording {
public:
    using SampleSource = std::function<int16_t(uint64_t index)>;
    MicrophoneRecording(std::string path, int sampleRate, double startTime, SampleSource source);

    const std::string& path() const { return m_path; }
    int sampleRate() const { return m_sampleRate; }
    bool isRecording() const;
    // Ends the recording; false when it was not recording or the file could not be written.
    bool stop();
    // stop() in two steps, so that the samples, which grow with the recording's length, are
    // written off the main thread: end() ends the recording at the clock's time (false when it was
    // not recording), writeSamples() writes what it recorded once, on any thread (false when there
    // is nothing to write or the file could not be written).
    bool end();
    bool writeSamples();
    // Ends it without writing samples (the file keeps its empty header).
    void cancel();
    // Seconds recorded so far (up to stop).
    double recordedSeconds() const;

private:
    mutable std::mutex m_mutex;
    std::string m_path;
    int m_sampleRate;
    double m_start;
    double m_end = -1;
    bool m_recording = true;
    bool m_pendingWrite = false;
    SampleSource m_source;
};

// The microphone of the simulated device: what it hears is a tone (440 Hz by default) or the
// samples of a fixture WAVE file played in a loop. Main thread, but for the recordings it makes.
class Microphone {
public:
    // Whether there is a microphone at all (false: a device without one).
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    void setTone(double frequency, int16_t amplitude = 8000);
    // The 16-bit samples of the file's "data" chunk; false (and the tone stays) when the file
    // holds no such chunk.
    bool setFixture(const std::string& wavePath);

    // Starts a recording into `path` (its folder must exist); null with a message when there is no
    // microphone or the file cannot be created.
    std::shared_ptr<MicrophoneRecording> record(
        const std::string& path, int sampleRate, std::string* error = nullptr);
    // What the microphone hears at `sampleRate`: the sample at each index from the start.
    MicrophoneRecording::SampleSource sampleSource(int sampleRate) const;
    // A phone call comes in: AudioSessionInterruptionNotification.
    void interrupt();
    // Recordings started since the last reset (tests read their paths and rates).
    const std::vector<std::weak_ptr<MicrophoneRecording>>& recordings() const { return m_recordings; }

    void reset();

private:
    bool m_available = true;
    double m_frequency = 440;
    int16_t m_amplitude = 8000;
    std::shared_ptr<const std::vector<int16_t>> m_fixture;
    std::vector<std::weak_ptr<MicrophoneRecording>> m_recordings;
};

} // namespace device
