// A grid-view of 10,000 items in two staggered columns on a native (".qnt") page, scrolled from
// top to bottom in 600 display frames, against the same 10,000 items in a CSS grid of two columns
// in WebKitGTK:
//   - NativeGrid: per frame, the collection view's content offset moves one step, the run loop's
//     manual clock advances one display frame, the page is laid out (the items that come into
//     view are bound through the page script and laid out) and the visible page is drawn;
//   - WebKitGrid: per frame, window.scrollTo one step, then a snapshot of the visible page.
// Counters: "median_ms" and "worst_ms" per frame (wall clock, each frame timed on its own);
// "rss_mib" the resident memory the loaded grid costs (for WebKit including its processes).
// Both pages are made and drawn once before any benchmark runs, so that neither's first picture
// is a frame.
//
// Web views need a display: xvfb-run -a build-bench/bench/bench_native_grid.

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/FrameBench.h"
#include "bench/NativeBenchWidget.h"
#include "native/components/lists/QNTCollectionView.h"
#include "native/components/lists/QNTGridViewComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr double gridLimitSeconds = 60;
constexpr int gridItemCount = 10000;
constexpr int gridFrameCount = 600;
constexpr double gridPageWidth = 375;
constexpr double gridPageHeight = 667;

bool gridRunUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, gridLimitSeconds);
}

// The item lengths both pages use.
int gridItemHeight(int item)
{
    return 60 + (item * 37) % 90;
}

// The native page ---------------------------------------------------------------------------------------

std::string gridPageScript()
{
    return "page.onStart(function () {\n"
           "  var body = document.createElement('body');\n"
           "  var grid = document.createElement('grid-view', { id: 'grid', style: 'height: 100%',"
           " 'column-count': '2' });\n"
           "  var cell = document.createElement('cell', { style: '$bind.item.style' });\n"
           "  cell.appendChild(document.createElement('text', { text: '$bind.item.title',"
           " style: 'font-size: 16px' }));\n"
           "  grid.appendChild(cell);\n"
           "  body.appendChild(grid);\n"
           "  var items = [];\n"
           "  for (var i = 0; i < "
        + std::to_string(gridItemCount)
        + "; i++) items.push({ title: 'Item ' + i, itemHeight: 60 + (i * 37) % 90,"
          " style: 'padding: 8px; justify-content: center; background-color: ' + (i % 2 ? '#dde6f5' : '#f2f2f2') });\n"
          "  grid.call('load', { data: items });\n"
          "  document.contentLoaded();\n"
          "});\n";
}

struct NativeGridPage {
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<QNTPageView> page;
    std::shared_ptr<QNTCollectionView> collection;
    double rssMiB = 0;
};

NativeGridPage& nativeGridPage()
{
    static NativeGridPage grid;
    return grid;
}

bool makeNativeGrid()
{
    auto widget = bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
    if (!widget)
        return false;
    auto& grid = nativeGridPage();
    long before = bench::residentKiB("self");
    grid.context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    grid.page = QNTPageView::create(ui::Rect(0, 0, gridPageWidth, gridPageHeight), grid.context);
    grid.page->loadHTMLString(gridPageScript(), "file://" + widget->folderPath() + "/index.qnt");
    bool shown = gridRunUntil([&] {
        auto component = std::dynamic_pointer_cast<QNTGridViewComponent>(
            grid.page->componentManager()->_componentForId("grid"));
        if (!grid.page->loadFinished() || !component || component->dataArray().size() != gridItemCount)
            return false;
        grid.collection = component->collectionView();
        grid.page->pageView()->layoutIfNeeded();
        return grid.collection->bounds().height() > 0 && !grid.collection->visibleCells().empty();
    });
    if (!shown)
        return false;
    // Shown as the web page is before its frames are timed (its load ends with a snapshot): the
    // first picture, which also warms the font and glyph caches, is not one of the frames.
    if (!ui::Renderer::render(*grid.page->pageView(), 2))
        return false;
    grid.rssMiB = (bench::residentKiB("self") - before) / 1024.0;
    return true;
}

void NativeGrid(benchmark::State& state)
{
    auto& grid = nativeGridPage();
    if (!grid.collection) {
        state.SkipWithError("the native page did not show (build the xqenginescripts target)");
        return;
    }
    auto& loop = base::RunLoop::main();
    loop.setManualClock(true);
    auto view = grid.page->pageView();
    bench::FrameTimes times;
    for (auto _ : state) {
        grid.collection->setContentOffset({ 0, 0 });
        view->layoutIfNeeded();
        for (int frame = 1; frame <= gridFrameCount; ++frame) {
            times.ms.push_back(bench::timeMs([&] {
                double end = grid.collection->maximumContentOffset().y;
                grid.collection->setContentOffset({ 0, end * frame / gridFrameCount });
                loop.advance(1.0 / 60);
                view->layoutIfNeeded();
                benchmark::DoNotOptimize(ui::Renderer::render(*view, 2).get());
            }));
        }
    }
    loop.setManualClock(false);
    times.report(state, grid.rssMiB);
    // The last frame as drawn, for a person to look at, when asked for (after the timing).
    if (const char* picture = std::getenv("XQ_BENCH_PICTURE"))
        ui::Renderer::writePNG(*view, picture, 2);
}

// WebKitGTK ---------------------------------------------------------------------------------------------

struct WebGridPage {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    bool finished = false;
    double rssMiB = 0;
};

WebGridPage& webGridPage()
{
    static WebGridPage grid;
    return grid;
}

std::string webGridHtml()
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                       "body { margin: 0; font: 16px sans-serif; } "
                       "main { display: grid; grid-template-columns: 1fr 1fr; gap: 10px; align-items: start; } "
                       "div { padding: 8px; box-sizing: border-box; display: flex; align-items: center; "
                       "background: #f2f2f2; } div:nth-child(even) { background: #dde6f5; }"
                       "</style></head><body><main>";
    for (int i = 0; i < gridItemCount; ++i)
        html += "<div style=\"height:" + std::to_string(gridItemHeight(i)) + "px\">Item " + std::to_string(i)
            + "</div>";
    return html + "</main></body></html>";
}

bool gridEvaluate(const std::string& script, double* answer = nullptr)
{
    struct Call {
        bool done = false;
        double* answer = nullptr;
    } call { false, answer };
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(webGridPage().view), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Call*>(data);
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
                if (pending->answer && jsc_value_is_number(value))
                    *pending->answer = jsc_value_to_double(value);
                g_object_unref(value);
            }
            pending->done = true;
        },
        &call);
    return gridRunUntil([&] { return call.done; });
}

bool gridSnapshot()
{
    bool done = false;
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(webGridPage().view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                cairo_surface_destroy(surface);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return gridRunUntil([&] { return done; });
}

bool makeWebGrid()
{
    if (!web::WebView::isAvailable())
        return false;
    auto& grid = webGridPage();
    long before = bench::residentKiB("self");
    grid.window = gtk_offscreen_window_new();
    grid.view = webkit_web_view_new();
    gtk_window_set_default_size(
        GTK_WINDOW(grid.window), static_cast<int>(gridPageWidth), static_cast<int>(gridPageHeight));
    gtk_container_add(GTK_CONTAINER(grid.window), grid.view);
    gtk_widget_show_all(grid.window);
    g_signal_connect(grid.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<WebGridPage*>(data)->finished = true;
    }),
        &grid);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(grid.view), webGridHtml().c_str(), "file:///bench/");
    if (!gridRunUntil([&] { return grid.finished; }) || !gridSnapshot())
        return false;
    grid.rssMiB = (bench::residentKiB("self") - before + bench::childrenResidentKiB()) / 1024.0;
    return true;
}

void WebKitGrid(benchmark::State& state)
{
    auto& grid = webGridPage();
    if (!grid.finished) {
        state.SkipWithError("the web page did not load (a display is needed: xvfb-run -a)");
        return;
    }
    double maximumOffset = 0;
    if (!gridEvaluate("document.documentElement.scrollHeight - window.innerHeight", &maximumOffset)) {
        state.SkipWithError("the page did not answer");
        return;
    }
    bench::FrameTimes times;
    for (auto _ : state) {
        gridEvaluate("window.scrollTo(0, 0)");
        for (int frame = 1; frame <= gridFrameCount; ++frame) {
            bool answered = true;
            times.ms.push_back(bench::timeMs([&] {
                answered = gridEvaluate("window.scrollTo(0, " + std::to_string(maximumOffset * frame / gridFrameCount)
                               + ")")
                    && gridSnapshot();
            }));
            if (!answered) {
                state.SkipWithError("the page did not answer");
                return;
            }
        }
    }
    times.report(state, grid.rssMiB);
}

} // namespace

BENCHMARK(NativeGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The web page first: its loads need the run loop's real clock.
    if (!makeWebGrid())
        std::fprintf(stderr, "native_grid: the web page did not load\n");
    if (!makeNativeGrid())
        std::fprintf(stderr, "native_grid: the native page did not show\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
