// Start of playback in a native page's "video", side by side with a bare playbin on the same
// generated clip (2 s of test pattern, Motion JPEG in AVI, 320 x 240), each to its first frame:
//   - EngineVideoPlayToFirstFrame: a page's video (src set, no autoplay) from its script's
//     `call('play')` to the first frame in the video view the component shows (the item is
//     loaded, prerolled, started and its first played frame handed to the view on the main run
//     loop); the page is made and loaded outside the timing;
//   - EngineVideoPlayToFirstFrameRendered: the same, then that view drawn once by the toolkit
//     renderer (what a screen update costs on top);
//   - BarePlaybinToFirstFrame: a bare playbin of this process playing the same file into an
//     appsink taking BGRA frames (the engine's frame sink), from the state change to PLAYING to
//     the first frame pulled. GStreamer is loaded once per process for both.
// Audio goes to fakesink on both sides; the file is warm in the page cache.

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "bench/BenchClip.h"
#include "bench/NativeBenchWidget.h"
#include "native/components/basic/media/QNTVideoComponent.h"
#include "native/components/basic/media/QNTVideoView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr double limitSeconds = 60;

std::shared_ptr<XQWidget> benchWidget()
{
    return bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
}

// The clip in the bench widget's folder; empty when it cannot be made.
const std::string& clip()
{
    static std::string path = []() -> std::string {
        auto widget = benchWidget();
        if (!widget)
            return {};
        std::string file = widget->folderPath() + "/clip.avi";
        return bench::writeTestClip(file) ? file : std::string();
    }();
    return path;
}

const char* pageScript = R"(page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 667px' });
    var video = document.createElement('video', { id: 'v', src: 'clip.avi', style: 'width: 320px; height: 240px' });
    body.appendChild(video);
    window.video = video;
    document.contentLoaded();
});)";

// A loaded page holding the video; null when it did not load.
std::shared_ptr<QNTPageView> makeVideoPage()
{
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, benchWidget());
    auto page = QNTPageView::create(ui::Rect(0, 0, 375, 667), context);
    page->loadHTMLString(pageScript, "file://" + benchWidget()->folderPath() + "/index.qnt");
    bool loaded = base::RunLoop::main().runUntil(
        [&] {
            auto video = page->componentManager()->_componentForId("v");
            return video && video->isLoaded() && video->calculatedFrame().size.width > 0;
        },
        limitSeconds);
    return loaded ? page : nullptr;
}

void engineVideoPlay(benchmark::State& state, bool render)
{
    setenv("XQ_AUDIO_SINK", "fakesink", 1);
    if (!benchWidget() || clip().empty()) {
        state.SkipWithError("no bench widget or clip (engine scripts built? gst-launch-1.0 missing?)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto page = makeVideoPage();
        auto video = page
            ? std::dynamic_pointer_cast<QNTVideoComponent>(page->componentManager()->_componentForId("v"))
            : nullptr;
        auto view = video ? video->videoPlayerView() : nullptr;
        if (!view) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.ResumeTiming();
        page->bridge().evaluateScript("video.call('play', {})");
        bool shown = base::RunLoop::main().runUntil(
            [&] { return view->videoLayerView()->image() != nullptr; }, limitSeconds);
        if (shown && render)
            benchmark::DoNotOptimize(ui::Renderer::render(*view, 1));
        state.PauseTiming();
        view->pause();
        page.reset();
        base::RunLoop::main().drain();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("no frame reached the view");
            return;
        }
    }
}

void EngineVideoPlayToFirstFrame(benchmark::State& state)
{
    engineVideoPlay(state, false);
}
BENCHMARK(EngineVideoPlayToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void EngineVideoPlayToFirstFrameRendered(benchmark::State& state)
{
    engineVideoPlay(state, true);
}
BENCHMARK(EngineVideoPlayToFirstFrameRendered)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BarePlaybinToFirstFrame(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no clip (gst-launch-1.0 missing?)");
        return;
    }
    gst_init(nullptr, nullptr);
    std::string uri = "file://" + clip();
    for (auto _ : state) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (!playbin || !sink) {
            state.SkipWithError("no playbin or appsink");
            return;
        }
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA");
        g_object_set(sink, "caps", caps, "max-buffers", 2, "drop", TRUE, nullptr);
        gst_caps_unref(caps);
        g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, "audio-sink",
            gst_element_factory_make("fakesink", nullptr), nullptr);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        GstSample* sample
            = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GstClockTime(limitSeconds * GST_SECOND));
        state.PauseTiming();
        bool shown = sample != nullptr;
        if (sample)
            gst_sample_unref(sample);
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("no frame");
            return;
        }
    }
}
BENCHMARK(BarePlaybinToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
