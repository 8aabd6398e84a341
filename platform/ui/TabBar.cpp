/*
 * Shows a row of tab buttons and keeps one item selected. Buttons are throwaway views: a change of
 * items, selection or tint goes through rebuild, which discards them and makes new ones from the
 * current state, and layoutSubviews then shares out the width. A tap runs from the button's
 * closure to tapItem, which consults the delegate around setSelectedItem. The bar owns its items
 * but refers to the selected one and to the delegate weakly, and the items call back through
 * change handlers that hold the bar weakly.
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/CaptionView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

    constexpr double imageSide = 25;
    constexpr double titleFontSize = 10;
    constexpr Color unselectedGrey { 0.6, 0.6, 0.6, 1 };
    constexpr Color badgeRed { 1, 0.23, 0.19, 1 };

    // One tab: its image above its title, a badge at the image's top right.
    class TabBarButton : public View {
    public:
        // The item is read once, here, and not kept. A later change to its title, image, badge or
        // enabled state shows only when TabBar::rebuild makes a new button.
        TabBarButton(const std::shared_ptr<TabBarItem>& item, bool selected, const Color& color,
            std::function<void()> onTap)
            : m_onTap(std::move(onTap))
        {
            setOpaque(false);
            m_image = View::create();
            m_image->setUserInteractionEnabled(false);
            auto image = selected && item->selectedImage() ? item->selectedImage() : item->image();
            m_image->layer()->setContents(image);
            m_image->layer()->setContentsGravity(ContentsGravity::ResizeAspect);
            addSubview(m_image);
            m_title = CaptionView::create(item->title());
            m_title->setFont(Font::systemFont(titleFontSize, FontWeight::medium));
            m_title->setTextColor(color);
            m_title->setAlignment(TextAlignment::center);
            addSubview(m_title);
            if (item->badgeValue()) {
                m_badge = CaptionView::create(*item->badgeValue());
                m_badge->setFont(Font::systemFont(13));
                m_badge->setTextColor(Color::white());
                m_badge->setAlignment(TextAlignment::center);
                m_badge->setBackgroundColor(badgeRed);
                m_badge->layer()->setCornerRadius(9);
                addSubview(m_badge);
            }
            setAlpha(item->isEnabled() ? 1 : 0.5);
        }

        void layoutSubviews() override
        {
            View::layoutSubviews();
            double width = bounds().width();
            m_image->setFrame({ (width - imageSide) / 2, 4, imageSide, imageSide });
            m_title->setFrame({ 0, 4 + imageSide + 2, width, 12 });
            if (m_badge) {
                // The badge is 18 points wide or its text plus 10, whichever is more, and starts 6
                // points inside the image's right edge. In a tab 75 wide the image spans 25 to 50
                // and the badge starts at 44.
                double badgeWidth = std::max(18.0, m_badge->sizeThatFits({}).width + 10);
                m_badge->setFrame({ width / 2 + imageSide / 2 - 6, 2, badgeWidth, 18 });
            }
        }

        void touchesEnded(const TouchSet& touches, const Event* event) override
        {
            if (!touches.empty() && pointInside(touches.front()->locationInView(this), event) && m_onTap) {
                // Calls a copy because the tap makes the bar rebuild, which drops this button;
                // m_onTap could otherwise be destroyed while it is still running.
                auto onTap = m_onTap;
                onTap();
            }
        }
        // Empty overrides keep the View versions from running; a tab acts only when the touch
        // ends.
        void touchesBegan(const TouchSet&, const Event*) override { }
        void touchesMoved(const TouchSet&, const Event*) override { }
        void touchesCancelled(const TouchSet&, const Event*) override { }

    private:
        std::function<void()> m_onTap;
        std::shared_ptr<View> m_image;
        std::shared_ptr<CaptionView> m_title;
        std::shared_ptr<CaptionView> m_badge;
    };

} // namespace

TabBar::TabBar(const Rect& frame)
    : View(frame)
{
    m_hairline = View::create({ 0, 0, frame.width(), 0.5 });
    m_hairline->setAutoresizingMask(FlexibleWidth);
    m_hairline->setBackgroundColor(Color::dynamic({ 0, 0, 0, 0.3 }, { 1, 1, 1, 0.15 }));
    m_hairline->setUserInteractionEnabled(false);
    addSubview(m_hairline);
    applyBackground();
}

TabBar::~TabBar()
{
    // Items are shared and can outlive the bar, so their handlers are taken back.
    for (auto& item : m_items)
        item->setChangeHandler({});
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool)
{
    // The old items are released from the bar before the new ones get handlers, so an item in both
    // lists ends up with a fresh handler and a dropped one with none.
    for (auto& item : m_items)
        item->setChangeHandler({});
    std::erase_if(items, [](const auto& item) { return !item; });
    m_items = std::move(items);
    auto selected = selectedItem();
    if (selected && std::find(m_items.begin(), m_items.end(), selected) == m_items.end())
        m_selected.reset();
    // A strong reference here would make a cycle, as the bar owns the items and the items own
    // their handlers.
    std::weak_ptr<View> weakSelf = shared();
    for (auto& item : m_items) {
        item->setChangeHandler([weakSelf] {
            if (auto self = std::static_pointer_cast<TabBar>(weakSelf.lock()))
                self->rebuild();
        });
    }
    rebuild();
}

void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item)
{
    // Null passes this check and clears the selection.
    if (item && std::find(m_items.begin(), m_items.end(), item) == m_items.end())
        return;
    m_selected = item;
    rebuild();
}

bool TabBar::tapItem(size_t index)
{
    if (index >= m_items.size())
        return false;
    // This copy keeps the item alive even if the delegate replaces the bar's items during the
    // calls below.
    auto item = m_items[index];
    if (!item->isEnabled())
        return false;
    auto owner = delegate();
    if (owner && !owner->tabBarShouldSelectItem(*this, *item))
        return false;
    setSelectedItem(item);
    if (owner)
        owner->tabBarDidSelectItem(*this, *item);
    return true;
}

void TabBar::setBarTintColor(std::optional<Color> color)
{
    m_barTintColor = std::move(color);
    applyBackground();
}

void TabBar::setUnselectedItemTintColor(std::optional<Color> color)
{
    m_unselectedTint = std::move(color);
    rebuild();
}

void TabBar::applyBackground()
{
    setBackgroundColor(
        m_barTintColor.value_or(Color::dynamic({ 0.97, 0.97, 0.97, 0.94 }, { 0.11, 0.11, 0.12, 0.94 })));
}

void TabBar::tintColorDidChange()
{
    rebuild();
}

// Needed after anything a button copies at construction has changed. The closures capture an index
// into m_items, which stays right only because setItems ends with a rebuild.
void TabBar::rebuild()
{
    for (auto& view : m_itemViews)
        view->removeFromSuperview();
    m_itemViews.clear();
    auto selected = selectedItem();
    std::weak_ptr<View> weakSelf = shared();
    for (size_t index = 0; index < m_items.size(); ++index) {
        bool isSelected = m_items[index] == selected;
        Color color = isSelected ? tintColor() : m_unselectedTint.value_or(unselectedGrey);
        auto button = std::make_shared<TabBarButton>(m_items[index], isSelected, color, [weakSelf, index] {
            if (auto self = std::static_pointer_cast<TabBar>(weakSelf.lock()))
                self->tapItem(index);
        });
        m_itemViews.push_back(button);
        addSubview(button);
    }
    setNeedsLayout();
}

// The bottom safe area is added to the bar's height: an inset of 34 gives 49 + 34 = 83. Without a
// proposed width the current one is kept.
Size TabBar::sizeThatFits(const Size& size) const
{
    return { size.width > 0 ? size.width : bounds().width(), defaultHeight + safeAreaInsets().bottom };
}

void TabBar::layoutSubviews()
{
    View::layoutSubviews();
    m_hairline->setFrame({ 0, 0, bounds().width(), 0.5 });
    if (m_itemViews.empty())
        return;
    // Equal shares: three items in a bar 375 wide get 125 each, at x 0, 125 and 250. The buttons
    // keep the default height at the top, so extra height for the safe area stays empty below
    // them.
    double width = bounds().width() / static_cast<double>(m_itemViews.size());
    for (size_t index = 0; index < m_itemViews.size(); ++index)
        m_itemViews[index]->setFrame({ width * static_cast<double>(index), 0, width, defaultHeight });
}

} // namespace ui
