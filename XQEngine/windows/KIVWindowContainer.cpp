/*
 * Configures a window from a URL or an attribute dictionary and finds the window in which a script
 * is to run. The URL forms pack their arguments into a dictionary and join the attribute form,
 * whose last overload sets widget, kind, name and attributes. Scripts addressed by name go through
 * targetWindow, which tries this window, then a navigation stack, then the window cache.
 */
#include "XQEngine/windows/KIVWindowContainer.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQNavigationControllerExtension.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr const char* defaultWindowName = "root";

} // namespace

void KIVWindowContainer::initWithUrl(const base::Value& url)
{
    initWithUrl(url, base::Value(), base::Value());
}

void KIVWindowContainer::initWithUrl(
    const base::Value& url, const base::Value& name, const base::Value& userInfo)
{
    base::Value attributes = base::Value::object();
    attributes["name"] = name.is_string() ? name : base::Value(defaultWindowName);
    attributes["url"] = url.is_string() ? url : base::Value("");
    if (userInfo.is_object() || userInfo.is_array())
        attributes["pageParam"] = userInfo;
    initWithAttribute(attributes);
}

void KIVWindowContainer::initWithAttribute(const base::Value& attribute)
{
    initWithAttribute(attribute, XQWidget::mainWidget());
}

void KIVWindowContainer::initWithAttribute(
    const base::Value& attribute, const std::shared_ptr<XQWidget>& widget)
{
    std::shared_ptr<XQWidget> owner = widget ? widget : XQWidget::mainWidget();
    base::Value attributes;
    // Null and an empty dictionary differ. Null takes the widget's root-window attributes as they
    // are, with no "url" filled in; {} goes to the other branch and receives the widget's start
    // address. Null without such attributes also ends there.
    if (attribute.is_null() && owner && owner->rootWinAttribute() && owner->rootWinAttribute()->is_object()) {
        attributes = *owner->rootWinAttribute();
    } else {
        attributes = attribute.is_object() ? attribute : base::Value::object();
        if (!objectForKey(attributes, "url") && owner) {
            if (auto src = owner->src())
                attributes["url"] = *src;
        }
    }
    setWidget(owner);
    setCtrlType(XQWindowKind::Window);
    setCtrlName(stringValueForKey(attributes, "name", defaultWindowName));
    // Comes last because the attributes are moved away here, after the name has been read from
    // them.
    setAttributeDict(std::move(attributes));
}

std::shared_ptr<KIVWidgetContainer> KIVWindowContainer::widgetContainer() const
{
    return std::dynamic_pointer_cast<KIVWidgetContainer>(wgtCtrl());
}

std::shared_ptr<KIVWebView> KIVWindowContainer::currentWebView() const
{
    return std::dynamic_pointer_cast<KIVWebView>(webView());
}

std::optional<std::string> KIVWindowContainer::execScript(const base::Value& script)
{
    // The qualified call goes straight to the base class's version, with a null frame name.
    return XQWebViewController::execScript(script, base::Value());
}

std::optional<std::string> KIVWindowContainer::execScript(
    const base::Value& script, const base::Value& windowName, const base::Value& frameName)
{
    auto target = targetWindow(windowName);
    if (!target)
        return std::nullopt;
    return target->execScript(script, frameName);
}

std::shared_ptr<XQWebViewController> KIVWindowContainer::targetWindow(const base::Value& windowName)
{
    // Tested before any search, so a window can address itself by name even when it is on no
    // stack, and it wins over another window of the same name.
    if (!windowName.is_string() || windowName.get<std::string>() == ctrlName())
        return sharedAs<XQWebViewController>();
    std::shared_ptr<XQWebViewController> target;
    // The stack this window is on; a window not (or no longer) on a stack asks its widget
    // controller's.
    std::shared_ptr<ui::NavigationController> navigation = navigationController();
    // The widget controller is itself a navigation controller, so its stack can stand in; the cast
    // gives null when there is no controller, and the search moves on to the cache.
    if (!navigation)
        navigation = std::dynamic_pointer_cast<ui::NavigationController>(wgtCtrl());
    if (navigation)
        target = XQNavigationControllerExtension::getWindow(*navigation, windowName);
    // The stack has priority: a cached window is used only when no window of that name was found
    // there.
    if (!target)
        target = XQWindowCache::getCachedWindow(windowName.get<std::string>(), widget());
    return target;
}

void KIVWindowContainer::setNavigateBackHandler(Handler)
{
}
