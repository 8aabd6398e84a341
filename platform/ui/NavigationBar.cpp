/*
 * Shows a stack of navigation items as a bar: the last item supplies the title and side buttons,
 * the one beneath it the back button's label. Stack changes go through itemsDidChange, which moves
 * the change handlers to those two items and then rebuilds the item views from scratch; a changed
 * button, title style or tint only needs the rebuild. rebuild adds views without placing them and
 * requests a layout, in which layoutSubviews positions everything. Background colour and
 * visibility are handled separately by applyBackground. Pushes and pops ask the delegate first and
 * notify it after the change.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarButtonView.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationItem.h"

#include <algorithm>

namespace ui {

namespace {

    constexpr double sideMargin = 8;
    constexpr double itemSpacing = 8;
    constexpr double itemFontSize = 17;
    constexpr const char* backChevron = "\u2039 ";

    Color defaultBarColor(bool translucent)
    {
        double alpha = translucent ? 0.94 : 1;
        return Color::dynamic({ 0.97, 0.97, 0.97, alpha }, { 0.11, 0.11, 0.12, alpha });
    }

} // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
    m_background = View::create({ 0, 0, frame.width(), frame.height() });
    m_background->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_background->setUserInteractionEnabled(false);
    // The hairline starts at y = height, so it lies just below the bar's own bounds.
    m_hairline = View::create({ 0, frame.height(), frame.width(), 0.5 });
    m_hairline->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    m_hairline->setBackgroundColor(Color::dynamic({ 0, 0, 0, 0.3 }, { 1, 1, 1, 0.15 }));
    m_hairline->setUserInteractionEnabled(false);
    addSubview(m_background);
    addSubview(m_hairline);
    // Both background views must exist by now, as applyBackground dereferences them. The stack is
    // still empty, so rebuild does no more than request a layout.
    applyBackground();
    rebuild();
}

NavigationBar::~NavigationBar()
{
    // Items and buttons are shared and can outlive the bar, so its handlers are taken off them.
    for (auto& item : m_watchedItems)
        item->setChangeHandler({});
    for (auto& button : m_watchedButtons)
        button->setChangeHandler({});
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool)
{
    // Null entries are dropped here because the rest of the class dereferences the top and back
    // items after checking only that the stack is deep enough.
    std::erase_if(items, [](const auto& item) { return !item; });
    m_items = std::move(items);
    itemsDidChange();
}

bool NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool)
{
    // Pushing null or an item already in the stack is refused before the delegate is asked.
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return false;
    auto owner = delegate();
    if (owner && !owner->navigationBarShouldPushItem(*this, *item))
        return false;
    m_items.push_back(item);
    itemsDidChange();
    if (owner)
        owner->navigationBarDidPushItem(*this, *item);
    return true;
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool)
{
    auto item = topItem();
    if (!item)
        return nullptr;
    auto owner = delegate();
    if (owner && !owner->navigationBarShouldPopItem(*this, *item))
        return nullptr;
    // The delegate's callback may change the stack itself; without this check pop_back would
    // remove a second item. On this path navigationBarDidPopItem is not sent from here.
    if (topItem() != item)
        return item; // the delegate took it off already
    m_items.pop_back();
    itemsDidChange();
    if (owner)
        owner->navigationBarDidPopItem(*this, *item);
    return item;
}

void NavigationBar::tapBackButton()
{
    if (!isBackButtonShown())
        return;
    // Goes through the ordinary pop, so the delegate can refuse a tap just as it can a pop from
    // code.
    popNavigationItem(true);
}

void NavigationBar::setBarTintColor(std::optional<Color> color)
{
    m_barTintColor = std::move(color);
    applyBackground();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    applyBackground();
}

void NavigationBar::setTitleTextColor(std::optional<Color> color)
{
    m_titleColor = std::move(color);
    rebuild();
}

void NavigationBar::setTitleFont(std::shared_ptr<Font> font)
{
    m_titleFont = std::move(font);
    rebuild();
}

void NavigationBar::setTopBackgroundExtension(double extension)
{
    // Negative extensions count as 0. The background grows upwards while its bottom edge stays
    // put: a bar 44 high with an extension of 20 gets y = -20 and height 64. layoutSubviews
    // applies the same formula, so the extension survives later layouts.
    m_backgroundExtension = std::max(0.0, extension);
    m_background->setFrame(
        { 0, -m_backgroundExtension, bounds().width(), bounds().height() + m_backgroundExtension });
}

void NavigationBar::setDrawsNoBackground(bool none)
{
    m_noBackground = none;
    applyBackground();
}

void NavigationBar::applyBackground()
{
    // An explicit bar tint replaces the default colour entirely, including its alpha, so the
    // translucent flag matters only while no tint is set.
    m_background->setBackgroundColor(m_barTintColor.value_or(defaultBarColor(m_translucent)));
    m_background->setHidden(m_noBackground);
    m_hairline->setHidden(m_noBackground);
}

void NavigationBar::tintColorDidChange()
{
    rebuild();
}

std::string NavigationBar::displayedTitle() const
{
    auto item = topItem();
    return item ? item->title() : std::string();
}

bool NavigationBar::isBackButtonShown() const
{
    auto top = topItem();
    if (!top || !backItem() || top->hidesBackButton())
        return false;
    // Left items take the back button's place unless the top item says they supplement it.
    return top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton();
}

std::string NavigationBar::backButtonTitle() const
{
    auto below = backItem();
    if (!below)
        return {};
    // A custom back item wins even if its title is empty; the "Back" fallback applies only when
    // there is no custom item and the lower item's own title is empty. With "Settings" below
    // "Sound", the label is "Settings".
    if (auto& custom = below->backBarButtonItem())
        return custom->title();
    return below->title().empty() ? std::string("Back") : below->title();
}

void NavigationBar::itemsDidChange()
{
    watchItems();
    rebuild();
}

// The top and back items (and their buttons) tell the bar when what it shows changes.
void NavigationBar::watchItems()
{
    // Old handlers come off first, so an item that has left the top two places no longer refreshes
    // the bar.
    for (auto& item : m_watchedItems)
        item->setChangeHandler({});
    m_watchedItems.clear();
    // The handlers hold the bar weakly: an item does not keep it alive, and a change arriving
    // after it is gone does nothing.
    std::weak_ptr<View> weakSelf = shared();
    auto refresh = [weakSelf] {
        if (auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock()))
            self->itemsDidChange();
    };
    for (auto& item : { backItem(), topItem() }) {
        if (!item)
            continue;
        item->setChangeHandler(refresh);
        m_watchedItems.push_back(item);
    }
}

std::shared_ptr<View> NavigationBar::makeItemView(const std::shared_ptr<BarButtonItem>& item)
{
    // Registering the item lets the next rebuild detach this handler. A button change leaves the
    // stack as it is, so the handler calls rebuild rather than itemsDidChange.
    m_watchedButtons.push_back(item);
    std::weak_ptr<View> weakSelf = shared();
    item->setChangeHandler([weakSelf] {
        if (auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock()))
            self->rebuild();
    });
    // A custom view is used as it is: the font, colour, enabled state and tap handling below are
    // not applied to it.
    if (item->customView())
        return item->customView();
    auto button = std::make_shared<BarButtonView>(item->title());
    bool done = item->style() == BarButtonItemStyle::Done;
    button->setFont(
        done ? Font::systemFont(itemFontSize, FontWeight::semibold) : Font::systemFont(itemFontSize));
    // The item's own tint takes precedence over the bar's, which is why tintColorDidChange has to
    // rebuild.
    button->setTextColor(item->tintColor().value_or(tintColor()));
    if (item->image())
        button->setImage(item->image());
    button->setEnabled(item->isEnabled());
    std::weak_ptr<BarButtonItem> weakItem = item;
    button->setTapHandler([weakItem] {
        if (auto target = weakItem.lock())
            target->trigger();
    });
    return button;
}

void NavigationBar::rebuild()
{
    // Everything is taken down before anything is added, since title views and custom views belong
    // to the items and the same instance may be put back below.
    for (auto& view : m_leftViews)
        view->removeFromSuperview();
    for (auto& view : m_rightViews)
        view->removeFromSuperview();
    if (m_titleView)
        m_titleView->removeFromSuperview();
    if (m_backButton)
        m_backButton->removeFromSuperview();
    // Handlers must be cleared before the list is, or a button no longer shown could still trigger
    // rebuilds.
    for (auto& button : m_watchedButtons)
        button->setChangeHandler({});
    m_watchedButtons.clear();
    m_leftViews.clear();
    m_rightViews.clear();
    m_titleView.reset();
    m_backButton.reset();

    auto top = topItem();
    // An empty stack leaves just the background views, but a layout is still requested.
    if (!top) {
        setNeedsLayout();
        return;
    }
    if (top->titleView()) {
        m_titleView = top->titleView();
    } else {
        auto title = std::make_shared<CaptionView>(top->title());
        title->setFont(m_titleFont ? m_titleFont : Font::systemFont(itemFontSize, FontWeight::semibold));
        title->setTextColor(m_titleColor);
        title->setAlignment(TextAlignment::center);
        m_titleView = title;
    }
    addSubview(m_titleView);

    if (isBackButtonShown()) {
        auto back = std::make_shared<BarButtonView>(backChevron + backButtonTitle());
        back->setFont(Font::systemFont(itemFontSize));
        back->setTextColor(tintColor());
        back->setStaysDimmedAfterTap(true);
        std::weak_ptr<View> weakSelf = shared();
        back->setTapHandler([weakSelf] {
            if (auto self = std::static_pointer_cast<NavigationBar>(weakSelf.lock()))
                self->tapBackButton();
        });
        m_backButton = back;
        addSubview(m_backButton);
    }
    for (auto& item : top->leftBarButtonItems()) {
        m_leftViews.push_back(makeItemView(item));
        addSubview(m_leftViews.back());
    }
    for (auto& item : top->rightBarButtonItems()) {
        m_rightViews.push_back(makeItemView(item));
        addSubview(m_rightViews.back());
    }
    setNeedsLayout();
}

Size NavigationBar::sizeThatFits(const Size& size) const
{
    // The height is fixed whatever is proposed; a width of zero or less falls back to the current
    // width.
    return { size.width > 0 ? size.width : bounds().width(), defaultHeight };
}

void NavigationBar::layoutSubviews()
{
    View::layoutSubviews();
    Rect area = bounds();
    double height = area.height();
    m_background->setFrame({ 0, -m_backgroundExtension, area.width(), height + m_backgroundExtension });
    m_hairline->setFrame({ 0, height, area.width(), 0.5 });

    // Fits a view into maxWidth, centres it vertically and returns the width used so the caller
    // can advance. A reported height of 0 means the full bar height; a view 30 high in a bar of 44
    // gets y = 7.
    auto place = [height](const std::shared_ptr<View>& view, double x, double maxWidth) {
        Size fitted = view->sizeThatFits({ maxWidth, height });
        double width = std::min(fitted.width, std::max(0.0, maxWidth));
        double itemHeight = std::min(fitted.height > 0 ? fitted.height : height, height);
        view->setFrame({ x, (height - itemHeight) / 2, width, itemHeight });
        return width;
    };
    // No single button may take more than a third of the bar, for example 130 of 390.
    double maxItem = area.width() / 3;
    double left = sideMargin;
    if (m_backButton)
        left += place(m_backButton, left, maxItem) + itemSpacing;
    for (auto& view : m_leftViews)
        left += place(view, left, maxItem) + itemSpacing;
    double right = area.width() - sideMargin;
    // Right items run inwards from the edge, so the first one is outermost. The width is needed
    // before x is known: in a bar 320 wide the edge starts at 312, a button 50 wide goes at 262,
    // and the next one ends at 254.
    for (auto& view : m_rightViews) {
        Size fitted = view->sizeThatFits({ maxItem, height });
        double width = std::min(fitted.width, maxItem);
        right -= width;
        place(view, right, width);
        right -= itemSpacing;
    }
    if (m_titleView) {
        // Centred in the bar when the items leave room for that, else in the room between them.
        double room = std::max(0.0, right - left);
        Size fitted = m_titleView->sizeThatFits({ room, height });
        double width = std::min(fitted.width, room);
        double x = (area.width() - width) / 2;
        // Keeps the centred title clear of the items. With a bar of 320, left 100, right 312 and a
        // title 200 wide, the centred x of 60 is raised to 100. The inner max keeps the upper
        // bound from dropping below left when the items overlap, as std::clamp requires.
        x = std::clamp(x, left, std::max(left, right - width));
        double titleHeight = std::min(fitted.height > 0 ? fitted.height : height, height);
        m_titleView->setFrame({ x, (height - titleHeight) / 2, width, titleHeight });
    }
}

} // namespace ui
