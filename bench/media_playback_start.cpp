// Start of playback of one generated clip (2 s of test pattern, Motion JPEG in AVI, 320 x 240),
// side by side, each to the same point: the clip prerolled, its first frame decoded and at the
// video sink.
//   - EngineOpenPlayer: the audio streaming module's openPlayer, from the call to its answer,
//     which comes once the item is prerolled;
//   - BarePlaybin: a bare playbin of this process on the same file to its preroll, fakesinks for
//     video and audio. GStreamer is loaded once per process, as for the engine, so this is the
//     fair bare figure: the engine's cost is what it adds to it;
//   - GstLaunchPlaybin: `gst-launch-1.0 playbin` on the same file, its video going to a fakesink
//     that ends after the first frame, so the run is process start, GStreamer's start-up (its
//     registry, the plugins loaded anew), preroll, that frame and the exit;
//   - GstLaunchStartup: gst-launch-1.0 running a pipeline that does nothing (one empty buffer to a
//     fakesink): the process start, start-up and exit that GstLaunchPlaybin includes, to be taken
//     off it when comparing.
// All read the same file, warm in the page cache; audio goes to fakesink in all.

#include "XQEngine/runtime/XQRuntime.h"
#include "bench/BenchClip.h"
#include "bench/BenchFolder.h"
#include "bench/ModuleAnswerPage.h"
#include "modules/media/audiostreamer/audioStreamer.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& clip()
{
    static std::string path = [] {
        // A throw-away sandbox: the module plays only files inside the sandbox.
        std::string root = bench::temporaryFolder("playback");
        if (root.empty() || !base::Sandbox::setRoot(root))
            return std::string();
        std::string folder = base::Sandbox::current().documentsPath();
        base::FileUtils::createDirectory(folder);
        std::string file = folder + "/clip.avi";
        return bench::writeTestClip(file) ? file : std::string();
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

void BarePlaybin(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no clip (gst-launch-1.0 missing?)");
        return;
    }
    gst_init(nullptr, nullptr);
    std::string uri = "file://" + clip();
    for (auto _ : state) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin) {
            state.SkipWithError("no playbin");
            return;
        }
        g_object_set(playbin, "uri", uri.c_str(), "video-sink", gst_element_factory_make("fakesink", nullptr),
            "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        bool prerolled = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
        state.PauseTiming();
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        state.ResumeTiming();
        if (!prerolled) {
            state.SkipWithError("the clip did not preroll");
            return;
        }
    }
}
BENCHMARK(BarePlaybin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Runs `command` per iteration.
void runEachIteration(benchmark::State& state, const std::string& command)
{
    if (clip().empty()) {
        state.SkipWithError("no clip (gst-launch-1.0 missing?)");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
    }
}

void GstLaunchPlaybin(benchmark::State& state)
{
    runEachIteration(state,
        "gst-launch-1.0 -q playbin uri=file://" + clip()
            + " video-sink=\"fakesink num-buffers=1\" audio-sink=fakesink > /dev/null 2>&1");
}
BENCHMARK(GstLaunchPlaybin)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void GstLaunchStartup(benchmark::State& state)
{
    runEachIteration(state, "gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink > /dev/null 2>&1");
}
BENCHMARK(GstLaunchStartup)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
