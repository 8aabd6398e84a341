/*
 * Runs one WebKitGTK page inside the toolkit's view tree and keeps the two sides in step.
 * Construction builds the widget with its settings, signals and host when a display is available;
 * otherwise m_webView stays null, and the methods check for that before they call WebKit. Loads,
 * scripts and settings go down to WebKit, and answers come back as script messages through
 * dispatchScriptMessage, as state differences through updateObservedProperties and as completions
 * of asynchronous calls. Posted tasks and completions share a Lifeline whose pointer close()
 * clears, so a late one finds no view and stops. After close() a view takes no further loads, and
 * the order of the steps in it matters.
 */
#include "platform/web/WebView.h"

#include "platform/base/GRef.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"
#include "platform/web/PageScrollBridge.h"
#include "platform/web/WebViewHost.h"
#include "platform/web/WebViewSignals.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace web {

namespace {

    using UserScriptPtr = base::Owned<WebKitUserScript, webkit_user_script_unref>;
    using ui::CairoPtr;
    using ui::SurfacePtr;

    // The view's own scripts (the scroll model's reports and the focus reports), in every page.
    void addPrivateScripts(WebKitWebView* view, const std::string& focusScript)
    {
        // Both scripts go into the top frame alone, so a page inside an iframe does not report its
        // own scrolling or focus as the view's. They run at document start, before the page's own
        // scripts. The content manager holds its own reference to each, so the local owners can
        // drop theirs.
        UserScriptPtr script(
            webkit_user_script_new(PageScrollBridge::script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
        UserScriptPtr focus(webkit_user_script_new(focusScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), focus.get());
    }

    // Counts up before returning, so the first view gets 1 and 0 is not handed out.
    // createWebKitView stores the number as a pointer on the widget, where 0 would look the same
    // as no data at all.
    uint64_t nextIdentifier()
    {
        static std::atomic<uint64_t> counter { 0 };
        return ++counter;
    }

    // Accepts ASCII names that can follow a dot in JavaScript, as in
    // window.webkit.messageHandlers.kiv: "kiv" and "_a1" pass, while "1a", "my-handler" and the
    // empty name do not. Reserved words are not checked for.
    bool isScriptIdentifier(const std::string& name)
    {
        if (name.empty())
            return false;
        auto start
            = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
        auto rest = [&](char c) { return start(c) || (c >= '0' && c <= '9'); };
        return start(name[0]) && std::all_of(name.begin() + 1, name.end(), rest);
    }

    // An address WebKit can be asked to load: a scheme, and nothing that cannot be in a URL.
    bool isLoadableURL(const std::string& url)
    {
        if (url.empty() || !g_uri_peek_scheme(url.c_str()))
            return false;
        // The cast matters where char is signed: bytes of UTF-8 text above 0x7F would be negative
        // there and count as control characters. With it, just the space and the codes below it
        // are refused.
        return std::none_of(
            url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    }

    WebError noDisplayError(const std::string& url)
    {
        return WebError::make(URLErrorDomain, URLError::Unknown, "web views need a display", url);
    }

    // The result of one asynchronous call: the view's lifeline and the caller's completion.
    template <class Completion> struct AsyncCall {
        // Held as void because Lifeline is a private type of WebView that this template cannot
        // name. The callbacks, written inside WebView's methods, cast it back.
        std::shared_ptr<void> lifeline;
        Completion completion;
    };

    // WebKit sets JavaScriptCore up for the process itself when its web context class is first
    // made. When the process had made a JavaScriptCore context of its own before (a native page
    // opened before any web view), the loads of its first web view never finished: the class is
    // made before the process's first context.
    [[maybe_unused]] const bool webKitBeforeScriptContexts = [] {
        // Taking a reference to the class runs its initialiser, which is the effect wanted here;
        // the reference itself is given back at once. The plus sign turns the lambda into a plain
        // function pointer.
        js::Context::setBeforeFirstContext(
            +[] { g_type_class_unref(g_type_class_ref(webkit_web_context_get_type())); });
        return true;
    }();

} // namespace

bool WebView::isAvailable()
{
    // Worked out on the first call and kept for the life of the process, so a display that turns
    // up later does not change the answer. gtk_init_check reports a missing display by its result,
    // where gtk_init would end the process.
    static const bool available = [] {
        // GTK must not switch the process's locale: numbers would be written with commas.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) == TRUE;
    }();
    return available;
}

// Sets up the scroll model and the context registration even without a display, so scrollView()
// and the user agent getters still answer. The scroll view is not added as a subview yet, because
// no shared_ptr owns this object while its constructor runs.
WebView::WebView(const ui::Rect& frame, const WebViewSettings& settings)
    : ui::View(frame)
    , m_identifier(nextIdentifier())
    , m_settings(settings)
    , m_lifeline(std::make_shared<Lifeline>())
{
    m_lifeline->view = this;
    setOpaque(false);
    m_scrollView = ui::ScrollView::create(ui::Rect(0, 0, frame.width(), frame.height()));
    m_scrollView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_scrollBridge = std::make_shared<PageScrollBridge>(*this);
    m_scrollView->setDelegate(m_scrollBridge);
    WebContext::shared().addClient(this);
    if (isAvailable())
        createWebKitView();
}

WebView::~WebView()
{
    close();
}

// The order counts: applySettings and applyUserAgent reach the settings through m_webView, and
// installPrivateContent registers its handlers through m_signals. The host takes the widget last,
// when the private scripts and handlers are already in place for the first document.
void WebView::createWebKitView()
{
    auto content = base::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto webSettings = base::GRef<WebKitSettings>::adopt(webkit_settings_new());
    m_webView = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", WebContext::shared().webkitContext(),
            "user-content-manager", content.get(), "settings", webSettings.get(), nullptr));
    // A new widget comes with a floating reference. Sinking it makes the reference this view's
    // own, and close() gives that one back.
    g_object_ref_sink(m_webView);
    g_object_set_data(G_OBJECT(m_webView), "xq-web-view-id",
        reinterpret_cast<gpointer>(static_cast<uintptr_t>(m_identifier)));
    m_cancellable = g_cancellable_new();
    applySettings();
    applyUserAgent();
    m_signals = std::make_unique<WebViewSignals>(*this, m_webView);
    installPrivateContent();
    // Recorded together with the attach, so syncHostSize has nothing to do until the bounds really
    // change.
    m_hostSize = bounds().size;
    m_host = WebViewHost::factory()(*this);
    m_host->attach(GTK_WIDGET(m_webView), m_hostSize);
}

// Registers the two internal handlers directly with the signals, not in m_messageHandlers.
// addScriptMessageHandler and removeScriptMessageHandler refuse these names, and
// dispatchScriptMessage picks them out before it looks in the map.
void WebView::installPrivateContent()
{
    m_signals->registerMessageHandler(PageScrollBridge::messageHandlerName);
    m_signals->registerMessageHandler(pageFocusHandlerName());
    addPrivateScripts(m_webView, pageFocusScript());
}

// Flags the view closed first, so a call that comes back here from one of the later steps returns
// at once. The lifeline is cleared before anything is cancelled, so completions that the
// cancelling sets off find no view and are not passed on. Signals and host go before the reference
// to the widget, which they work on.
void WebView::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_lifeline->view = nullptr;
    editableElementDidBlur();
    WebContext::shared().removeClient(this);
    m_scrollBridge->detach();
    if (m_webView) {
        // Pending dialogs first: the page's script waits for them.
        m_signals->finishPendingDialogs();
        // A cancelled call still runs its callback, with an error. That callback frees its
        // AsyncCall and then stops at the cleared lifeline.
        g_cancellable_cancel(m_cancellable);
        m_signals->disconnectAll();
        webkit_web_view_stop_loading(m_webView);
        m_host->detach();
        m_host.reset();
        m_signals.reset();
        g_object_unref(m_webView);
        m_webView = nullptr;
        g_object_unref(m_cancellable);
        m_cancellable = nullptr;
    }
    // Handlers and observers may hold their owners: let them go now, not with this view.
    m_messageHandlers.clear();
    m_propertyObservers.clear();
    m_navigationDelegate.reset();
    m_uiDelegate.reset();
}

// Loading

void WebView::loadRequest(const URLRequest& request)
{
    if (m_closed)
        return;
    if (!m_webView) {
        failLoadSoon(noDisplayError(request.url));
        return;
    }
    if (!isLoadableURL(request.url)) {
        failLoadSoon(WebError::make(URLErrorDomain, URLError::BadURL, "bad URL", request.url));
        return;
    }
    // The bounds may have changed since the last layout pass, so the widget gets the current size
    // before the page is loaded and laid out.
    syncHostSize();
    auto webRequest = base::GRef<WebKitURIRequest>::adopt(webkit_uri_request_new(request.url.c_str()));
    // WebKit gives no header table for a request that is not HTTP, and the headers are then left
    // out. Replacing, unlike appending, leaves one value for each name.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(webRequest.get())) {
        for (const auto& [name, value] : request.headers)
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_web_view_load_request(m_webView, webRequest.get());
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    if (m_closed)
        return;
    if (!m_webView) {
        failLoadSoon(noDisplayError(baseURL));
        return;
    }
    syncHostSize();
    // The text goes over as a C string, so it ends at its first NUL character. loadData passes a
    // length and has no such limit.
    webkit_web_view_load_html(m_webView, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebView::loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
    const std::string& textEncodingName, const std::string& baseURL)
{
    if (m_closed)
        return;
    if (!m_webView) {
        failLoadSoon(noDisplayError(baseURL));
        return;
    }
    syncHostSize();
    // g_bytes_new copies the data, so the caller's vector need not outlive this call while WebKit
    // loads.
    base::GBytesPtr bytes(g_bytes_new(data.data(), data.size()));
    webkit_web_view_load_bytes(m_webView, bytes.get(), mimeType.empty() ? nullptr : mimeType.c_str(),
        textEncodingName.empty() ? nullptr : textEncodingName.c_str(),
        baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebView::reload()
{
    if (m_webView)
        webkit_web_view_reload(m_webView);
}

void WebView::reloadFromOrigin()
{
    if (m_webView)
        webkit_web_view_reload_bypass_cache(m_webView);
}

void WebView::stopLoading()
{
    if (m_webView)
        webkit_web_view_stop_loading(m_webView);
}

void WebView::goBack()
{
    if (m_webView)
        webkit_web_view_go_back(m_webView);
}

void WebView::goForward()
{
    if (m_webView)
        webkit_web_view_go_forward(m_webView);
}

bool WebView::canGoBack() const
{
    return m_webView && webkit_web_view_can_go_back(m_webView);
}

bool WebView::canGoForward() const
{
    return m_webView && webkit_web_view_can_go_forward(m_webView);
}

bool WebView::isLoading() const
{
    return m_webView && webkit_web_view_is_loading(m_webView);
}

std::string WebView::url() const
{
    return m_webView ? textOf(webkit_web_view_get_uri(m_webView)) : std::string();
}

std::string WebView::title() const
{
    return m_webView ? textOf(webkit_web_view_get_title(m_webView)) : std::string();
}

double WebView::estimatedProgress() const
{
    return m_webView ? webkit_web_view_get_estimated_load_progress(m_webView) : 0;
}

double WebView::zoomLevel() const
{
    return m_webView ? webkit_web_view_get_zoom_level(m_webView) : 1;
}

// Posts the failure so that the caller of the load method returns before its delegate hears of it.
// The delegate is looked up when the task runs, so one set just after the load call is still told.
// m_loadFailed and the observed properties are left alone, unlike in reportLoadFailure.
void WebView::failLoadSoon(const WebError& error)
{
    base::post([lifeline = m_lifeline, error] {
        WebView* view = lifeline->view;
        if (!view)
            return;
        if (auto delegate = view->navigationDelegate())
            delegate->didFailProvisionalNavigation(*view, error);
    });
}

void WebView::reportLoadFailure(const WebError& error, bool provisional)
{
    // Set before the delegate is told, so whatever the delegate does runs with the flag already
    // up. Property observers hear of the new state after the delegate.
    m_loadFailed = true;
    if (auto delegate = navigationDelegate()) {
        if (provisional)
            delegate->didFailProvisionalNavigation(*this, error);
        else
            delegate->didFailNavigation(*this, error);
    }
    updateObservedProperties();
}

void WebView::reloadAfterTrust(const std::string& address)
{
    // Not from inside WebKit's signal: the failed load finishes first.
    base::post([lifeline = m_lifeline, address] {
        if (WebView* view = lifeline->view)
            view->loadURL(address);
    });
}

void WebView::replaceWithEmptyDocument()
{
    base::post([lifeline = m_lifeline] {
        if (WebView* view = lifeline->view; view && view->m_webView)
            webkit_web_view_load_html(view->m_webView, "", "about:blank");
    });
}

// Observed properties

WebView::ObserverId WebView::addPropertyObserver(PropertyObserver observer)
{
    // An id of 0 means nothing was registered. Real ids start at 1 and are not reused, so removing
    // an old id twice cannot hit a newer observer.
    if (m_closed || !observer)
        return 0;
    ObserverId id = m_nextObserver++;
    m_propertyObservers.emplace(id, std::move(observer));
    return id;
}

void WebView::removePropertyObserver(ObserverId id)
{
    m_propertyObservers.erase(id);
}

// Reads the whole state at once, compares it with the state kept from the last call and reports
// just the differences. If progress went from 0.1 to 0.5 and nothing else moved, observers get one
// change, with 0.1 as the old value and 0.5 as the new. A call with no difference tells nobody.
void WebView::updateObservedProperties()
{
    if (m_closed)
        return;
    auto keepAlive = sharedAs<WebView>(); // an observer may drop the last reference
    ObservedState now { title(), url(), estimatedProgress(), isLoading(), canGoBack(), canGoForward() };
    // The new state is stored before anyone is told. An observer that causes another update from
    // inside its call is then compared with this state, and the same change is not reported twice.
    ObservedState before = std::exchange(m_observed, now);
    std::vector<PropertyChange> changes;
    if (now.title != before.title)
        changes.push_back({ WebViewProperty::Title, before.title, now.title });
    if (now.url != before.url)
        changes.push_back({ WebViewProperty::URL, before.url, now.url });
    if (now.progress != before.progress)
        changes.push_back({ WebViewProperty::EstimatedProgress, before.progress, now.progress });
    if (now.loading != before.loading)
        changes.push_back({ WebViewProperty::Loading, before.loading, now.loading });
    if (now.canGoBack != before.canGoBack)
        changes.push_back({ WebViewProperty::CanGoBack, before.canGoBack, now.canGoBack });
    if (now.canGoForward != before.canGoForward)
        changes.push_back({ WebViewProperty::CanGoForward, before.canGoForward, now.canGoForward });
    for (const PropertyChange& change : changes) {
        // Observers may add or remove observers, or close the view, while being told.
        auto observers = m_propertyObservers;
        for (auto& [id, observer] : observers) {
            if (m_closed)
                return;
            // The copy keeps a running observer alive even if it removes itself, and this lookup
            // skips one that an earlier observer has just removed. An observer added meanwhile is
            // not in the copy and first hears the next change in the list.
            if (m_propertyObservers.count(id))
                observer(change);
        }
    }
}

// Scripts

namespace {

    // Whether a script string holds a lone UTF-16 surrogate, at which WebKit's UTF-8 conversion of
    // it stops (keeping only what came before). The check is made once per context.
    bool holdsLoneSurrogate(JSCValue* string)
    {
        JSCContext* context = jsc_value_get_context(string);
        constexpr const char* key = "xq-lone-surrogate-check";
        auto* check = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), key));
        if (!check) {
            check = jsc_context_evaluate(context, "(function (s) { return !s.isWellFormed(); })", -1);
            if (!check || !jsc_value_is_function(check)) {
                // Without a usable check the string counts as well formed and is read from its
                // bytes. Nothing is kept on the context, so the next string tries again.
                g_clear_object(&check);
                return false;
            }
            g_object_set_data_full(G_OBJECT(context), key, check, g_object_unref);
        }
        auto answer = base::GRef<JSCValue>::adopt(
            jsc_value_function_call(check, JSC_TYPE_VALUE, string, G_TYPE_NONE));
        return answer && jsc_value_to_boolean(answer.get());
    }

} // namespace

// Other values than plain texts go through JSON, with its rules: 1.5 stays 1.5, NaN is written as
// null, and an object member holding undefined is left out. A value that cannot be written or read
// back becomes null, not an error.
base::Value WebView::valueFromJSC(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return nullptr;
    // A text is taken as it is (all of it, NUL characters too): written as JSON and read back it
    // would come out the same after two more passes over it, and a bridge call may well arrive
    // as its JSON text. Only a text with a lone surrogate goes through its JSON, which escapes the
    // lone half, so that it reads as U+FFFD and the rest of the text is kept.
    if (jsc_value_is_string(value) && !holdsLoneSurrogate(value)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        if (!bytes)
            return nullptr;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // The explicit size keeps NUL characters inside the text. Empty bytes may give a null
        // pointer, which std::string must not be built from.
        base::Value text(std::string(data ? data : "", data ? size : 0));
        g_bytes_unref(bytes);
        return text;
    }
    base::GCharPtr json(jsc_value_to_json(value, 0));
    if (!json) {
        // JSON.stringify threw (a cycle) or had nothing to write (a function).
        jsc_context_clear_exception(jsc_value_get_context(value));
        return nullptr;
    }
    base::Value result = base::parseJSON(json.get());
    // A text the parser cannot read comes back as a discarded value, which callers must not be
    // handed as if it were data.
    if (result.is_discarded())
        return nullptr;
    return result;
}

// Takes one of four ways. A closed view drops the call silently, a view without a display posts an
// error, a call without a completion runs with its result and errors unreported, and one with a
// completion waits for WebKit's callback.
void WebView::evaluateJavaScript(const std::string& script, EvaluateCompletion completion)
{
    if (m_closed)
        return;
    if (!m_webView) {
        if (completion) {
            base::post([lifeline = m_lifeline, completion = std::move(completion)] {
                if (lifeline->view)
                    completion(nullptr,
                        WebError::make(
                            ScriptErrorDomain, ScriptError::WebViewInvalidated, "web views need a display"));
            });
        }
        return;
    }
    if (!completion) {
        webkit_web_view_evaluate_javascript(m_webView, script.c_str(), static_cast<gssize>(script.size()),
            nullptr, nullptr, m_cancellable, nullptr, nullptr);
        return;
    }
    // Ownership passes to WebKit as the callback's user data. The callback puts it into a
    // unique_ptr first, so each return in it frees the record.
    auto* call = new AsyncCall<EvaluateCompletion> { m_lifeline, std::move(completion) };
    webkit_web_view_evaluate_javascript(
        m_webView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<AsyncCall<EvaluateCompletion>> pending(
                static_cast<AsyncCall<EvaluateCompletion>*>(data));
            base::GErrorPtr error;
            // The call is finished before the lifeline is looked at, so its result or error is
            // collected and released even when the view has closed meanwhile.
            auto value = base::GRef<JSCValue>::adopt(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            auto* lifeline = static_cast<Lifeline*>(pending->lifeline.get());
            if (!lifeline->view)
                return;
            if (error) {
                // Starts from a thrown exception, the usual error of WebKit's JavaScript domain. A
                // result WebKit could not hand over becomes the unsupported type, and an error of
                // another domain becomes Unknown. The original domain and code stay readable in
                // sourceDomain and sourceCode.
                int code = ScriptError::JavaScriptExceptionOccurred;
                if (error->domain == WEBKIT_JAVASCRIPT_ERROR
                    && error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)
                    code = ScriptError::JavaScriptResultTypeIsUnsupported;
                else if (error->domain != WEBKIT_JAVASCRIPT_ERROR)
                    code = ScriptError::Unknown;
                WebError failure = WebError::make(ScriptErrorDomain, code, textOf(error->message));
                failure.sourceDomain = textOf(g_quark_to_string(error->domain));
                failure.sourceCode = error->code;
                pending->completion(nullptr, failure);
                return;
            }
            // JSON has nothing to write for a function, so valueFromJSC would answer null and the
            // caller could not tell it from undefined.
            if (value && jsc_value_is_function(value.get())) {
                pending->completion(nullptr,
                    WebError::make(ScriptErrorDomain, ScriptError::JavaScriptResultTypeIsUnsupported,
                        "JavaScript execution returned a result of an unsupported type"));
                return;
            }
            base::Value converted = valueFromJSC(value.get());
            pending->completion(converted, std::nullopt);
        },
        call);
}

void WebView::addUserScript(const std::string& source, UserScriptInjectionTime time, bool mainFrameOnly)
{
    if (!m_webView)
        return;
    UserScriptPtr script(webkit_user_script_new(source.c_str(),
        mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        time == UserScriptInjectionTime::AtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                         : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(m_webView), script.get());
}

// WebKit's call empties the manager's whole list, the private scripts included. Without adding
// them back, later documents would no longer report their scrolling or focus.
void WebView::removeAllUserScripts()
{
    if (!m_webView)
        return;
    webkit_user_content_manager_remove_all_scripts(webkit_web_view_get_user_content_manager(m_webView));
    // The view's own scripts stay.
    addPrivateScripts(m_webView, pageFocusScript());
}

bool WebView::addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler)
{
    if (m_closed || !handler || !isScriptIdentifier(name) || name == PageScrollBridge::messageHandlerName
        || name == pageFocusHandlerName() || m_messageHandlers.count(name))
        return false;
    // The name is registered with WebKit first and goes into the map only when that worked, so a
    // failed name can be tried again. Without a display there are no signals, and the handler is
    // just stored.
    if (m_signals && !m_signals->registerMessageHandler(name))
        return false;
    m_messageHandlers.emplace(name, std::move(handler));
    return true;
}

void WebView::removeScriptMessageHandler(const std::string& name)
{
    // The erase also answers whether the name was known, so WebKit is asked to unregister only
    // names that were added through addScriptMessageHandler.
    if (name == PageScrollBridge::messageHandlerName || name == pageFocusHandlerName()
        || !m_messageHandlers.erase(name))
        return;
    if (m_signals)
        m_signals->unregisterMessageHandler(name);
}

void WebView::dispatchScriptMessage(const std::string& name, base::Value body)
{
    if (m_closed)
        return;
    if (name == PageScrollBridge::messageHandlerName) {
        // The report moves the scroll model, so the model is put into the view tree first if it is
        // not there yet.
        attachScrollViewIfNeeded();
        m_scrollBridge->pageDidReport(body);
        return;
    }
    if (name == pageFocusHandlerName()) {
        pageFocusDidChange(body);
        return;
    }
    auto it = m_messageHandlers.find(name);
    if (it == m_messageHandlers.end())
        return;
    // A copy: the handler may remove itself, close the view or drop it.
    auto keepAlive = sharedAs<WebView>();
    ScriptMessageHandler handler = it->second;
    handler(ScriptMessage { name, std::move(body), url() });
}

// User agent and settings

void WebView::setCustomUserAgent(const std::string& userAgent)
{
    m_customUserAgent = userAgent;
    applyUserAgent();
}

void WebView::defaultUserAgentDidChange()
{
    applyUserAgent();
}

void WebView::applyUserAgent()
{
    if (!m_webView)
        return;
    // The view's own agent wins over the context's default. With no own agent and a default of
    // "App/1" the page gets "App/1"; setting the own agent back to an empty text returns to that
    // default.
    std::string agent
        = m_customUserAgent.empty() ? WebContext::shared().defaultUserAgent() : m_customUserAgent;
    // An empty agent gives WebKit's own.
    webkit_settings_set_user_agent(
        webkit_web_view_get_settings(m_webView), agent.empty() ? nullptr : agent.c_str());
}

std::string WebView::userAgent() const
{
    if (!m_webView)
        return m_customUserAgent.empty() ? WebContext::shared().defaultUserAgent() : m_customUserAgent;
    return textOf(webkit_settings_get_user_agent(webkit_web_view_get_settings(m_webView)));
}

void WebView::setSettings(const WebViewSettings& settings)
{
    m_settings = settings;
    applySettings();
}

void WebView::applySettings()
{
    if (!m_webView)
        return;
    // This object was made for this view in createWebKitView, so changing it leaves other views
    // alone.
    WebKitSettings* settings = webkit_web_view_get_settings(m_webView);
    webkit_settings_set_enable_javascript(settings, m_settings.javaScriptEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings, m_settings.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_allow_file_access_from_file_urls(settings, m_settings.allowFileAccessFromFileURLs);
    webkit_settings_set_allow_universal_access_from_file_urls(
        settings, m_settings.allowUniversalAccessFromFileURLs);
    webkit_settings_set_enable_developer_extras(settings, m_settings.developerExtrasEnabled);
    webkit_settings_set_media_playback_requires_user_gesture(
        settings, m_settings.mediaPlaybackRequiresUserGesture);
    webkit_settings_set_media_playback_allows_inline(settings, TRUE);
    // The scroll view model animates the page's scrolling and the page follows it. WebKit's own
    // smooth scrolling (of a focused field revealed, say) went on animating after the model had
    // placed the page, and left the page and the model where its animation ended.
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(
        settings, m_settings.allowsBackForwardNavigationGestures);
    GdkRGBA background = { 1, 1, 1, 1 };
    if (m_settings.drawsTransparentBackground)
        background = { 0, 0, 0, 0 };
    webkit_web_view_set_background_color(m_webView, &background);
}

// Scroll-view model

void WebView::attachScrollViewIfNeeded()
{
    // Added once this view is owned by a shared_ptr (the toolkit needs that to link the two).
    if (m_scrollView->superview() || weak_from_this().expired())
        return;
    // The bounds may have changed since the constructor gave the scroll view its size, and the
    // autoresizing mask has no effect before it is a subview. Index 0 below puts it under the
    // subviews already there.
    m_scrollView->setFrame(ui::Rect(0, 0, bounds().width(), bounds().height()));
    insertSubview(m_scrollView, 0);
}

// Attaches the scroll view on the way out, so a caller that adds views to it finds it in the tree
// as soon as a shared_ptr owns this view. The cast is needed because a getter changes the tree
// here.
const std::shared_ptr<ui::ScrollView>& WebView::scrollView() const
{
    const_cast<WebView*>(this)->attachScrollViewIfNeeded();
    return m_scrollView;
}

std::shared_ptr<ui::ScrollViewDelegate> WebView::scrollViewOriginDelegate() const
{
    return m_scrollBridge;
}

// Moves the page's rectangle without resizing it: with a displacement of 50, a view of 375 by 667
// draws its page at y 50, still 375 by 667.
ui::Rect WebView::pageContentFrame() const
{
    return ui::Rect(0, m_scrollBridge->contentDisplacement(), bounds().width(), bounds().height());
}

// Moves the page by script and the model directly, so the model does not wait for the page's
// report. scrollPageOnly leaves the model as it is.
void WebView::scrollPageTo(const ui::Point& offset)
{
    if (m_closed)
        return;
    scrollPageOnly(offset);
    attachScrollViewIfNeeded();
    m_scrollBridge->applyOffset(*m_scrollView, offset);
}

void WebView::scrollPageOnly(const ui::Point& offset)
{
    char script[96];
    // An offset of 0 and 120.5 gives window.scrollTo(0.000, 120.500). The format follows the
    // process's locale: with decimal commas the numbers would fall apart into extra arguments,
    // which is one thing isAvailable guards against by keeping GTK from setting the locale.
    std::snprintf(script, sizeof(script), "window.scrollTo(%.3f, %.3f);", offset.x, offset.y);
    evaluateJavaScript(script);
}

// Snapshot and drawing

void WebView::takeSnapshot(std::function<void(std::shared_ptr<ui::Image>)> completion)
{
    if (m_closed || !completion)
        return;
    if (!m_webView) {
        base::post([lifeline = m_lifeline, completion = std::move(completion)] {
            if (lifeline->view)
                completion(nullptr);
        });
        return;
    }
    syncHostSize();
    using SnapshotCompletion = std::function<void(std::shared_ptr<ui::Image>)>;
    auto* call = new AsyncCall<SnapshotCompletion> { m_lifeline, std::move(completion) };
    webkit_web_view_get_snapshot(
        m_webView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<AsyncCall<SnapshotCompletion>> pending(
                static_cast<AsyncCall<SnapshotCompletion>*>(data));
            base::GErrorPtr error;
            // The error is not looked at further: a failed snapshot leaves no surface, and the
            // completion then gets a null image.
            SurfacePtr surface(
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
            WebView* view = static_cast<Lifeline*>(pending->lifeline.get())->view;
            if (!view)
                return;
            std::shared_ptr<ui::Image> image;
            if (surface) {
                // The toolkit's images are ARGB32 image surfaces.
                SurfacePtr pixels = std::move(surface);
                if (cairo_surface_get_type(pixels.get()) != CAIRO_SURFACE_TYPE_IMAGE
                    || cairo_image_surface_get_format(pixels.get()) != CAIRO_FORMAT_ARGB32) {
                    SurfacePtr snapshot = std::move(pixels);
                    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                    {
                        // Not each kind of surface can be asked for its size, so the clip of a
                        // fresh context on it serves as its extents. The inner scope ends that
                        // context before the surface is used as a source.
                        CairoPtr probe(cairo_create(snapshot.get()));
                        cairo_clip_extents(probe.get(), &x1, &y1, &x2, &y2);
                    }
                    pixels.reset(cairo_image_surface_create(
                        CAIRO_FORMAT_ARGB32, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)));
                    CairoPtr cr(cairo_create(pixels.get()));
                    // Shifts the picture so that its corner lands on the new surface's origin.
                    // Extents from (10, 20) to (385, 687) give a surface of 375 by 667, painted
                    // with an offset of (-10, -20).
                    cairo_set_source_surface(cr.get(), snapshot.get(), -x1, -y1);
                    cairo_paint(cr.get());
                }
                double width = view->bounds().width();
                // Pixels per point: a picture 750 pixels wide for a view 375 points wide has scale
                // 2. A view without width would divide by zero and takes 1.
                double scale = width > 0 ? cairo_image_surface_get_width(pixels.get()) / width : 1;
                image = ui::Image::fromSurface(pixels.get(), scale > 0 ? scale : 1);
            }
            if (image) {
                // Stored before the completion runs, so lastSnapshot() already answers the new
                // picture there. A failed snapshot keeps the previous one for drawing.
                view->m_lastSnapshot = image;
                view->setNeedsDisplay();
            }
            pending->completion(image);
        },
        call);
}

// Paints the last snapshot, not the live page, so the picture changes only when takeSnapshot
// succeeds again. Before the first one, just the base view's drawing shows.
void WebView::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    if (!m_lastSnapshot)
        return;
    // The page moved past an edge stays inside the view.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, bounds().width(), bounds().height());
    cairo_clip(cr);
    m_lastSnapshot->draw(cr, pageContentFrame());
    cairo_restore(cr);
}

// Geometry

void WebView::layoutSubviews()
{
    ui::View::layoutSubviews();
    attachScrollViewIfNeeded();
    syncHostSize();
}

void WebView::didMoveToWindow()
{
    // This also runs when the view leaves its window, so the keyboard is asked for below only if
    // there is a window now.
    ui::View::didMoveToWindow();
    attachScrollViewIfNeeded();
    syncHostSize();
    // A field the page focused while the view was off the screen takes the keyboard now.
    if (m_editableElementFocused && window() && !isFirstResponder())
        becomeFirstResponder();
}

// Called from layout, window changes, loads and snapshots, so it has to be cheap when nothing
// changed: an equal size returns before the host is touched. The new size is recorded before the
// resize, so a nested call returns too.
void WebView::syncHostSize()
{
    if (!m_host)
        return;
    ui::Size size = bounds().size;
    if (size == m_hostSize)
        return;
    m_hostSize = size;
    m_host->resize(size, convertRectToView(bounds(), nullptr));
}

} // namespace web
