/*
 * Runs one microphone recording at a time and turns it into its final file. Starting keeps the
 * recording and its file name as members under the mutex; stopping moves them into a take, which
 * is then written and converted without the lock, on a background queue or on the caller's thread.
 * An interruption drops the recording and its file instead. Separate helpers strip an extension
 * and read a file's length from its contents.
 */
#include "XQEngine/operations/XQRecorderManager.h"

#include "XQEngine/operations/XQAMR.h"
#include "XQEngine/operations/XQAMRConvert.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/Microphone.h"
#include "platform/device/SimulatedDevice.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int waveSampleRate = 16000;
constexpr int amrSampleRate = 8000;

} // namespace

XQRecorderManager::XQRecorderManager()
{
    m_observer = base::NotificationCenter::defaultCenter().addObserver(
        this, device::AudioSessionInterruptionNotification, [this](const base::Notification& notification) {
            // Only the beginning of an interruption matters; other types are ignored, so a
            // recording is not taken up again afterwards.
            const auto& info = notification.userInfo();
            if (info.is_object() && info.value("type", std::string()) == "began")
                interrupted();
        });
}

XQRecorderManager::~XQRecorderManager()
{
    // Observers go first, so that no interruption calls into a recorder being destroyed. The
    // queued block shares ownership of the recording and can write the samples after the recorder
    // is gone.
    base::NotificationCenter::defaultCenter().removeObservers(this);
    std::lock_guard lock(m_mutex);
    if (m_recording && m_recording->end())
        base::BackgroundQueue::global().async([recording = m_recording] { recording->writeSamples(); });
}

int64_t XQRecorderManager::audioFormatType() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

void XQRecorderManager::setAudioFormatType(int64_t format)
{
    std::lock_guard lock(m_mutex);
    // Every value but WAVE becomes AMR, so 7 is stored as 0.
    m_format = format == WAVE ? WAVE : AMR;
}

std::string XQRecorderManager::currentRecordFile() const
{
    std::lock_guard lock(m_mutex);
    return m_currentRecordFile;
}

bool XQRecorderManager::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_recording && m_recording->isRecording();
}

bool XQRecorderManager::startToRecord(const std::string& path, std::string* error)
{
    std::lock_guard lock(m_mutex);
    // This comes before the path is checked, so a start that fails still ends the recording in
    // progress.
    if (m_recording) {
        m_recording->stop();
        m_recording.reset();
    }
    if (path.empty()) {
        if (error)
            *error = "no path";
        return false;
    }
    std::string file = m_format == WAVE ? path : path + ".wav";
    auto folder = std::filesystem::path(file).parent_path().string();
    if (!folder.empty()) {
        auto made = base::FileUtils::createDirectory(folder);
        if (!made) {
            if (error)
                *error = made.error();
            return false;
        }
    }
    // Set before the microphone is asked: after a failed start the name is that of the attempted
    // file, while isRecording() is false.
    m_currentRecordFile = file;
    m_recording = device::SimulatedDevice::shared().microphone().record(
        file, m_format == WAVE ? waveSampleRate : amrSampleRate, error);
    return m_recording != nullptr;
}

XQRecorderManager::Take XQRecorderManager::takeRecording()
{
    std::lock_guard lock(m_mutex);
    // File and format are copied under the lock, so a later start or format change does not touch
    // this take.
    Take take { std::move(m_recording), m_currentRecordFile, m_format };
    m_recording.reset();
    // The recording ends now, not when the conversion gets to it; its samples are written by
    // finishRecording, off the main thread.
    if (take.recording)
        take.stopped = take.recording->end();
    return take;
}

std::optional<std::string> XQRecorderManager::finishRecording(const Take& take)
{
    // The order guards a take without a recording and leaves the writing to the one stop whose
    // end() succeeded.
    bool written = take.recording && take.stopped && take.recording->writeSamples();
    if (take.format == WAVE)
        return take.file.empty() ? std::nullopt : std::optional(take.file);
    // Only the stop that ended the recording converts it: a later stop finds its WAVE file gone
    // (or still being converted) and converts nothing.
    if (!written || take.file.empty() || !base::FileUtils::isFile(take.file))
        return std::nullopt;
    std::string amr = pathWithoutExtension(take.file);
    bool converted = XQAMR::convertWav(take.file, amr);
    std::remove(take.file.c_str());
    return converted ? std::optional(amr) : std::nullopt;
}

bool XQRecorderManager::stopRecord()
{
    auto take = takeRecording();
    // Read before the take is moved into the block, which leaves the local one emptied.
    bool stopped = take.stopped;
    base::BackgroundQueue::global().async([take = std::move(take)] { finishRecording(take); });
    return stopped;
}

void XQRecorderManager::stopRecordWithCompletion(
    const std::function<void(std::optional<std::string>)>& completion)
{
    // The lock is released when takeRecording() returns, so the completion may start a new
    // recording without a deadlock. It runs before this method returns.
    auto path = finishRecording(takeRecording());
    if (completion)
        completion(std::move(path));
}

void XQRecorderManager::interrupted()
{
    std::lock_guard lock(m_mutex);
    if (!m_recording)
        return;
    m_recording->cancel();
    m_recording.reset();
    std::remove(m_currentRecordFile.c_str());
}

std::string XQRecorderManager::pathWithoutExtension(const std::string& path)
{
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" comes back whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

int64_t XQRecorderManager::durationOfFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    uint8_t head[12] = {};
    size_t read = std::fread(head, 1, sizeof head, file);
    int64_t seconds = 0;
    if (read >= 6 && std::memcmp(head, "#!AMR\n", 6) == 0) {
        // Twelve bytes were read to tell the formats apart; the frames start right after the
        // six-byte magic.
        std::fseek(file, 6, SEEK_SET);
        uint8_t frame[XQAMRMaxFrameBytes];
        int length = 0;
        uint8_t header = 0;
        int64_t frames = 0;
        if (XQAMRFrameReadFirst(file, frame, &length, &header)) {
            frames = 1;
            while (XQAMRFrameReadNext(file, frame, length, header))
                ++frames;
        }
        // At 20 ms a frame there are 50 in a second: 149 frames give 2 seconds.
        seconds = frames / 50;
    } else if (read == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        uint32_t byteRate = 0;
        uint8_t chunk[8];
        // Walks the chunks that follow the 12-byte header until the data chunk. Each begins with a
        // four-byte name and a little-endian size.
        while (std::fread(chunk, 1, 8, file) == 8) {
            uint32_t size = uint32_t(chunk[4]) | uint32_t(chunk[5]) << 8 | uint32_t(chunk[6]) << 16
                | uint32_t(chunk[7]) << 24;
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 12) {
                uint8_t format[12];
                if (std::fread(format, 1, 12, file) != 12)
                    break;
                byteRate = uint32_t(format[8]) | uint32_t(format[9]) << 8 | uint32_t(format[10]) << 16
                    | uint32_t(format[11]) << 24;
                // Twelve bytes of the chunk are already read; for the usual size of 16, four more
                // are skipped to reach the next one.
                std::fseek(file, long(size) - 12, SEEK_CUR);
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // With 32000 bytes a second, 80000 bytes of data give 2 seconds. Data met before
                // any format leaves the rate at 0, and the answer stays 0 without a division.
                if (byteRate > 0)
                    seconds = int64_t(size / byteRate);
                break;
            } else if (std::fseek(file, long(size), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::fclose(file);
    return seconds;
}
