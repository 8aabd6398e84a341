// A list-view of 10,000 rows on a native (".qnt") page, scrolled from top to bottom in 600 display
// frames, against the same 10,000 rows as DOM in WebKitGTK:
//   - NativeList: per frame, the table's content offset moves one step, the run loop's manual
//     clock advances one display frame, the page is laid out (the rows that come into view are
//     bound through the page script and laid out) and the visible page is drawn to an image;
//   - WebKitList: per frame, window.scrollTo one step, then a snapshot of the visible page (the
//     web process lays out and paints it).
// Counters: "median_ms" and "worst_ms" per frame (wall clock, each frame timed on its own);
// "rss_mib" the resident memory the loaded list costs: for the native page the growth of this
// process's resident set while the page is built, its 10,000 items loaded and its first picture
// drawn, for WebKit that growth (the web view's side here) plus the resident sets of WebKit's
// processes (web and network) with the page loaded and its first snapshot taken. Both pages are
// made and drawn once before any benchmark runs, so that the order of the runs
// (--benchmark_enable_random_interleaving) changes neither and neither's first picture is a frame.
//
// Web views need a display: xvfb-run -a build-bench/bench/bench_native_list.

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/FrameBench.h"
#include "bench/NativeBenchWidget.h"
#include "native/components/lists/QNTListViewComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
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

constexpr double limitSeconds = 60;
constexpr int rowCount = 10000;
constexpr int frameCount = 600;
constexpr double pageWidth = 375;
constexpr double pageHeight = 667;

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

// The native page -----------------------------------------------------------------------------------------

std::string nativePageScript()
{
    return "page.onStart(function () {\n"
           "  var body = document.createElement('body');\n"
           "  var list = document.createElement('list-view', { id: 'list', style: 'height: 100%' });\n"
           "  var cell = document.createElement('cell', { style: '$bind.item.style' });\n"
           "  cell.appendChild(document.createElement('text', { text: '$bind.item.title',"
           " style: 'font-size: 16px' }));\n"
           "  list.appendChild(cell);\n"
           "  body.appendChild(list);\n"
           "  var items = [];\n"
           "  for (var i = 0; i < "
        + std::to_string(rowCount)
        + "; i++) items.push({ title: 'Row ' + i, style: 'height: 44px; padding-left: 16px;"
          " justify-content: center; background-color: ' + (i % 2 ? '#ffffff' : '#f2f2f2') });\n"
          "  list.call('load', { data: items });\n"
          "  document.contentLoaded();\n"
          "});\n";
}

struct NativeList {
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<QNTPageView> page;
    std::shared_ptr<ui::TableView> table;
    double rssMiB = 0;
};

NativeList& nativeList()
{
    static NativeList list;
    return list;
}

bool makeNativeList()
{
    auto widget = bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
    if (!widget)
        return false;
    auto& list = nativeList();
    long before = bench::residentKiB("self");
    list.context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    list.page = QNTPageView::create(ui::Rect(0, 0, pageWidth, pageHeight), list.context);
    list.page->loadHTMLString(nativePageScript(), "file://" + widget->folderPath() + "/index.qnt");
    bool shown = runUntil([&] {
        auto component = std::dynamic_pointer_cast<QNTListViewComponent>(
            list.page->componentManager()->_componentForId("list"));
        if (!list.page->loadFinished() || !component || component->dataArray().size() != rowCount)
            return false;
        list.table = component->tableView();
        list.page->pageView()->layoutIfNeeded();
        return list.table->bounds().height() > 0 && !list.table->visibleCells().empty();
    });
    if (!shown)
        return false;
    // Shown as the web page is before its frames are timed (its load ends with a snapshot): the
    // first picture, which also warms the font and glyph caches, is not one of the frames.
    if (!ui::Renderer::render(*list.page->pageView(), 2))
        return false;
    list.rssMiB = (bench::residentKiB("self") - before) / 1024.0;
    return true;
}

void NativeList(benchmark::State& state)
{
    auto& list = nativeList();
    if (!list.table) {
        state.SkipWithError("the native page did not show (build the xqenginescripts target)");
        return;
    }
    auto& loop = base::RunLoop::main();
    loop.setManualClock(true);
    auto view = list.page->pageView();
    bench::FrameTimes times;
    for (auto _ : state) {
        list.table->setContentOffset({ 0, 0 });
        view->layoutIfNeeded();
        for (int frame = 1; frame <= frameCount; ++frame) {
            times.ms.push_back(bench::timeMs([&] {
                // The end moves as rows learn their heights: each step aims at the end of now.
                double end = list.table->maximumContentOffset().y;
                list.table->setContentOffset({ 0, end * frame / frameCount });
                loop.advance(1.0 / 60);
                view->layoutIfNeeded();
                benchmark::DoNotOptimize(ui::Renderer::render(*view, 2).get());
            }));
        }
    }
    loop.setManualClock(false);
    times.report(state, list.rssMiB);
    // The last frame as drawn, for a person to look at, when asked for (after the timing).
    if (const char* picture = std::getenv("XQ_BENCH_PICTURE"))
        ui::Renderer::writePNG(*view, picture, 2);
}

// WebKitGTK -------------------------------------------------------------------------------------------------

struct WebList {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    bool finished = false;
    double rssMiB = 0;
};

WebList& webList()
{
    static WebList list;
    return list;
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

bool evaluate(const std::string& script)
{
    bool done = false;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(webList().view), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            if (JSCValue* value
                = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                g_object_unref(value);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return runUntil([&] { return done; });
}

bool snapshot()
{
    bool done = false;
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(webList().view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
        nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            if (cairo_surface_t* surface
                = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
                cairo_surface_destroy(surface);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return runUntil([&] { return done; });
}

bool makeWebList()
{
    if (!web::WebView::isAvailable())
        return false;
    auto& list = webList();
    long before = bench::residentKiB("self");
    list.window = gtk_offscreen_window_new();
    list.view = webkit_web_view_new();
    gtk_window_set_default_size(
        GTK_WINDOW(list.window), static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    gtk_container_add(GTK_CONTAINER(list.window), list.view);
    gtk_widget_show_all(list.window);
    g_signal_connect(list.view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                static_cast<WebList*>(data)->finished = true;
        }),
        &list);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(list.view), webPage().c_str(), "file:///bench/");
    if (!runUntil([&] { return list.finished; }) || !snapshot())
        return false;
    list.rssMiB = (bench::residentKiB("self") - before + bench::childrenResidentKiB()) / 1024.0;
    return true;
}

void WebKitList(benchmark::State& state)
{
    auto& list = webList();
    if (!list.finished) {
        state.SkipWithError("the web page did not load (a display is needed: xvfb-run -a)");
        return;
    }
    bench::FrameTimes times;
    double maximumOffset = rowCount * 44.0 - pageHeight;
    for (auto _ : state) {
        evaluate("window.scrollTo(0, 0)");
        for (int frame = 1; frame <= frameCount; ++frame) {
            bool answered = true;
            times.ms.push_back(bench::timeMs([&] {
                answered = evaluate("window.scrollTo(0, " + std::to_string(maximumOffset * frame / frameCount)
                               + ")")
                    && snapshot();
            }));
            if (!answered) {
                state.SkipWithError("the page did not answer");
                return;
            }
        }
    }
    times.report(state, list.rssMiB);
}

} // namespace

BENCHMARK(NativeList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitList)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The web page first: its loads need the run loop's real clock.
    if (!makeWebList())
        std::fprintf(stderr, "native_list: the web page did not load\n");
    if (!makeNativeList())
        std::fprintf(stderr, "native_list: the native page did not show\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
