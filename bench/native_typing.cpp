// Typing 1,000 characters into a textarea whose page listens to "input", one keystroke at a time,
// timed from the key to the page's listener having reported the new length to native code:
//   - NativeKeyboard: a native (".qnt") page's textarea, each key typed through the keyboard model
//     (ui::Keyboard::typeText, what the on-screen keyboard does);
//   - NativeWindowKeys: the same page, each key a GDK key press and release handed to the program
//     window's key path (host::KeyTyping: GTK's input method, then the keyboard model);
//   - WebKitKeys: a WebKitGTK page's <textarea>, each key a GDK key press and release sent to the
//     web view's widget (as the program window forwards keys to a focused page).
// The listener reports the same way on both sides: the native page's listener sets the text of a
// text component (read back after each key), the web page's listener posts the length to a script
// message handler, and the next key goes only once that message has arrived. The native page
// fires "input" synchronously inside the key's handling; WebKit's key travels to its web process
// and the message back, so its time includes that round trip, as a page there always pays it.
// Counters: "median_ms" and "worst_ms" per keystroke (wall clock, each timed on its own), and
// "first100_ms" and "last100_ms", the medians of the first and the last hundred keystrokes (how
// the time follows the length of the text).
//
// Web views need a display: xvfb-run -a build-bench/bench/bench_native_typing.

#include "XQEngine/bridge/XQPageContext.h"
#include "bench/FrameBench.h"
#include "bench/NativeBenchWidget.h"
#include "bench/WebKitBenchPage.h"
#include "native/components/lists/QNTTextView.h"
#include "native/components/lists/QNTTextareaComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageView.h"
#include "platform/base/RunLoop.h"
#include "platform/host/KeyTyping.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double limitSeconds = 60;
constexpr int keyCount = 1000;
constexpr double pageWidth = 375;
constexpr double pageHeight = 667;

// The letter of keystroke `index` (0-based): a to z, a space after every seventh.
guint keyvalFor(int index)
{
    return index % 8 == 7 ? GDK_KEY_space : GDK_KEY_a + index % 26;
}

// A press and a release of `keyval` for `window`, handed one after the other to `deliver`.
void sendKey(GdkWindow* window, guint keyval, const std::function<void(GdkEvent*)>& deliver)
{
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(window));
        event->key.send_event = TRUE;
        event->key.keyval = keyval;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, keyboard);
        deliver(event);
        gdk_event_free(event);
    }
}

// FrameTimes' median and worst, and the medians of the first and last hundred keystrokes.
void report(benchmark::State& state, bench::FrameTimes& times)
{
    if (times.ms.size() < 200)
        return;
    auto median = [](std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
        std::vector<double> slice(from, to);
        std::sort(slice.begin(), slice.end());
        return slice[slice.size() / 2];
    };
    const auto& ms = times.ms;
    state.counters["first100_ms"] = median(ms.cbegin(), ms.cbegin() + 100);
    state.counters["last100_ms"] = median(ms.cend() - 100, ms.cend());
    times.report(state, 0);
    state.counters.erase("rss_mib");
}

// The native page ------------------------------------------------------------------------------------------

const char* const nativePageScript = R"(page.onStart(function () {
  var body = document.createElement('body');
  var note = document.createElement('textarea', { id: 'note', style: 'height: 300px; font-size: 16px' });
  var length = document.createElement('text', { id: 'length', text: '0' });
  note.addEventListener('input', function (event) {
    length.setAttribute('text', String(event.detail.value.length));
  });
  body.appendChild(note);
  body.appendChild(length);
  document.contentLoaded();
});
)";

struct NativePage {
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<QNTPageView> page;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<QNTTextareaComponent> note;
    std::shared_ptr<QNTComponent> length;
    GtkWidget* keyWindow = nullptr;
    std::unique_ptr<host::KeyTyping> typing;
};

NativePage& nativePage()
{
    static NativePage page;
    return page;
}

bool makeNativePage()
{
    auto widget = bench::nativeBenchWidget(XQ_ENGINE_SCRIPTS_DIR);
    if (!widget)
        return false;
    auto& native = nativePage();
    native.context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    native.page = QNTPageView::create(ui::Rect(0, 0, pageWidth, pageHeight), native.context);
    native.window = std::make_shared<ui::Window>(ui::Rect(0, 0, pageWidth, pageHeight));
    native.window->makeKeyAndVisible();
    native.window->addSubview(native.page->pageView());
    native.page->loadHTMLString(nativePageScript, "file://" + widget->folderPath() + "/index.qnt");
    bool shown = base::RunLoop::main().runUntil(
        [&] {
            auto manager = native.page->componentManager();
            native.note = std::dynamic_pointer_cast<QNTTextareaComponent>(manager->_componentForId("note"));
            native.length = manager->_componentForId("length");
            return native.page->loadFinished() && native.note && native.length;
        },
        limitSeconds);
    if (!shown)
        return false;
    native.page->pageView()->layoutIfNeeded();
    // The program window's keys: an offscreen GTK window stands in for it.
    if (web::WebView::isAvailable()) {
        native.keyWindow = gtk_offscreen_window_new();
        gtk_widget_show(native.keyWindow);
        native.typing = std::make_unique<host::KeyTyping>();
        native.typing->attach(native.keyWindow);
    }
    return true;
}

std::string reportedLength()
{
    auto text = nativePage().length->getAttribute("text");
    return text && text->is_string() ? text->get<std::string>() : std::string();
}

// Types `keyCount` keys into the native textarea with `type` (the key's index), timing each.
void typeIntoNative(benchmark::State& state, const std::function<void(int)>& type)
{
    auto& native = nativePage();
    bench::FrameTimes times;
    for (auto _ : state) {
        native.note->textView()->setText("");
        if (!native.note->textView()->becomeFirstResponder()) {
            state.SkipWithError("the textarea did not take the keyboard");
            return;
        }
        for (int key = 0; key < keyCount; ++key) {
            times.ms.push_back(bench::timeMs([&] { type(key); }));
            if (reportedLength() != std::to_string(key + 1)) {
                state.SkipWithError(("the page's listener reported " + reportedLength() + " after key "
                    + std::to_string(key + 1))
                                        .c_str());
                return;
            }
        }
        native.note->textView()->resignFirstResponder();
        base::RunLoop::main().runUntil([] { return false; }, 0.05);
    }
    report(state, times);
}

void NativeKeyboard(benchmark::State& state)
{
    if (!nativePage().note) {
        state.SkipWithError("the native page did not show (build the xqenginescripts target)");
        return;
    }
    typeIntoNative(state, [](int key) {
        gunichar character = gdk_keyval_to_unicode(keyvalFor(key));
        char bytes[6];
        int size = g_unichar_to_utf8(character, bytes);
        ui::Keyboard::shared().typeText(std::string(bytes, size));
    });
}

void NativeWindowKeys(benchmark::State& state)
{
    auto& native = nativePage();
    if (!native.note || !native.typing) {
        state.SkipWithError("the native page did not show, or there is no display (xvfb-run -a)");
        return;
    }
    GdkWindow* window = gtk_widget_get_window(native.keyWindow);
    typeIntoNative(state, [&](int key) {
        sendKey(window, keyvalFor(key), [&](GdkEvent* event) { native.typing->key(event); });
    });
}

// WebKitGTK --------------------------------------------------------------------------------------------------

const char* const webPageHtml = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; font: 16px sans-serif; } textarea { width: 100%; height: 300px; font-size: 16px; }
</style></head><body><textarea id="note"></textarea><script>
var note = document.getElementById('note');
note.addEventListener('input', function () {
  window.webkit.messageHandlers.typing.postMessage(note.value.length);
});
</script></body></html>)";

struct WebTyping {
    std::unique_ptr<bench::WebPage> page;
    int reported = -1;
};

WebTyping& webTyping()
{
    static WebTyping typing;
    return typing;
}

void onTypingMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    webTyping().reported = jsc_value_is_number(value) ? jsc_value_to_int32(value) : -1;
}

bool makeWebPage()
{
    auto& typing = webTyping();
    typing.page = bench::makeWebPage(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    if (!typing.page)
        return false;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(typing.page->view));
    g_signal_connect(content, "script-message-received::typing", G_CALLBACK(onTypingMessage), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "typing");
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(typing.page->view), webPageHtml, "file:///bench/");
    bool loaded = base::RunLoop::main().runUntil(
        [&] { return typing.page->finished || typing.page->failed; }, limitSeconds);
    return loaded && !typing.page->failed;
}

void WebKitKeys(benchmark::State& state)
{
    auto& typing = webTyping();
    if (!typing.page || !typing.page->finished) {
        state.SkipWithError("the web page did not load (a display is needed: xvfb-run -a)");
        return;
    }
    GtkWidget* view = typing.page->view;
    auto& loop = base::RunLoop::main();
    bench::FrameTimes times;
    for (auto _ : state) {
        gtk_widget_grab_focus(view);
        if (bench::evaluateNumber(*typing.page, "note.value = ''; note.focus(); note.value.length") != 0) {
            state.SkipWithError("the page did not answer");
            return;
        }
        typing.reported = 0;
        for (int key = 0; key < keyCount; ++key) {
            bool answered = true;
            times.ms.push_back(bench::timeMs([&] {
                sendKey(gtk_widget_get_window(view), keyvalFor(key), [&](GdkEvent* event) {
                    gtk_widget_event(view, event);
                });
                answered = loop.runUntil([&] { return typing.reported == key + 1; }, limitSeconds);
            }));
            if (!answered) {
                state.SkipWithError(("the page's listener reported " + std::to_string(typing.reported)
                    + " after key " + std::to_string(key + 1))
                                        .c_str());
                return;
            }
        }
    }
    report(state, times);
}

} // namespace

BENCHMARK(NativeKeyboard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NativeWindowKeys)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WebKitKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!makeWebPage())
        std::fprintf(stderr, "native_typing: the web page did not load\n");
    if (!makeNativePage())
        std::fprintf(stderr, "native_typing: the native page did not show\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
