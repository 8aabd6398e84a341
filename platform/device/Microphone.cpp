/*
 * Records a simulated microphone into 16-bit mono PCM WAVE files whose length comes from the main
 * run loop's clock rather than from real audio. Microphone::record creates the file with an empty
 * header and hands out a recording that carries its own sample source. Nothing is sampled while
 * time passes: after end() fixes the end time, writeSamples() works out the sample count and
 * generates them all. Each recording guards its state with one mutex, and end() must come before
 * writeSamples() because it sets the pending flag that the latter consumes.
 */
#include "platform/device/Microphone.h"

#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace device {

namespace {

    // Stores the value lowest byte first whatever the host's byte order, as WAVE files need:
    // 0x01020304 becomes 04 03 02 01.
    void put32(uint8_t* at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = uint8_t(value >> (8 * i));
    }

    void put16(uint8_t* at, uint16_t value)
    {
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
    }

    // The canonical 44-byte header of 16-bit mono PCM.
    void writeHeader(FILE* file, int sampleRate, uint32_t samples)
    {
        uint8_t header[44] = {};
        std::memcpy(header, "RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes
        // plus two per sample: 100 samples give 236 here and 200 in the "data" size below.
        put32(header + 4, 36 + samples * 2);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        put32(header + 16, 16);
        put16(header + 20, 1);
        put16(header + 22, 1);
        put32(header + 24, uint32_t(sampleRate));
        // Bytes per second: one channel of two-byte samples, so 44100 Hz gives 88200.
        put32(header + 28, uint32_t(sampleRate) * 2);
        put16(header + 32, 2);
        put16(header + 34, 16);
        std::memcpy(header + 36, "data", 4);
        put32(header + 40, samples * 2);
        std::fwrite(header, 1, sizeof header, file);
    }

} // namespace

MicrophoneRecording::MicrophoneRecording(
    std::string path, int sampleRate, double startTime, SampleSource source)
    : m_path(std::move(path))
    , m_sampleRate(sampleRate)
    , m_start(startTime)
    , m_source(std::move(source))
{
}

bool MicrophoneRecording::isRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_recording;
}

// While recording, the length follows the clock; afterwards it is fixed. A clock that stands
// before the start gives 0, never a negative length.
double MicrophoneRecording::recordedSeconds() const
{
    std::lock_guard lock(m_mutex);
    double end = m_recording ? base::RunLoop::main().now() : m_end;
    return end > m_start ? end - m_start : 0;
}

void MicrophoneRecording::cancel()
{
    std::lock_guard lock(m_mutex);
    if (!m_recording)
        return;
    m_recording = false;
    // An end equal to the start makes recordedSeconds() answer 0, and since the pending flag stays
    // unset, a later writeSamples() writes nothing.
    m_end = m_start;
}

bool MicrophoneRecording::stop()
{
    // Each step takes the mutex itself and the mutex is not recursive, so this must not hold it
    // around the calls.
    return end() && writeSamples();
}

bool MicrophoneRecording::end()
{
    std::lock_guard lock(m_mutex);
    if (!m_recording)
        return false;
    // The check and these changes share one lock, so of several threads that end the recording
    // together just one gets true.
    m_recording = false;
    m_end = base::RunLoop::main().now();
    m_pendingWrite = true;
    return true;
}

bool MicrophoneRecording::writeSamples()
{
    std::lock_guard lock(m_mutex);
    if (!m_pendingWrite)
        return false;
    // Cleared before the file is opened, so a failed write is not tried again by a second call.
    m_pendingWrite = false;
    // Rounded to the nearest sample: 1.5 seconds at 44100 Hz give 66150 samples.
    auto samples = uint32_t(std::llround((m_end > m_start ? m_end - m_start : 0) * m_sampleRate));
    // "r+b" opens the file that record() created and overwrites it from the start; it fails if
    // that file has gone instead of creating another.
    FILE* file = std::fopen(m_path.c_str(), "r+b");
    if (!file)
        return false;
    writeHeader(file, m_sampleRate, samples);
    uint8_t block[4096];
    uint64_t index = 0;
    bool written = true;
    while (index < samples && written) {
        size_t count = 0;
        // Fills up to 2048 samples per block; the last block may be shorter, and only its filled
        // part is written.
        for (; count < sizeof block / 2 && index < samples; ++count, ++index)
            put16(block + 2 * count, uint16_t(m_source(index)));
        written = std::fwrite(block, 2, count, file) == count;
    }
    // fclose comes first in the condition so that the file is closed even after a failed write,
    // and its own result counts because buffered data may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

void Microphone::setTone(double frequency, int16_t amplitude)
{
    m_frequency = frequency;
    m_amplitude = amplitude;
    // sampleSource() prefers a fixture over the tone, so the fixture has to go for the tone to be
    // heard.
    m_fixture.reset();
}

bool Microphone::setFixture(const std::string& wavePath)
{
    auto bytes = base::FileUtils::readBytes(wavePath);
    if (!bytes || bytes->size() < 12 || std::memcmp(bytes->data(), "RIFF", 4) != 0)
        return false;
    size_t at = 12;
    // Walks the RIFF chunks after the 12-byte file header; each starts with a four-letter name and
    // a little-endian 32-bit size.
    while (at + 8 <= bytes->size()) {
        uint32_t size = uint32_t((*bytes)[at + 4]) | uint32_t((*bytes)[at + 5]) << 8
            | uint32_t((*bytes)[at + 6]) << 16 | uint32_t((*bytes)[at + 7]) << 24;
        if (std::memcmp(bytes->data() + at, "data", 4) == 0) {
            // A declared size that runs past the end of the file is cut to what is there, and the
            // loop below leaves out an odd last byte.
            size_t end = std::min(bytes->size(), at + 8 + size_t(size));
            auto samples = std::make_shared<std::vector<int16_t>>();
            for (size_t i = at + 8; i + 1 < end; i += 2)
                samples->push_back(int16_t(uint16_t((*bytes)[i] | (*bytes)[i + 1] << 8)));
            // An empty fixture is refused because playback takes the index modulo the sample
            // count.
            if (samples->empty())
                return false;
            m_fixture = std::move(samples);
            return true;
        }
        at += 8 + size_t(size);
    }
    return false;
}

std::shared_ptr<MicrophoneRecording> Microphone::record(
    const std::string& path, int sampleRate, std::string* error)
{
    auto fail = [error](std::string message) -> std::shared_ptr<MicrophoneRecording> {
        if (error)
            *error = std::move(message);
        return nullptr;
    };
    if (!m_available)
        return fail("the device has no microphone");
    if (sampleRate <= 0)
        return fail("no sample rate");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return fail("cannot create " + path + ": " + std::strerror(errno));
    writeHeader(file, sampleRate, 0);
    if (std::fclose(file) != 0)
        return fail("cannot write " + path);

    // The start time is read after the file is in place, so creating it does not count towards the
    // length.
    auto recording = std::make_shared<MicrophoneRecording>(
        path, sampleRate, base::RunLoop::main().now(), sampleSource(sampleRate));
    // The list holds weak references, so callers own the recordings; entries whose recording has
    // gone are dropped whenever a new one starts.
    std::erase_if(m_recordings, [](const auto& kept) { return kept.expired(); });
    m_recordings.push_back(recording);
    return recording;
}

MicrophoneRecording::SampleSource Microphone::sampleSource(int sampleRate) const
{
    // The source shares ownership of the samples, so a recording keeps its sound when the fixture
    // is replaced or reset.
    if (m_fixture)
        return [samples = m_fixture](uint64_t index) { return (*samples)[index % samples->size()]; };
    // Tone settings are captured by value, so later setTone() calls leave running recordings
    // alone. At 440 Hz, amplitude 8000 and a rate of 1760, index 1 is a quarter period and gives
    // 8000.
    return [frequency = m_frequency, amplitude = m_amplitude, sampleRate](uint64_t index) {
        return int16_t(amplitude * std::sin(2 * M_PI * frequency * double(index) / sampleRate));
    };
}

void Microphone::interrupt()
{
    // Only posts the notification; ending a recording is left to whoever observes it.
    base::NotificationCenter::defaultCenter().post(
        AudioSessionInterruptionNotification, nullptr, base::Value { { "type", "began" } });
}

void Microphone::reset()
{
    m_available = true;
    m_frequency = 440;
    m_amplitude = 8000;
    m_fixture.reset();
    // Forgets the recordings without ending them; those still held by callers go on.
    m_recordings.clear();
}

} // namespace device
