// The kiv methods that open and close the windows of the page's widget. The stack work itself
// (reuse, cache, below, delay, transitions and their lock times) is XQWindowOpening's; these
// methods choose the window, serialise the call and handle a stack with one window left.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQNavigationControllerExtension.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "XQEngine/windows/XQWindowOpening.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

#include <functional>

namespace {

// The window of the calling page (for a frame, the window that holds it).
std::shared_ptr<XQWebViewController> pageWindowOf(const XQModule& module)
{
    // The cast gives null when the module's view controller is not an XQWebViewController, so each
    // caller tests the result before using it.
    return std::dynamic_pointer_cast<XQWebViewController>(module.viewController());
}

// The stack of the page's window: the one it is on, else its widget controller's.
std::shared_ptr<ui::NavigationController> stackOf(const XQWebViewController& window)
{
    // The result is null when the window is on no stack and its widget controller is not a
    // navigation controller either; jsmethod_closeWin then takes the stackless path.
    if (auto navigation = window.navigationController())
        return navigation;
    return std::dynamic_pointer_cast<ui::NavigationController>(window.wgtCtrl());
}

// Closing a window that is not on a stack: its back handler, else the end of its presentation.
void closeWindowWithoutStack(XQWebViewController& window)
{
    // The handler and the dismissal are alternatives: a window with a handler is not dismissed
    // here as well. With neither a handler nor a presenter the call has no effect.
    if (const auto& back = window.navigateBackHandler()) {
        back();
        return;
    }
    if (window.presentingViewController())
        window.dismissViewController(true);
}

// Closing the last window of a stack leaves the stack: a presented widget is dismissed, else the
// widget's back handler runs, else the top window's; else nothing happens.
void closeLastWindow(ui::NavigationController& navigation)
{
    // The presentation is tested first, so a presented stack is dismissed even when one of its
    // back handlers is set.
    if (navigation.presentingViewController()) {
        navigation.dismissViewController(true);
        return;
    }
    // The stack may be a plain navigation controller, which has no widget back handler; the cast
    // then gives null and the top window's handler is tried next.
    if (auto* widgetController = dynamic_cast<XQWidgetController*>(&navigation)) {
        if (const auto& back = widgetController->navigateBackHandler()) {
            back();
            return;
        }
    }
    auto top = std::dynamic_pointer_cast<XQWebViewController>(navigation.topViewController());
    if (top && top->navigateBackHandler())
        top->navigateBackHandler()();
}

} // namespace

// True means the call was stored for replay, and the caller must return at once or the operation
// would run twice. The selector has to be the calling method's own, with its trailing colon,
// because the replay goes through that name with the same context as its argument.
bool XQKIV::queueWindowOperationIfLocked(
    const std::string& selector, const std::shared_ptr<XQModuleMethodContext>& context)
{
    const auto& manager = XQWindowOperationManager::defaultManager();
    // An object no shared pointer owns cannot be queued; XQWindowOpening then queues the call
    // for the calling window itself.
    auto self = weak_from_this().lock();
    if (!manager->locked() || !self)
        return false;
    // Replayed at an unlock while this object lives (the manager holds it weakly).
    manager->addOperationWithTarget(self, selector, XQValue(context));
    return true;
}

// Shared path of the openWin, tab layout and drawer layout methods, which differ only in selector
// and factory. A queued call drops its factory here; the replay enters through the selector's
// method, which supplies it again. Without a context or a page window the call ends silently.
void XQKIV::openWindowOfClass(const std::string& selector,
    const std::shared_ptr<XQModuleMethodContext>& context,
    std::function<std::shared_ptr<XQWebViewController>()> makeWindow)
{
    if (!context || queueWindowOperationIfLocked(selector, context))
        return;
    auto window = pageWindowOf(*this);
    if (!window)
        return;
    // New windows resolve their relative addresses against the calling page (a frame's own).
    std::optional<std::string> baseUrl;
    // With no web view the address stays unset rather than becoming an empty string, so the
    // opening can tell that there is no base.
    if (auto page = xqWebView())
        baseUrl = page->url();
    XQWindowOpening opening;
    // An empty function must not be installed as a factory; leaving it out keeps XQWindowOpening's
    // own choice of window.
    if (makeWindow)
        opening.setWindowFactory(std::move(makeWindow));
    opening.openWindow(window, context->param(), baseUrl);
}

void XQKIV::jsmethod_openWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The empty braces make an empty std::function, which openWindowOfClass reads as no special
    // window class.
    openWindowOfClass("jsmethod_openWin:", context, {});
}

void XQKIV::jsmethod_openTabLayout(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // A factory is handed over instead of a finished controller, so no tab layout is built when
    // the call is queued or the page has no window.
    openWindowOfClass(
        "jsmethod_openTabLayout:", context, [] { return std::make_shared<XQTabLayoutController>(); });
}

// Works only when the module's own view controller is the tab layout; from another page, or with a
// name outside these four, the call is ignored.
void XQKIV::callTabLayoutMethod(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto layout = std::dynamic_pointer_cast<XQTabLayoutController>(viewController());
    if (!layout || !context)
        return;
    if (name == "setTabLayoutAttr")
        layout->setTabLayoutAttr(context);
    else if (name == "setNavBarAttr")
        layout->setNavBarAttr(context);
    else if (name == "setTabBarAttr")
        layout->setTabBarAttr(context);
    else if (name == "setTabBarItemAttr")
        layout->setTabBarItemAttr(context);
}

// A page outside a tab layout still gets an answer of the usual kind, a hidden bar of height 0, so
// its script needs no separate case for a missing bar.
base::Value XQKIV::tabLayoutBarAttributes(
    bool navigationBar, const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto layout = std::dynamic_pointer_cast<XQTabLayoutController>(viewController());
    if (!layout || !context)
        return hiddenBarAttributes();
    return navigationBar ? layout->getNavBarAttr(context) : layout->getTabBarAttr(context);
}

void XQKIV::jsmethod_openDrawerLayout(const std::shared_ptr<XQModuleMethodContext>& context)
{
    openWindowOfClass("jsmethod_openDrawerLayout:", context, [] { return XQDrawerLayoutController::init(); });
}

// The lock is tested first, then the cases narrow down: no stack, a stack with one window, and
// last the ordinary close by XQWindowOpening. The order matters, since the count can only be read
// once a stack is known to exist.
void XQKIV::jsmethod_closeWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || queueWindowOperationIfLocked("jsmethod_closeWin:", context))
        return;
    auto window = pageWindowOf(*this);
    if (!window)
        return;
    auto navigation = stackOf(*window);
    if (!navigation) {
        closeWindowWithoutStack(*window);
        return;
    }
    // With one window left the name does not matter: nothing is popped.
    if (navigation->viewControllers().size() == 1) {
        closeLastWindow(*navigation);
        return;
    }
    // The result decides whether editing ends: only a window that was closed or removed triggers
    // it, and with another result the page keeps its input focus.
    auto result = XQWindowOpening().closeWindow(window, context->param());
    if (result == XQWindowOpening::Result::Closed || result == XQWindowOpening::Result::Removed)
        XQWindowOpening::endEditing(*window);
}

// Unlike jsmethod_closeWin, this ends editing before the windows change and does not look at the
// result. It also has no special case for a stack with one window.
void XQKIV::jsmethod_closeToWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || queueWindowOperationIfLocked("jsmethod_closeToWin:", context))
        return;
    if (auto window = pageWindowOf(*this)) {
        XQWindowOpening::endEditing(*window);
        XQWindowOpening().closeToWindow(window, context->param());
    }
}

namespace {

// The named windows among a controller's children (a layout's panes).
base::Value namedChildren(const ui::ViewController& controller)
{
    // Only direct children are looked at. Children that are not web windows or have no name are
    // left out, so the array can come back empty.
    base::Value children = base::Value::array();
    for (const auto& child : controller.childViewControllers()) {
        auto pane = std::dynamic_pointer_cast<XQWebViewController>(child);
        if (pane && !pane->ctrlName().empty())
            children.push_back(base::Value { { "name", pane->ctrlName() } });
    }
    return children;
}

} // namespace

// Lists the named windows in the order of the widget's stack. A stack of "root" and a layout
// "main" with a pane "left" gives [{"name": "root"}, {"name": "main", "children": [{"name":
// "left"}]}]. Without a widget controller the list is empty.
base::Value XQKIV::jsmethod_sync_windows(const std::shared_ptr<XQModuleMethodContext>&)
{
    base::Value list = base::Value::array();
    auto navigation = widgetController();
    if (!navigation)
        return list;
    for (const auto& controller : navigation->viewControllers()) {
        auto window = std::dynamic_pointer_cast<XQWebViewController>(controller);
        if (!window || window->ctrlName().empty())
            continue;
        base::Value entry { { "name", window->ctrlName() } };
        base::Value children = namedChildren(*window);
        // The key is added only when there are named panes, so a script can use its presence to
        // recognise a layout.
        if (!children.empty())
            entry["children"] = std::move(children);
        list.push_back(std::move(entry));
    }
    return list;
}

// Each frame is listed with one parent, chosen in this order: its group's name, the name it is
// fixed on, the window's name. A frame "list" in a group "tabs" gives parent "tabs"; ungrouped and
// fixed on nothing in window "main", it gives "main".
base::Value XQKIV::jsmethod_sync_frames(const std::shared_ptr<XQModuleMethodContext>&)
{
    base::Value list = base::Value::array();
    auto window = pageWindowOf(*this);
    if (!window)
        return list;
    for (const auto& frame : window->allFrames()) {
        std::string parent;
        if (auto group = frame->frameGroup())
            parent = group->name();
        else if (!frame->fixedOn().empty())
            parent = frame->fixedOn();
        else
            parent = window->ctrlName();
        list.push_back(base::Value { { "name", frame->viewName() }, { "parent", parent } });
    }
    return list;
}

namespace {

// The window execScript and loadData work in: the named one (stack and panes, then the window
// cache, then the page's window or its panes), else the page's window.
std::shared_ptr<XQWebViewController> targetWindow(const XQKIV& kiv, const base::Value& param)
{
    // Kept for two uses: it is the answer for a missing or empty name, where it may be null, and
    // the last place searched for a given name.
    auto window = pageWindowOf(kiv);
    auto name = stringValueForKey(param, "name");
    if (!name || name->empty())
        return window;
    // The stack is searched before the cache, so when both hold a window of this name the one on
    // the stack is used.
    if (auto navigation = kiv.widgetController()) {
        if (auto found = XQNavigationControllerExtension::getWindow(*navigation, base::Value(*name)))
            return found;
    }
    if (auto cached = XQWindowCache::getCachedWindow(*name, kiv.widget()))
        return cached;
    // The steps below read the page's window, while the stack and cache lookups above work without
    // one.
    if (!window)
        return nullptr;
    if (window->ctrlName() == *name)
        return window;
    for (const auto& child : window->childViewControllers()) {
        auto pane = std::dynamic_pointer_cast<XQWebViewController>(child);
        if (pane && pane->ctrlName() == *name)
            return pane;
    }
    // An unknown name gives null and not the page's own window; otherwise a script or data meant
    // for another window would land in the calling page.
    return nullptr;
}

} // namespace

// Absent "script" and "frameName" keys are passed on as null values, so execScript has to deal
// with them. When no target window is found, the call is dropped without an answer.
void XQKIV::jsmethod_execScript(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    if (auto window = targetWindow(*this, param))
        window->execScript(param.value("script", base::Value()), param.value("frameName", base::Value()));
}

void XQKIV::jsmethod_loadData(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto window = targetWindow(*this, param);
    if (!window)
        return;
    // The base stays unset when the "url" text does not resolve to a path. A missing "url" is
    // resolved as empty text, like one that was given empty.
    std::optional<std::string> baseUrl;
    if (auto path = getPathWithXQSchemeURL(stringValueForKey(param, "url", std::string())))
        baseUrl = toRequestUrl(*path);
    window->loadData(param.value("data", base::Value()), baseUrl, param.value("frameName", base::Value()));
}

// Forwards a call to the page's window by looking up the name in a table of member pointers. A new
// window method of this signature needs a row here, since a name that is not found is ignored.
void XQKIV::callWindowMethod(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context)
{
    auto window = pageWindowOf(*this);
    if (!window || !context)
        return;
    using Method = void (XQWebViewController::*)(const std::shared_ptr<XQModuleMethodContext>&);
    // Static, so the table is built on the first call and reused. Names must match exactly,
    // including case.
    static const std::pair<std::string_view, Method> methods[] = {
        { "setWinAttr", &XQWebViewController::setWinAttr },
        { "openFrame", &XQWebViewController::openFrame },
        { "closeFrame", &XQWebViewController::closeFrame },
        { "setFrameAttr", &XQWebViewController::setFrameAttr },
        { "setFrameClient", &XQWebViewController::setFrameClient },
        { "bringFrameToFront", &XQWebViewController::bringFrameToFront },
        { "sendFrameToBack", &XQWebViewController::sendFrameToBack },
        { "animation", &XQWebViewController::animation },
        { "openFrameGroup", &XQWebViewController::openFrameGroup },
        { "closeFrameGroup", &XQWebViewController::closeFrameGroup },
        { "setFrameGroupIndex", &XQWebViewController::setFrameGroupIndex },
        { "setFrameGroupAttr", &XQWebViewController::setFrameGroupAttr },
    };
    for (const auto& [methodName, method] : methods) {
        if (methodName == name) {
            ((*window).*method)(context);
            return;
        }
    }
}

// The fixed answer of tabLayoutBarAttributes when there is no tab layout to ask.
base::Value XQKIV::hiddenBarAttributes()
{
    return base::Value { { "hidden", true }, { "height", 0 } };
}

// Drawer panes --------------------------------------------------------------------------------------

void XQKIV::jsmethod_openDrawerPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Only from the layout's own page.
    if (auto drawer = std::dynamic_pointer_cast<XQDrawerLayoutController>(viewController());
        drawer && context)
        drawer->openDrawerPane(context->param());
}

void XQKIV::jsmethod_closeDrawerPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // From the layout's page or from one of its panes.
    auto window = pageWindowOf(*this);
    if (!window || !context)
        return;
    // Typed as the base controller because the parent of a pane can be of another class. If a pane
    // has no parent, the pointer is null, the cast below fails and nothing is closed.
    std::shared_ptr<ui::ViewController> holder = window;
    if (window->ctrlType() == XQWindowKind::LayoutPane)
        holder = window->parentViewController();
    if (auto drawer = std::dynamic_pointer_cast<XQDrawerLayoutController>(holder))
        drawer->closeDrawerPane(context->param());
}

// Slide layouts -----------------------------------------------------------------------------------------

namespace {

// The slide layout whose opening call runs now: its panes' pages may call it before it is on
// the stack. Main thread only.
std::weak_ptr<XQSlidLayoutController>& slidLayoutBeingOpened()
{
    // Weak, so this note does not keep a layout alive after its opening call. It is returned by
    // reference because jsmethod_openSlidLayout sets and resets it in place.
    static std::weak_ptr<XQSlidLayoutController> layout;
    return layout;
}

// "name", "slidLayout" when missing or empty.
std::string slidLayoutName(const XQModuleMethodContext& context)
{
    // Opening and later lookups share this default, so a layout opened without a name is found
    // again by calls that give none.
    std::string name = stringValueForKey(context.param(), "name", std::string());
    return name.empty() ? std::string("slidLayout") : name;
}

// Searches from the bottom of the stack and returns the first slide layout of that name. Other
// windows with the same name are passed over, since the cast filters on the class.
std::shared_ptr<XQSlidLayoutController> slidLayoutOnStack(
    const std::shared_ptr<XQWidgetController>& navigation, const std::string& name)
{
    if (!navigation)
        return nullptr;
    for (const auto& controller : navigation->viewControllers()) {
        auto layout = std::dynamic_pointer_cast<XQSlidLayoutController>(controller);
        if (layout && layout->ctrlName() == name)
            return layout;
    }
    return nullptr;
}

} // namespace

// The layout being opened is returned whatever name the call gave, but only after the stack had no
// match. Outside an opening call that fallback is null, and the pane methods then do nothing.
std::shared_ptr<XQSlidLayoutController> XQKIV::slidLayoutFor(const XQModuleMethodContext& context) const
{
    if (auto layout = slidLayoutOnStack(widgetController(), slidLayoutName(context)))
        return layout;
    return slidLayoutBeingOpened().lock();
}

void XQKIV::jsmethod_openSlidLayout(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto navigation = widgetController();
    if (!navigation)
        return;
    std::string name = slidLayoutName(*context);
    // An open one comes to the top.
    if (auto open = slidLayoutOnStack(navigation, name)) {
        // The list is edited as a copy and set back in one step without animation: [A, layout, B]
        // becomes [A, B, layout]. The call's other parameters are not applied, so the layout keeps
        // the content it was opened with.
        auto stack = navigation->viewControllers();
        std::erase(stack, open);
        stack.push_back(open);
        navigation->setViewControllers(stack, false);
        return;
    }
    auto layout = XQSlidLayoutController::init();
    // The name, widget and controllers are set before openSlidLayout runs, because from then on
    // the panes' pages can call back. The name is also what slidLayoutOnStack compares later.
    layout->setCtrlName(name);
    layout->setCtrlType(XQWindowKind::Window);
    XQViewControllerExtension::setSlidBackEnabled(*layout, false);
    layout->setWgtCtrl(navigation);
    layout->setWidget(widget());
    layout->setOpenMethodContext(context);
    // Set just before the opening and cleared right after it, so a pane method called in between
    // reaches this layout through slidLayoutFor. The local pointer keeps the layout alive until
    // the push, after which it is found on the stack by name.
    slidLayoutBeingOpened() = layout;
    layout->openSlidLayout(context->param());
    slidLayoutBeingOpened().reset();
    navigation->pushViewController(layout, false);
}

// Without a "type" the active side stays as it is; a null side would mean closing, which is
// jsmethod_closeSlidPane's job.
void XQKIV::jsmethod_openSlidPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto type = stringValueForKey(context->param(), "type");
    auto layout = slidLayoutFor(*context);
    if (type && layout)
        layout->setSlidLayoutActiveSide(base::Value(*type));
}

// A null value as the active side means that no pane is open. The context is tested first because
// slidLayoutFor takes it by reference; the two lock methods below do the same.
void XQKIV::jsmethod_closeSlidPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto layout = context ? slidLayoutFor(*context) : nullptr)
        layout->setSlidLayoutActiveSide(base::Value());
}

// Sets a state on the layout that stays until jsmethod_unlockSlidPane clears it; the active side
// is not changed here.
void XQKIV::jsmethod_lockSlidPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto layout = context ? slidLayoutFor(*context) : nullptr)
        layout->setSlidPaneLocked(true);
}

void XQKIV::jsmethod_unlockSlidPane(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto layout = context ? slidLayoutFor(*context) : nullptr)
        layout->setSlidPaneLocked(false);
}
