#pragma once

#include "XQEngine/windows/XQTabBarItem.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ui {
class Image;
class ImageView;
}
class XQTabBarView;

// What the tab bar asks of its owner (the tab layout window). Without an own answer every
// selection is permitted and nothing is reported.
class XQTabBarViewDelegate {
public:
    virtual ~XQTabBarViewDelegate() = default;
    virtual bool tabBarShouldSelectIndex(XQTabBarView& /*tabBar*/, std::size_t /*index*/) { return true; }
    virtual void tabBarDidSelectIndex(XQTabBarView& /*tabBar*/, std::size_t /*index*/) { }
};

// The engine's tab bar: a row of equal-width items at the bottom of a window over a background
// image or colour, a hairline half a point above its top edge. It knows nothing of frames or
// pages: it asks whether an index may be selected and reports the selected index. Items whose
// icons stick out above the bar take taps up to 40 points above it. Main thread only.
class XQTabBarView : public ui::View, public XQTabBarItemDelegate {
public:
    // Made through create(), which adds the subviews.
    explicit XQTabBarView(const ui::Rect& frame = {});
    static std::shared_ptr<XQTabBarView> create();

    std::shared_ptr<XQTabBarViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<XQTabBarViewDelegate>& delegate) { m_delegate = delegate; }
    const std::vector<std::shared_ptr<XQTabBarItem>>& items() const { return m_items; }
    // Each item gets the bar as delegate and joins it as a subview.
    void setItems(std::vector<std::shared_ptr<XQTabBarItem>> items);
    std::size_t selectedIndex() const { return m_selectedIndex; }
    // Nothing for an index past the items; otherwise selects it (when it changed) and tells the
    // delegate, also when it did not change.
    void setSelectedIndex(std::size_t index);
    // The image fills the bar; the hairline loses its default colour.
    void setBackgroundImage(const std::shared_ptr<ui::Image>& image);
    // The hairline shows the image.
    void setShadowImage(const std::shared_ptr<ui::Image>& image);
    // Height of the item row; 54 at creation (the bar may be taller: the bottom safe area).
    double contentHeight() const { return m_contentHeight; }
    void setContentHeight(double height);

    const std::shared_ptr<ui::ImageView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<ui::ImageView>& shadowView() const { return m_shadowView; }

    bool shouldSelectTabBarItem(XQTabBarItem& item) override;
    void didSelectTabBarItem(XQTabBarItem& item) override;

    std::shared_ptr<ui::View> hitTest(const ui::Point& point, const ui::Event* event) override;
    void layoutSubviews() override;

    static constexpr double defaultContentHeight = 54;
    // How far above the bar a sticking-out icon still takes taps.
    static constexpr double iconTapReach = 40;

private:
    std::size_t indexOf(const XQTabBarItem& item) const;

    std::weak_ptr<XQTabBarViewDelegate> m_delegate;
    std::vector<std::shared_ptr<XQTabBarItem>> m_items;
    std::size_t m_selectedIndex = 0;
    double m_contentHeight = defaultContentHeight;
    std::shared_ptr<ui::ImageView> m_backgroundView;
    std::shared_ptr<ui::ImageView> m_shadowView;
};
