#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace device {
class MicrophoneRecording;
}

// Records the microphone into a WAVE file and, for the AMR format, converts it into an AMR-NB file
// when recording stops (XQAMR). One per media operation object.
//
// Starting records into the path itself for WAVE (16 kHz) and into the path plus ".wav" for AMR
// (8 kHz, the rate of the speech codec): "b.amr" records "b.amr.wav" and ends as "b.amr", the WAVE
// file deleted. Stopping is split so that a new recording can start while the last one is still
// being converted: takeRecording() (main thread) hands the running recording out of the recorder
// at once, and finishRecording() stops and converts it on any thread. An interruption of the audio
// session (a phone call) stops the recording and deletes its file.
class XQRecorderManager {
public:
    enum AudioFormat : int64_t { AMR = 0, WAVE = 1 };

    // What one stop works on: the recording (none when nothing was recording; stopped by then),
    // its WAVE file and format.
    struct Take {
        std::shared_ptr<device::MicrophoneRecording> recording;
        std::string file;
        int64_t format = AMR;
        bool stopped = false;
    };

    XQRecorderManager();
    // Stops a running recording (the file stays, unconverted).
    ~XQRecorderManager();
    XQRecorderManager(const XQRecorderManager&) = delete;
    XQRecorderManager& operator=(const XQRecorderManager&) = delete;

    int64_t audioFormatType() const;
    void setAudioFormatType(int64_t format);
    std::string currentRecordFile() const;
    bool isRecording() const;

    // Stops a recording in progress (its file stays and is never converted), makes the file's
    // folder and starts recording. False with the reason when it could not start.
    bool startToRecord(const std::string& path, std::string* error = nullptr);
    // Whether a recording was stopped (its samples are written and an AMR one converted on a
    // background queue).
    bool stopRecord();
    // Stops and converts here; the completion gets the final file path or none.
    void stopRecordWithCompletion(const std::function<void(std::optional<std::string>)>& completion);

    // Stops the running recording and hands it out; the recorder can start anew at once.
    Take takeRecording();
    // Writes the samples of the recording the take ended and answers the final path: the WAVE
    // file, or for AMR the converted file when it got frames (the WAVE file is deleted in every
    // case); none otherwise. A take that ended no recording (a second stop) converts nothing: for
    // AMR it answers none. Any thread; for a long recording, not the main one.
    static std::optional<std::string> finishRecording(const Take& take);

    // Whole seconds of a WAVE (by its header) or AMR file (20 ms a frame), truncated; 0 when the
    // file tells none.
    static int64_t durationOfFile(const std::string& path);
    // The path without its last extension ("a/b.amr.wav" -> "a/b.amr").
    static std::string pathWithoutExtension(const std::string& path);

private:
    void interrupted();

    mutable std::mutex m_mutex;
    int64_t m_format = AMR;
    std::shared_ptr<device::MicrophoneRecording> m_recording;
    std::string m_currentRecordFile;
    uint64_t m_observer = 0;
};
