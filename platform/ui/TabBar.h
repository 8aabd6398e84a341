#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class TabBar;
class TabBarItem;

// Decides about and hears of the user's taps on a tab bar's items.
class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual bool tabBarShouldSelectItem(TabBar&, TabBarItem&) { return true; }
    virtual void tabBarDidSelectItem(TabBar&, TabBarItem&) { }
};

// The bar at the bottom of a tab-bar controller: one button per item, side by side, the selected
// one in the tint colour. A plain view: its state is read by tests and drawn by the renderer.
class TabBar : public View {
public:
    static constexpr double defaultHeight = 49;

    explicit TabBar(const Rect& frame = {});
    ~TabBar() override;
    static std::shared_ptr<TabBar> create(const Rect& frame = {}) { return std::make_shared<TabBar>(frame); }

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    std::shared_ptr<TabBarItem> selectedItem() const { return m_selected.lock(); }
    // An item not in the bar selects nothing.
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);

    std::shared_ptr<TabBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TabBarDelegate>& delegate) { m_delegate = delegate; }

    // None: the platform's light grey (dark grey in the dark style).
    const std::optional<Color>& barTintColor() const { return m_barTintColor; }
    void setBarTintColor(std::optional<Color> color);
    // None: grey.
    const std::optional<Color>& unselectedItemTintColor() const { return m_unselectedTint; }
    void setUnselectedItemTintColor(std::optional<Color> color);

    // What a tap on the item at `index` does: asks the delegate, selects the item and tells the
    // delegate. Answers whether the item was selected (not for a disabled item, a refusal or an
    // index past the end).
    bool tapItem(size_t index);

    const std::vector<std::shared_ptr<View>>& itemViews() const { return m_itemViews; }

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    void rebuild();
    void applyBackground();

    std::vector<std::shared_ptr<TabBarItem>> m_items;
    std::weak_ptr<TabBarItem> m_selected;
    std::weak_ptr<TabBarDelegate> m_delegate;
    std::optional<Color> m_barTintColor;
    std::optional<Color> m_unselectedTint;
    std::shared_ptr<View> m_hairline;
    std::vector<std::shared_ptr<View>> m_itemViews;
};

} // namespace ui
