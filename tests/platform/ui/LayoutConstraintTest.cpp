/*
 * Checks that active constraints turn into frames. Constraints are built with pin or
 * LayoutConstraint::create, activated as a group, and take effect in a layout pass, which a test
 * either forces with layoutIfNeeded() or lets the manual clock run. The table test covers single
 * layouts. The other two change sizes, constants, the view tree and the screen profile afterwards,
 * and expect the frames to follow.
 */
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

using A = LayoutAttribute;

// Reads as view.attribute = to.toAttribute * multiplier + constant. The constant comes before the
// multiplier here, the reverse of LayoutConstraint::create, so that plain offsets can leave the
// multiplier out.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& view, A attribute, LayoutItem to,
    A toAttribute, double constant = 0, double multiplier = 1)
{
    return LayoutConstraint::create(view, attribute, std::move(to), toAttribute, multiplier, constant);
}

class LayoutConstraintTest : public testing::Test {
protected:
    // The child's odd frame (1, 2, 3, 4) makes it visible in a result which values no constraint
    // has touched.
    void SetUp() override
    {
        Application::shared().resetForTesting();
        parent = View::create({ 0, 0, 320, 480 });
        child = View::create({ 1, 2, 3, 4 });
        parent->addSubview(child);
    }
    void TearDown() override { Application::shared().resetForTesting(); }

    // Returns the child's frame in the parent's coordinates after one forced layout pass, so the
    // clock is not needed.
    Rect laidOut(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
    {
        LayoutConstraint::activate(constraints);
        parent->layoutIfNeeded();
        return child->frame();
    }

    // Layout passes that were asked for but not forced wait until drain() runs them.
    xqtest::ManualClock clock;
    std::shared_ptr<View> parent;
    std::shared_ptr<View> child;
};

} // namespace

TEST_F(LayoutConstraintTest, PinsPerAxisFromTheFirstTwoGivenValues)
{
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<LayoutConstraint>>(
            const std::shared_ptr<View>&, const std::shared_ptr<View>&)>
            make;
        Rect expected;
    };
    const Case cases[] = {
        { "all four edges",
            [](auto& c, auto& p) {
                return std::vector { pin(c, A::Left, p, A::Left), pin(c, A::Top, p, A::Top),
                    pin(c, A::Right, p, A::Right), pin(c, A::Bottom, p, A::Bottom) };
            },
            { 0, 0, 320, 480 } },
        { "margins",
            [](auto& c, auto& p) {
                // Trailing offsets are negative because they are added to the parent's edge: right
                // is 320 - 10 = 310, so the width is 310 - 10 = 300. Bottom is 480 - 30 = 450, so
                // the height is 450 - 20 = 430.
                return std::vector { pin(c, A::Left, p, A::Left, 10), pin(c, A::Top, p, A::Top, 20),
                    pin(c, A::Right, p, A::Right, -10), pin(c, A::Bottom, p, A::Bottom, -30) };
            },
            { 10, 20, 300, 430 } },
        { "right edge and width, no left",
            [](auto& c, auto& p) {
                // The origin follows from the far edge and the size: x = 310 - 100 = 210 and y =
                // 480 - 50 = 430.
                return std::vector { pin(c, A::Right, p, A::Right, -10),
                    LayoutConstraint::create(c, A::Width, 100), pin(c, A::Bottom, p, A::Bottom),
                    LayoutConstraint::create(c, A::Height, 50) };
            },
            { 210, 430, 100, 50 } },
        { "centred with a size relative to the parent",
            [](auto& c, auto& p) {
                // The height comes from the parent's width, across axes: 320 * 0.25 - 10 = 70. The
                // width is 320 * 0.5 = 160. Centring then gives x = 160 - 80 = 80 and y = 240 - 35
                // = 205.
                return std::vector { pin(c, A::CenterX, p, A::CenterX), pin(c, A::CenterY, p, A::CenterY),
                    pin(c, A::Width, p, A::Width, 0, 0.5), pin(c, A::Height, p, A::Width, -10, 0.25) };
            },
            { 80, 205, 160, 70 } },
        { "superview as first item (inverted)",
            [](auto& c, auto& p) {
                // Here the unknown stands on the right-hand side: 320 = child.right + 15, so
                // child.right is 305 and the width 305 - 5 = 300. Nothing binds the vertical axis,
                // which keeps y 2 and height 4.
                return std::vector { LayoutConstraint::create(p, A::Right, c, A::Right, 1, 15),
                    pin(c, A::Left, p, A::Left, 5) };
            },
            { 5, 2, 300, 4 } },
        { "width from the parent minus a constant (scroll-view content)",
            [](auto& c, auto& p) {
                return std::vector { pin(c, A::Left, p, A::Left, 10), pin(c, A::Width, p, A::Width, -10),
                    pin(c, A::Top, p, A::Top) };
            },
            { 10, 0, 310, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new parent and child for each case, so that no constraint or frame carries over
        // from the one before. It has to run before make reads the two members.
        SetUp();
        EXPECT_EQ(laidOut(c.make(child, parent)), c.expected);
    }
}

TEST_F(LayoutConstraintTest, ConstraintsFollowResizesChangesAndRemoval)
{
    auto left = pin(child, A::Left, parent, A::Left, 10);
    auto right = pin(child, A::Right, parent, A::Right, -10);
    auto top = pin(child, A::Top, parent, A::Top, 0);
    auto height = LayoutConstraint::create(child, A::Height, 44);
    EXPECT_EQ(laidOut({ left, right, top, height }), Rect(10, 0, 300, 44));
    // A constraint between two views is held by the view that contains both, here the parent. One
    // that concerns a single view is held by that view.
    EXPECT_EQ(left->installedOn(), parent);
    EXPECT_EQ(height->installedOn(), child);

    parent->setFrame({ 0, 0, 200, 100 });
    clock.drain(); // the resize asked for a layout pass
    // The right edge is now 200 - 10 = 190, which leaves 190 - 10 = 180 for the width.
    EXPECT_EQ(child->frame(), Rect(10, 0, 180, 44));

    height->setConstant(60);
    clock.drain();
    EXPECT_EQ(child->frame(), Rect(10, 0, 180, 60));

    // Without its right edge the view keeps its width.
    right->setActive(false);
    left->setConstant(30);
    parent->layoutIfNeeded();
    // With the right edge still pinned the width would have shrunk to 190 - 30 = 160. It stays 180
    // instead, and the view reaches past the parent's 200.
    EXPECT_EQ(child->frame(), Rect(30, 0, 180, 60));

    // Removing the view removes the constraints that tie it to the parent.
    child->removeFromSuperview();
    EXPECT_FALSE(left->isActive());
    EXPECT_TRUE(parent->constraints().empty());

    // Items in different trees share no view: the constraint stays inactive.
    auto stranger = View::create();
    EXPECT_FALSE(pin(stranger, A::Left, parent, A::Left)->setActive(true));
}

TEST_F(LayoutConstraintTest, SiblingsAndTheSafeAreaGuide)
{
    Screen::main().setProfile(*DeviceProfile::named("phone-notch"));
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto bar = View::create();
    auto page = View::create();
    window->addSubview(bar);
    window->addSubview(page);
    auto guide = window->safeAreaLayoutGuide();
    LayoutConstraint::activate({
        pin(bar, A::Top, guide, A::Top),
        pin(bar, A::Left, window, A::Left),
        pin(bar, A::Right, window, A::Right),
        LayoutConstraint::create(bar, A::Height, 44),
        pin(page, A::Top, bar, A::Bottom),
        pin(page, A::Left, window, A::Left),
        pin(page, A::Right, window, A::Right),
        pin(page, A::Bottom, guide, A::Bottom),
    });
    window->layoutIfNeeded();
    // This profile has a top inset of 44, which places the bar. The page begins where the bar
    // ends, 44 + 44 = 88, and stops above the bottom inset of 34.
    EXPECT_EQ(bar->frame(), Rect(0, 44, 375, 44));
    EXPECT_EQ(page->frame(), Rect(0, 88, 375, 812 - 34 - 88));

    // A new safe area re-lays the window out.
    Screen::main().setProfile(DeviceProfile::builtIn());
    clock.drain();
    // The top inset is now 20 and the bottom inset 0, so the page starts at 20 + 44 = 64 and runs
    // to the screen's end at 667. The constraints themselves were not touched.
    EXPECT_EQ(bar->frame(), Rect(0, 20, 375, 44));
    EXPECT_EQ(page->frame(), Rect(0, 64, 375, 667 - 64));
}
