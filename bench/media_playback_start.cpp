// Start of playback of one generated clip (2 s of test pattern, Motion JPEG in AVI, 320 x 240),
// side by side:
//   - EngineOpenPlayer: the audio streaming module's openPlayer, from the call to its answer,
//     which comes once the item is prerolled with its first frame decoded;
//   - GstLaunchPlaybin: `gst-launch-1.0 playbin` on the same file, its video going to a fakesink
//     that ends after the first frame, so the run is process start, preroll and that frame.
// Both read the same file, warm in the page cache; audio goes to fakesink in both.

#include "XQEngine/runtime/XQRuntime.h"
#include "bench/ModuleAnswerPage.h"
#include "modules/media/audiostreamer/audioStreamer.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& clip()
{
    static std::string path = [] {
        char pattern[] = "/tmp/xq-bench-playback-XXXXXX";
        // A throw-away sandbox: the module plays only files inside the sandbox.
        if (!mkdtemp(pattern) || !base::Sandbox::setRoot(pattern))
            return std::string();
        std::string folder = base::Sandbox::current().documentsPath();
        base::FileUtils::createDirectory(folder);
        std::string file = folder + "/clip.avi";
        std::string command
            = "gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
              "video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! avimux ! filesink location=\""
            + file + "\" > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::string();
        return file;
    }();
    return path;
}

void EngineOpenPlayer(benchmark::State& state)
{
    setenv("XQ_AUDIO_SINK", "fakesink", 1);
    if (clip().empty()) {
        state.SkipWithError("no clip (gst-launch-1.0 missing?)");
        return;
    }
    auto page = std::make_shared<ModuleAnswerPage>();
    for (auto _ : state) {
        auto streamer = std::dynamic_pointer_cast<audioStreamer>(XQRuntime::createInstance("audioStreamer"));
        streamer->initWithXQWebView(page);
        page->last.reset();
        XQRuntime::invokeNoReturnMethod(
            *streamer, "openPlayer:", XQValue(base::Value { { "path", "file://" + clip() }, { "cbId", 1 } }));
        if (!base::RunLoop::main().runUntil([&] { return page->last.has_value(); }, 60)
            || !page->succeeded()) {
            state.SkipWithError("the clip did not open");
            return;
        }
        state.PauseTiming();
        streamer->dispose();
        state.ResumeTiming();
    }
}
BENCHMARK(EngineOpenPlayer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void GstLaunchPlaybin(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no clip (gst-launch-1.0 missing?)");
        return;
    }
    std::string command = "gst-launch-1.0 -q playbin uri=file://" + clip()
        + " video-sink=\"fakesink num-buffers=1\" audio-sink=fakesink > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
    }
}
BENCHMARK(GstLaunchPlaybin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
