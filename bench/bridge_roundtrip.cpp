// Bridge round trips, 2,000 per iteration, side by side in one run:
//   - EngineAsync: page call (script message "kiv"), dispatch to a module method queued on the
//     main loop, the module's final answer, the page callback, the next call;
//   - BareWebKitAsync: the same loop written directly on WebKitGTK: a script message handler that
//     evaluates the callback script;
//   - EngineSync / BareWebKitSync: 2,000 synchronous calls through the prompt "xq://?", answered
//     by the engine's dispatch or directly from WebKit's "script-dialog" signal;
//   - EngineSyncDispatchOnly: the engine's part of one synchronous call alone (its prompt handler
//     answering the text), without the processes' round trip: nanoseconds per call.
// Times are wall-clock milliseconds per 2,000 calls; the items/s counter is calls per second.
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY is
// unset (by hand: xvfb-run -a build-bench/bench/bench_bridge_roundtrip).

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "bench/BenchSupport.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"
#include "platform/web/UIDelegate.h"
#include "XQEngine/bridge/XQWKWebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Used as the bound of the page's loop, the count the async benchmarks wait for and the factor for
// the items counter, so the three stay equal. A wait for more calls than the loop makes would end
// in a time-out.
constexpr int callsPerIteration = 2000;
// Applies to each wait separately: one iteration's 2,000 calls must finish within it, or the
// benchmark reports a stall.
constexpr double limitSeconds = 60;

// Links the module to the benchmark, which holds no pointer to the module instance answering the
// page. EngineAsync sets it to zero before each iteration and watches it while the main loop runs.
int& answeredCalls()
{
    static int count = 0;
    return count;
}

class BenchModule : public XQModule {
public:
    // Counts before it answers, so the wait in EngineAsync can end while the last callback is
    // still on its way to the page. That callback only finds i at 2000, fails `i++ < n` and starts
    // no further call.
    void jsmethod_ping(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        ++answeredCalls();
        context->callbackWithRet(base::Value { { "n", answeredCalls() } }, std::nullopt, true);
    }
    // Returns its answer directly instead of going through the context's callback. The "n" it
    // sends back is what syncLoop adds up.
    base::Value jsmethod_sync_echo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        return { { "n", integerValue(context->param()) } };
    }

private:
    // Gives 0 when "i" is missing or no integer: {"i":5} gives 5, {"i":"5"} gives 0. The
    // `contains` test comes first so that the const lookup runs only for a key that exists.
    static int64_t integerValue(const base::Value& param)
    {
        return param.contains("i") && param["i"].is_number_integer() ? param["i"].get<int64_t>() : 0;
    }
};

} // namespace

// The page's `bench.ping` and `bench.echo` end up at these two entries. Renaming a method here
// means changing the page loops and the prompt text in EngineSyncDispatchOnly as well.
XQ_REGISTER_CLASS(BenchModule, XQModule)
{
    cls.instanceMethod("jsmethod_ping:", &BenchModule::jsmethod_ping);
    cls.instanceMethod("jsmethod_sync_echo:", &BenchModule::jsmethod_sync_echo);
}

namespace {

// Both sides load this same document, the engine as the widget's index.html and the bare view from
// memory, so page content makes no difference between them.
const char* pageHTML = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>bench</body></html>";

// The loops, for the engine's kiv object and for the bare page's own bridge.
const char* engineLoops = R"(
var bench = kiv.require('bench');
function asyncLoop(n) { var i = 0; (function next() { if (i++ < n) bench.ping({}, next); })(); }
function syncLoop(n) { var sum = 0; for (var i = 0; i < n; ++i) sum += bench.echo({ i: i }).n; return sum; }
0;)";

// Each ping stores its callback under a fresh id and posts that id; the native side then calls
// `bare.callback` with it. A final answer removes the entry before the callback runs, so the table
// does not grow over thousands of calls. The closing `0;` makes the script's result a number
// instead of the last function assigned.
const char* bareScript = R"(
var bare = { callbacks: {}, next: 1 };
bare.callback = function (id, ret, err, final) { var f = bare.callbacks[id]; if (final) delete bare.callbacks[id]; if (f) f(ret, err); };
bare.ping = function (cb) { var id = bare.next++; bare.callbacks[id] = cb;
    window.webkit.messageHandlers.bare.postMessage({ moduleName: 'bench', moduleMethodName: 'ping', cbId: id, param: {} }); };
bare.echo = function (param) { var a = prompt('xq://?' + JSON.stringify({ moduleName: 'bench', moduleMethodName: 'echo', param: param, sync: true }));
    return JSON.parse(a).value; };
function asyncLoop(n) { var i = 0; (function next() { if (i++ < n) bare.ping(next); })(); }
function syncLoop(n) { var sum = 0; for (var i = 0; i < n; ++i) sum += bare.echo({ i: i }).n; return sum; }
0;)";

// Keeps the main loop turning while it waits, since page messages, dialogs and script results are
// delivered there; a plain blocking wait would stop them. Callers take false as a time-out.
bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

std::optional<std::string> enginesScriptsFolder()
{
    std::string folder = XQ_ENGINE_SCRIPTS_DIR;
    return std::filesystem::exists(folder + "/base.js") ? std::optional<std::string>(folder) : std::nullopt;
}

// Once: a throw-away sandbox and bundle with the engine scripts, the module list and a widget.
std::shared_ptr<XQWidget> benchWidget()
{
    // The first outcome is kept, a null one included, so later benchmarks in the same process do
    // not try the setup again.
    static std::shared_ptr<XQWidget> widget = []() -> std::shared_ptr<XQWidget> {
        auto scripts = enginesScriptsFolder();
        if (!scripts || !web::WebView::isAvailable())
            return nullptr;
        // The module list ties the name "bench", which the page passes to `kiv.require`, to the
        // class name registered above; both strings must match their counterparts.
        return bench::makeBenchWidget(*scripts,
            { "com.xq.bench", "A0000000000043", "index.html", std::string(pageHTML),
                std::string(R"([{"name": "bench", "class": "BenchModule"}])") });
    }();
    return widget;
}

// Returns null only after marking the benchmark as skipped, so callers simply return. Otherwise
// the page is loaded and asked to define its loop functions before any timing begins.
std::shared_ptr<KIVWebView> enginePage(benchmark::State& state)
{
    auto widget = benchWidget();
    if (!widget) {
        state.SkipWithError("needs a display (xvfb-run -a) and the build's engine scripts");
        return nullptr;
    }
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    std::string index = widget->filePathInWidget("index.html");
    auto page = KIVWebView::initWithFrame(
        ui::Rect(0, 0, 375, 667), base::Value({ { "url", index } }), context, std::nullopt);
    page->setUrl("file://" + index);
    // Empty means still loading, false failed and true loaded.
    std::optional<bool> outcome;
    page->startLoadWithCompletion([&](bool success, const auto&) { outcome = success; });
    // Waits for the engine's script as well as the load, because engineLoops needs the `kiv`
    // object. `*outcome` is read only after the wait succeeded, when it is known to hold a value.
    if (!runUntil([&] { return outcome.has_value() && page->didLoadScript(); }) || !*outcome) {
        state.SkipWithError("the page did not load");
        return nullptr;
    }
    bool ready = false;
    // Waiting for this evaluation keeps the set-up of the loops out of the first timed iteration.
    page->evaluateJavaScript(engineLoops, [&](const base::Value&, const auto&) { ready = true; });
    runUntil([&] { return ready; });
    return page;
}

void EngineAsync(benchmark::State& state)
{
    auto page = enginePage(state);
    if (!page)
        return;
    for (auto _ : state) {
        // Must come before the loop starts: a count left at 2000 by the previous iteration would
        // end the wait at once.
        answeredCalls() = 0;
        // One script starts the whole chain. Each callback makes the next call, so one call is in
        // flight at a time and the time measured is the sum of 2,000 round trips.
        page->evalJs("asyncLoop(" + std::to_string(callsPerIteration) + ");");
        if (!runUntil([] { return answeredCalls() >= callsPerIteration; })) {
            state.SkipWithError("the loop stalled");
            break;
        }
    }
    // Three iterations, for example, count as 6,000 items, from which the library derives calls
    // per second.
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
    page->dispose();
}

void EngineSync(benchmark::State& state)
{
    auto page = enginePage(state);
    if (!page)
        return;
    for (auto _ : state) {
        bool done = false;
        // The script's completion is enough to wait for: syncLoop returns only after each prompt
        // has been answered, and the main loop run by the wait is what lets those answers happen.
        page->evaluateJavaScript("syncLoop(" + std::to_string(callsPerIteration) + ")",
            [&](const base::Value&, const auto&) { done = true; });
        if (!runUntil([&] { return done; })) {
            state.SkipWithError("the loop stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
    page->dispose();
}

// WebKitGTK alone ------------------------------------------------------------------------------

struct BarePage {
    // The window contains the view, so destroying the window takes the view with it. The struct's
    // address is handed to the signal handlers, which is why it lives on the heap and must not
    // move.
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    // Serves both as the progress count BareWebKitAsync waits on and as the "n" sent back to the
    // page.
    int answered = 0;
};

void onBareMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* page = static_cast<BarePage*>(data);
    // The body is borrowed from `result` and is not released here, whereas the property read from
    // it is a new reference that must be.
    JSCValue* body = webkit_javascript_result_get_js_value(result);
    JSCValue* idValue = jsc_value_object_get_property(body, "cbId");
    int id = jsc_value_to_int32(idValue);
    g_object_unref(idValue);
    ++page->answered;
    // For id 7 and the third answer this gives `bare.callback(7, JSON.parse("{\"n\":3}"),
    // undefined, 1);`. The last argument marks the answer as final, so the page drops its stored
    // callback.
    std::string script = "bare.callback(" + std::to_string(id)
        + ", JSON.parse(\"{\\\"n\\\":" + std::to_string(page->answered) + "}\"), undefined, 1);";
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(page->view), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Returning FALSE leaves other dialog types to WebKit's default handling; TRUE tells it that the
// prompt has been dealt with.
gboolean onBareDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT)
        return FALSE;
    std::string text = webkit_script_dialog_get_message(dialog);
    // {"moduleName":"bench",...,"param":{"i":N},...}: answer {"value":{"n":N}}.
    size_t at = text.find("\"i\":");
    // Cuts the digits out without parsing the JSON. The key `"i":` is four characters long, so in
    // `"i":5}` the number starts at `at + 4` and stops before the brace, giving "5". Without the
    // key the answer is 0.
    std::string number
        = at == std::string::npos ? "0" : text.substr(at + 4, text.find_first_of(",}", at + 4) - at - 4);
    std::string answer = "{\"value\":{\"n\":" + number + "}}";
    webkit_script_dialog_prompt_set_text(dialog, answer.c_str());
    return TRUE;
}

std::unique_ptr<BarePage> barePage(benchmark::State& state)
{
    // The widget is not used for the bare page; asking for it makes both sides skip under the same
    // conditions.
    if (!benchWidget()) {
        state.SkipWithError("needs a display (xvfb-run -a) and the build's engine scripts");
        return nullptr;
    }
    auto page = std::make_unique<BarePage>();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    page->view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
        web::WebContext::shared().webkitContext(), "user-content-manager", content, nullptr));
    // The view holds its own reference to the content manager, so `content` stays usable below for
    // as long as the view exists.
    g_object_unref(content);
    page->window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(page->window), 375, 667);
    gtk_container_add(GTK_CONTAINER(page->window), page->view);
    gtk_widget_show_all(page->window);
    // Connected before the handler is registered, so no message can arrive unheard. The signal
    // detail, the registered name and `messageHandlers.bare` in the script must be the same word.
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(onBareMessage), page.get());
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    g_signal_connect(page->view, "script-dialog", G_CALLBACK(onBareDialog), page.get());

    bool loaded = false;
    gulong handler = g_signal_connect(page->view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*>(data) = true;
        }),
        &loaded);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(page->view), pageHTML, "http://bench.localhost/");
    runUntil([&] { return loaded; });
    // The handler writes to `loaded` on this stack frame, so it has to be gone before the function
    // returns.
    g_signal_handler_disconnect(page->view, handler);
    bool ready = false;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(page->view), bareScript, -1, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &ready);
    runUntil([&] { return ready; });
    return page;
}

// Disconnects the view's handlers that carry this page before destroying the window, so none of
// them runs during the teardown. The struct itself is freed later by the caller's unique_ptr.
void closeBarePage(BarePage& page)
{
    g_signal_handlers_disconnect_by_data(page.view, &page);
    gtk_widget_destroy(page.window);
}

void BareWebKitAsync(benchmark::State& state)
{
    auto page = barePage(state);
    if (!page)
        return;
    std::string loop = "asyncLoop(" + std::to_string(callsPerIteration) + ");";
    for (auto _ : state) {
        // Reset first for the same reason as in EngineAsync; the wait likewise ends when the last
        // message is counted, not when its callback has run.
        page->answered = 0;
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(page->view), loop.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!runUntil([&] { return page->answered >= callsPerIteration; })) {
            state.SkipWithError("the loop stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
    closeBarePage(*page);
}

void BareWebKitSync(benchmark::State& state)
{
    auto page = barePage(state);
    if (!page)
        return;
    std::string loop = "syncLoop(" + std::to_string(callsPerIteration) + ")";
    for (auto _ : state) {
        bool done = false;
        // The flag is set when the whole synchronous loop has returned, with onBareDialog
        // answering its prompts in the meantime.
        webkit_web_view_evaluate_javascript(
            WEBKIT_WEB_VIEW(page->view), loop.c_str(), -1, nullptr, nullptr, nullptr,
            +[](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
        if (!runUntil([&] { return done; })) {
            state.SkipWithError("the loop stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
    closeBarePage(*page);
}

} // namespace

// Wall-clock time is needed because much of the work happens in WebKit's web process, which this
// process's CPU time would leave out. Each benchmark runs for at least 3 seconds.
BENCHMARK(EngineAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BareWebKitAsync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(EngineSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BareWebKitSync)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

namespace {

// The engine's own share of a synchronous call: the page dialog handler of the engine's web view
// answering one prompt text, without WebKit's round trip between the processes.
void EngineSyncDispatchOnly(benchmark::State& state)
{
    auto page = enginePage(state);
    if (!page)
        return;
    auto view = page->wkWebView();
    auto delegate = view->uiDelegate();
    web::ScriptDialog dialog;
    dialog.type = web::ScriptDialogType::Prompt;
    // Calls the same module method as syncLoop, but with a fixed argument, so each iteration
    // dispatches identical text.
    dialog.message = R"(xq://?{"className":"BenchModule","moduleName":"bench","moduleMethodName":"echo",)"
                     R"("param":{"i":5},"cbId":0,"sync":true,"isProperty":false,"newMode":true})";
    size_t answered = 0;
    // The main loop is not run here, so only answers given during the call itself, or at the
    // latest before the check below, are counted.
    for (auto _ : state)
        delegate->runJavaScriptPrompt(*view, dialog, [&](std::optional<std::string> answer) { answered += answer ? 1 : 0; });
    // Compares answers with iterations, so that a prompt left without a text cannot pass as a fast
    // call.
    if (answered != static_cast<size_t>(state.iterations()))
        state.SkipWithError("a prompt was not answered");
    page->dispose();
}

} // namespace

// Keeps the library's defaults, nanoseconds and CPU time, as one call is short and its handler is
// called directly in this process.
BENCHMARK(EngineSyncDispatchOnly);
