#pragma once

#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQTabBarView.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class LayoutConstraint;
}
class XQFrameGroupView;
class XQModuleMethodContext;
class XQNavigationBar;

// A window whose page area is shared by several pages, one per tab. From top to bottom: the
// engine's navigation bar (XQNavigationBar), the window's own main page, which here is only a
// container between the two bars carrying the frame group "tabBarFrameGroup" with one frame per
// tab, and the tab bar (XQTabBarView) pinned to the bottom of the window's view.
//
// Window attributes read here: "title", "navigationBar" (the bar's attributes; without it the bar
// is hidden), "hideNavigationBar" (read only with "navigationBar"), "hideTabBar", and "tabBar":
//   "list" (items {"text", "iconPath", "selectedIconPath", "scale" (4)}; no tab bar without
//   entries), "frames" (one frame dictionary per tab, each also with "url" and "title"; the frame
//   group is built only when there are as many as items), "index" (0), "height" (54),
//   "background" (colour or image path), "shadow" (hairline colour), "color", "selectedColor",
//   "textOffset" (-1), "iconOffset" (-1), font keys (else the system font of 10 points),
//   "scrollEnabled" (true), "preload" (0; next pages, wrapping), "animated" (false).
// The bars are built at the first set-up of the attributes; later window attribute updates leave
// them alone: only the operations below change them.
//
// The navigation-bar side (XQTabLayoutNavigationBar.cpp): "navigationBar" keys "height" (45 at
// the first set-up), "background", "shadow", "blurEffect" (off at the first set-up), "color",
// "tintColor", font keys, "hideBackButton", "backButton", "showCloseButton", "leftButtons",
// "rightButtons" (buttons {"text", "color", font keys, "iconPath", "scale" (4)}).
//
// Page events: "tabitembtn" {"index"} (a tapped tab then stays unselected), "tabframe" {"index",
// "name"}, "navtitle" {}, "navbackbtn" and "keyback" {} (the window then stays), "navitembtn"
// {"type", "index"}; native pages also get the tab-item tap {"index", "text", "pagePath"}.
// Main thread only.
class XQTabLayoutController : public KIVWindowContainer,
                              public XQTabBarViewDelegate,
                              public XQBackButtonHandler {
public:
    XQTabLayoutController();
    ~XQTabLayoutController() override;

    bool isTabLayoutWindow() const override { return true; }

    // Fields ---------------------------------------------------------------------------------------
    bool hideTabBar() const { return m_hideTabBar; }
    // True without a "navigationBar" dictionary, else the attribute "hideNavigationBar".
    bool hideNavigationBar() const;
    bool eventFromTabItemTap() const { return m_eventFromTabItemTap; }
    bool showCloseButton() const { return m_showCloseButton; }
    const std::shared_ptr<XQTabBarView>& tabBar() const { return m_tabBar; }
    // Every navigation-bar attribute received so far, merged.
    const base::Value& navigationBar() const { return m_navigationBar; }
    const std::shared_ptr<XQFrameGroupView>& frameGroup() const { return m_frameGroup; }
    const std::shared_ptr<ui::LayoutConstraint>& tabBarBottomConstraint() const
    {
        return m_tabBarBottomConstraint;
    }
    std::size_t currentIndex() const { return m_currentIndex; }
    // The engine's navigation bar of this window.
    std::shared_ptr<XQNavigationBar> customNavigationBar();

    // Window hooks ----------------------------------------------------------------------------------
    void viewDidLoad() override;
    void setupControllerAttribute(
        const base::Value& attributes, const std::optional<std::string>& baseUrl) override;
    // The tab's frame while the main page has no URL and a frame group exists, else the main page.
    std::shared_ptr<KIVWebView> currentWebView() const override;
    double initialWindowTop() const override;
    double initialWindowBottom() const override;
    std::shared_ptr<ui::LayoutConstraint> topConstraint() override;
    std::shared_ptr<ui::LayoutConstraint> bottomConstraint() override;

    // Tab side, for the bridge -------------------------------------------------------------------------
    // param "title", "hideNavigationBar", "hideTabBar", "animated" (true), merged into the
    // attributes.
    void setTabLayoutAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    // param "background" (else "backgroundColor"), "shadow" (else "borderStyle"), "color",
    // "selectedColor", "textOffset", "iconOffset", font keys, "index".
    void setTabBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"hidden", "height"}.
    base::Value getTabBarAttr(const std::shared_ptr<XQModuleMethodContext>& context) const;
    // param "index" (required), "text", "iconPath", "selectedIconPath", "scale" (4), "badge".
    void setTabBarItemAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    // Selects the tab whose frame "url" names the same widget file; false when none does.
    bool switchTab(const std::string& pagePath);
    void hideTabBar(bool hidden, bool animated);
    // A 10 x 10 red dot, or none. Indexes outside the items are ignored.
    void showTabBarRedDot(bool show, int64_t index);
    // A badge of that text ("0" hides it); nothing for no text.
    void setTabBarBadge(const std::optional<std::string>& text, int64_t index);
    void removeTabBarBadge(int64_t index);

    // XQTabBarViewDelegate
    bool tabBarShouldSelectIndex(XQTabBarView& tabBar, std::size_t index) override;
    void tabBarDidSelectIndex(XQTabBarView& tabBar, std::size_t index) override;
    // The frame group's handler: the user paged to another frame.
    void handleTabFrameEvent(std::size_t index, const std::optional<std::string>& name);

    // Navigation-bar side (XQTabLayoutNavigationBar.cpp) ------------------------------------------------
    // Applies "navigationBar" keys; nothing for what is not a dictionary.
    void setNavigationBarAttribute(const base::Value& attributes, const std::optional<std::string>& baseUrl);
    // The param with the calling page's URL as base.
    void setNavBarAttr(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"hidden", "height"}; the height also while the bar is hidden.
    base::Value getNavBarAttr(const std::shared_ptr<XQModuleMethodContext>& context) const;
    // None hides the title.
    void setNavigationBarTitle(const std::optional<std::string>& title);
    // param "frontColor", "backgroundColor", "animation" {"duration" (ms), "timingFunc"}.
    void setNavigationBarColor(const std::shared_ptr<XQModuleMethodContext>& context);
    void showNavigationBarLoading(bool show);
    // The page's own back button: nothing in the first window of a stack, else closes the window
    // unless the pages or the page history take the tap.
    void backButtonAction();
    // Pages listening to "navbackbtn" or "keyback" take the tap; else the main page goes back
    // when it can (offering the close button once, with "showCloseButton"); else the window may
    // close.
    bool navigationShouldPopOnBackButton() override;
    // Pops this window, animated.
    void closeWindow();
    // A bar button's tag is its position in its array plus 1.
    void leftButtonAction(int64_t tag);
    void rightButtonAction(int64_t tag);

    static constexpr const char* frameGroupName = "tabBarFrameGroup";
    static constexpr double defaultTabBarHeight = 54;
    static constexpr double defaultTabFontSize = 10;
    static constexpr double defaultNavigationBarHeight = 45;
    static constexpr double defaultButtonFontSize = 17;
    static constexpr double redDotRadius = 5;
    static constexpr double badgeRadius = 10;

private:
    void initTabBar();
    void updateTabBarConstraints();
    std::shared_ptr<XQTabBarItem> tabBarItemAt(int64_t index) const;
    void setTabBarItemBadge(int64_t index, const base::Value& badge);
    // Every page of the window: the main page, then every frame (frame-group members included).
    std::vector<std::shared_ptr<XQWebView>> allPages() const;
    void setTitles(const std::optional<std::string>& title);
    void animateLayout(std::function<void()> completion);

    std::shared_ptr<ui::Button> makeBarButton(const base::Value& entry,
        const std::optional<std::string>& baseUrl, std::function<void(XQTabLayoutController&)> action);
    std::vector<std::shared_ptr<ui::Button>> makeBarButtons(
        const base::Value& entries, const std::optional<std::string>& baseUrl, bool left);
    void addCloseButtonIfNeeded();

    bool m_hideTabBar = true;
    bool m_eventFromTabItemTap = false;
    bool m_showCloseButton = false;
    std::shared_ptr<XQTabBarView> m_tabBar;
    base::Value m_navigationBar = base::Value::object();
    std::shared_ptr<XQFrameGroupView> m_frameGroup;
    std::shared_ptr<ui::LayoutConstraint> m_tabBarBottomConstraint;
    std::size_t m_currentIndex = 0;
};
