#pragma once

// The media benchmarks' clip: two seconds of a 320 x 240 test pattern, Motion JPEG in AVI, made
// with gst-launch-1.0.

#include <cstdlib>
#include <string>

namespace bench {

// Writes the clip to `file`; whether it was made.
inline bool writeTestClip(const std::string& file)
{
    std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
                          "video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! avimux ! filesink location=\""
        + file + "\" > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace bench
