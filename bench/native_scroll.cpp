// A scroll-view of 2,000 text rows on a native (".qnt") page, scrolled from top to bottom in 120
// display frames, against the same rows in WebKitGTK:
//   - NativeScroll: per frame, the content offset moves one step, the run loop's manual clock
//     advances one display frame (the layout pass of what changed) and the visible page is drawn
//     to an image; "bytes_per_row" is the growth of the C++ heap per row while the page is built
//     (the JavaScript heap is not counted);
//   - WebKitScroll: per frame, window.scrollTo one step, then a snapshot of the visible page (the
//     web process lays out and paints it).
// "Time" is one whole 120-frame scroll; "ms_per_frame" the wall-clock time of one frame.
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY
// is unset (run this program by hand the same way: xvfb-run -a build-bench/bench/bench_native_scroll).

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/NativeBenchWidget.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr double limitSeconds = 30;
constexpr int rowCount = 2000;
constexpr int frameCount = 120;
constexpr double rowHeight = 44;
constexpr double pageWidth = 375;
constexpr double pageHeight = 667;
constexpr double maximumOffset = rowCount * rowHeight - pageHeight;
double elapsedMs = 0;

// The wall-clock milliseconds of one frame, from the iterations' real time.
double perFrame(const benchmark::State& state)
{
    return state.iterations() ? elapsedMs / (static_cast<double>(state.iterations()) * frameCount) : 0;
}

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

std::string nativePageScript()
{
    return "page.onStart(function () {\n"
           "  var body = document.createElement('body');\n"
           "  var list = document.createElement('scroll-view', { id: 'list', style: 'height: 100%' });\n"
           "  for (var i = 0; i < "
        + std::to_string(rowCount)
        + "; i++) list.appendChild(document.createElement('text', { text: 'Row ' + i,\n"
          "      style: 'height: 44px; padding-left: 16px; font-size: 16px; background-color: '"
          " + (i % 2 ? '#ffffff' : '#f2f2f2') }));\n"
          "  body.appendChild(list);\n"
          "  document.contentLoaded();\n"
          "});\n";
}

std::string webPage()
{
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
                       "body { margin: 0; font: 16px sans-serif; } p { margin: 0; height: 44px; "
                       "padding-left: 16px; display: flex; align-items: center; } "
                       "p:nth-child(odd) { background: #f2f2f2; }</style></head><body>";
    for (int i = 0; i < rowCount; ++i)
        html += "<p>Row " + std::to_string(i) + "</p>";
    return html + "</body></html>";
}

std::shared_ptr<XQWidget> benchWidget()
{
    return bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
}

// The scroll view of the "list" component, once the page shows.
std::shared_ptr<ui::ScrollView> listScrollView(QNTPageView& page)
{
    auto list = page.componentManager()->_componentForId("list");
    if (!list || !list->isViewLoaded())
        return nullptr;
    for (const auto& child : list->view()->subviews()) {
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(child))
            return scroll;
    }
    return nullptr;
}

void NativeScroll(benchmark::State& state)
{
    if (!benchWidget()) {
        state.SkipWithError("the engine scripts are missing (build the xqenginescripts target)");
        return;
    }
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, benchWidget());
    size_t before = mallinfo2().uordblks;
    auto page = QNTPageView::create(ui::Rect(0, 0, pageWidth, pageHeight), context);
    page->loadHTMLString(nativePageScript(), "file://" + benchWidget()->folderPath() + "/index.qnt");
    std::shared_ptr<ui::ScrollView> scroll;
    if (!runUntil([&] {
            return page->loadFinished() && (scroll = listScrollView(*page))
                && scroll->contentSize().height > pageHeight;
        })) {
        state.SkipWithError("the page did not show");
        return;
    }
    size_t bytes = mallinfo2().uordblks - before;
    auto& loop = base::RunLoop::main();
    loop.setManualClock(true);
    auto view = page->pageView();
    elapsedMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= frameCount; ++frame) {
            scroll->setContentOffset({ 0, maximumOffset * frame / frameCount });
            loop.advance(1.0 / 60);
            benchmark::DoNotOptimize(ui::Renderer::render(*view, 2).get());
        }
        elapsedMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        scroll->setContentOffset({ 0, 0 });
        loop.advance(1.0 / 60);
    }
    loop.setManualClock(false);
    state.counters["bytes_per_row"] = static_cast<double>(bytes) / rowCount;
    state.counters["ms_per_frame"] = perFrame(state);
}

// WebKitGTK --------------------------------------------------------------------------------------------

struct WebPage {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    bool finished = false;
    bool failed = false;

    ~WebPage()
    {
        if (window)
            gtk_widget_destroy(window);
    }
};

bool evaluate(WebPage& page, const std::string& script)
{
    bool done = false;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(page.view), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            if (JSCValue* value
                = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return runUntil([&] { return done; });
}

bool snapshot(WebPage& page)
{
    bool done = false;
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(page.view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            if (cairo_surface_t* surface
                = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                cairo_surface_destroy(surface);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return runUntil([&] { return done; });
}

void WebKitScroll(benchmark::State& state)
{
    if (!web::WebView::isAvailable()) {
        state.SkipWithError("needs a display (xvfb-run -a)");
        return;
    }
    WebPage page;
    page.window = gtk_offscreen_window_new();
    page.view = webkit_web_view_new();
    gtk_window_set_default_size(
        GTK_WINDOW(page.window), static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    gtk_container_add(GTK_CONTAINER(page.window), page.view);
    gtk_widget_show_all(page.window);
    g_signal_connect(page.view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                static_cast<WebPage*>(data)->finished = true;
        }),
        &page);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(page.view), webPage().c_str(), "file:///bench/");
    if (!runUntil([&] { return page.finished; })) {
        state.SkipWithError("the page did not load");
        return;
    }
    elapsedMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= frameCount; ++frame) {
            if (!evaluate(
                    page, "window.scrollTo(0, " + std::to_string(maximumOffset * frame / frameCount) + ")")
                || !snapshot(page)) {
                state.SkipWithError("the page did not answer");
                return;
            }
        }
        elapsedMs
            += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        evaluate(page, "window.scrollTo(0, 0)");
    }
    state.counters["ms_per_frame"] = perFrame(state);
}

} // namespace

// WebKit first: after the native run's manual clock the web process's loads no longer finish.
BENCHMARK(WebKitScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(NativeScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
