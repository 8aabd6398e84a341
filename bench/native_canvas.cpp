// A 400 x 300 canvas drawn anew every frame by one script, on a native (".qnt") page through the
// framework's getContext('2d') and in WebKitGTK's own canvas:
//   - Rects: a clearRect, then 10,000 fillRect of 10 x 10 (a fillStyle change every 1,000);
//   - Paths: a clearRect, then 1,000 path strokes (beginPath, moveTo, lineTo, quadraticCurveTo,
//     stroke; line width 2, a strokeStyle change every 100).
// NativeRects and NativePaths: per frame the page script draws (its calls recorded as actions),
// then the run loop's manual clock advances one display frame: the canvas asks the page for its
// drawing, the page sends the frame's actions to the graphics object in one "flush" and the 2D
// context draws them into its bitmap. Counters "record_ms" (the script) and "flush_ms" (the frame:
// the crossing and the drawing) split "median_ms".
// WebKitRects and WebKitPaths: per frame the same script in the web process, ending with a
// getImageData of one pixel so that the canvas has drawn everything (one evaluate round trip).
// CairoRects and CairoPaths: the same drawing straight into a Cairo image surface, the floor.
// NativePutImageData and WebKitPutImageData: one putImageData of a 600 x 600 image (1.44 MB of
// pixels in a Uint8ClampedArray) onto a 600 x 600 canvas, each call timed on its own (the native
// one is a synchronous call of the graphics object: the bytes cross and are drawn).
// Each frame is timed on its own; "median_ms" and "worst_ms" per frame. The table at the end sets
// the medians side by side with their ratio to WebKit.
//
// Web views need a display: xvfb-run -a build-bench/bench/bench_native_canvas.

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/FrameBench.h"
#include "bench/NativeBenchWidget.h"
#include "bench/WebKitBenchPage.h"
#include "native/components/basic/canvas/QNTCanvasComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTCoreBridge.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr double limitSeconds = 60;
constexpr int frameCount = 60;
constexpr int canvasWidth = 400;
constexpr int canvasHeight = 300;

// The drawing, one script for both engines.
const char* const drawingScript = R"JS(
var palette = ['#e94b3c', '#f2a541', '#3c9d9b', '#52b69a', '#203040', '#8e44ad', '#2980b9', '#27ae60'];
function drawRects(ctx, frame) {
    ctx.clearRect(0, 0, 400, 300);
    for (var i = 0; i < 10000; i++) {
        if (i % 1000 === 0)
            ctx.fillStyle = palette[(i / 1000 + frame) % 8];
        ctx.fillRect((i * 7 + frame) % 390, (i * 13) % 290, 10, 10);
    }
}
// A 600 x 600 image of opaque pixels of changing colours.
function makePicture(ctx) {
    var image = ctx.createImageData(600, 600), data = image.data;
    for (var i = 0; i < data.length; i += 4) {
        data[i] = i % 251; data[i + 1] = (i >> 8) % 253; data[i + 2] = (i >> 16) % 255; data[i + 3] = 255;
    }
    return image;
}
function drawPaths(ctx, frame) {
    ctx.clearRect(0, 0, 400, 300);
    ctx.lineWidth = 2;
    for (var i = 0; i < 1000; i++) {
        if (i % 100 === 0)
            ctx.strokeStyle = palette[(i / 100 + frame) % 8];
        var x = (i * 37 + frame) % 380, y = (i * 53) % 280;
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.lineTo(x + 20, y + 5);
        ctx.quadraticCurveTo(x + 10, y + 20, x + 3, y + 12);
        ctx.stroke();
    }
}
)JS";

std::map<std::string, double>& medians()
{
    static std::map<std::string, double> table;
    return table;
}

void report(benchmark::State& state, const std::string& name, bench::FrameTimes& times)
{
    times.report(state, 0);
    if (!times.ms.empty())
        medians()[name] = times.ms[times.ms.size() / 2];
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

// The native page -----------------------------------------------------------------------------------------

struct NativeCanvas {
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<QNTPageView> page;
    std::shared_ptr<QNTCanvasComponent> canvas;
};

NativeCanvas& nativeCanvas()
{
    static NativeCanvas native;
    return native;
}

bool makeNativeCanvas()
{
    auto widget = bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
    if (!widget)
        return false;
    auto& native = nativeCanvas();
    native.context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    native.page = QNTPageView::create(ui::Rect(0, 0, 400, 600), native.context);
    std::string script = std::string(drawingScript)
        + "page.onStart(function () {\n"
          "  var body = document.createElement('body');\n"
          "  var canvas = document.createElement('canvas', { id: 'c', width: 400, height: 300,"
          " style: 'width: 400px; height: 300px' });\n"
          "  body.appendChild(canvas);\n"
          "  window.ctx = canvas.getContext('2d');\n"
          "  var picture = document.createElement('canvas', { id: 'p', width: 600, height: 600,"
          " style: 'width: 600px; height: 600px' });\n"
          "  body.appendChild(picture);\n"
          "  window.pictureContext = picture.getContext('2d');\n"
          "  window.picture = makePicture(pictureContext);\n"
          "  document.contentLoaded();\n"
          "});\n";
    native.page->loadHTMLString(script, "file://" + widget->folderPath() + "/index.qnt");
    return runUntil([&] {
        native.canvas = std::dynamic_pointer_cast<QNTCanvasComponent>(
            native.page->componentManager()->_componentForId("c"));
        return native.page->loadFinished() && native.canvas && native.canvas->isViewLoaded();
    });
}

// Whether the canvas shows ink: some pixel of its middle band is not transparent.
bool nativeDrew()
{
    auto bytes = nativeCanvas().canvas->context2d().getImageData({ 0, 100, canvasWidth, 100 });
    if (!bytes)
        return false;
    for (size_t i = 3; i < bytes->size(); i += 4) {
        if ((*bytes)[i])
            return true;
    }
    return false;
}

void nativeFrames(benchmark::State& state, const std::string& name, const std::string& function)
{
    auto& native = nativeCanvas();
    if (!native.canvas) {
        state.SkipWithError("the native page did not show (build the xqenginescripts target)");
        return;
    }
    auto& loop = base::RunLoop::main();
    loop.setManualClock(true);
    bench::FrameTimes times;
    std::vector<double> record, flush;
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < frameCount; ++i, ++frame) {
            std::string call = function + "(ctx, " + std::to_string(frame) + ")";
            double recorded = 0;
            times.ms.push_back(bench::timeMs([&] {
                recorded = bench::timeMs([&] { native.page->bridge().evaluateScript(call); });
                loop.advance(1.0 / 60);
            }));
            record.push_back(recorded);
            flush.push_back(times.ms.back() - recorded);
        }
    }
    loop.setManualClock(false);
    if (!nativeDrew())
        state.SkipWithError("the canvas shows nothing");
    state.counters["record_ms"] = median(record);
    state.counters["flush_ms"] = median(flush);
    report(state, name, times);
}

void NativeRects(benchmark::State& state)
{
    nativeFrames(state, "Rects native", "drawRects");
}
void NativePaths(benchmark::State& state)
{
    nativeFrames(state, "Paths native", "drawPaths");
}

constexpr int putCount = 20;

void NativePutImageData(benchmark::State& state)
{
    auto& native = nativeCanvas();
    if (!native.canvas) {
        state.SkipWithError("the native page did not show (build the xqenginescripts target)");
        return;
    }
    bench::FrameTimes times;
    for (auto _ : state) {
        for (int i = 0; i < putCount; ++i)
            times.ms.push_back(bench::timeMs(
                [&] { native.page->bridge().evaluateScript("pictureContext.putImageData(picture, 0, 0)"); }));
    }
    auto picture = std::dynamic_pointer_cast<QNTCanvasComponent>(
        native.page->componentManager()->_componentForId("p"));
    auto pixel = picture ? picture->context2d().getImageData({ 599, 599, 1, 1 }) : std::nullopt;
    if (!pixel || (*pixel)[3] != 255)
        state.SkipWithError("the picture did not arrive");
    report(state, "PutImageData native", times);
}

// WebKitGTK -------------------------------------------------------------------------------------------------

std::unique_ptr<bench::WebPage>& webCanvas()
{
    static std::unique_ptr<bench::WebPage> page;
    return page;
}

bool makeWebCanvas()
{
    auto& page = webCanvas();
    page = bench::makeWebPage(400, 600);
    if (!page)
        return false;
    std::string html = "<!DOCTYPE html><html><body style=\"margin: 0\"><canvas id=\"c\" width=\"400\" "
                       "height=\"300\"></canvas><canvas id=\"p\" width=\"600\" height=\"600\"></canvas><script>"
        + std::string(drawingScript)
        + "var ctx = document.getElementById('c').getContext('2d');"
          "var pictureContext = document.getElementById('p').getContext('2d');"
          "var picture = makePicture(pictureContext);</script></body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(page->view), html.c_str(), "file:///bench/");
    if (!runUntil([&] { return page->finished || page->failed; }) || page->failed)
        return false;
    return bench::evaluateNumber(*page, "typeof ctx === 'object' ? 1 : 0") == 1;
}

void webFrames(benchmark::State& state, const std::string& name, const std::string& function)
{
    auto& page = webCanvas();
    if (!page || !page->finished) {
        state.SkipWithError("the web page did not load (a display is needed: xvfb-run -a)");
        return;
    }
    bench::FrameTimes times;
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < frameCount; ++i, ++frame) {
            std::string call
                = function + "(ctx, " + std::to_string(frame) + "); ctx.getImageData(0, 0, 1, 1).data[3]";
            double answer = NAN;
            times.ms.push_back(
                bench::timeMs([&] { answer = bench::evaluateNumber(*page, call, limitSeconds); }));
            if (std::isnan(answer)) {
                state.SkipWithError("the page did not answer");
                return;
            }
        }
    }
    double ink = bench::evaluateNumber(*page,
        "Array.prototype.some.call(ctx.getImageData(0, 100, 400, 100).data, function (x, i) { return i % 4 "
        "=== 3 && x; }) ? 1 : 0");
    if (ink != 1)
        state.SkipWithError("the canvas shows nothing");
    report(state, name, times);
}

void WebKitPutImageData(benchmark::State& state)
{
    auto& page = webCanvas();
    if (!page || !page->finished) {
        state.SkipWithError("the web page did not load (a display is needed: xvfb-run -a)");
        return;
    }
    bench::FrameTimes times;
    for (auto _ : state) {
        for (int i = 0; i < putCount; ++i) {
            double answer = NAN;
            times.ms.push_back(bench::timeMs([&] {
                answer = bench::evaluateNumber(*page,
                    "pictureContext.putImageData(picture, 0, 0); pictureContext.getImageData(599, 599, 1, "
                    "1).data[3]",
                    limitSeconds);
            }));
            if (answer != 255) {
                state.SkipWithError("the page did not answer");
                return;
            }
        }
    }
    report(state, "PutImageData WebKit", times);
}

void WebKitRects(benchmark::State& state)
{
    webFrames(state, "Rects WebKit", "drawRects");
}
void WebKitPaths(benchmark::State& state)
{
    webFrames(state, "Paths WebKit", "drawPaths");
}

// Cairo alone -------------------------------------------------------------------------------------------

const double palette[8][3]
    = { { 0.91, 0.29, 0.24 }, { 0.95, 0.65, 0.25 }, { 0.24, 0.62, 0.61 }, { 0.32, 0.71, 0.6 },
          { 0.13, 0.19, 0.25 }, { 0.56, 0.27, 0.68 }, { 0.16, 0.5, 0.73 }, { 0.15, 0.68, 0.38 } };

void cairoFrames(benchmark::State& state, const std::string& name, bool paths)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, canvasWidth, canvasHeight);
    cairo_t* cr = cairo_create(surface);
    bench::FrameTimes times;
    int frame = 0;
    for (auto _ : state) {
        for (int f = 0; f < frameCount; ++f, ++frame) {
            times.ms.push_back(bench::timeMs([&] {
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_restore(cr);
                if (!paths) {
                    for (int i = 0; i < 10000; ++i) {
                        if (i % 1000 == 0) {
                            const double* c = palette[(i / 1000 + frame) % 8];
                            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
                        }
                        cairo_rectangle(cr, (i * 7 + frame) % 390, (i * 13) % 290, 10, 10);
                        cairo_fill(cr);
                    }
                } else {
                    cairo_set_line_width(cr, 2);
                    for (int i = 0; i < 1000; ++i) {
                        if (i % 100 == 0) {
                            const double* c = palette[(i / 100 + frame) % 8];
                            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
                        }
                        double x = (i * 37 + frame) % 380, y = (i * 53) % 280;
                        cairo_new_path(cr);
                        cairo_move_to(cr, x, y);
                        cairo_line_to(cr, x + 20, y + 5);
                        // The quadratic curve as its cubic.
                        double x0 = x + 20, y0 = y + 5, cx = x + 10, cy = y + 20, x1 = x + 3, y1 = y + 12;
                        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0),
                            x1 + 2.0 / 3 * (cx - x1), y1 + 2.0 / 3 * (cy - y1), x1, y1);
                        cairo_stroke(cr);
                    }
                }
                cairo_surface_flush(surface);
            }));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    report(state, name, times);
}

void CairoRects(benchmark::State& state)
{
    cairoFrames(state, "Rects Cairo", false);
}
void CairoPaths(benchmark::State& state)
{
    cairoFrames(state, "Paths Cairo", true);
}

} // namespace

BENCHMARK(NativeRects)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitRects)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(CairoRects)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NativePaths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitPaths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(CairoPaths)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NativePutImageData)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitPutImageData)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The web page first: its loads need the run loop's real clock.
    if (!makeWebCanvas())
        std::fprintf(stderr, "native_canvas: the web page did not load\n");
    if (!makeNativeCanvas())
        std::fprintf(stderr, "native_canvas: the native page did not show\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Medians side by side: each engine's per-frame median and its ratio to WebKit's.
    std::printf(
        "\n%-12s %12s %12s %12s %14s\n", "drawing", "native ms", "WebKit ms", "Cairo ms", "native/WebKit");
    for (const char* drawing : { "Rects", "Paths", "PutImageData" }) {
        auto value = [&](const char* engine) {
            auto found = medians().find(std::string(drawing) + " " + engine);
            return found == medians().end() ? NAN : found->second;
        };
        double native = value("native"), webkit = value("WebKit"), cairo = value("Cairo");
        std::printf("%-12s %12.2f %12.2f %12.2f %14.2f\n", drawing, native, webkit, cairo, native / webkit);
    }
    return 0;
}
