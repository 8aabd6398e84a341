/*
 * Builds a navigation stack around one root window and hands later calls to that window. The
 * making functions lead to build(), which fills gaps in the attributes, chooses the class of the
 * root window, configures it and puts it on the stack. Nothing loads while building: startLoad
 * passes the request to the root window afterwards. Scripts go to the root window or to one found
 * by name.
 */
#include "XQEngine/windows/KIVWidgetContainer.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQNavigationControllerExtension.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "platform/base/Log.h"

namespace {

bool isDictionary(const base::Value& attributes, const char* key)
{
    // The order of the tests matters: the entry is read only once the value is known to be a
    // dictionary holding the key, so the lookup on a const value never meets a missing key.
    return attributes.is_object() && attributes.contains(key) && attributes[key].is_object();
}

bool isDictionaryOrArray(const std::optional<base::Value>& value)
{
    return value && (value->is_object() || value->is_array());
}

} // namespace

base::HookPoint<std::shared_ptr<XQWebViewController>()>& KIVWidgetContainer::tabLayoutWindowFactory()
{
    // Made on the first call and returned by reference, so a maker installed by one caller is the
    // one makeRootWindow meets later.
    static base::HookPoint<std::shared_ptr<XQWebViewController>()> hook(
        "KIVWidgetContainer.tabLayoutWindow", [] { return std::make_shared<XQTabLayoutController>(); });
    return hook;
}

KIVWidgetContainer::KIVWidgetContainer() = default;

// Making ---------------------------------------------------------------------------------------------

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::widgetContainerWithUrl(
    const base::Value& url, const std::optional<base::Value>& userInfo)
{
    base::Value attributes
        = { { "name", "root" }, { "url", url.is_string() ? url.get<std::string>() : std::string() } };
    // Arrays are accepted here, whereas widgetContainerWithWidget takes dictionaries only.
    if (isDictionaryOrArray(userInfo))
        attributes["pageParam"] = *userInfo;
    return widgetContainerWithAttribute(attributes);
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::initWithUrl(
    const base::Value& url, const std::optional<base::Value>& userInfo)
{
    return widgetContainerWithUrl(url, userInfo);
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::widgetContainerWithAttribute(
    const base::Value& attributes)
{
    return widgetContainerWithAttribute(attributes, XQWidget::mainWidget());
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::initWithAttribute(const base::Value& attributes)
{
    return widgetContainerWithAttribute(attributes);
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::widgetContainerWithWidget(
    const std::shared_ptr<XQWidget>& widget, const std::optional<base::Value>& userInfo)
{
    if (!widget)
        return nullptr;
    base::Value attributes;
    const auto& rootAttributes = widget->rootWinAttribute();
    // Root-window attributes are used whole, even without a "url"; build() then fills that in from
    // the widget's start address.
    if (rootAttributes && rootAttributes->is_object())
        attributes = *rootAttributes;
    else
        attributes = { { "name", "root" }, { "url", widget->src().value_or("") } };
    // Replaces a "pageParam" that the root-window attributes already carry.
    if (userInfo && userInfo->is_object())
        attributes["pageParam"] = *userInfo;
    return widgetContainerWithAttribute(attributes, widget);
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::widgetContainerWithAttribute(
    const base::Value& attributes, const std::shared_ptr<XQWidget>& widget)
{
    auto container = std::make_shared<KIVWidgetContainer>();
    // Building is a separate step after make_shared because build() calls sharedAs, which needs a
    // shared pointer to own the container; a constructor could not do this.
    container->build(attributes, widget);
    return container;
}

std::shared_ptr<KIVWidgetContainer> KIVWidgetContainer::initWithAttribute(
    const base::Value& attributes, const std::shared_ptr<XQWidget>& widget)
{
    return widgetContainerWithAttribute(attributes, widget);
}

std::shared_ptr<XQWebViewController> KIVWidgetContainer::makeRootWindow(bool tabLayout)
{
    if (tabLayout) {
        // The hook may answer null. The container still gets a root then, a plain window, and the
        // log tells why.
        if (auto window = tabLayoutWindowFactory()())
            return window;
        base::Log::line(
            "KIVWidgetContainer: the tab layout window is not available; the root is a plain window");
    }
    return std::make_shared<KIVWindowContainer>();
}

void KIVWidgetContainer::build(const base::Value& given, const std::shared_ptr<XQWidget>& passedWidget)
{
    // The working dictionary, completed below; "given" stays as the caller passed it, so later
    // tests can still tell supplied entries from added ones.
    base::Value attributes = given.is_object() ? given : base::Value::object();
    std::shared_ptr<XQWidget> widget = passedWidget ? passedWidget : XQWidget::mainWidget();

    std::string name = stringValueForKey(attributes, "name", "root");
    // Only a missing or non-text "url" is replaced. An empty text counts as given:
    // widgetContainerWithUrl with a null url passes "", and the widget's start address is not put
    // in its place.
    if (!(attributes.contains("url") && attributes["url"].is_string()) && widget) {
        if (auto src = widget->src())
            attributes["url"] = *src;
    }
    // Tests passedWidget, not the fallback, so a null widget brings in no query parameters. The
    // one-argument form passes the main widget explicitly and therefore does get them.
    if (!attributes.contains("pageParam") && passedWidget && passedWidget->queryObject())
        attributes["pageParam"] = *passedWidget->queryObject();

    // Both flags are taken before an empty "navigationBar" is added below; otherwise every root
    // would count as a tab layout. For example, {"tabBar": {}} gives a tab layout root, with an
    // empty "navigationBar" and, unless the caller set it, "hideNavigationBar" true.
    bool givenNavigationBar = isDictionary(given, "navigationBar");
    bool givenTabBar = isDictionary(given, "tabBar");
    if (!givenNavigationBar) {
        attributes["navigationBar"] = base::Value::object();
        if (!stringValueForKey(given, "hideNavigationBar"))
            attributes["hideNavigationBar"] = true;
    }

    auto root = makeRootWindow(givenNavigationBar || givenTabBar);
    // The root is fully described before it joins the stack, so it is never there without its
    // widget, name and attributes.
    root->setWidget(widget);
    root->setCtrlType(XQWindowKind::WidgetRoot);
    root->setCtrlName(name);
    root->setAttributeDict(attributes);

    setViewControllers({ root });
    setNavigationBarHidden(true);
    setWidget(widget);

    if (widget) {
        // Compared in lower case, so "Dark" works too; a text other than the two leaves the
        // interface style as it was.
        std::string style = lowercaseString(stringValueForKey(widget->preference(), "interfaceStyle", ""));
        if (style == "light")
            setOverrideInterfaceStyle(ui::InterfaceStyle::Light);
        else if (style == "dark")
            setOverrideInterfaceStyle(ui::InterfaceStyle::Dark);
    }

    // Read from the completed attributes, so a parameter taken from the widget's query or
    // root-window attributes arrives here as well as one from the opener.
    if (attributes.contains("pageParam")
        && (attributes["pageParam"].is_object() || attributes["pageParam"].is_array()))
        setWgtParam(attributes["pageParam"]);

    // Links the root back to its container, which is how KIVWindowContainer::widgetContainer finds
    // it.
    root->setWgtCtrl(sharedAs<KIVWidgetContainer>());
}

// Root window ----------------------------------------------------------------------------------------

std::shared_ptr<XQWebViewController> KIVWidgetContainer::rootWindow() const
{
    const auto& stack = viewControllers();
    // Null both for an empty stack and for a first controller of another class.
    return stack.empty() ? nullptr : std::dynamic_pointer_cast<XQWebViewController>(stack.front());
}

void KIVWidgetContainer::setAttribute(const base::Value& attributes)
{
    if (!attributes.is_object())
        return;
    if (auto root = rootWindow())
        root->setAttribute(attributes);
}

void KIVWidgetContainer::startLoad()
{
    startLoadWithCompletion({});
}

void KIVWidgetContainer::startLoadWithCompletion(XQWebView::LoadCompletion completion)
{
    // Without a root window nothing is loaded and the completion is not called.
    if (auto root = rootWindow())
        root->startLoadWithCompletion(std::move(completion));
}

std::optional<std::string> KIVWidgetContainer::execScript(
    const base::Value& script, const base::Value& windowName, const base::Value& frameName)
{
    std::shared_ptr<XQWebViewController> window;
    // A text name is looked up on the stack first and in the widget's window cache second; it
    // never falls back to the root window. A name that is not text means the root window, and the
    // cache is not asked.
    if (windowName.is_string())
        window = XQNavigationControllerExtension::getWindow(*this, windowName);
    else
        window = rootWindow();
    if (!window && windowName.is_string())
        window = XQWindowCache::getCachedWindow(windowName.get<std::string>(), widget());
    if (!window)
        return std::nullopt;
    return window->execScript(script, frameName);
}

std::optional<std::string> KIVWidgetContainer::execScript(const base::Value& script)
{
    // The null window name is not text, which selects the root window.
    return execScript(script, base::Value(), base::Value());
}
