#pragma once

// A view of the toolkit that shows a real WebKit page (WebKitGTK 4.1).
//
//   auto view = std::make_shared<web::WebView>(ui::Rect(0, 0, 375, 667));
//   view->setNavigationDelegate(container);      // weak: load events and policy decisions
//   view->setUIDelegate(container);              // weak: alert/confirm/prompt, permissions
//   view->addScriptMessageHandler("kiv", [](const web::ScriptMessage& m) { ... m.body ... });
//   view->addUserScript(bootstrap, web::UserScriptInjectionTime::AtDocumentStart);
//   view->loadRequest(web::URLRequest("widget:///index.html"));
//   base::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 5);
//
// Every view shares WebContext::shared() (schemes, cookies, website data). The GTK widget sits in
// a GtkOffscreenWindow of the view's size (WebViewHost.h); it needs a display (Xvfb when
// headless): without one the view is inert and every load fails with URLError::Unknown.
// All callbacks come from GLib's default main context, which base::RunLoop iterates.
// Main thread only. close() (also run by the destructor) ends everything: after it no delegate,
// handler, observer or completion is called again.

#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/web/ContextMenu.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/URLRequest.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebError.h"
#include "platform/web/WebViewSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace ui {
class Image;
}

namespace web {

class WebViewHost;
class PageScrollBridge;
class WebViewSignals;
struct SignalHandlers;

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

// A message a page posted with window.webkit.messageHandlers.<name>.postMessage(body). The body
// arrives as JSON (undefined and functions as null; values JSON cannot hold as JSON would write
// them).
struct ScriptMessage {
    std::string name;
    base::Value body;
    std::string pageURL; // the address of the view's page when the message arrived
};
using ScriptMessageHandler = std::function<void(const ScriptMessage&)>;

// The result of evaluateJavaScript: the script's completion value as JSON (undefined: null), or an
// error in ScriptErrorDomain (a thrown exception: JavaScriptExceptionOccurred with its message;
// the view closed first: the completion is not called at all).
using EvaluateCompletion
    = std::function<void(const base::Value& result, const std::optional<WebError>& error)>;

// Observable properties, for addPropertyObserver (like key-value observing with new and old values).
enum class WebViewProperty { Title, URL, EstimatedProgress, Loading, CanGoBack, CanGoForward };
struct PropertyChange {
    WebViewProperty property;
    base::Value oldValue; // text, number or boolean as the property's getter answers
    base::Value newValue;
};
using PropertyObserver = std::function<void(const PropertyChange&)>;

class WebView : public ui::View, private WebContext::Client {
public:
    explicit WebView(const ui::Rect& frame = {}, const WebViewSettings& settings = {});
    ~WebView() override;
    static std::shared_ptr<WebView> create(const ui::Rect& frame = {}, const WebViewSettings& settings = {})
    {
        return std::make_shared<WebView>(frame, settings);
    }

    // Whether web views can show pages in this process: GTK initialised on a display. Initialises
    // GTK (gtk_init_check) on the first call.
    static bool isAvailable();

    // A process-unique number of this view (URLSchemeTask::webViewIdentifier()).
    uint64_t identifier() const { return m_identifier; }

    // Delegates, held weakly.
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate)
    {
        m_navigationDelegate = std::move(delegate);
    }
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return m_navigationDelegate.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { m_uiDelegate = std::move(delegate); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return m_uiDelegate.lock(); }

    // Loading. A request's headers are sent with it (HTTP and HTTPS; WebKitGTK sends main-frame
    // loads as GET: the method and body of a request given here are not used). An address that is
    // not a valid absolute URL fails (didFailProvisionalNavigation) with -1000.
    void loadRequest(const URLRequest& request);
    void loadURL(const std::string& url) { loadRequest(URLRequest(url)); }
    // `baseURL` ("" for none: about:blank) resolves the page's relative addresses and is its origin.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
        const std::string& textEncodingName, const std::string& baseURL);
    void reload();
    void reloadFromOrigin();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;

    // The page: its address (the one being loaded once the provisional load starts, "" before any
    // load), title ("" when none) and progress (0 to 1).
    std::string url() const;
    std::string title() const;
    double estimatedProgress() const;
    // The page's zoom: WebKit's zoom level of the view, which stays across documents (1 without a
    // view).
    double zoomLevel() const;

    using ObserverId = uint64_t;
    ObserverId addPropertyObserver(PropertyObserver observer);
    void removePropertyObserver(ObserverId id);

    // Scripts.
    // Evaluates `script` in the main frame's page world. Without a completion nothing is reported.
    void evaluateJavaScript(const std::string& script, EvaluateCompletion completion = {});
    // User scripts: injected into every later document (a page already shown does not run them).
    // mainFrameOnly false: into every frame.
    void addUserScript(const std::string& source,
        UserScriptInjectionTime time = UserScriptInjectionTime::AtDocumentStart, bool mainFrameOnly = true);
    void removeAllUserScripts();
    // window.webkit.messageHandlers.<name>; false when the name is taken or not an identifier.
    bool addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler);
    void removeScriptMessageHandler(const std::string& name);

    // User agent: this view's own ("" none: the context's default, else WebKit's).
    const std::string& customUserAgent() const { return m_customUserAgent; }
    void setCustomUserAgent(const std::string& userAgent);
    std::string userAgent() const; // the one sent now

    const WebViewSettings& settings() const { return m_settings; }
    void setSettings(const WebViewSettings& settings);

    // The scroll-view model of the page: WebKitGTK scrolls inside the page, so a script in every
    // page reports the scroll offset, content size and viewport (on load, scroll and resize) and
    // the model follows (its delegate hears scrollViewDidScroll). Setting the model's offset (by
    // code or by a drag of the model) scrolls the page with window.scrollTo. The scroll view is a
    // full-size subview of this view (flexible width and height, transparent), so views added to
    // it (a refresh header) move with the content. Its delegate starts as this view's internal
    // delegate; a proxy that replaces it must forward to the previous one to keep the page in step.
    const std::shared_ptr<ui::ScrollView>& scrollView() const;
    std::shared_ptr<ui::ScrollViewDelegate> scrollViewOriginDelegate() const;
    // Where the page's drawing sits in this view: the view's bounds, lowered while the model is
    // past the page's top (pulled, or held by a refresh header) and raised while it is past the
    // page's end (held by a load-more footer), so that what the scroll view holds above or below
    // the content is seen beside the page, not over it.
    ui::Rect pageContentFrame() const;
    // Scrolls the page itself (and then the model) to `offset`, in CSS pixels = points.
    void scrollPageTo(const ui::Point& offset);

    // A picture of what the page shows now, the view's size in points (scale 1), or null when it
    // cannot be taken (no display, closed, WebKit failed). The last one is also what draw()
    // paints for the toolkit's renderer.
    void takeSnapshot(std::function<void(std::shared_ptr<ui::Image>)> completion);
    std::shared_ptr<ui::Image> lastSnapshot() const { return m_lastSnapshot; }

    // Context menu (WebViewContextMenu.cpp). Without a handler WebKit shows its own menu. With
    // one, the handler edits the menu WebKit offers and the view keeps it as shownContextMenu()
    // instead of WebKit's popup, until an entry is chosen or the menu is dismissed.
    void setContextMenuHandler(ContextMenuHandler handler) { m_contextMenuHandler = std::move(handler); }
    const std::optional<ContextMenu>& shownContextMenu() const { return m_shownContextMenu; }
    // Runs entry `index` of the shown menu and closes the menu; false when there is no such entry.
    bool chooseContextMenuItem(size_t index);
    void dismissContextMenu() { m_shownContextMenu.reset(); }
    // A secondary click at `at` (view coordinates): WebKit answers with its menu for that point.
    void requestContextMenu(const ui::Point& at);
    // WebKit's editing commands by name: "copy", "cut", "paste", "delete", "selectAll"; false for
    // another name or a closed view.
    bool performEditingCommand(const std::string& name);

    // The page's focused field (WebViewFocus.cpp). A script in every main-frame document reports
    // whether an editable element (a text input, a text area, an editable element) has the
    // focus, by script or by a click; while one has it and the view is in a window, the view is
    // the first responder and the toolkit keyboard's input, so the keyboard comes up with its
    // notifications. The field losing the focus takes the keyboard down; the view resigning (the
    // keyboard dismissed, another input taking over, the view leaving its window) blurs the field.
    bool hasFocusedEditableElement() const { return m_editableElementFocused; }
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Ends the view: stops loading, answers pending dialogs and decisions with their defaults,
    // cancels pending completions (none fires after this), disconnects every signal and destroys
    // the GTK widget and its window. Safe to call twice; the destructor calls it.
    void close();
    bool isClosed() const { return m_closed; }

    // The WebKit view, for what this class does not wrap (null when closed or without a display).
    WebKitWebView* webkitWebView() const { return m_webView; }

    // ui::View
    void layoutSubviews() override;
    void draw(cairo_t* cr, const ui::Rect& rect) override;
    void didMoveToWindow() override;

private:
    friend class WebViewSignals;
    friend class PageScrollBridge;
    friend struct SignalHandlers;

    // Completions of asynchronous WebKit calls hold this; close() clears `view`.
    struct Lifeline {
        WebView* view = nullptr;
    };

    void createWebKitView();
    void attachScrollViewIfNeeded();
    void applySettings();
    void applyUserAgent();
    void defaultUserAgentDidChange() override;
    void syncHostSize();
    // Reports a load failure on the next turn of the loop (loads that never reach WebKit).
    void failLoadSoon(const WebError& error);
    void reportLoadFailure(const WebError& error, bool provisional);
    void reloadAfterTrust(const std::string& url);
    // Shows an empty document in place of one that must not stay (on the next turn of the loop).
    void replaceWithEmptyDocument();
    void installPrivateContent();
    void dispatchScriptMessage(const std::string& name, base::Value body);
    void scrollPageOnly(const ui::Point& offset);
    void updateObservedProperties();
    static base::Value valueFromJSC(JSCValue* value);
    // The focus reports of the page: {"editable": boolean}; a new main document starts without.
    static const char* pageFocusHandlerName();
    static const std::string& pageFocusScript();
    void pageFocusDidChange(const base::Value& report);
    void editableElementDidBlur();
    // The "context-menu" signal: true when the view keeps the menu (WebKit shows nothing).
    bool handleContextMenu(WebKitContextMenu* menu, WebKitHitTestResult* hitTest,
        std::optional<ui::Point> location = std::nullopt);

    uint64_t m_identifier;
    WebViewSettings m_settings;
    WebKitWebView* m_webView = nullptr; // our reference; the host's window holds the widget
    std::unique_ptr<WebViewHost> m_host;
    std::unique_ptr<WebViewSignals> m_signals;
    std::shared_ptr<PageScrollBridge> m_scrollBridge;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<Lifeline> m_lifeline;
    GCancellable* m_cancellable = nullptr; // every pending asynchronous call; cancelled by close()

    std::weak_ptr<NavigationDelegate> m_navigationDelegate;
    std::weak_ptr<UIDelegate> m_uiDelegate;
    std::map<std::string, ScriptMessageHandler> m_messageHandlers;
    std::map<ObserverId, PropertyObserver> m_propertyObservers;
    ObserverId m_nextObserver = 1;

    struct ObservedState {
        std::string title;
        std::string url;
        double progress = 0;
        bool loading = false;
        bool canGoBack = false;
        bool canGoForward = false;
    };
    ObservedState m_observed;

    std::string m_customUserAgent;
    std::shared_ptr<ui::Image> m_lastSnapshot;
    ContextMenuHandler m_contextMenuHandler;
    std::optional<ContextMenu> m_shownContextMenu;
    ui::Size m_hostSize;
    std::string m_provisionalURL; // the address the current load started with
    // Certificates (host and chain) the delegate allowed for this view's documents.
    std::vector<std::string> m_allowedTrusts;
    bool m_loadCommitted = false;
    bool m_loadFailed = false;
    bool m_closed = false;
    bool m_editableElementFocused = false;
};

} // namespace web
