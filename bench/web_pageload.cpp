// Page load of the sample widget's start page (examples/widget-sample/index.html, with its
// stylesheet, script, font and background image), from startLoad to the end of the load:
//   - Engine: through the page container (KIVWebView on XQWKWebView), its "widget" scheme and
//     the engine's URL protocol;
//   - BareWebKit: a plain WebKitGTK view made with WebKit's own C API in an offscreen window,
//     loading the same page through the same scheme handler of the shared web context;
//   - BareWebKitWithEngineScripts: the bare view with the scripts the engine adds to every page
//     (the bridge's and the scroll model's), so that their share of the difference shows.
// Both wait on the real main loop; times are wall-clock milliseconds per load.
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY
// is unset (run this program by hand the same way: xvfb-run -a build-bench/bench/bench_web_pageload).

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQURLProtocol.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "bench/BenchFolder.h"
#include "bench/SampleWidget.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/web/PageScrollBridge.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double loadLimitSeconds = 20;

// Once: a throw-away sandbox and the sample widget as the main widget.
std::shared_ptr<XQWidget> sampleWidget()
{
    static std::shared_ptr<XQWidget> widget = []() -> std::shared_ptr<XQWidget> {
        auto folder = bench::sampleWidgetFolder();
        if (!folder || !web::WebView::isAvailable())
            return nullptr;
        std::string root = bench::temporaryFolder("pageload");
        if (root.empty())
            return nullptr;
        base::Sandbox::setRoot(root);
        XQEngine::engine()->configuration()->setDefaultWidgetPath(*folder);
        XQWgtManager::manager().initMainWidget();
        return XQWidget::mainWidget();
    }();
    return widget;
}

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, loadLimitSeconds);
}

void Engine(benchmark::State& state)
{
    auto widget = sampleWidget();
    if (!widget) {
        state.SkipWithError("needs a display (xvfb-run -a) and examples/widget-sample");
        return;
    }
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    std::string startPage = widget->filePathInWidget("index.html");
    auto page = KIVWebView::initWithFrame(
        ui::Rect(0, 0, 375, 667), base::Value({ { "url", startPage } }), context, std::nullopt);
    page->setUrl("file://" + startPage);
    page->setShouldReload(true);
    for (auto _ : state) {
        std::optional<bool> outcome;
        page->startLoadWithCompletion(
            [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
        if (!runUntil([&] { return outcome.has_value(); }) || !*outcome) {
            state.SkipWithError("the page did not load");
            break;
        }
    }
    page->dispose();
}

// WebKitGTK alone: a view of the shared context (so the same scheme handler answers) in its own
// offscreen window.
void bareLoads(benchmark::State& state, bool withEngineScripts)
{
    if (!sampleWidget()) {
        state.SkipWithError("needs a display (xvfb-run -a) and examples/widget-sample");
        return;
    }
    XQURLProtocol::registerSchemes(web::WebContext::shared());
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new_with_context(web::WebContext::shared().webkitContext());
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 667);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    if (withEngineScripts) {
        auto* manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
        std::vector<std::string> texts = { web::PageScrollBridge::script() };
        if (auto injected = XQModuleManager::sharedManager()->allInjectedScript(false))
            texts.push_back(*injected);
        for (const auto& text : texts) {
            WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(manager, script);
            webkit_user_script_unref(script);
        }
    }

    struct Outcome {
        bool ended = false;
        bool failed = false;
    } outcome;
    g_signal_connect(view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                static_cast<Outcome*>(data)->ended = true;
        }),
        &outcome);
    g_signal_connect(view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) -> gboolean {
            static_cast<Outcome*>(data)->failed = true;
            return FALSE;
        }),
        &outcome);
    for (auto _ : state) {
        outcome = {};
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "widget:///index.html");
        if (!runUntil([&] { return outcome.ended; }) || outcome.failed) {
            state.SkipWithError("the page did not load");
            break;
        }
    }
    g_signal_handlers_disconnect_by_data(view, &outcome);
    gtk_widget_destroy(window);
}

} // namespace

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
void BareWebKit(benchmark::State& state) { bareLoads(state, false); }
void BareWebKitWithEngineScripts(benchmark::State& state) { bareLoads(state, true); }

BENCHMARK(BareWebKitWithEngineScripts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BareWebKit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
