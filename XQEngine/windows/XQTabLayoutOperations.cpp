/*
 * Routes tab-layout calls from a page's script to the window that holds the page. The window is
 * found anew for each call by going from the context through its module and page to the view
 * controller. The plain bridge methods forward and stay silent, whereas the interface operations
 * run through one helper that performs the work and then replies through the context. Opening a
 * window and switching tabs take their own paths, since neither needs the caller to sit in a tab
 * layout window.
 */
#include "XQEngine/windows/XQTabLayoutOperations.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/NavigationController.h"

#include <functional>

namespace {

using Context = std::shared_ptr<XQModuleMethodContext>;

// Stands in for a bar's attributes when there is no tab layout window, so the getters return the
// same two keys in both cases.
base::Value hiddenBar()
{
    return { { "hidden", true }, { "height", 0 } };
}

// Runs the operation on the calling page's tab layout window and answers {}; an empty error
// outside one.
void answer(const Context& context, const std::function<void(XQTabLayoutController&)>& operation)
{
    // Without a context there is nobody to reply to, so the operation is not run either.
    if (!context)
        return;
    auto window = XQTabLayoutOperations::tabLayoutOf(context);
    if (!window) {
        context->callbackWithRet(std::nullopt, base::Value::object(), true);
        return;
    }
    // The operation runs to its end before the reply is sent, and it is not stored. That is why
    // the lambdas below may capture the context by reference.
    operation(*window);
    context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

} // namespace

XQWindowOpening::Result XQTabLayoutOperations::openTabLayout(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params,
    const std::optional<std::string>& baseUrl)
{
    // The factory is what makes this a tab layout window; the rest of the opening is left to the
    // shared window-open path.
    XQWindowOpening opening;
    opening.setWindowFactory([] { return std::make_shared<XQTabLayoutController>(); });
    return opening.openWindow(caller, params, baseUrl);
}

std::shared_ptr<XQTabLayoutController> XQTabLayoutOperations::tabLayoutOf(const Context& context)
{
    // Each link of the chain may be missing, and the cast gives null for a controller of another
    // class, so callers have a single null check to make.
    auto module = context ? context->module() : nullptr;
    auto page = module ? module->xqWebView() : nullptr;
    return page ? std::dynamic_pointer_cast<XQTabLayoutController>(page->viewController()) : nullptr;
}

void XQTabLayoutOperations::setTabLayoutAttr(const Context& context)
{
    // No reply is sent on either branch; a caller that needs an answer has to come through the
    // interface operations further down.
    if (auto window = tabLayoutOf(context))
        window->setTabLayoutAttr(context);
}

void XQTabLayoutOperations::setTabBarAttr(const Context& context)
{
    if (auto window = tabLayoutOf(context))
        window->setTabBarAttr(context);
}

base::Value XQTabLayoutOperations::getTabBarAttr(const Context& context)
{
    auto window = tabLayoutOf(context);
    return window ? window->getTabBarAttr(context) : hiddenBar();
}

void XQTabLayoutOperations::setTabBarItemAttr(const Context& context)
{
    if (auto window = tabLayoutOf(context))
        window->setTabBarItemAttr(context);
}

void XQTabLayoutOperations::setNavBarAttr(const Context& context)
{
    if (auto window = tabLayoutOf(context))
        window->setNavBarAttr(context);
}

base::Value XQTabLayoutOperations::getNavBarAttr(const Context& context)
{
    auto window = tabLayoutOf(context);
    return window ? window->getNavBarAttr(context) : hiddenBar();
}

void XQTabLayoutOperations::showTabBar(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        // The first argument says whether to hide, so showing passes false. The change is not
        // animated unless "animation" asks for it.
        window.hideTabBar(false, boolValueForKey(context->param(), "animation", false));
    });
}

void XQTabLayoutOperations::hideTabBar(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        window.hideTabBar(true, boolValueForKey(context->param(), "animation", false));
    });
}

void XQTabLayoutOperations::setTabBarStyle(const Context& context)
{
    // The whole context is handed on because setTabBarAttr reads the parameters from it; answer
    // adds the reply that the plain bridge method lacks.
    answer(context, [&](XQTabLayoutController& window) { window.setTabBarAttr(context); });
}

void XQTabLayoutOperations::setTabBarItem(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) { window.setTabBarItemAttr(context); });
}

void XQTabLayoutOperations::showTabBarRedDot(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        // A missing "index" is passed on as -1, which is no valid position, rather than as 0,
        // which would mean the first tab.
        window.showTabBarRedDot(true, integerValueForKey(context->param(), "index", -1));
    });
}

void XQTabLayoutOperations::hideTabBarRedDot(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        window.showTabBarRedDot(false, integerValueForKey(context->param(), "index", -1));
    });
}

void XQTabLayoutOperations::setTabBarBadge(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        // "text" has no default here, so the window can tell a missing text from an empty one.
        window.setTabBarBadge(
            stringValueForKey(context->param(), "text"), integerValueForKey(context->param(), "index", -1));
    });
}

void XQTabLayoutOperations::removeTabBarBadge(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        window.removeTabBarBadge(integerValueForKey(context->param(), "index", -1));
    });
}

void XQTabLayoutOperations::setNavigationBarTitle(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) {
        // A missing "title" reaches the bar as no value, which is distinct from an empty string.
        window.setNavigationBarTitle(stringValueForKey(context->param(), "title"));
    });
}

void XQTabLayoutOperations::setNavigationBarColor(const Context& context)
{
    answer(context, [&](XQTabLayoutController& window) { window.setNavigationBarColor(context); });
}

void XQTabLayoutOperations::showNavigationBarLoading(const Context& context)
{
    answer(context, [](XQTabLayoutController& window) { window.showNavigationBarLoading(true); });
}

void XQTabLayoutOperations::hideNavigationBarLoading(const Context& context)
{
    answer(context, [](XQTabLayoutController& window) { window.showNavigationBarLoading(false); });
}

void XQTabLayoutOperations::switchTab(const Context& context)
{
    if (!context)
        return;
    auto module = context->module();
    auto page = module ? module->xqWebView() : nullptr;
    // The cast is to the general web window, not to the tab layout, because the call may well come
    // from an ordinary page lying above the tabs.
    auto window = page ? std::dynamic_pointer_cast<XQWebViewController>(page->viewController()) : nullptr;
    auto navigation = window ? window->navigationController() : nullptr;
    bool switched = false;
    if (navigation) {
        ui::NavigationController::ControllerList kept;
        std::shared_ptr<XQTabLayoutController> target;
        // Keeps the tab layout windows that have a tab bar, in their stack order, and remembers
        // the last one. From [tabs, page, page] only the first stays; from [tabsA, page, tabsB]
        // both tab windows stay and tabsB becomes the target.
        for (const auto& controller : navigation->viewControllers()) {
            auto tabLayout = std::dynamic_pointer_cast<XQTabLayoutController>(controller);
            if (tabLayout && tabLayout->tabBar()) {
                kept.push_back(controller);
                target = tabLayout;
            }
        }
        // Equal sizes mean that there is nothing to remove. An empty list would clear the whole
        // stack, so in that case the windows are left as they are and the call fails.
        if (kept.size() != navigation->viewControllers().size() && !kept.empty())
            navigation->setViewControllers(kept, false);
        // The stack is trimmed before the tab is chosen, so the other windows are gone even when
        // no tab matches the url and "fail" is answered.
        if (target)
            switched = target->switchTab(stringValueForKey(context->param(), "url", ""));
    }
    if (switched)
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    else
        context->callbackWithRet(std::nullopt, base::Value { { "errMsg", "fail" } }, true);
}
