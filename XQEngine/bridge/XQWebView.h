#pragma once

#include "XQEngine/bridge/XQMenuHandler.h"
#include "XQEngine/bridge/XQModuleCache.h"
#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageKinds.h"
#include "XQEngine/bridge/XQPageLoadTracker.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/public/KIVWebViewDelegate.h"
#include "XQEngine/runtime/XQValue.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/ui/View.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace js {
class Context;
}
class XQFrameGroupView;
class XQNativePageEngine;
class XQObject;
class XQPageContext;
struct XQPageAttributes;
class XQPageDialogs;
class XQPageInteraction;
class XQPageNavigation;
class XQPageWidgetController;
class XQPageWindow;
class XQScrollViewDelegateProxy;
class XQWKWebView;
class XQWebViewHostDelegate;
class XQWebViewProtocol;
class XQWidget;
namespace ui {
class AlertController;
class GestureRecognizer;
} // namespace ui

// Posted when the application's status bar is shown or hidden (XQWebView::statusBarHiddenDidChange).
inline constexpr const char* XQStatusBarHiddenDidChangeNotification
    = "XQStatusBarHiddenDidChangeNotification";

// The page container: one view that shows one page of a widget (a window's main page or a
// frame) and carries everything that talks to that page. The page engine inside it is chosen once
// at creation: the native page engine (XQNativePageEngine) for its pages when the program holds
// it, otherwise WebKit (XQWKWebView). The platform's legacy web view is not offered.
//
// The container owns the page's module instances (one per module class, made by the bridge on
// first use, disposed with the page) and its event listener; both last for one loaded document.
// Windows and frames create the subclass KIVWebView; they call dispose() when the page closes.
//
// Main thread only, but for the module cache (XQModuleCache), which bridge calls reach from the
// thread that runs a page script.
class XQWebView : public ui::View,
                  public XQNativeViewDelegate,
                  public KIVWebViewDelegate,
                  public XQWebViewSupportLayer {
protected:
    struct PrivateTag { };

public:
    using LoadState = XQLoadState;
    using KeyboardDismissMode = XQKeyboardDismissMode;
    using SoftInputDismissal = XQSoftInputDismissal;
    using LoadCompletion = XQPageLoadTracker::Completion;

    // Creation and end of life --------------------------------------------------------------------
    // A container for a window's or frame's attributes (read here: "url" and "ovz" for the engine;
    // the WebKit view reads "allowAccessFromFile" and "syncCookie"), its page context and the base
    // URL for relative page addresses.
    static std::shared_ptr<XQWebView> initWithFrame(const ui::Rect& frame, const base::Value& attribute,
        const std::shared_ptr<XQPageContext>& pageContext, const std::optional<std::string>& baseUrl);
    static std::shared_ptr<XQWebView> initWithFrame(const ui::Rect& frame);

    XQWebView(PrivateTag, const ui::Rect& frame);
    ~XQWebView() override;

    // Ends the page: stops a running load, cancels every delayed work of the container, disposes
    // the module instances and detaches from the engine view. Runs once; later calls do nothing.
    void dispose();
    bool haveDispose() const { return m_haveDispose; }

    // Engine ---------------------------------------------------------------------------------------
    const std::shared_ptr<XQWebViewProtocol>& webView() const { return m_webView; }
    const std::shared_ptr<XQWKWebView>& wkWebView() const { return m_wkWebView; }
    const std::shared_ptr<XQNativePageEngine>& nativeView() const { return m_nativeView; }
    bool useNativeView() const { return m_useNativeView; }
    bool useWKWebView() const { return m_useWKWebView; }
    // The native page's JavaScript context; none on WebKit.
    js::Context* jsContext() const;
    const std::shared_ptr<XQPageContext>& pageContext() const { return m_pageContext; }
    const std::shared_ptr<XQScrollViewDelegateProxy>& scrollViewDelegateProxy() const
    {
        return m_scrollViewDelegateProxy;
    }
    // Adds a delegate of the page's scroll view (held weakly).
    void setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate) override;

    std::shared_ptr<XQPageWidgetController> wgtCtrl() const override;
    std::shared_ptr<XQPageWindow> viewController() const override;
    std::shared_ptr<XQWidget> widget() const override;

    // Identity -------------------------------------------------------------------------------------
    const std::string& viewName() const { return m_viewName; }
    void setViewName(std::string name) { m_viewName = std::move(name); }
    XQPageKind viewType() const { return m_viewType; }
    void setViewType(XQPageKind type) { m_viewType = type; }
    bool isWindowPage() const { return m_viewType == XQPageKind::WindowPage; }
    const std::string& fixedOn() const { return m_fixedOn; }
    void setFixedOn(std::string name) { m_fixedOn = std::move(name); }
    // The frame's layout rectangle; an empty dictionary at first.
    base::Value& rect() { return m_rect; }

    // Page -----------------------------------------------------------------------------------------
    // What to load: the address (a URL text) and an HTML text, which wins when both are set.
    const std::optional<std::string>& url() const override { return m_url; }
    void setUrl(std::optional<std::string> url) { m_url = std::move(url); }
    const std::optional<std::string>& data() const { return m_data; }
    void setData(std::optional<std::string> data) { m_data = std::move(data); }
    // Extra request headers (name to value).
    const base::Value& headers() const { return m_headers; }
    void setHeaders(base::Value headers) { m_headers = std::move(headers); }
    // The request of the main document now shown, and the last accepted request on an "http",
    // "https" or "file" address in any frame. Addresses of widget files are file addresses.
    const std::optional<web::URLRequest>& currentRequest() const { return m_currentRequest; }
    void setCurrentRequest(std::optional<web::URLRequest> request) { m_currentRequest = std::move(request); }
    const std::optional<web::URLRequest>& httpsRequest() const { return m_httpsRequest; }
    const base::Value& pageParam() const { return m_pageParam; }
    void setPageParam(base::Value param) { m_pageParam = std::move(param); }

    // Load state -----------------------------------------------------------------------------------
    bool shouldLoadScript() const { return m_shouldLoadScript; }
    void setShouldLoadScript(bool value) { m_shouldLoadScript = value; }
    bool shouldReload() const { return m_shouldReload; }
    void setShouldReload(bool value) { m_shouldReload = value; }
    // The page's load tracking (XQPageLoadTracker); the accessors below read it.
    XQPageLoadTracker& loads() { return m_loads; }
    const XQPageLoadTracker& loads() const { return m_loads; }
    bool loadFinished() const { return m_loads.loadFinished(); }
    int64_t pageLoadTime() const { return m_loads.pageLoadTime(); }
    bool waitLoading() const { return m_loads.waitLoading(); }
    LoadState loadState() const { return m_loads.loadState(); }
    // Every change reaches the page's window (webViewDidLoadStateChanged), which answers the
    // frame load-state listeners.
    void setLoadState(LoadState state);
    const std::string& title() const { return m_loads.title(); }
    float estimatedProgress() const { return m_loads.estimatedProgress(); }

    // Bridge ---------------------------------------------------------------------------------------
    // The page's module instances (one per module class, guarded by the cache's own lock).
    XQModuleCache& modules() { return m_modules; }
    // The page's event listener, made for each document by eventListenerFactory().
    const std::shared_ptr<XQObject>& eventListener() const override { return m_eventListener; }
    bool didLoadScript() const { return m_didLoadScript; }
    bool isRecoveryMode() const { return m_isRecoveryMode; }
    void setIsRecoveryMode(bool value) { m_isRecoveryMode = value; }
    bool handleNonThreadSafeProperty() const { return m_handleNonThreadSafeProperty; }

    // Behaviour ------------------------------------------------------------------------------------
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool value) { m_scalesPageToFit = value; }
    bool autoMoveContentWhenKeyboardShow() const { return m_autoMoveContentWhenKeyboardShow; }
    void setAutoMoveContentWhenKeyboardShow(bool value) { m_autoMoveContentWhenKeyboardShow = value; }
    // The keyboard dismissal the page chose (tap; drag or interactive).
    const SoftInputDismissal& softInputDismissMode() const { return m_softInputDismissMode; }
    void setSoftInputDismissMode(SoftInputDismissal mode) { m_softInputDismissMode = mode; }
    bool shouldHandleKeyboardEvent() const { return m_shouldHandleKeyboardEvent; }
    void setShouldHandleKeyboardEvent(bool value) { m_shouldHandleKeyboardEvent = value; }
    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double scale) { m_zoomScale = scale; }

    // Keyboard, taps, long presses, scrolling and page metrics (XQWebViewInteraction.cpp) ---------
    // Whether this application's keyboard is shown over the page.
    bool isKeyboardShow() const { return m_keyboardDidShow; }
    // The system's keyboard notifications: the shown keyboard brings the focused field of the page
    // into the band between the page's top and the keyboard's top.
    void keyboardWillShow(const base::Value& userInfo);
    void keyboardWillHide(const base::Value& userInfo);
    // A scroll of the page's own (not a drag) just after the keyboard placed the focused field:
    // WebKit revealing the field itself, late. The placing holds, once.
    void keepKeyboardPlacement(ui::ScrollView& scrollView);
    // The offset that puts an element (top y, height h, page coordinates) in the middle of that
    // band, for a keyboard of height `keyboardHeight`.
    double keyboardOffsetForElement(double y, double h, double keyboardHeight) const;
    // The page's tap (ended) and long press (began) recognisers' actions.
    void tapGesture(ui::GestureRecognizer& recognizer);
    void longGesture(ui::GestureRecognizer& recognizer);
    // Creates the long-press recogniser once (0.49 s, on the engine's view).
    void addLongpressGesture();
    const std::shared_ptr<ui::GestureRecognizer>& tapGestureRecognizer() const { return m_tapGesture; }
    const std::shared_ptr<ui::GestureRecognizer>& longGestureRecognizer() const { return m_longGesture; }
    // Whether the page scrolls under momentum (told to the page as kiv$bridge.isScrolling).
    bool isScrolling() const { return m_isScrolling; }
    void setIsScrolling(bool scrolling) { m_isScrolling = scrolling; }
    // The sheet that offers to leave a sub-widget on a long press; the sheet itself is drawn by
    // exitActionSheetPresenter() (nothing until installed).
    void showExitActionSheet();
    void setDidShowExitAction(bool shown);
    static base::HookPoint<void(XQWebView&)>& exitActionSheetPresenter();
    // Whether the page's recogniser takes a touch that began on `touched`: never on a text input;
    // on a web page only inside the engine's view; on a native page the tap only while the
    // keyboard is up or the page registered "tap".
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::View* touched) const;
    // The application's status bar was shown or hidden (XQStatusBarHiddenDidChangeNotification):
    // every page is given kiv.fullScreen.
    static void statusBarHiddenDidChange();
    void fullScreenDidChange(bool statusBarHidden);
    // kiv.winWidth, kiv.winHeight, kiv.frameWidth and kiv.frameHeight for the page (text values).
    std::string pageMetricsScript() const;
    // A frame's animation ({"type", "subType", "duration" in milliseconds}); none for no animation.
    const std::optional<base::Value>& openAnimation() const { return m_openAnimation; }
    void setOpenAnimation(std::optional<base::Value> animation) { m_openAnimation = std::move(animation); }

    // Text-selection menu (XQWebViewMenu.cpp) -------------------------------------------------------
    // The page's own menu items (at most maximumCustomItems, else nothing changes; each shown by
    // its text form), the platform actions that stay beside them ("copy", "cut", "paste",
    // "delete", "selectAll"; none: the platform's own; empty: none of them) and the closure that
    // hears the chosen item's index and the selected text. The items replace those of the
    // process-wide menu. WebKit pages only.
    void setMenuItems(const base::Value& customItems, std::optional<std::vector<std::string>> systemItems,
        XQMenuHandler::ActionHandler handler);
    const std::shared_ptr<XQMenuHandler>& menuHandler() const { return m_menuHandler; }
    // Custom item `index` was chosen: the selection is copied, then the closure hears the index and
    // window.getSelection().toString() (none when the page gives no text).
    void handleMenuAction(unsigned index);
    // The menu WebKit offers, edited by the page's menu handler (the page's rule of which actions
    // the menu offers, then the process-wide custom items).
    void editContextMenu(web::ContextMenu& menu);
    // Zoom refusal: a view (this container) while the keyboard is up and the engine moves content
    // for it, so the page does not zoom; none otherwise.
    std::shared_ptr<ui::View> xq_viewForZoomingInScrollView(ui::ScrollView& scrollView);

    // Attributes (XQWebViewAttributes.cpp) ----------------------------------------------------------
    // The opener's first application of the page's attributes, once after creation and before the
    // first load: name, address ("url", resolved against baseUrl and the widget), "data",
    // "headers", "pageParam", history gestures, link previews, "progress"/"showProgress",
    // "reload", the refresh headers, "animation" and "dragAndDrop"; then the changeable attributes
    // of the same dictionary (read once, XQPageAttributes), every missing one taking its default.
    void setupAttribute(const base::Value& attribute, const std::optional<std::string>& baseUrl);
    // The changeable attributes ("opaque", "bounces", "bgColor", "scrollToTop", "scrollEnabled",
    // "vScrollBarEnabled", "hScrollBarEnabled", "scaleEnabled", "allowEdit", "softInputMode",
    // "softInputDismissMode", "softInputBarEnabled", and for frames "hidden" and "rect"). Before
    // setupAttribute has completed, a missing key takes its default; afterwards it changes nothing.
    void setAttribute(const base::Value& attribute, const std::optional<std::string>& baseUrl);
    bool haveSetupAttribute() const { return m_haveSetupAttribute; }
    // The script file a native page's resolved path stands for: "qnt" becomes "js"; under the
    // widget's "pages/" folder a bare name or a folder becomes its ".js" file when that exists.
    std::string fixNativeViewUrl(const std::string& path) const;
    // Settings of the load indicator; none: no indicator.
    const std::optional<base::Value>& progress() const { return m_progress; }
    void setProgress(std::optional<base::Value> progress) { m_progress = std::move(progress); }
    // The module that draws the refresh header; the built-in style ("pull" or "swipe").
    const std::string& customRefreshHeader() const { return m_customRefreshHeader; }
    void setCustomRefreshHeader(std::string name) { m_customRefreshHeader = std::move(name); }
    const std::string& defaultRefreshHeader() const { return m_defaultRefreshHeader; }
    void setDefaultRefreshHeader(std::string name) { m_defaultRefreshHeader = std::move(name); }
    // The background as given (a colour text or a resolved image path); none until set.
    const std::optional<std::string>& bgColor() const { return m_bgColor; }
    // Whether the page allows editing and text selection.
    bool allowEdit() const { return m_allowEdit; }
    void setAllowEdit(bool value) { m_allowEdit = value; }
    // How the page's scroll view dismisses the keyboard while scrolling (set with the dismissal;
    // none after a list that names none of the three).
    KeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismissMode; }
    // Whether the keyboard's input accessory bar is hidden ("softInputBarEnabled" false).
    bool hideInputAccessoryView() const { return m_hideInputAccessoryView; }
    // Back and forward swipes, link previews and drag and drop as the attributes chose them.
    bool historyGestureEnabled() const;
    bool allowsLinkPreview() const { return m_allowsLinkPreview; }
    bool dragAndDrop() const { return m_dragAndDrop; }
    // The frame group the page belongs to (held weakly); none for a window page or a free frame.
    std::shared_ptr<XQFrameGroupView> frameGroup() const { return m_frameGroup.lock(); }
    void setFrameGroup(std::weak_ptr<XQFrameGroupView> group) { m_frameGroup = std::move(group); }
    // Called with the new size (points) whenever the page's size changes, once laid out; one
    // closure at a time (a page's onWindowResize), none to stop.
    using ResizeBlock = std::function<void(const ui::Size& size)>;
    void setResizeBlock(ResizeBlock block);
    void layoutSubviews() override;

    // Host -----------------------------------------------------------------------------------------
    // The first that is set: the container's own delegate, its window's, its widget controller's,
    // KIVManager's.
    std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const;
    void setWebViewDelegate(std::weak_ptr<KIVWebViewDelegate> delegate)
    {
        m_webViewDelegate = std::move(delegate);
    }
    // The host delegate's navigation, load and dialog methods, when it offers them.
    std::shared_ptr<XQWebViewHostDelegate> hostDelegate() const;
    // Whether server certificates are evaluated: the widget's "checkSslTrusted" (true without a
    // widget or setting).
    bool validatesServerCertificate() const;
    // Debug mode of the page: a preview build or the widget preference "debug".
    bool isDebugMode() const;
    // The application-wide user agent to restore at the next navigation decision.
    const std::optional<std::string>& restoreUserAgent() const { return m_restoreUserAgent; }
    void setRestoreUserAgent(std::optional<std::string> userAgent)
    {
        m_restoreUserAgent = std::move(userAgent);
    }

    // Facade ---------------------------------------------------------------------------------------
    std::shared_ptr<ui::ScrollView> scrollView() const override;
    // WebKit's settings of the page; none on the native engine.
    std::optional<web::WebViewSettings> configuration() const;
    // The container's address (not the engine's).
    const std::optional<std::string>& URL() const { return m_url; }
    const std::optional<web::URLRequest>& request() const { return m_currentRequest; }
    void loadRequest(const web::URLRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);
    void loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
        const std::string& textEncodingName, const std::optional<std::string>& baseURL);
    // WebKit: "location.reload();" in the page; native engine: the whole load again.
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script);
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion = {}) override;
    // Evaluates a script of the container's own in the page, ignoring its result.
    void evalJs(const std::string& script) override;
    // WebKit only: none / nothing on the native engine.
    std::optional<std::string> customUserAgent() const;
    void setCustomUserAgent(const std::string& userAgent);

    // Safe area ------------------------------------------------------------------------------------
    // The application's safe area; for a full-screen window page without a top inset, the status
    // bar's height as top inset.
    ui::EdgeInsets xq_safeAreaInsets() const;
    void safeAreaInsetsDidChange() override;
    // The application changed between the light and the dark appearance: the event listener is
    // told, unless the application is in the background.
    void interfaceStyleDidChange();

    // Loading --------------------------------------------------------------------------------------
    void startLoad();
    // Loads `data` or `url`; the completion (optional) runs once when this load ends. A window page
    // with a local address started without a completion while no launch window shows returns only
    // when the page has loaded or failed, or after startUpWaitLimit of the run loop's clock.
    void startLoadWithCompletion(LoadCompletion completion);
    static constexpr double startUpWaitLimit = XQPageLoadTracker::startUpWaitLimit;
    // A request for the address with the container's headers; nothing for none.
    void loadURL(const std::optional<std::string>& url);
    void buildUserHeaders(web::URLRequest& request);
    // File addresses and addresses whose host begins with "localhost".
    static bool isLocalURL(const std::string& url);
    bool newURLIsEqualCurrentURL() const;
    // Failures on an address, a host, a connection, a server response or a missing local file
    // (URL errors -1000 to -1011 and -1100 to -1101).
    static bool shouldHandleError(const web::WebError& error);

    // The engines' load events.
    virtual void didStartLoad();
    virtual void didFinishLoad();
    virtual void didFailLoadWithError(const web::WebError& error);

    // A new main document: the page's modules are disposed, its event listener replaced.
    void restorePageState();
    // Runs the page's bootstrap once per document (bootstrapScript()).
    void loadScript();
    // The main widget's root window waits 0.1 s after loading before its bootstrap.
    bool shouldDelayLoadScript() const;

    // Placement of native views -------------------------------------------------------------------
    // "#id" names a component of a native page; other names go to the window.
    std::shared_ptr<ui::View> getViewByName(const base::Value& name, bool fixed);
    using ui::View::addSubview;
    bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value& fixedOn, bool fixed);
    // Lays the view out by a rect dictionary ("x", "y", "w", "h", margins); nothing for a view of a
    // native page's component or a view without a superview.
    void viewAddConstraintsWithRect(ui::View& view, const base::Value& rect);
    void viewUpdateConstraintsWithRect(ui::View& view, const base::Value& rect);

    // Animations -----------------------------------------------------------------------------------
    void doOpenAnimation();
    // The close animation: the given one, or the open animation from the opposite side overridden
    // by the given one's entries.
    std::optional<base::Value> closeAnimationForAnimation(const std::optional<base::Value>& animation) const;
    // Removes the container from its superview, animated or not.
    void doCloseAnimation(const std::optional<base::Value>& animation);

    // The page's own callbacks, in the shape an embedding host sees (KIVWebViewDelegate) -----------
    // The container's navigation rule (XQWebViewNavigation.cpp); always decides. http, https and
    // file load in the page (a main-document request becomes currentRequest, url and
    // LoadState::RequestStarted), as do relative addresses, "about", the engine's own schemes,
    // "data" and "blob"; any other scheme is refused and, when the widget allows the scheme,
    // opened by the system ("tel:N" as "telprompt:N").
    std::optional<bool> webView(
        XQWebView& webView, const web::URLRequest& request, int navigationType) override;
    void webViewDidStartLoad(XQWebView& webView) override;
    void webViewDidFinishLoad(XQWebView& webView) override;
    void webView(XQWebView& webView, const web::WebError& error) override;

    // Script messages to the handler "kiv": handed to bridge().
    void userContentController(const web::ScriptMessage& message);

    // Bridge (XQWebViewBridge.cpp) -----------------------------------------------------------------
    // Runs one bridge call of the page (XQModuleDispatcher); the value of a synchronous call.
    virtual XQValue executeMethod(XQModuleMethod method);
    // Answers to the page's callbacks (XQResultDelivery); any thread.
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete) override;
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& err, bool doDelete) override;
    void deleteCallback(int64_t cbId) override;
    // Installs the bridge function `_executeModuleMethod` into the native page's context.
    void initJavaScriptCoreBridgeMethod();
    // The registry's module scripts for this kind of page, into every document from creation on.
    void loadInjectedScript(web::UserScriptInjectionTime injectionTime);

    // Navigation: WebKit's navigation delegate of the page (XQPageNavigation).
    XQPageNavigation& navigation() const { return *m_navigation; }
    // Page dialogs: WebKit's UI delegate of the page (XQPageDialogs).
    XQPageDialogs& dialogs() const { return *m_dialogs; }

    // XQNativeViewDelegate
    void viewDidStartLoad(XQNativePageEngine& view) override;
    void view(XQNativePageEngine& view, float progress) override;
    void viewDidFinishLoad(XQNativePageEngine& view) override;
    void view(XQNativePageEngine& view, const web::WebError& error) override;
    void view(XQNativePageEngine& view, const std::string& exception) override;

    // Extension points -----------------------------------------------------------------------------
    // The bridge: receives the body of every "kiv" script message of a page.
    using BridgeMessage = void(XQWebView& webView, const base::Value& body);
    static base::HookPoint<BridgeMessage>& bridge();
    // The page's bootstrap script, run once per document; nothing until the bridge installs it.
    static base::HookPoint<void(XQWebView&)>& bootstrapScript();
    // A new event listener for a page (its registry of page events); none until installed.
    static base::HookPoint<std::shared_ptr<XQObject>(XQWebView&)>& eventListenerFactory();
    // Whether the launch window is shown (pages then do not wait for their first load).
    static base::HookPoint<bool()>& isShowLaunchWindow();
    // The application's user agent, the default of WebKit pages; "" for WebKit's own.
    static base::HookPoint<std::string()>& applicationUserAgent();
    // The system's answer to a page's camera or microphone request; denied until the device
    // services answer.
    using PermissionPrompt
        = void(const web::PermissionRequest& request, web::PermissionDecisionHandler decide);
    static base::HookPoint<PermissionPrompt>& systemPermissionPrompt();
    // Places a view by a rect dictionary inside its superview (update: change an earlier
    // placement); the default sets its frame.
    using RectPlacement = void(ui::View& view, const base::Value& rect, bool update);
    static base::HookPoint<RectPlacement>& viewPlacement();
    // Shows a page dialog's alert controller; the default presents it over the key window's top
    // controller, one at a time (a dialog with no window to show in is cancelled).
    using AlertPresenter = void(const std::shared_ptr<ui::AlertController>& alert);
    static base::HookPoint<AlertPresenter>& alertPresenter();
    // Stores the cookies of an HTTP response's headers in the shared cookie storage; nothing until
    // the networking layer installs it.
    static base::HookPoint<void(const web::URLResponse& response)>& storeResponseCookies();
    // The client certificate and key (PEM) for a host; none until the networking layer answers.
    static base::HookPoint<std::optional<std::string>(const std::string& host)>& clientCredentialForHost();
    // The application delegate's user agent setter (overwrite true); nothing until installed.
    static base::HookPoint<void(const std::string& userAgent)>& setApplicationUserAgent();
    // Reboots the application at once, or when it next becomes active; nothing until installed.
    static base::HookPoint<void()>& rebootApp();
    static base::HookPoint<void()>& setNeedRebootApp();
    // Shows a native page's script error (message, title); the default is the script error view
    // (XQJSErrorView).
    static base::HookPoint<void(const std::string& message, const std::string& title)>& showScriptError();
    // Ends the page's refresh header (the pull-to-refresh modules); nothing until installed.
    static base::HookPoint<void(XQWebView&)>& endRefreshHeader();
    // The page's load indicator (progress box or bar): a load started, the engine reported its
    // progress (0 to 1), or the load ended (finished or failed); nothing until installed.
    enum class LoadFeedback { Started, Progress, Ended };
    static base::HookPoint<void(XQWebView&, LoadFeedback, float progress)>& loadFeedback();

protected:
    // Creation's second step, once the container is owned by a shared pointer.
    void setup(const base::Value& attribute, const std::shared_ptr<XQPageContext>& pageContext,
        const std::optional<std::string>& baseUrl);
    template <class T>
    static std::shared_ptr<T> make(const ui::Rect& frame, const base::Value& attribute,
        const std::shared_ptr<XQPageContext>& pageContext, const std::optional<std::string>& baseUrl)
    {
        auto container = std::make_shared<T>(PrivateTag {}, frame);
        container->setup(attribute, pageContext, baseUrl);
        return container;
    }

private:
    friend class XQPageDialogs;
    friend class XQPageNavigation;
    // The answer to a prompt beginning "xq://?" (a synchronous bridge call; "{}" once disposed);
    // none for the page's own prompt.
    std::optional<std::string> answerBridgePrompt(const std::string& text);

    void chooseEngine(const base::Value& attribute, const std::optional<std::string>& pageAddress);
    void createWebKitView(const base::Value& attribute);
    bool createNativeView();
    void installEngineView(const std::shared_ptr<ui::View>& view);
    void loadNativeFile(const std::string& url);
    void openErrorPageIfNeeded(const web::WebError& error);
    void disposeModules();

    std::shared_ptr<XQWebViewProtocol> m_webView;
    std::shared_ptr<XQWKWebView> m_wkWebView;
    std::shared_ptr<XQNativePageEngine> m_nativeView;
    bool m_useNativeView = false;
    bool m_useWKWebView = false;
    std::shared_ptr<XQPageContext> m_pageContext;
    std::shared_ptr<XQScrollViewDelegateProxy> m_scrollViewDelegateProxy;
    std::shared_ptr<XQPageDialogs> m_dialogs;
    std::shared_ptr<XQPageNavigation> m_navigation;
    web::WebView::ObserverId m_propertyObserver = 0;

    std::string m_viewName;
    XQPageKind m_viewType = XQPageKind::WindowPage;
    std::string m_fixedOn;
    base::Value m_rect = base::Value::object();

    std::optional<std::string> m_url;
    std::optional<std::string> m_data;
    base::Value m_headers = base::Value::object();
    std::optional<web::URLRequest> m_currentRequest;
    std::optional<web::URLRequest> m_httpsRequest;
    base::Value m_pageParam;

    bool m_shouldLoadScript = false;
    bool m_shouldReload = false;
    XQPageLoadTracker m_loads;

    XQModuleCache m_modules;
    std::shared_ptr<XQObject> m_eventListener;
    bool m_didLoadScript = false;
    bool m_isRecoveryMode = false;
    bool m_handleNonThreadSafeProperty = false;

    bool m_scalesPageToFit = false;
    bool m_autoMoveContentWhenKeyboardShow = true;
    SoftInputDismissal m_softInputDismissMode;
    bool m_shouldHandleKeyboardEvent = true;
    double m_zoomScale = 1.0;
    std::optional<base::Value> m_openAnimation;
    bool m_keyboardDidShow = false;
    // Where the keyboard last placed the focused field (content offset y) and when, on the main
    // run loop's clock.
    std::optional<std::pair<double, double>> m_keyboardPlacement;
    bool m_isScrolling = false;
    std::shared_ptr<ui::GestureRecognizer> m_tapGesture;
    std::shared_ptr<ui::GestureRecognizer> m_longGesture;
    std::shared_ptr<XQPageInteraction> m_interaction;
    std::shared_ptr<XQMenuHandler> m_menuHandler;
    void setupInteraction();

    // Attributes.
    void applySetupOnlyAttributes(
        const XQPageAttributes& attribute, const std::optional<std::string>& baseUrl);
    void applyChangeableAttributes(
        const XQPageAttributes& attribute, const std::optional<std::string>& baseUrl);
    void setPageAddressAttribute(const std::string& address, const std::optional<std::string>& baseUrl);
    void setPageParamAttribute(const std::optional<base::Value>& pageParam);
    void setSoftInputDismissAttribute(const base::Value& modes);
    void setFrameGeometryAttribute(const XQPageAttributes& attribute);
    void setBackgroundAttribute(const std::string& value, const std::optional<std::string>& baseUrl);
    // Navigation.
    void openInSystem(const std::string& url, const std::string& scheme);

    std::optional<base::Value> m_progress;
    std::string m_customRefreshHeader;
    std::string m_defaultRefreshHeader = "pull";
    std::optional<std::string> m_bgColor;
    bool m_allowEdit = false;
    KeyboardDismissMode m_keyboardDismissMode = KeyboardDismissMode::None;
    bool m_hideInputAccessoryView = false;
    bool m_allowsLinkPreview = true;
    bool m_dragAndDrop = false;
    bool m_haveSetupAttribute = false;
    std::weak_ptr<XQFrameGroupView> m_frameGroup;
    ResizeBlock m_resizeBlock;
    std::optional<ui::Size> m_reportedSize;
    std::optional<ui::Size> m_metricsSize;

    uint64_t m_mainDocumentDecisions = 0; // counts the rule's new main documents
    std::optional<std::string> m_restoreUserAgent;
    std::weak_ptr<KIVWebViewDelegate> m_webViewDelegate;
    bool m_haveDispose = false;
};
