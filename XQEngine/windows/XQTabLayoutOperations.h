#pragma once

#include "XQEngine/windows/XQWindowOpening.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;
class XQTabLayoutController;
class XQWebViewController;

// What the bridge object's tab-layout calls reach: opening a tab layout window, and the tab-bar
// and navigation-bar calls of a page, which act on the page's window when it is a tab layout
// window and otherwise change nothing. Main thread only.
class XQTabLayoutOperations {
public:
    // openTabLayout: the window-open path of openWin ({"name" (required), "url", "animation",
    // "hidden", "singleInstance", "below", "delay", "title", "navigationBar", "tabBar",
    // "hideNavigationBar", "hideTabBar", page attributes}) with a tab layout window.
    static XQWindowOpening::Result openTabLayout(const std::shared_ptr<XQWebViewController>& caller,
        const base::Value& params, const std::optional<std::string>& baseUrl = std::nullopt);

    // The calling page's window when it is a tab layout window.
    static std::shared_ptr<XQTabLayoutController> tabLayoutOf(
        const std::shared_ptr<XQModuleMethodContext>& context);

    // The bridge object's methods: forwarded, no answer; the getters answer {"hidden": true,
    // "height": 0} outside a tab layout window.
    static void setTabLayoutAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setTabBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    static base::Value getTabBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setTabBarItemAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setNavBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    static base::Value getNavBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);

    // The interface operations: each answers {} once, or an empty error outside a tab layout
    // window. {"animation": false}; setTabBarStyle as setTabBarAttr, setTabBarItem as
    // setTabBarItemAttr; {"index": -1}; {"index", "text"}; {"index"}; {"title"};
    // {"frontColor", "backgroundColor", "animation"}; no parameters.
    static void showTabBar(const std::shared_ptr<XQModuleMethodContext>& context);
    static void hideTabBar(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setTabBarStyle(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setTabBarItem(const std::shared_ptr<XQModuleMethodContext>& context);
    static void showTabBarRedDot(const std::shared_ptr<XQModuleMethodContext>& context);
    static void hideTabBarRedDot(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setTabBarBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    static void removeTabBarBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setNavigationBarTitle(const std::shared_ptr<XQModuleMethodContext>& context);
    static void setNavigationBarColor(const std::shared_ptr<XQModuleMethodContext>& context);
    static void showNavigationBarLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    static void hideNavigationBarLoading(const std::shared_ptr<XQModuleMethodContext>& context);
    // The mini-program facade's switchTab {"url"}: every window of the stack that is not a tab
    // layout window with a tab bar leaves it, then the tab of that page is selected; {} when one
    // was, else the error {"errMsg": "fail"}.
    static void switchTab(const std::shared_ptr<XQModuleMethodContext>& context);
};
