// The engine's tab bar on its own: equal items, selection reports, icons that stick out above
// the bar and take taps there, titles, badges and the bar's background and hairline.

#include "XQEngine/foundation/XQImageUtils.h"
#include "XQEngine/windows/XQBarImageLoader.h"
#include "XQEngine/windows/XQTabBarItem.h"
#include "XQEngine/windows/XQTabBarItemBadgeView.h"
#include "XQEngine/windows/XQTabBarView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TouchScript.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Logs what the bar asks and reports, in call order. A refused tap leaves an entry in `asked` and
// none in `selected`, which is how the tests tell the two steps apart.
class RecordingDelegate : public XQTabBarViewDelegate {
public:
    bool tabBarShouldSelectIndex(XQTabBarView&, std::size_t index) override
    {
        asked.push_back(index);
        return permit;
    }
    void tabBarDidSelectIndex(XQTabBarView&, std::size_t index) override { selected.push_back(index); }

    // Read on each question, so a test can flip it between two taps on the same bar.
    bool permit = true;
    std::vector<std::size_t> asked;
    std::vector<std::size_t> selected;
};

// An icon of `points` x `points` at scale 4, as the tab layout decodes icons.
std::shared_ptr<ui::Image> icon(double points)
{
    // The size is given in pixels: `icon(60)` makes 240 x 240 pixels, which at scale 4 measures 60
    // x 60 points.
    return ui::Image::create(static_cast<int>(points * 4), static_cast<int>(points * 4), 4);
}

class TabBarViewTest : public xqtest::ControllerTest {
protected:
    // Puts a laid-out bar in the window. Its top is at y 600 and its height 54, so it covers 600
    // to 654; the tap points in the tests are window coordinates that depend on this.
    std::shared_ptr<XQTabBarView> makeBar(std::size_t count, double width = 375)
    {
        auto bar = XQTabBarView::create();
        std::vector<std::shared_ptr<XQTabBarItem>> items;
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(XQTabBarItem::initWithTitle("Tab " + std::to_string(i)));
        bar->setItems(items);
        // Attached after the items, so `asked` and `selected` hold nothing from setting up the
        // bar.
        bar->setDelegate(delegate);
        bar->setFrame(ui::Rect(0, 600, width, XQTabBarView::defaultContentHeight));
        window->addSubview(bar);
        window->layoutIfNeeded();
        return bar;
    }

    // Each test gets its own fixture and so starts with empty lists, but bars made within one test
    // share this delegate.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

} // namespace

TEST_F(TabBarViewTest, ItemsShareTheBarsWidthEqually)
{
    struct Case {
        std::size_t count;
        double width;
    };
    // The widths are 375 divided by the count: 375 / 4 = 93.75, so item 2 of 4 starts at 187.5.
    for (auto c : { Case { 3, 125 }, Case { 4, 93.75 }, Case { 5, 75 } }) {
        auto bar = makeBar(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_DOUBLE_EQ(bar->items()[i]->frame().x(), static_cast<double>(i) * c.width) << c.count;
            EXPECT_DOUBLE_EQ(bar->items()[i]->frame().width(), c.width) << c.count;
            EXPECT_DOUBLE_EQ(bar->items()[i]->frame().height(), 54);
        }
        // Each bar gets the same frame, so the old one goes before the next case adds its own.
        bar->removeFromSuperview();
    }
}

TEST_F(TabBarViewTest, SelectionIsAlwaysReportedAndIgnoredPastTheItems)
{
    auto bar = makeBar(3);
    bar->setSelectedIndex(0); // the current index: still told
    bar->setSelectedIndex(2);
    bar->setSelectedIndex(3); // past the items: nothing at all
    EXPECT_EQ(delegate->selected, (std::vector<std::size_t> { 0, 2 }));
    EXPECT_EQ(bar->selectedIndex(), 2u);
    EXPECT_FALSE(bar->items()[0]->selected());
    EXPECT_TRUE(bar->items()[2]->selected());

    // A tap asks first; a refused tap selects nothing.
    delegate->permit = false;
    // x 62 is inside the first item (0 to 125) and y 627 is the middle of the bar (600 to 654).
    ui::TouchScript(window).tap(ui::Point { 62, 627 });
    // A single entry: the `setSelectedIndex` calls above did not ask for permission, only the tap
    // did.
    EXPECT_EQ(delegate->asked, (std::vector<std::size_t> { 0 }));
    EXPECT_EQ(bar->selectedIndex(), 2u);
    delegate->permit = true;
    ui::TouchScript(window).tap(ui::Point { 62, 627 });
    EXPECT_EQ(bar->selectedIndex(), 0u);
    EXPECT_EQ(delegate->selected.back(), 0u);
}

TEST_F(TabBarViewTest, ATallIconSticksOutAboveTheBarAndTakesTapsThere)
{
    auto bar = makeBar(3);
    auto item = bar->items()[1];
    // With an icon present, a negative offset puts the title the default gap above the bottom, not
    // over the whole item as it does without one.
    item->setTextOffset(-1);
    item->setImage(icon(60));
    window->layoutIfNeeded();
    auto title = item->titleLabel()->frame();
    auto image = item->imageView()->frame();
    EXPECT_DOUBLE_EQ(image.maxY(), title.y()); // the icon's bottom touches the title
    EXPECT_DOUBLE_EQ(title.maxY(), 54 - XQTabBarItem::defaultTextGap);
    EXPECT_LT(image.y(), 0);
    EXPECT_DOUBLE_EQ(image.width(), 60);
    // 32.5 within the item, which itself starts at 125. In the window the icon spans x 157.5 to
    // 217.5, so the taps at x 187 are in line with it.
    EXPECT_DOUBLE_EQ(image.x(), (125 - 60) / 2.0);

    // 10 points above the bar, over the icon: the item is selected.
    ui::TouchScript(window).tap(ui::Point { 187, 590 });
    EXPECT_EQ(bar->selectedIndex(), 1u);
    // Above the bar beside the icon, or beyond the 40-point reach: nothing.
    delegate->selected.clear();
    ui::TouchScript(window).tap(ui::Point { 20, 590 });
    // y 555 is 45 points above the bar's top at 600.
    ui::TouchScript(window).tap(ui::Point { 187, 555 });
    // The reports are checked, not the index: item 1 is already selected, so a wrongly accepted
    // tap at x 187 would leave the index unchanged.
    EXPECT_TRUE(delegate->selected.empty());
}

TEST_F(TabBarViewTest, TitleAndIconPlacement)
{
    // A single item 100 points wide fills the bar, so its frames can be compared with the bar's
    // own size.
    auto bar = makeBar(1, 100);
    auto item = bar->items()[0];
    // No icon, negative text offset: the title takes the whole item (centred vertically).
    item->setTextOffset(-1);
    window->layoutIfNeeded();
    EXPECT_EQ(item->titleLabel()->frame(), ui::Rect(0, 0, 100, 54));
    // A text offset: the title sits that far above the bottom.
    item->setTextOffset(6);
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(item->titleLabel()->frame().maxY(), 48);
    // A small icon is centred in the space above the title; an icon offset places it.
    item->setImage(icon(20));
    window->layoutIfNeeded();
    double top = item->titleLabel()->frame().y();
    // Equal gaps above and below the icon: if the title began at 30, a 20-point icon would sit at
    // (30 - 20) / 2 = 5.
    EXPECT_DOUBLE_EQ(item->imageView()->frame().y(), (top - 20) / 2);
    item->setIconOffset(3);
    // Marked by hand, so the check does not rely on the offset's setter asking for a layout.
    item->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(item->imageView()->frame().y(), 3);
}

TEST_F(TabBarViewTest, TheSelectedItemShowsTheNormalIconWhenItHasNoOther)
{
    auto bar = makeBar(2);
    auto item = bar->items()[1];
    bar->setSelectedIndex(1);
    auto normal = icon(24);
    item->setImage(normal); // arrives after the selection
    EXPECT_EQ(item->imageView()->image(), normal);
    // Same size as the normal icon but a separate object; the checks compare pointers, so the two
    // cannot be confused.
    auto selected = icon(24);
    item->setSelectedImage(selected);
    // The new icon shows at once, without selecting the item again.
    EXPECT_EQ(item->imageView()->image(), selected);
    bar->setSelectedIndex(0);
    EXPECT_EQ(item->imageView()->image(), normal);
    // Title colours follow the state; the selected colour falls back to the normal one.
    item->setColor(ui::Color(0, 0, 1));
    // Item 1 is not selected at this point, so this is the colour of the normal state.
    EXPECT_EQ(item->titleLabel()->textColor(), ui::Color(0, 0, 1));
    item->setSelectedColor(ui::Color(1, 0, 0));
    bar->setSelectedIndex(1);
    EXPECT_EQ(item->titleLabel()->textColor(), ui::Color(1, 0, 0));
}

TEST_F(TabBarViewTest, BadgesDotsAndHiding)
{
    auto bar = makeBar(3);
    auto item = bar->items()[0];
    // Empty text gives a plain dot whose side is twice the radius: 5 makes 10 x 10.
    item->setBadgeAttribute({ { "text", "" }, { "radius", 5 } });
    window->layoutIfNeeded();
    ASSERT_NE(item->badgeView(), nullptr);
    EXPECT_FALSE(item->badgeView()->isHidden());
    EXPECT_EQ(item->badgeView()->frame().size, (ui::Size { 10, 10 }));
    // Without an "x" the badge starts 5 points right of the item's middle: 62.5 + 5 = 67.5.
    EXPECT_EQ(item->badgeView()->frame().origin, (ui::Point { 125 / 2.0 + 5, 5 }));
    EXPECT_DOUBLE_EQ(item->badgeView()->textView()->font()->pointSize(), 8);

    item->setBadgeAttribute({ { "text", "12" }, { "radius", 10 } });
    window->layoutIfNeeded();
    double textWidth = item->badgeView()->textView()->sizeThatFits(ui::Size {}).width;
    EXPECT_DOUBLE_EQ(item->badgeView()->frame().height(), 20);
    // The width never drops below the height of 20, so short text keeps a round badge. Text 8 wide
    // gives 20, text 15 wide gives 25.
    EXPECT_DOUBLE_EQ(item->badgeView()->frame().width(), std::max(20.0, textWidth + 10));

    item->setBadgeAttribute({ { "text", "0" } });
    EXPECT_TRUE(item->badgeView()->isHidden());
    // The badge hidden by "0" comes back with new text. "x" counts from the item's middle, so -10
    // puts the left edge at 52.5, and "color" sets the text's colour, not the background's.
    item->setBadgeAttribute(
        { { "text", "new message" }, { "fontSize", 12 }, { "x", -10 }, { "color", "#ff0" } });
    window->layoutIfNeeded();
    EXPECT_FALSE(item->badgeView()->isHidden());
    EXPECT_GT(item->badgeView()->frame().width(), 40);
    EXPECT_DOUBLE_EQ(item->badgeView()->frame().x(), 125 / 2.0 - 10);
    EXPECT_EQ(item->badgeView()->textView()->textColor(), ui::Color(1, 1, 0));

    item->setBadgeBackground(std::string("#00f"));
    EXPECT_EQ(item->badgeView()->backgroundColor(), ui::Color(0, 0, 1));
    EXPECT_TRUE(item->badgeView()->clipsToBounds());
}

TEST_F(TabBarViewTest, BackgroundImageAndHairline)
{
    auto bar = makeBar(2);
    // The hairline lies just outside the bar, its bottom edge on the bar's top.
    EXPECT_EQ(bar->shadowView()->frame(), ui::Rect(0, -0.5, 375, 0.5));
    // Must stop the test when there is no colour, because the next line dereferences the optional.
    ASSERT_TRUE(bar->shadowView()->backgroundColor());
    EXPECT_NE(*bar->shadowView()->backgroundColor(), ui::Color::clear());

    auto background = XQImageUtils::imageWithColor(ui::Color(0.2, 0.4, 0.6));
    ASSERT_NE(background, nullptr);
    // Each component is scaled to 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(background->pixel(0, 0), (ui::PixelRGBA { 51, 102, 153, 255 }));
    bar->setBackgroundImage(background);
    EXPECT_EQ(bar->backgroundView()->image(), background);
    // A background image takes away the default line's colour; a line then appears only through a
    // shadow image, as set below.
    EXPECT_EQ(bar->shadowView()->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(bar->shadowView()->image(), nullptr); // no hairline drawn

    auto shadow = XQImageUtils::imageWithColor(ui::Color(1, 0, 0));
    bar->setShadowImage(shadow);
    EXPECT_EQ(bar->shadowView()->image(), shadow);
}
