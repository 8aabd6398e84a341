#pragma once

// Media files for the media module suites, made once into the build tree by gst-launch-1.0
// (gstreamer1.0-tools) with Debian's base and good plugins: a tone and a test-pattern clip.

#include "platform/base/FileUtils.h"

#include <cstdlib>
#include <string>

namespace moduletest {

// The file `name` of the build tree's media folder, made by `pipeline` (its sink is appended)
// when missing; empty when it cannot be made.
inline std::string mediaFixture(const std::string& name, const std::string& pipeline)
{
    std::string folder = std::string(XQ_BINARY_DIR) + "/tests/media-fixtures";
    base::FileUtils::createDirectory(folder);
    std::string path = folder + "/" + name;
    if (base::FileUtils::isFile(path))
        return path;
    std::string partial = path + ".making";
    std::string command
        = "gst-launch-1.0 -q " + pipeline + " ! filesink location=\"" + partial + "\" > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !base::FileUtils::move(partial, path))
        return {};
    return path;
}

// `seconds` of a tone as 8 kHz 16-bit mono WAVE.
inline std::string toneFixture(const std::string& name, int seconds)
{
    return mediaFixture(name,
        "audiotestsrc num-buffers=" + std::to_string(seconds * 10)
            + " samplesperbuffer=800 ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc");
}

// `seconds` of the test pattern at 25 frames per second, 160 x 120, Motion JPEG in AVI.
inline std::string clipFixture(const std::string& name, int seconds)
{
    return mediaFixture(name,
        "videotestsrc num-buffers=" + std::to_string(seconds * 25)
            + " ! video/x-raw,width=160,height=120,framerate=25/1 ! jpegenc ! avimux");
}

// `seconds` of noise at 25 frames per second, 320 x 240, Motion JPEG in AVI: about 1.2 MB a
// second, for remote items large enough that a copy of the whole shows.
inline std::string noiseClipFixture(const std::string& name, int seconds)
{
    return mediaFixture(name,
        "videotestsrc pattern=snow num-buffers=" + std::to_string(seconds * 25)
            + " ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! avimux");
}

// `seconds` of white noise as 48 kHz 16-bit stereo WAVE: 192 KB a second.
inline std::string noiseToneFixture(const std::string& name, int seconds)
{
    return mediaFixture(name,
        "audiotestsrc wave=white-noise num-buffers=" + std::to_string(seconds * 10)
            + " samplesperbuffer=4800 ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! wavenc");
}

} // namespace moduletest
