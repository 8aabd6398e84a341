/*
 * Spreads tab items evenly over a bar with a background and a hairline, and keeps one selected
 * index for them. The bar is the delegate of its items: a tap asks the bar's own delegate for
 * permission, then runs through setSelectedIndex, which updates the items and reports the index.
 * Touches slightly above the bar are passed on to the item below them, so that protruding icons
 * can be tapped.
 */
#include "XQEngine/windows/XQTabBarView.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/windows/XQBarBackground.h"
#include "platform/ui/ImageView.h"

XQTabBarView::XQTabBarView(const ui::Rect& frame)
    : ui::View(frame)
    , m_backgroundView(ui::ImageView::create())
    , m_shadowView(ui::ImageView::create())
{
    m_backgroundView->setBackgroundColor(XQColor::tabLayoutBackgroundColor());
    m_shadowView->setBackgroundColor(XQBarBackground::defaultHairlineColor());
}

std::shared_ptr<XQTabBarView> XQTabBarView::create()
{
    auto bar = std::make_shared<XQTabBarView>();
    // Added first, the background stays beneath the hairline and the items that setItems adds
    // later.
    bar->addSubview(bar->m_backgroundView);
    bar->addSubview(bar->m_shadowView);
    return bar;
}

void XQTabBarView::setItems(std::vector<std::shared_ptr<XQTabBarItem>> items)
{
    for (const auto& item : m_items) {
        // An old item that has since moved to another parent is left there.
        if (item->superview().get() == this)
            item->removeFromSuperview();
    }
    m_items = std::move(items);
    // Null entries are dropped here because the loops over the items dereference each one
    // unchecked.
    std::erase(m_items, nullptr);
    auto self = sharedAs<XQTabBarView>();
    for (const auto& item : m_items) {
        item->setDelegate(self);
        addSubview(item);
    }
    setNeedsLayout();
}

void XQTabBarView::setSelectedIndex(std::size_t index)
{
    // Also absorbs the item count that indexOf returns for an item not in the bar.
    if (index >= m_items.size())
        return;
    if (index != m_selectedIndex) {
        m_selectedIndex = index;
        for (const auto& item : m_items)
            item->setSelected(false);
        m_items[index]->setSelected(true);
    }
    // Reported even when the index is unchanged, so the delegate hears of a repeated tap on the
    // current tab.
    if (auto delegate = m_delegate.lock())
        delegate->tabBarDidSelectIndex(*this, index);
}

void XQTabBarView::setBackgroundImage(const std::shared_ptr<ui::Image>& image)
{
    // The default hairline colour goes too, though a shadow image already set stays.
    m_shadowView->setBackgroundColor(ui::Color::clear());
    m_backgroundView->setBackgroundColor(ui::Color::clear());
    m_backgroundView->setImage(image);
}

void XQTabBarView::setShadowImage(const std::shared_ptr<ui::Image>& image)
{
    m_shadowView->setBackgroundColor(ui::Color::clear());
    m_shadowView->setImage(image);
}

void XQTabBarView::setContentHeight(double height)
{
    m_contentHeight = height;
    setNeedsLayout();
}

std::size_t XQTabBarView::indexOf(const XQTabBarItem& item) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == &item)
            return i;
    }
    return m_items.size();
}

bool XQTabBarView::shouldSelectTabBarItem(XQTabBarItem& item)
{
    auto delegate = m_delegate.lock();
    return !delegate || delegate->tabBarShouldSelectIndex(*this, indexOf(item));
}

void XQTabBarView::didSelectTabBarItem(XQTabBarItem& item)
{
    setSelectedIndex(indexOf(item));
}

std::shared_ptr<ui::View> XQTabBarView::hitTest(const ui::Point& point, const ui::Event* event)
{
    if (auto hit = ui::View::hitTest(point, event))
        return hit;
    if (isHidden() || alpha() < 0.01 || !isUserInteractionEnabled())
        return nullptr;
    if (!(point.y > -iconTapReach && point.y < 0))
        return nullptr;
    for (const auto& item : m_items) {
        // Only x picks the item, since y is replaced by 0, the items' top edge. The real point,
        // with its negative y, goes to the item, whose own hitTest checks it against the icon.
        if (item->frame().contains(ui::Point { point.x, 0 }))
            return item->hitTest(item->convertPointFromView(point, this), event);
    }
    return nullptr;
}

void XQTabBarView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect bounds = this->bounds();
    m_backgroundView->setFrame(ui::Rect(ui::Point(), bounds.size));
    // The hairline sits just above the bar's top edge, outside its bounds.
    m_shadowView->setFrame(
        ui::Rect(0, -XQBarBackground::hairlineHeight, bounds.width(), XQBarBackground::hairlineHeight));
    if (m_items.empty())
        return;
    // Item widths are single-precision values, as the platform's are.
    float width = static_cast<float>(bounds.width()) / static_cast<float>(m_items.size());
    // A bar 375 wide with 4 items gives each 93.75, so the third starts at 187.5. The height is
    // the content height, which need not equal the bar's own.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setFrame(ui::Rect(static_cast<double>(i) * width, 0, width, m_contentHeight));
}
