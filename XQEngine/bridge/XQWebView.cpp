/*
 * Builds the container of one page, picks the engine that runs it and passes the page's calls on
 * to that engine. setup needs the context first, then chooses the engine, creates its view and
 * wires up scrolling, events and notifications. Shared calls go through m_webView, while
 * m_nativeView or m_wkWebView serves what just one engine offers. loadRequest and loadHTMLString
 * mark the load tracker before the engine starts, and WebKit's title and progress flow back into
 * that tracker. dispose cuts these links again, and the flag it sets makes later page messages end
 * here.
 */
#include "XQEngine/bridge/XQWebView.h"

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageDialogs.h"
#include "XQEngine/bridge/XQPageNavigation.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace {

// The extension of a URL's path, without the dot; "" when it has none.
std::string pathExtensionOfURL(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    if (!reference)
        return {};
    std::string path = reference->path();
    // Only the last path segment is searched, so a dot in a folder name, as in "/v1.2/page", gives
    // no extension.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // A name that merely starts with a dot, such as ".js", has no extension; in "page.min.js" the
    // last dot counts and the result is "js".
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace

// Extension points ---------------------------------------------------------------------------------

base::HookPoint<XQWebView::BridgeMessage>& XQWebView::bridge()
{
    // A static local is made on the first call and returned by reference, so what one caller
    // installs is what every container uses afterwards. The other extension points work the same
    // way.
    static base::HookPoint<BridgeMessage> hook("XQWebView.bridge");
    return hook;
}

base::HookPoint<void(XQWebView&)>& XQWebView::bootstrapScript()
{
    static base::HookPoint<void(XQWebView&)> hook("XQWebView.bootstrapScript");
    return hook;
}

base::HookPoint<std::shared_ptr<XQObject>(XQWebView&)>& XQWebView::eventListenerFactory()
{
    static base::HookPoint<std::shared_ptr<XQObject>(XQWebView&)> hook("XQWebView.eventListenerFactory");
    return hook;
}

base::HookPoint<bool()>& XQWebView::isShowLaunchWindow()
{
    static base::HookPoint<bool()> hook("XQWebView.isShowLaunchWindow");
    return hook;
}

base::HookPoint<std::string()>& XQWebView::applicationUserAgent()
{
    static base::HookPoint<std::string()> hook("XQWebView.applicationUserAgent");
    return hook;
}

base::HookPoint<XQWebView::PermissionPrompt>& XQWebView::systemPermissionPrompt()
{
    // The default calls decide at once, so a request still gets its answer when no prompt is
    // installed.
    static base::HookPoint<PermissionPrompt> hook("XQWebView.systemPermissionPrompt",
        [](const web::PermissionRequest&, web::PermissionDecisionHandler decide) { decide(false); });
    return hook;
}

base::HookPoint<XQWebView::RectPlacement>& XQWebView::viewPlacement()
{
    static base::HookPoint<RectPlacement> hook(
        "XQWebView.viewPlacement", [](ui::View& view, const base::Value& rect, bool) {
            // The rectangle is worked out from the superview's size, so a view without a superview
            // keeps its frame. The update flag has no name here because setting a frame serves a
            // first placement and a later change alike.
            auto superview = view.superview();
            if (!superview)
                return;
            ui::Size size = superview->bounds().size;
            XQRect frame = rectValueRelativeToSuperView(rect, size.width, size.height);
            view.setFrame(ui::Rect(frame.x, frame.y, frame.width, frame.height));
        });
    return hook;
}

base::HookPoint<void(const web::URLResponse&)>& XQWebView::storeResponseCookies()
{
    static base::HookPoint<void(const web::URLResponse&)> hook("XQWebView.storeResponseCookies");
    return hook;
}

base::HookPoint<std::optional<std::string>(const std::string&)>& XQWebView::clientCredentialForHost()
{
    static base::HookPoint<std::optional<std::string>(const std::string&)> hook(
        "XQWebView.clientCredentialForHost");
    return hook;
}

base::HookPoint<void(const std::string&)>& XQWebView::setApplicationUserAgent()
{
    static base::HookPoint<void(const std::string&)> hook("XQWebView.setApplicationUserAgent");
    return hook;
}

base::HookPoint<void()>& XQWebView::rebootApp()
{
    static base::HookPoint<void()> hook("XQWebView.rebootApp");
    return hook;
}

base::HookPoint<void()>& XQWebView::setNeedRebootApp()
{
    static base::HookPoint<void()> hook("XQWebView.setNeedRebootApp");
    return hook;
}

base::HookPoint<void(const std::string&, const std::string&)>& XQWebView::showScriptError()
{
    static base::HookPoint<void(const std::string&, const std::string&)> hook(
        "XQWebView.showScriptError", [](const std::string& message, const std::string& title) {
            XQJSErrorView::showErrorMessage(message, title);
        });
    return hook;
}

base::HookPoint<void(XQWebView&)>& XQWebView::endRefreshHeader()
{
    static base::HookPoint<void(XQWebView&)> hook("XQWebView.endRefreshHeader");
    return hook;
}

base::HookPoint<void(XQWebView&, XQWebView::LoadFeedback, float)>& XQWebView::loadFeedback()
{
    static base::HookPoint<void(XQWebView&, LoadFeedback, float)> hook("XQWebView.loadFeedback");
    return hook;
}

// Creation -----------------------------------------------------------------------------------------

std::shared_ptr<XQWebView> XQWebView::initWithFrame(const ui::Rect& frame, const base::Value& attribute,
    const std::shared_ptr<XQPageContext>& pageContext, const std::optional<std::string>& baseUrl)
{
    return make<XQWebView>(frame, attribute, pageContext, baseUrl);
}

std::shared_ptr<XQWebView> XQWebView::initWithFrame(const ui::Rect& frame)
{
    return initWithFrame(frame, base::Value::object(), nullptr, std::nullopt);
}

XQWebView::XQWebView(PrivateTag, const ui::Rect& frame)
    : ui::View(frame)
{
}

XQWebView::~XQWebView()
{
    // Covers a container that is dropped without dispose having been called; after an earlier call
    // this returns at once. Weak pointers to the container no longer lock at this point, so
    // closures that are still pending do nothing.
    dispose();
    // setup registered its observer with this as the key, so the entry must go before the address
    // becomes invalid.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void XQWebView::setup(const base::Value& attribute, const std::shared_ptr<XQPageContext>& pageContext,
    const std::optional<std::string>& baseUrl)
{
    // Set first, because widget() reads the context and both the page address and the engine
    // choice below ask for the widget.
    m_pageContext = pageContext;
    // The dialogs and the navigation must exist before createWebKitView, which installs them as
    // the view's delegates.
    m_dialogs = std::make_shared<XQPageDialogs>(sharedAs<XQWebView>());
    m_navigation = std::make_shared<XQPageNavigation>(sharedAs<XQWebView>());

    // The page address decides the engine.
    std::optional<std::string> pageAddress;
    // An address of nothing but whitespace counts as none, and the engine is then chosen from an
    // empty page URL.
    std::string address = stringByTrimmingWhitespaceAndNewlines(stringValueForKey(attribute, "url", ""));
    if (!address.empty())
        pageAddress = XQPathConfinement::addressForReading(address, baseUrl, widget());
    chooseEngine(attribute, pageAddress);
    m_handleNonThreadSafeProperty = true;

    // A native engine that was chosen but cannot be created falls back to WebKit. Both flags are
    // corrected before the view is made, because later calls such as evalJs, reload and
    // loadRequest branch on m_useNativeView.
    if (!(m_useNativeView && createNativeView())) {
        m_useNativeView = false;
        m_useWKWebView = true;
        createWebKitView(attribute);
    }

    // The page's scroll view tells the container too, through a proxy that keeps its delegate of
    // before first in line.
    if (auto scroll = scrollView()) {
        // The proxy is kept in a member since setScrollViewDelegate adds further delegates to it
        // and dispose asks it for the original one.
        m_scrollViewDelegateProxy = std::make_shared<XQScrollViewDelegateProxy>(scroll->delegate());
        scroll->setDelegate(m_scrollViewDelegateProxy);
        // With Never the scroll view does not shift the content for the safe area by itself; pages
        // read the insets from kiv.safeArea instead.
        scroll->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
        scroll->setDecelerationRate(ui::ScrollView::decelerationRateNormal);
    }

    m_autoMoveContentWhenKeyboardShow = true;
    m_softInputDismissMode = SoftInputDismissal {};
    m_shouldHandleKeyboardEvent = true;
    // Without an installed factory the listener stays null, which is why its users test it before
    // each call.
    if (eventListenerFactory().isSet())
        m_eventListener = eventListenerFactory()(*this);
    m_zoomScale = 1.0;

    setupInteraction();

    // A change between the light and the dark appearance is a page event.
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    // The notification center keeps this closure, so it holds a weak pointer; a strong one would
    // keep the container alive and its destructor, which removes the observer, would not run.
    base::NotificationCenter::defaultCenter().addObserver(
        this, ui::ApplicationInterfaceStyleDidChangeNotification, [weakSelf](const base::Notification&) {
            if (auto self = weakSelf.lock())
                self->interfaceStyleDidChange();
        });
}

void XQWebView::setResizeBlock(ResizeBlock block)
{
    m_resizeBlock = std::move(block);
    // The present size counts as already reported, so the new closure first hears of the next
    // change. Installed at 300 x 400, it stays silent when a layout pass ends at 300 x 400 and is
    // called at 300 x 500.
    m_reportedSize = bounds().size;
}

void XQWebView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Size size = bounds().size;
    // m_metricsSize starts empty, so the first layout counts as a change. Until the bootstrap has
    // run the size is only noted and no script is sent.
    if (m_metricsSize != size) {
        m_metricsSize = size;
        if (m_didLoadScript)
            evalJs(pageMetricsScript());
    }
    // Without a closure m_reportedSize is left alone; setResizeBlock brings it up to date when one
    // is installed.
    if (!m_resizeBlock || m_reportedSize == size)
        return;
    // Noted before the call, so a layout pass that the closure itself sets off at the same size
    // does not call it again.
    m_reportedSize = size;
    auto block = m_resizeBlock; // the closure may replace itself
    block(size);
}

void XQWebView::interfaceStyleDidChange()
{
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background)
        return;
    if (m_eventListener)
        m_eventListener->xq_invokeNoReturnMethod("userInterfaceStyleDidChange");
}

void XQWebView::chooseEngine(const base::Value& attribute, const std::optional<std::string>& pageAddress)
{
    // The page's own "ovz" ranks first, then the widget's preference, then the file extension.
    // When the native engine is not available none of them is read and the page goes to WebKit.
    m_useNativeView = false;
    if (XQNativePageEngine::isAvailable()) {
        // An address that toRequestUrl gives no result for is used as it stands. Without an
        // address the URL and its extension are empty, so the extension alone does not select the
        // native engine.
        std::string pageURL = pageAddress ? toRequestUrl(*pageAddress).value_or(*pageAddress) : std::string();
        std::string extension = pathExtensionOfURL(pageURL);
        bool nativeExtension = extension == "qnt" || extension == "js";
        auto attributeOvz = stringValueForKey(attribute, "ovz");
        auto preferenceOvz = widget() ? stringValueForKey(widget()->preference(), "ovz") : std::nullopt;
        if (attributeOvz) {
            // The page's own setting decides without a look at the extension, apart from the
            // "html" rule below.
            m_useNativeView = XQValueConversion::boolFromString(*attributeOvz);
        } else if (preferenceOvz) {
            // The preference holds for the whole widget, so for addresses that are not files it
            // also needs a native extension. When it is true, a remote "list.js" runs natively, a
            // remote "list.php" goes to WebKit and a local "list.txt" runs natively.
            m_useNativeView = XQValueConversion::boolFromString(*preferenceOvz);
            if (!XQURLReference::isFileURL(pageURL))
                m_useNativeView = m_useNativeView && nativeExtension;
        } else {
            m_useNativeView = nativeExtension;
        }
        // An "html" page stays on WebKit even when a setting asks for the native engine. Without a
        // setting the extension test has refused it already.
        if ((attributeOvz || preferenceOvz) && extension == "html")
            m_useNativeView = false;
    }
    // Every page the native engine does not take runs on WebKit: the legacy web view, the other
    // choice of the "useWKWebView" setting, is not offered.
    m_useWKWebView = !m_useNativeView;
}

bool XQWebView::createNativeView()
{
    auto native = XQNativePageEngine::create(ui::Rect(ui::Point(), bounds().size), m_pageContext);
    // No member is touched until both the engine and its view exist, so after a false return setup
    // can create the WebKit view from a clean start.
    if (!native || !native->pageView())
        return false;
    m_nativeView = native;
    m_webView = native;
    native->setDelegate(std::static_pointer_cast<XQNativeViewDelegate>(sharedAs<XQWebView>()));
    installEngineView(native->pageView());
    return true;
}

void XQWebView::createWebKitView(const base::Value& attribute)
{
    auto view = XQWKWebView::initWithFrame(ui::Rect(ui::Point(), bounds().size), attribute, m_pageContext);
    m_wkWebView = view;
    m_webView = view;
    auto self = sharedAs<XQWebView>();
    view->setNavigationDelegate(m_navigation);
    view->setUIDelegate(m_dialogs);
    std::weak_ptr<XQWebView> weakSelf = self;
    // The container owns the view and the view keeps this closure, so a strong pointer here would
    // form a cycle and neither would be released. The property observer below captures weakly for
    // the same reason.
    view->addScriptMessageHandler("kiv", [weakSelf](const web::ScriptMessage& message) {
        if (auto strong = weakSelf.lock())
            strong->userContentController(message);
    });
    // Scripts for the start of a document reach only documents loaded after they were added, so
    // they are added here, before the first load.
    loadInjectedScript(web::UserScriptInjectionTime::AtDocumentStart);
    // The returned identifier is kept because dispose needs it to take the observer off again.
    m_propertyObserver = view->addPropertyObserver([weakSelf](const web::PropertyChange& change) {
        auto strong = weakSelf.lock();
        if (!strong)
            return;
        // The type is checked before the value is read, so a change that carries no text leaves
        // the last title in place; progress is guarded the same way.
        if (change.property == web::WebViewProperty::Title && change.newValue.is_string())
            strong->m_loads.setTitle(change.newValue.get<std::string>());
        else if (change.property == web::WebViewProperty::EstimatedProgress && change.newValue.is_number()) {
            // The tracker is updated before the hook runs, so an indicator that reads
            // estimatedProgress() sees the new value.
            strong->m_loads.setEstimatedProgress(change.newValue.get<float>());
            loadFeedback()(*strong, LoadFeedback::Progress, change.newValue.get<float>());
        }
    });
    installEngineView(view);
}

void XQWebView::installEngineView(const std::shared_ptr<ui::View>& view)
{
    // The frame fills the container now, and the flexible width and height keep it filled when the
    // container is resized.
    view->setFrame(ui::Rect(ui::Point(), bounds().size));
    view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    ui::View::addSubview(view);
}

// Disposal -----------------------------------------------------------------------------------------

void XQWebView::dispose()
{
    if (m_haveDispose)
        return;
    // Set before the work below, so that a module's dispose which leads back here returns at once
    // instead of tearing down twice.
    m_haveDispose = true;
    if (m_webView && m_webView->isLoading())
        m_webView->stopLoading();
    if (isFirstResponder())
        resignFirstResponder();
    // The delayed bootstrap, the end of the start-up wait and the delayed removal.
    base::RunLoop::main().cancelDelayedCalls(this);
    // The modules go while the engine view is still linked, so a script that one of them sends
    // from its own dispose still finds m_webView.
    disposeModules();
    if (m_wkWebView) {
        // Zero stands for no observer, both before registration and after this removal.
        if (m_propertyObserver)
            m_wkWebView->removePropertyObserver(m_propertyObserver);
        m_propertyObserver = 0;
        m_wkWebView->removeScriptMessageHandler("kiv");
        // Gives the scroll view back the delegate it had before setup put the proxy in its place.
        if (auto scroll = m_wkWebView->scrollView(); scroll && m_scrollViewDelegateProxy)
            scroll->setDelegate(m_scrollViewDelegateProxy->originDelegate());
    }
}

void XQWebView::disposeModules()
{
    // Outside the cache's lock: a module's dispose may reach the container again.
    for (auto& [className, module] : m_modules.takeAll()) {
        if (module)
            module->xq_invokeNoReturnMethod("dispose");
    }
}

// Context ------------------------------------------------------------------------------------------

std::shared_ptr<XQPageWidgetController> XQWebView::wgtCtrl() const
{
    // A container made without a page context has no controller, window or widget; these three
    // accessors then give null, and callers must test for it.
    return m_pageContext ? m_pageContext->wgtCtrl() : nullptr;
}

void XQWebView::setLoadState(LoadState state)
{
    // The tracker changes first, so a listener that the window notifies reads the new state from
    // loadState().
    m_loads.setLoadState(state);
    if (auto window = viewController())
        window->webViewDidLoadStateChanged(*this);
}

std::shared_ptr<XQPageWindow> XQWebView::viewController() const
{
    return m_pageContext ? m_pageContext->viewController() : nullptr;
}

std::shared_ptr<XQWidget> XQWebView::widget() const
{
    return m_pageContext ? m_pageContext->widget() : nullptr;
}

js::Context* XQWebView::jsContext() const
{
    return m_nativeView ? m_nativeView->jsContext() : nullptr;
}

void XQWebView::setScrollViewDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate)
{
    // The proxy exists only if the engine offered a scroll view during setup; otherwise the
    // delegate is not added anywhere.
    if (m_scrollViewDelegateProxy)
        m_scrollViewDelegateProxy->addDelegate(delegate);
}

std::shared_ptr<KIVWebViewDelegate> XQWebView::webViewDelegate() const
{
    // The container's own delegate is held weakly, so once it is gone the search moves on to the
    // window, the controller and the manager instead of ending with none.
    if (auto own = m_webViewDelegate.lock())
        return own;
    if (auto window = viewController()) {
        if (auto delegate = window->webViewDelegate())
            return delegate;
    }
    if (auto controller = wgtCtrl()) {
        if (auto delegate = controller->webViewDelegate())
            return delegate;
    }
    return KIVManager::sharedManager()->webViewDelegate();
}

// Facade -------------------------------------------------------------------------------------------

std::shared_ptr<ui::ScrollView> XQWebView::scrollView() const
{
    return m_webView ? m_webView->scrollView() : nullptr;
}

std::optional<web::WebViewSettings> XQWebView::configuration() const
{
    if (!m_wkWebView)
        return std::nullopt;
    return m_wkWebView->settings();
}

void XQWebView::loadRequest(const web::URLRequest& request)
{
    // The flag and the tracker are set before the engine is called, so its load events meet a load
    // that is already marked as started.
    m_shouldLoadScript = true;
    m_loads.loadStarted();
    // Only a remote page in a web app switches scaling on here; in other cases the flag keeps its
    // earlier value.
    if (XQPrivacy::isWebApp() && !isLocalURL(request.url))
        m_scalesPageToFit = true;
    // On WebKit the navigation rule records the request when it accepts a main document; for a
    // native page it is recorded here.
    if (m_useNativeView)
        m_currentRequest = request;
    if (m_webView)
        m_webView->loadRequest(request);
}

void XQWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    m_shouldLoadScript = true;
    m_loads.loadStarted();
    m_scalesPageToFit = true;
    // The text and its base replace what the container held before; without a base URL m_url
    // becomes none, so the previous page's address does not linger.
    m_data = html;
    m_url = baseURL;
    if (m_webView)
        m_webView->loadHTMLString(html, baseURL);
}

void XQWebView::loadData(const std::vector<uint8_t>& data, const std::string& mimeType,
    const std::string& textEncodingName, const std::optional<std::string>& baseURL)
{
    // Only forwards the bytes: the tracker, m_data and m_url are left as they were.
    if (m_webView)
        m_webView->loadData(data, mimeType, textEncodingName, baseURL);
}

void XQWebView::reload()
{
    if (m_useNativeView) {
        // Set before startLoad, so that the load it begins can see it.
        m_shouldReload = true;
        startLoad();
        return;
    }
    // Going through evalJs also brings a call from another thread to the main thread.
    evalJs("location.reload();");
}

void XQWebView::stopLoading()
{
    // From here to evaluateJavaScript the forwarding calls do nothing, or answer false or none,
    // when there is no engine view.
    if (m_webView)
        m_webView->stopLoading();
}

void XQWebView::goBack()
{
    if (m_webView)
        m_webView->goBack();
}

void XQWebView::goForward()
{
    if (m_webView)
        m_webView->goForward();
}

bool XQWebView::canGoBack() const
{
    return m_webView && m_webView->canGoBack();
}

bool XQWebView::canGoForward() const
{
    return m_webView && m_webView->canGoForward();
}

bool XQWebView::isLoading() const
{
    return m_webView && m_webView->isLoading();
}

std::optional<std::string> XQWebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    // Only a native page can return a text here, as the WebKit view evaluates without waiting and
    // answers none.
    return m_webView ? m_webView->stringByEvaluatingJavaScriptFromString(script) : std::nullopt;
}

void XQWebView::evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion)
{
    if (m_webView)
        m_webView->evaluateJavaScript(script, std::move(completion));
}

void XQWebView::evalJs(const std::string& script)
{
    // Answers of modules arrive from any thread: WebKit pages are evaluated on the main thread,
    // native pages at once on the calling thread (the thread that runs their script).
    if (!m_useNativeView && !base::isMainThread()) {
        // The script is captured by copy because the caller's text may be gone when the main
        // thread gets to it. If the container has ended by then the script is dropped; otherwise
        // the second call finds itself on the main thread and goes straight to the engine.
        std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
        base::runOnMain([weakSelf, script] {
            if (auto self = weakSelf.lock())
                self->evalJs(script);
        });
        return;
    }
    if (m_webView)
        m_webView->evaluateJavaScript(script, {});
}

std::optional<std::string> XQWebView::customUserAgent() const
{
    if (!m_wkWebView)
        return std::nullopt;
    return m_wkWebView->customUserAgent();
}

void XQWebView::setCustomUserAgent(const std::string& userAgent)
{
    if (m_wkWebView)
        m_wkWebView->setCustomUserAgent(userAgent);
}

// Safe area ----------------------------------------------------------------------------------------

ui::EdgeInsets XQWebView::xq_safeAreaInsets() const
{
    ui::Application& application = ui::Application::shared();
    ui::EdgeInsets insets = ui::Screen::main().safeAreaInsets();
    // A screen that reports no insets on any side gets the status bar's height as its top inset.
    if (insets.isZero())
        insets.top = application.statusBarFrame().height();
    // Applies to a top from either source above: exactly 40 becomes 20, while 44 passes unchanged.
    if (insets.top == 40)
        insets.top = 20;
    // Reached with a top of 0 when the screen has insets on other sides only. With a bottom of 21
    // and a 20-point status bar, a window page that covers the screen gets a top of 20, while a
    // frame keeps 0.
    if (isWindowPage() && insets.top == 0 && frame() == ui::Screen::main().bounds())
        insets.top = application.statusBarFrame().height();
    return insets;
}

void XQWebView::safeAreaInsetsDidChange()
{
    // A container without an area has not been laid out, so neither the page nor the listener is
    // told.
    if (frame().isEmpty())
        return;
    ui::EdgeInsets insets = xq_safeAreaInsets();
    base::Value area = { { "top", insets.top }, { "left", insets.left }, { "bottom", insets.bottom },
        { "right", insets.right } };
    // The page hears of the insets only after its bootstrap has run; the event listener below is
    // told either way.
    if (m_didLoadScript && m_handleNonThreadSafeProperty) {
        // The JSON text is escaped into a string literal for JSON.parse, so quotes inside it
        // cannot end the argument early. If no JSON can be made, the page receives an empty
        // object.
        std::string json = xq_JSONString(area).value_or("{}");
        evalJs("kiv.safeArea = JSON.parse(" + escapedJsonString(json) + ");\n");
    }
    if (m_eventListener)
        m_eventListener->xq_invokeNoReturnMethod("safeAreaInsetsDidChange");
}

// Pages' messages ---------------------------------------------------------------------------------

void XQWebView::userContentController(const web::ScriptMessage& message)
{
    // Messages that arrive after dispose are dropped, since the bridge makes modules on first use
    // and dispose, which runs once, would not release new ones.
    if (message.name != "kiv" || m_haveDispose)
        return;
    bridge()(*this, message.body);
}
