// The page container's half of the script bridge: bridge calls entering the container (script
// messages, the synchronous prompt, the native page's context function), the access gate of
// KIVWebView, answers to the page's callbacks, and the bootstrap script of every new document.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQBootstrapScript.h"
#include "XQEngine/bridge/XQModuleDispatcher.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQResultDelivery.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVModuleMethod.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace {

// Links a page container to the module dispatcher in both directions. Inbound, script messages,
// prompts and the native page's context function reach executeMethod through an executor built
// here, and executeMethod packs the container's state into a dispatcher page. Outbound, results
// and callback deletions go to XQResultDelivery with a page from deliveryPage, whose closures
// evaluate script in the container. A static initialiser installs the message and bootstrap hooks.
// The executor and delivery closures hold the container weakly, so a call that comes after its end
// gives an empty or null result or does nothing.
std::function<XQValue(XQModuleMethod)> executorFor(const std::shared_ptr<XQWebView>& container)
{
    std::weak_ptr<XQWebView> weak = container;
    return [weak](XQModuleMethod method) -> XQValue {
        // The locked pointer keeps the container alive for the whole call, even if the call itself
        // drops the last other reference.
        auto strong = weak.lock();
        return strong ? strong->executeMethod(std::move(method)) : XQValue();
    };
}

// The address calls are logged and gated with: the request now shown, else the container's.
std::string pageAddress(const XQWebView& container)
{
    // An empty url on the current request counts as none, so the container's own url is tried
    // next.
    if (container.currentRequest() && !container.currentRequest()->url.empty())
        return container.currentRequest()->url;
    // With neither address the gate and the dispatcher get an empty string.
    return container.url().value_or(std::string());
}

bool isPreviewBuild()
{
    return XQAppUtilsDevice::isQuilLet() || XQAppUtilsDevice::isCustomQuilLet();
}

// A container without a widget reads as one with no preferences set, so the caller's default
// applies.
bool widgetPreference(const XQWebView& container, std::string_view name, bool defaultValue)
{
    auto widget = container.widget();
    return boolValueForKey(widget ? widget->preference() : base::Value::object(), name, defaultValue);
}

// The window size comes from the window's main page and the frame size from this container, so a
// page that fills part of a window learns both. Without a window, main is null: the container's
// own bounds then serve for both, and the second branch below is taken.
XQBootstrapScript::Metrics pageMetrics(XQWebView& container)
{
    XQBootstrapScript::Metrics metrics;
    ui::Application& application = ui::Application::shared();
    metrics.fullScreen = application.isStatusBarHidden();
    auto window = container.viewController();
    auto main = window ? window->webView() : nullptr;
    ui::Rect mainBounds = main ? main->bounds() : container.bounds();
    auto [winWidth, winHeight] = XQBootstrapScript::windowSize(
        mainBounds.width(), mainBounds.height(), ui::isLandscape(application.statusBarOrientation()));
    metrics.winWidth = winWidth;
    metrics.winHeight = winHeight;
    // The main page repeats the figures windowSize gave, so its frame and window sizes cannot
    // differ by orientation or rounding.
    if (main.get() == &container) {
        metrics.frameWidth = winWidth;
        metrics.frameHeight = winHeight;
    } else {
        ui::Rect own = container.bounds();
        metrics.frameWidth = base::boundedInteger<int>(own.width());
        metrics.frameHeight = base::boundedInteger<int>(own.height());
    }
    ui::EdgeInsets insets = container.xq_safeAreaInsets();
    metrics.safeArea = { { "top", insets.top }, { "left", insets.left }, { "bottom", insets.bottom },
        { "right", insets.right } };
    return metrics;
}

// The page's own parameters; without them, the query parameters of the widget's address while
// the page's widget controller holds just its one window (a widget opened by a link).
std::optional<base::Value> pageParameters(const XQWebView& container)
{
    // Only null counts as no parameter: an empty object set on the page still wins over the
    // widget's query.
    if (!container.pageParam().is_null())
        return container.pageParam();
    auto controller = container.wgtCtrl();
    auto widget = container.widget();
    if (controller && controller->windowCount() == 1 && widget)
        return widget->queryObject();
    return std::nullopt;
}

// The bootstrap of a new document (XQWebView::loadScript has checked and cleared
// shouldLoadScript, and marks didLoadScript afterwards).
void runBootstrap(XQWebView& container)
{
    bool native = container.useNativeView();
    // The context function goes in first, so that the bootstrap evaluated below already finds it.
    if (native)
        container.initJavaScriptCoreBridgeMethod();
    auto manager = XQModuleManager::sharedManager();
    XQBootstrapScript::Page page;
    page.engine = native ? XQBootstrapScript::Engine::NativePage : XQBootstrapScript::Engine::WebKit;
    page.coreJs = manager->coreJs();
    page.tapmodeJs = manager->tapmodeJs();
    page.moduleScripts = manager->allInjectedScript(native);
    page.isRecoveryMode = container.isRecoveryMode();
    page.pageParam = pageParameters(container);
    // When the container declines, page.metrics keeps its default and no bounds, insets or status
    // bar are read.
    if (container.handleNonThreadSafeProperty())
        page.metrics = pageMetrics(container);
    // The preview build is only the default here: a widget with debug set to false gets no error
    // handling even in a preview build, while isDebugMode on the next line stays true for it.
    page.shouldHandleJSError = widgetPreference(container, "debug", isPreviewBuild());
    page.isDebugMode = isPreviewBuild() || widgetPreference(container, "debug", false);
    // The page's own choice once its attributes are applied; before that the widget's.
    page.allowEdit = container.haveSetupAttribute() ? container.allowEdit()
                                                    : widgetPreference(container, "allowEdit", false);
    page.scalesPageToFit = container.scalesPageToFit();
    container.evalJs(XQBootstrapScript::build(page));
    if (native)
        return;
    // The answer arrives later, when the container may be gone, so the completion holds it weakly.
    std::weak_ptr<XQWebView> weak = container.sharedAs<XQWebView>();
    container.evaluateJavaScript(XQBootstrapScript::initialScaleScript,
        [weak](const base::Value& answer, const std::optional<web::WebError>&) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // The page's zoom is the web view's, which a new document keeps.
            auto view = strong->wkWebView();
            // Stored before the keyboard decision, which reads zoomScale back; in the other order
            // it would be made with the previous zoom. A missing web view counts as unzoomed.
            strong->setZoomScale(view ? view->zoomLevel() : 1.0);
            strong->setShouldHandleKeyboardEvent(
                XQBootstrapScript::shouldHandleKeyboardEvent(answer, strong->zoomScale()));
        });
}

// Installed at start-up: the container hands script messages and document starts to the bridge.
[[maybe_unused]] const bool installed = [] {
    // Nothing is captured: the container comes with each call, so one installation serves
    // whichever container calls.
    XQWebView::bridge().install([](XQWebView& container, const base::Value& body) {
        XQModuleDispatcher::handleScriptMessage(body, executorFor(container.sharedAs<XQWebView>()));
    });
    XQWebView::bootstrapScript().install([](XQWebView& container) { runBootstrap(container); });
    return true;
}();

} // namespace

// Dispatch -----------------------------------------------------------------------------------------

XQValue XQWebView::executeMethod(XQModuleMethod method)
{
    XQModuleDispatcher::Page page;
    page.container = std::static_pointer_cast<XQWebViewSupportLayer>(sharedAs<XQWebView>());
    // A pointer to the member itself, not a copy, so it must not be used once the container is
    // gone.
    page.modules = &m_modules;
    page.address = pageAddress(*this);
    if (!m_customRefreshHeader.empty())
        page.customRefreshHeader = m_customRefreshHeader;
    return XQModuleDispatcher::executeMethod(page, std::move(method));
}

// Puts the access gate in front of the base class's dispatch; a refused call returns an empty
// value and does not reach a module from here.
XQValue KIVWebView::executeMethod(XQModuleMethod method)
{
    // Passed as a function so that the description is built only when the gate asks for it. It
    // borrows method by reference, so the gate has to call it before returning: the move below
    // empties method.
    auto describeCall = [this, &method] {
        return std::make_shared<KIVModuleMethod>(
            sharedAs<KIVWebView>(), method.moduleName(), method.moduleMethodName());
    };
    if (!XQModuleDispatcher::gateAllows(widget(), pageAddress(*this), describeCall))
        return {};
    return XQWebView::executeMethod(std::move(method));
}

// The synchronous way in: the dispatcher's answer is returned directly instead of through a
// callback id. The disposal state goes along, so the dispatcher can take it into account.
std::optional<std::string> XQWebView::answerBridgePrompt(const std::string& text)
{
    return XQModuleDispatcher::answerPrompt(text, haveDispose(), executorFor(sharedAs<XQWebView>()));
}

void XQWebView::initJavaScriptCoreBridgeMethod()
{
    // Without a context nothing is installed; runBootstrap calls this again for the next document
    // of a native page.
    if (js::Context* context = jsContext())
        XQModuleDispatcher::installContextFunction(*context, executorFor(sharedAs<XQWebView>()));
}

void XQWebView::loadInjectedScript(web::UserScriptInjectionTime time)
{
    auto scripts = XQModuleManager::sharedManager()->allInjectedScript(useNativeView());
    if (!scripts)
        return;
    // With a WebKit view the scripts are registered to run at the given time; without one they are
    // evaluated straight away and time has no effect.
    if (m_wkWebView)
        m_wkWebView->addUserScript(*scripts, time, true);
    else
        evaluateJavaScript(*scripts, {});
}

// Results ------------------------------------------------------------------------------------------

namespace {

// Built afresh for each delivery, so the engine is the one the container uses at that moment.
XQResultDelivery::Page deliveryPage(XQWebView& container)
{
    XQResultDelivery::Page page;
    // Cast to the same base under which executeMethod hands the container to the dispatcher, since
    // pointers to different bases of one object need not be equal.
    page.owner = static_cast<const XQWebViewSupportLayer*>(&container);
    page.engine = container.useNativeView() ? XQResultDelivery::Page::Engine::NativePage
                                            : XQResultDelivery::Page::Engine::WebKit;
    std::weak_ptr<XQWebView> weak = container.sharedAs<XQWebView>();
    // The engine flag is copied when the page is built, so the thread test does not touch the
    // container from another thread.
    page.evalJs = [weak, native = container.useNativeView()](const std::string& script) {
        // The container is reached on the main thread only (but for native pages, whose script
        // runs on the calling thread).
        if (!native && !base::isMainThread()) {
            // The weak pointer travels unlocked. Locking it before the hop could leave this thread
            // with the last reference and destroy the container off the main thread.
            base::runOnMain([weak, script] {
                if (auto strong = weak.lock())
                    strong->evalJs(script);
            });
            return;
        }
        if (auto strong = weak.lock())
            strong->evalJs(script);
    };
    // Looked up at each call, so a context replaced in the meantime is not used.
    page.jsContext = [weak]() -> js::Context* {
        auto strong = weak.lock();
        return strong ? strong->jsContext() : nullptr;
    };
    return page;
}

} // namespace

void XQWebView::sendResultEventWithCallbackId(
    int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
{
    XQResultDelivery::sendResultEvent(deliveryPage(*this), cbId, std::move(ret), std::move(err), doDelete);
}

void XQWebView::sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
    int32_t stringType, const std::optional<base::Value>& err, bool doDelete)
{
    XQResultDelivery::sendResultEventString(deliveryPage(*this), cbId, dataString, stringType, err, doDelete);
}

void XQWebView::deleteCallback(int64_t cbId)
{
    XQResultDelivery::deleteCallback(deliveryPage(*this), cbId);
}

void KIVWebView::sendResultWithCallback(
    int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
{
    // The optional in third place selects the overload for values, not the one for strings, which
    // has an integer there.
    sendResultEventWithCallbackId(cbId, std::move(ret), std::move(err), doDelete);
}
