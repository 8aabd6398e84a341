// The text-selection menu bar: its entries' widths, where it goes over the text, and which taps
// choose an entry.

#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ui;

namespace {

// Each test gets a fresh four-entry menu in a key window, and `chosen` collects every index the
// menu reports, in order. Tests therefore see both which entry was chosen and how often.
class SelectionMenuViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application and the touch dispatcher are shared by the whole process, so both are
        // reset before the window is made, or state from an earlier test would leak in.
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
        menu = SelectionMenuView::create({ "Copy", "Select All", "Share", "Look Up" });
        menu->setChooseHandler([this](size_t index) { chosen.push_back(index); });
        // Only the origin changes here. The size is the one the menu gave itself from its titles,
        // which the width test relies on.
        menu->setFrame(Rect(Point { 20, 100 }, menu->bounds().size));
        window->addSubview(menu);
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Item rectangles are in the menu's own coordinates, while touches are scripted in the
    // window's. Without the conversion a tap would miss by the menu's origin of (20, 100).
    Point centerOfItem(size_t index) const
    {
        return menu->convertPointToView(menu->itemRect(index).center(), nullptr);
    }

    // Declared first, so the clock exists before the window and menu and is destroyed after them.
    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<SelectionMenuView> menu;
    std::vector<size_t> chosen;
};

TEST_F(SelectionMenuViewTest, EntriesSitSideBySideAtTheirTitlesWidths)
{
    ASSERT_EQ(menu->titles().size(), 4u);
    EXPECT_EQ(menu->bounds().height(), SelectionMenuView::barHeight);
    double x = 0;
    // `x` is the running sum of widths, so each entry must start exactly where the one before it
    // ends, with no gap or overlap.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Rect item = menu->itemRect(i);
        EXPECT_DOUBLE_EQ(item.x(), x);
        EXPECT_GT(item.width(), 2 * SelectionMenuView::titlePadding);
        EXPECT_EQ(menu->itemIndexAt(item.center()), i);
        x += item.width();
    }
    EXPECT_NEAR(x, menu->bounds().width(), 1);
    EXPECT_GT(menu->itemRect(1).width(), menu->itemRect(2).width()); // "Select All" is the longer title
    // Index 4 is one past the last entry and gives an empty rectangle rather than failing.
    EXPECT_EQ(menu->itemRect(4), Rect {});
    EXPECT_FALSE(menu->itemIndexAt({ -1, 10 }));
    EXPECT_FALSE(menu->itemIndexAt({ 10, SelectionMenuView::barHeight + 1 }));

    // Narrower than its titles: the entries share the width in proportion.
    double natural = menu->bounds().width();
    // Read before the frame is halved, since the item rectangles follow the current width.
    double first = menu->itemRect(0).width();
    menu->setFrame(Rect(20, 100, natural / 2, SelectionMenuView::barHeight));
    EXPECT_NEAR(menu->itemRect(0).width(), first / 2, 0.01);
    EXPECT_NEAR(menu->itemRect(3).x() + menu->itemRect(3).width(), natural / 2, 0.01);

    // Without titles the menu shrinks itself to nothing, so even its origin hits no entry.
    menu->setTitles({});
    EXPECT_EQ(menu->bounds().size, Size {});
    EXPECT_FALSE(menu->itemIndexAt({ 0, 0 }));
}

TEST_F(SelectionMenuViewTest, PlacedAboveTheTextElseBelowAndInsideTheArea)
{
    Rect area(0, 0, 375, 667);
    Size bar { 200, SelectionMenuView::barHeight };
    double gap = SelectionMenuView::gap;
    struct Case {
        const char* name;
        Rect target;
        Rect expected;
    };
    // The first target's centre is x = 190, so a bar 200 wide starts at 90. The second has no room
    // for 36 points above y = 10, so the bar goes under its bottom edge at 30. The last two would
    // start at -90 and 272.5 when centred, and are moved in to keep `gap` from the side. The
    // literal 36 has to match `barHeight`.
    for (const Case& c : {
             Case { "centred above", Rect(180, 300, 20, 20), Rect(90, 300 - gap - 36, 200, 36) },
             Case { "below near the top", Rect(180, 10, 20, 20), Rect(90, 30 + gap, 200, 36) },
             Case { "kept off the left edge", Rect(5, 300, 10, 20), Rect(gap, 300 - gap - 36, 200, 36) },
             Case { "kept off the right edge", Rect(370, 300, 5, 20),
                 Rect(375 - gap - 200, 300 - gap - 36, 200, 36) },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectionMenuView::placement(bar, c.target, area), c.expected);
    }
    // Wider than the area: as wide as the area less the margins.
    EXPECT_EQ(SelectionMenuView::placement({ 500, 36 }, Rect(100, 300, 0, 20), area),
        Rect(gap, 300 - gap - 36, 375 - 2 * gap, 36));
}

TEST_F(SelectionMenuViewTest, ATapOnAnEntryChoosesItAndASlideOffDoesNot)
{
    TouchScript(window).tap(centerOfItem(2));
    EXPECT_EQ(chosen, std::vector<size_t> { 2 });

    // Pressed on one entry, lifted on another: nothing.
    TouchScript script(window);
    script.wait(1).down(centerOfItem(0));
    // The highlight appears on the press itself, before it is known whether the entry will be
    // chosen.
    EXPECT_EQ(menu->highlightedIndex(), 0u);
    script.moveTo(centerOfItem(1), 0.1, 3).up();
    EXPECT_FALSE(menu->highlightedIndex());
    EXPECT_EQ(chosen, std::vector<size_t> { 2 });

    // A slide that chose nothing must not block the next tap, whose index is added after the
    // first.
    script.wait(1).tap(centerOfItem(3));
    EXPECT_EQ(chosen, (std::vector<size_t> { 2, 3 }));
}

TEST_F(SelectionMenuViewTest, DrawsADarkBarWithLightTitles)
{
    TouchScript finger(window);
    finger.down(centerOfItem(1)); // held: the entry is drawn lighter
    auto image = Renderer::render(*window, 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(Renderer::writePNG(image, XQ_BINARY_DIR "/test-output/ui/selection-menu.png"));
    // The image is rendered at scale 2, so a point maps to the pixel at twice its coordinates.
    auto pixelAt = [&](const Point& point) { return image->pixel(int(point.x * 2), int(point.y * 2)); };
    // The bar is dark at an entry's left edge (no text there) and the window white beside it.
    Point barPoint = menu->convertPointToView({ menu->itemRect(0).x() + 3, 18 }, nullptr);
    PixelRGBA bar = pixelAt(barPoint);
    EXPECT_LT(bar.r, 80);
    PixelRGBA held = pixelAt(menu->convertPointToView({ menu->itemRect(1).x() + 3, 18 }, nullptr));
    // Compared with the unpressed entry rather than a fixed shade, so only the difference between
    // the two matters.
    EXPECT_GT(held.r, bar.r + 20);
    PixelRGBA outside = pixelAt({ 10, 300 });
    EXPECT_GT(outside.r, 240);
    // Some light pixels inside the first entry: its title.
    int light = 0;
    Rect first = menu->convertRectToView(menu->itemRect(0), nullptr);
    // Half a point is one pixel at scale 2, so the loops sample the entry pixel by pixel.
    for (double x = first.minX(); x < first.maxX(); x += 0.5)
        for (double y = first.minY(); y < first.maxY(); y += 0.5)
            light += pixelAt({ x, y }).r > 200 ? 1 : 0;
    EXPECT_GT(light, 20);
    // Cancelling ends the held touch without a lift, so the press chooses nothing.
    finger.cancel();
    EXPECT_TRUE(chosen.empty());
}

} // namespace
