/*
 * Implements the base module as a thin forwarder: a call locks the weak page pointer, asks the
 * page for its widget, controller or views, and passes the arguments on. The local shared pointer
 * keeps the page alive until the call returns; when the lock fails, the call falls back to null,
 * an empty value or a default. initWithXQWebView has to run first, since it fills the weak
 * pointers used here. Error messages and injected scripts are static and go through process-wide
 * objects instead, so they need no page.
 */
#include "XQEngine/bridge/XQModule.h"

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/RunLoop.h"

// The dispatcher forms an older-style selector as the method name plus ":", so a page's
// "refreshHeaderLoading" matches the entry "refreshHeaderLoading:" only with its colon. The
// instance entries call virtual methods, so a subclass override runs.
XQ_REGISTER_CLASS(XQModule, XQObject)
{
    cls.instanceMethod("dispose", [](XQModule& module) { module.dispose(); });
    // Static and therefore not overridden: this entry runs the base function, and a subclass needs
    // an entry of its own for its version.
    cls.classMethod("onAppLaunch:", [](const base::Value& options) { XQModule::onAppLaunch(options); });
    cls.instanceMethod("setRefreshHeaderInfo:",
        [](XQModule& module, const base::Value& param) { module.setRefreshHeaderInfo(param); });
    cls.instanceMethod("setCustomRefreshHeaderInfo:",
        [](XQModule& module, const base::Value& param) { module.setCustomRefreshHeaderInfo(param); });
    cls.instanceMethod("refreshHeaderLoading:",
        [](XQModule& module, const base::Value& param) { module.refreshHeaderLoading(param); });
    cls.instanceMethod("refreshHeaderLoadDone:",
        [](XQModule& module, const base::Value& param) { module.refreshHeaderLoadDone(param); });
}

bool XQModule::initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView)
{
    m_xqWebView = webView;
    // Read once and not refreshed, unlike the widget and its controller, which are looked up
    // through the page on each call.
    m_viewController = webView ? webView->viewController() : nullptr;
    // True even for a null page. A subclass that answers false makes the dispatcher drop the
    // instance; nothing is cached, so the page's next call tries again.
    return true;
}

bool XQModule::initWithXQWebView(
    const std::shared_ptr<XQWebViewSupportLayer>& webView, const std::shared_ptr<QNTComponent>& component)
{
    // A virtual call, so a subclass's own setup runs here, before the component is stored:
    // component() still answers null during it.
    if (!initWithXQWebView(webView))
        return false;
    m_component = component;
    return true;
}

void XQModule::onAppLaunch(const base::Value&)
{
}

std::shared_ptr<XQPageWidgetController> XQModule::wgtCtrl() const
{
    auto page = xqWebView();
    return page ? page->wgtCtrl() : nullptr;
}

std::shared_ptr<XQWidget> XQModule::widget() const
{
    auto page = xqWebView();
    return page ? page->widget() : nullptr;
}

std::string XQModule::widgetId() const
{
    auto pageWidget = widget();
    return pageWidget ? pageWidget->widgetId() : std::string();
}

// Results and callbacks ------------------------------------------------------------------------------

void XQModule::sendResultEventWithCallbackId(
    int64_t cbId, std::optional<base::Value> dataDict, std::optional<base::Value> errDict, bool doDelete)
{
    // Locking a weak pointer is atomic, so a worker thread may answer while the page is going
    // away; the answer is then dropped.
    if (auto page = xqWebView())
        page->sendResultEventWithCallbackId(cbId, std::move(dataDict), std::move(errDict), doDelete);
}

void XQModule::sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
    int32_t stringType, const std::optional<base::Value>& errDict, bool doDelete)
{
    if (auto page = xqWebView())
        page->sendResultEventWithCallbackId(cbId, dataString, stringType, errDict, doDelete);
}

void XQModule::deleteCallback(int64_t cbId)
{
    if (auto page = xqWebView())
        page->deleteCallback(cbId);
}

// Scripts, paths and widget information ----------------------------------------------------------------

void XQModule::evalJs(const base::Value& script)
{
    if (script.is_string())
        evalJs(script.get<std::string>());
}

void XQModule::evalJs(const std::string& script)
{
    if (script.empty())
        return;
    if (auto page = xqWebView())
        page->evalJs(script);
}

// Unlike the overload above, this one passes an empty script on. When the page is gone the
// completion handler is destroyed without being called, so callers must not wait for it.
void XQModule::evalJs(const std::string& script, web::EvaluateCompletion completionHandler)
{
    if (auto page = xqWebView())
        page->evaluateJavaScript(script, std::move(completionHandler));
}

std::optional<std::string> XQModule::getPathWithXQSchemeURL(std::string_view url) const
{
    auto page = xqWebView();
    // Without a page the lookup still runs, with no base address and a null widget.
    std::optional<std::string> baseUrl = page ? page->url() : std::nullopt;
    return XQPathConfinement::addressForReading(url, baseUrl, widget());
}

std::optional<std::string> XQModule::getPathWithXQSchemeURL(std::string_view url, bool& isAssetsLibrary) const
{
    auto path = getPathWithXQSchemeURL(url);
    isAssetsLibrary = path && path->starts_with("assets-library://");
    return path;
}

std::optional<std::string> XQModule::pathForReading(std::string_view text) const
{
    auto page = xqWebView();
    // The access kind is the only difference from pathForWriting; both resolve against the page's
    // current address and widget.
    return XQPathConfinement::resolve(text, XQPathAccess::Read, page ? page->url() : std::nullopt, widget());
}

std::optional<std::string> XQModule::pathForWriting(std::string_view text) const
{
    auto page = xqWebView();
    return XQPathConfinement::resolve(text, XQPathAccess::Write, page ? page->url() : std::nullopt, widget());
}

std::optional<std::string> XQModule::securityValueForKey(std::string_view key) const
{
    auto pageWidget = widget();
    return pageWidget ? pageWidget->securityValueForKey(key) : std::nullopt;
}

base::Value XQModule::features() const
{
    auto pageWidget = widget();
    // A missing widget or a feature value that is not an array becomes an empty array, so callers
    // can iterate without checking.
    if (!pageWidget || !pageWidget->feature().is_array())
        return base::Value::array();
    return pageWidget->feature();
}

std::optional<base::Value> XQModule::getFeatureByName(const base::Value& featureName) const
{
    auto pageWidget = widget();
    return pageWidget ? pageWidget->getFeatureByName(featureName) : std::nullopt;
}

bool XQModule::statusBarAppearance() const
{
    auto pageWidget = widget();
    // Without a widget the lookup runs on an empty object and so yields the default, true.
    return boolValueForKey(
        pageWidget ? pageWidget->preference() : base::Value::object(), "iOS7StatusBarAppearance", true);
}

// Views ------------------------------------------------------------------------------------------------

namespace {

// The view operations below need an XQWebView. For a null page or another kind of container the
// cast gives null, and they answer null or false or do nothing.
std::shared_ptr<XQWebView> containerOf(const std::shared_ptr<XQWebViewSupportLayer>& page)
{
    return std::dynamic_pointer_cast<XQWebView>(page);
}

} // namespace

std::shared_ptr<ui::View> XQModule::getViewByName(const base::Value& name, bool fixed) const
{
    auto container = containerOf(xqWebView());
    return container ? container->getViewByName(name, fixed) : nullptr;
}

bool XQModule::addSubview(const std::shared_ptr<ui::View>& view, const base::Value& fixedOn, bool fixed) const
{
    auto container = containerOf(xqWebView());
    // False can mean a null view, no suitable container, or a refusal by the container itself.
    return view && container && container->addSubview(view, fixedOn, fixed);
}

void XQModule::viewAddConstraintsWithRect(ui::View& view, const base::Value& rect) const
{
    if (auto container = containerOf(xqWebView()); container && rect.is_object())
        container->viewAddConstraintsWithRect(view, rect);
}

void XQModule::viewUpdateConstraintsWithRect(ui::View& view, const base::Value& rect) const
{
    if (auto container = containerOf(xqWebView()); container && rect.is_object())
        container->viewUpdateConstraintsWithRect(view, rect);
}

std::shared_ptr<ui::ScrollView> XQModule::scrollView() const
{
    auto page = xqWebView();
    return page ? page->scrollView() : nullptr;
}

void XQModule::setWebViewScrollDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate) const
{
    // A null delegate is ignored, so this call cannot be used to clear the current one.
    if (auto page = xqWebView(); page && delegate)
        page->setScrollViewDelegate(delegate);
}

// Orientation ---------------------------------------------------------------------------------------

void XQModule::setShouldAutorotate(bool flag) const
{
    if (auto controller = wgtCtrl()) {
        if (auto rules = controller->orientationController())
            rules->setCanAutorotate(flag);
    }
}

void XQModule::setScreenOrientation(const base::Value& param) const
{
    // Goes to the window recorded at initialisation, not through the page; the parameter is passed
    // on unchecked.
    if (auto window = viewController())
        window->setScreenOrientation(param);
}

void XQModule::setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& delegate) const
{
    if (auto window = viewController(); window && delegate)
        window->setViewControllerRotationDelegate(delegate);
}

// Errors and injected scripts ------------------------------------------------------------------------

base::HookPoint<void(const std::string&, const std::string&)>& XQModule::errorMessagePresenter()
{
    // Built on first use, so code that installs a presenter during static initialisation does not
    // depend on the order of source files.
    static base::HookPoint<void(const std::string&, const std::string&)> hook(
        "XQModule.errorMessagePresenter");
    return hook;
}

void XQModule::showErrorMessage(const std::string& message)
{
    bool previewBuild = XQAppUtilsDevice::isQuilLet() || XQAppUtilsDevice::isCustomQuilLet();
    auto mainWidget = XQWidget::mainWidget();
    // The build kind is only the default. A preview build without "debug" shows messages and one
    // with "debug" false does not; another build needs "debug" true. Without a main widget the
    // default decides.
    bool debug = boolValueForKey(
        mainWidget ? mainWidget->preference() : base::Value::object(), "debug", previewBuild);
    if (!debug)
        return;
    // The message is captured by copy because the caller's string may be gone when the task runs.
    // The presenter is looked up at that moment too, so one installed after posting is still used.
    base::post([message] { errorMessagePresenter()(message, "Error"); });
}

void XQModule::addInjectedScript(std::string_view script)
{
    addInjectedScript(script, true);
}

void XQModule::addInjectedScript(std::string_view script, bool ovz)
{
    XQModuleManager::sharedManager()->addInjectedScript(script, ovz);
}

// Empty rather than pure virtual, so modules without a refresh header need not define these four
// hooks.
void XQModule::setRefreshHeaderInfo(const base::Value&)
{
}
void XQModule::setCustomRefreshHeaderInfo(const base::Value&)
{
}
void XQModule::refreshHeaderLoading(const base::Value&)
{
}
void XQModule::refreshHeaderLoadDone(const base::Value&)
{
}
