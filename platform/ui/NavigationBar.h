#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class BarButtonItem;
class Font;
class NavigationBar;
class NavigationItem;

// Decides about the item changes of a bar that the user or the caller asks for (the navigation
// controller of a bar it owns).
class NavigationBarDelegate {
public:
    virtual ~NavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBarDidPushItem(NavigationBar&, NavigationItem&) { }
    virtual bool navigationBarShouldPopItem(NavigationBar&, NavigationItem&) { return true; }
    virtual void navigationBarDidPopItem(NavigationBar&, NavigationItem&) { }
};

// The bar at the top of a navigation controller: a stack of navigation items, of which the top one
// is shown (title or title view, left and right buttons) with a back button titled after the item
// below it. A plain view: its state is read by tests and drawn by the renderer.
class NavigationBar : public View {
public:
    static constexpr double defaultHeight = 44;

    explicit NavigationBar(const Rect& frame = {});
    ~NavigationBar() override;
    static std::shared_ptr<NavigationBar> create(const Rect& frame = {})
    {
        return std::make_shared<NavigationBar>(frame);
    }

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    std::shared_ptr<NavigationItem> topItem() const;
    // The item below the top one, whose title the back button shows.
    std::shared_ptr<NavigationItem> backItem() const;
    // Replaces the stack without asking the delegate.
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    // Push and pop ask the delegate first; a refused or impossible change answers false / null.
    bool pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);

    std::shared_ptr<NavigationBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<NavigationBarDelegate>& delegate) { m_delegate = delegate; }

    // The bar's background; none gives the platform's light grey (dark grey in the dark style).
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    // A translucent bar is slightly see-through.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    // The title's colour (the label colour when none) and font (semibold 17 when none).
    const std::optional<Color>& titleTextColor() const { return m_titleColor; }
    void setTitleTextColor(std::optional<Color> color);
    const std::shared_ptr<Font>& titleFont() const { return m_titleFont; }
    void setTitleFont(std::shared_ptr<Font> font);
    // An empty background image and an empty shadow image: the bar draws neither its background
    // nor its hairline, and what lies under it shows through.
    bool drawsNoBackground() const { return m_noBackground; }
    void setDrawsNoBackground(bool none);
    // How far the background reaches above the bar (under the status bar); set by the
    // navigation controller.
    double topBackgroundExtension() const { return m_backgroundExtension; }
    void setTopBackgroundExtension(double extension);

    // What a press of the back button does: asks the delegate whether to pop the top item and
    // pops it when allowed (the delegate may have popped it already). Nothing without a back
    // button.
    void tapBackButton();

    // What the bar shows now.
    std::string displayedTitle() const;
    bool isBackButtonShown() const;
    std::string backButtonTitle() const;
    const std::shared_ptr<View>& backButtonView() const { return m_backButton; }
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    const std::vector<std::shared_ptr<View>>& leftItemViews() const { return m_leftViews; }
    const std::vector<std::shared_ptr<View>>& rightItemViews() const { return m_rightViews; }

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    void itemsDidChange();
    void rebuild();
    void applyBackground();
    std::shared_ptr<View> makeItemView(const std::shared_ptr<BarButtonItem>& item);
    void watchItems();

    std::vector<std::shared_ptr<NavigationItem>> m_items;
    std::weak_ptr<NavigationBarDelegate> m_delegate;
    std::optional<Color> m_barTintColor;
    std::optional<Color> m_titleColor;
    std::shared_ptr<Font> m_titleFont;
    double m_backgroundExtension = 0;
    bool m_translucent = true;
    bool m_noBackground = false;

    std::shared_ptr<View> m_background;
    std::shared_ptr<View> m_hairline;
    std::shared_ptr<View> m_titleView;
    std::shared_ptr<View> m_backButton;
    std::vector<std::shared_ptr<View>> m_leftViews;
    std::vector<std::shared_ptr<View>> m_rightViews;
    std::vector<std::shared_ptr<BarButtonItem>> m_watchedButtons;
    std::vector<std::shared_ptr<NavigationItem>> m_watchedItems;
};

} // namespace ui
