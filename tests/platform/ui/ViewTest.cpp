/*
 * Checks views against worked-out coordinates and recorded call orders, from plain geometry up to
 * layout, safe areas, the responder chain and touch delivery. The tests build small trees by hand,
 * change them and read the result back through the public interface; recording subclasses supply
 * what cannot be read back, such as hook order and the number of layout passes. Application state
 * is shared, so the fixture resets it before and after each test. Its manual clock lets a test
 * decide when the run loop turns.
 */
#include "platform/ui/View.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using namespace ui;

namespace {

class ViewTest : public testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    void TearDown() override { Application::shared().resetForTesting(); }

    xqtest::ManualClock clock;
};

// Compares component by component with an absolute tolerance, because expected values such as 10 +
// 100.0 * 10 / 70 have no exact binary form. Both rects are printed on failure, since one wrong
// component seldom explains itself.
void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << toString(actual) << " vs " << toString(expected);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << toString(actual) << " vs " << toString(expected);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << toString(actual) << " vs " << toString(expected);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << toString(actual) << " vs " << toString(expected);
}

void expectPoint(const Point& actual, const Point& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << toString(actual);
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << toString(actual);
}

// Records its hierarchy hooks and layout passes.
class RecordingView : public View {
public:
    // The log may be null when a test needs just the counters. Otherwise it is borrowed, so the
    // vector has to outlive the view: hooks that run while the tree is torn down would still write
    // to it.
    RecordingView(std::string name, std::vector<std::string>* log, const Rect& frame = {})
        : View(frame)
        , m_name(std::move(name))
        , m_log(log)
    {
    }
    void willMoveToSuperview(View* v) override
    {
        note(v ? "willMoveToSuperview" : "willMoveToSuperview(null)");
    }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override { note(w ? "willMoveToWindow" : "willMoveToWindow(null)"); }
    void didMoveToWindow() override { note("didMoveToWindow"); }
    void didAddSubview(View*) override { note("didAddSubview"); }
    void willRemoveSubview(View*) override { note("willRemoveSubview"); }
    void layoutSubviews() override
    {
        // Counts actual passes, not requests, which is how the layout test sees that several
        // requests were merged into one.
        ++layouts;
        View::layoutSubviews();
    }
    void safeAreaInsetsDidChange() override { ++safeAreaChanges; }
    // Ignores the offered size, so sizeToFit has one exact result to check: the 120 x 100 view in
    // the layout test ends as 42 x 17.
    Size sizeThatFits(const Size&) const override { return { 42, 17 }; }

    int layouts = 0;
    int safeAreaChanges = 0;

private:
    void note(const std::string& what)
    {
        if (m_log)
            m_log->push_back(m_name + "." + what);
    }
    std::string m_name;
    std::vector<std::string>* m_log;
};

// Lists the subviews from back to front as borrowed pointers, usable while the parent or the test
// still holds the views.
std::vector<View*> order(const View& parent)
{
    std::vector<View*> result;
    for (const auto& v : parent.subviews())
        result.push_back(v.get());
    return result;
}

} // namespace

TEST_F(ViewTest, GeometryFollowsFrameBoundsCenterAndTransform)
{
    auto view = View::create({ 10, 20, 100, 50 });
    EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 50));
    // The centre is the frame origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(view->center(), (Point { 60, 45 }));
    view->setCenter({ 0, 0 });
    EXPECT_EQ(view->frame(), Rect(-50, -25, 100, 50));
    view->setTransform(AffineTransform::scale(2, 2));
    // Scaling works about the centre, now (0, 0), so the 100 x 50 view reaches 100 to either side
    // and 50 up and down. The frame is derived from this, while the bounds keep their unscaled
    // size.
    EXPECT_EQ(view->frame(), Rect(-100, -50, 200, 100));
    EXPECT_EQ(view->bounds().size, (Size { 100, 50 }));
    // The bounds origin moves the content, not the view.
    view->setTransform({});
    view->setBounds({ 0, 30, 100, 50 });
    EXPECT_EQ(view->frame(), Rect(-50, -25, 100, 50));
    // An anchor point moves the frame around the centre.
    view->layer()->setAnchorPoint({ 0, 0 });
    // The centre stays at (0, 0) but now marks the top left corner instead of the middle, so the
    // frame origin goes from (-50, -25) to (0, 0).
    EXPECT_EQ(view->frame(), Rect(0, 0, 100, 50));
}

TEST_F(ViewTest, SubviewOrderingAndMoves)
{
    auto parent = View::create();
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);
    EXPECT_EQ(order(*parent), (std::vector<View*> { c.get(), a.get(), b.get() }));
    parent->insertSubviewAbove(d, c.get());
    EXPECT_EQ(order(*parent), (std::vector<View*> { c.get(), d.get(), a.get(), b.get() }));
    // b is already a subview, so this moves it and adds no second entry: taking it out leaves c,
    // d, a, and it goes back in just behind d.
    parent->insertSubviewBelow(b, d.get());
    EXPECT_EQ(order(*parent), (std::vector<View*> { c.get(), b.get(), d.get(), a.get() }));
    parent->bringSubviewToFront(c.get());
    parent->sendSubviewToBack(a.get());
    EXPECT_EQ(order(*parent), (std::vector<View*> { a.get(), b.get(), d.get(), c.get() }));
    parent->addSubview(b); // again: to the front
    EXPECT_EQ(order(*parent), (std::vector<View*> { a.get(), d.get(), c.get(), b.get() }));
    parent->exchangeSubview(0, 3);
    EXPECT_EQ(order(*parent), (std::vector<View*> { b.get(), d.get(), c.get(), a.get() }));
    parent->insertSubview(View::create(), 99); // past the end appends
    EXPECT_EQ(parent->subviews().size(), 5u);

    // No cycles: a view never goes into itself or its descendants.
    a->addSubview(parent);
    a->addSubview(a);
    // The refused calls leave the tree as it was. Had the first one worked, parent and a would
    // each be the other's ancestor, and a walk up the superviews would never end.
    EXPECT_EQ(parent->superview(), nullptr);
    EXPECT_TRUE(a->subviews().empty());

    // Moving to another superview takes it out of the first.
    auto other = View::create();
    other->addSubview(d);
    EXPECT_EQ(d->superview(), other);
    // addSubview did the detaching by itself; there was no removeFromSuperview call on the old
    // parent first.
    EXPECT_EQ(parent->subviewIndex(d.get()), View::npos);
    d->removeFromSuperview();
    EXPECT_EQ(d->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());

    b->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), b);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);
}

TEST_F(ViewTest, HierarchyHooksRunInOrder)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>();
    auto parent = std::make_shared<RecordingView>("parent", &log);
    auto child = std::make_shared<RecordingView>("child", &log);
    window->addSubview(parent);
    // Putting parent into the window logs hooks of its own. They are dropped so that the next
    // comparison holds just what adding child causes.
    log.clear();
    parent->addSubview(child);
    // The window hooks are nested inside the superview hooks, and the parent hears of its new
    // subview last, once the child is fully attached.
    EXPECT_EQ(log,
        (std::vector<std::string> { "child.willMoveToSuperview", "child.willMoveToWindow",
            "child.didMoveToWindow", "child.didMoveToSuperview", "parent.didAddSubview" }));
    EXPECT_EQ(child->window(), window.get());
    log.clear();
    child->removeFromSuperview();
    // On removal the parent is told earlier than on adding: after the child's two will hooks but
    // before its did hooks.
    EXPECT_EQ(log,
        (std::vector<std::string> { "child.willMoveToSuperview(null)", "child.willMoveToWindow(null)",
            "parent.willRemoveSubview", "child.didMoveToWindow", "child.didMoveToSuperview" }));
    EXPECT_EQ(child->window(), nullptr);
    // Within one tree without a window no window hooks run.
    auto loose = View::create();
    log.clear();
    loose->addSubview(child);
    // child has no window before or after the move, so nothing changes there. loose is a plain
    // view, so its own didAddSubview leaves no entry either.
    EXPECT_EQ(log, (std::vector<std::string> { "child.willMoveToSuperview", "child.didMoveToSuperview" }));
}

TEST_F(ViewTest, AutoresizingMasksFollowTheSuperview)
{
    // A 30 x 30 view at (10, 10) in a 100 x 100 superview that grows to 200 x 150. Flexible parts
    // share the change in proportion to their sizes.
    struct Case {
        const char* name;
        unsigned mask;
        Rect expected;
    };
    // The superview grows by 100 across and 50 down. With both side margins flexible, the parts
    // are 10 and 60, so the left one takes 10/70 of 100 and x becomes about 24.29. With the width
    // flexible too, the parts are 10, 30 and 60, which add up to 100, so all three double: x = 20,
    // width = 60. With no flexible part, the far margin absorbs the change.
    const Case cases[] = {
        { "none", AutoresizingNone, { 10, 10, 30, 30 } },
        { "width", FlexibleWidth, { 10, 10, 130, 30 } },
        { "height", FlexibleHeight, { 10, 10, 30, 80 } },
        { "left margin", FlexibleLeftMargin, { 110, 10, 30, 30 } },
        { "right margin", FlexibleRightMargin, { 10, 10, 30, 30 } },
        { "top margin", FlexibleTopMargin, { 10, 60, 30, 30 } },
        { "left and right", FlexibleLeftMargin | FlexibleRightMargin, { 10 + 100.0 * 10 / 70, 10, 30, 30 } },
        { "all horizontal", FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin, { 20, 10, 60, 30 } },
        { "width and height", FlexibleWidth | FlexibleHeight, { 10, 10, 130, 80 } },
        { "height and bottom", FlexibleHeight | FlexibleBottomMargin, { 10, 10, 30, 30 + 50.0 * 30 / 90 } },
        { "top and bottom", FlexibleTopMargin | FlexibleBottomMargin, { 10, 10 + 50.0 * 10 / 70, 30, 30 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = View::create({ 0, 0, 100, 100 });
        auto child = View::create({ 10, 10, 30, 30 });
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({ 0, 0, 200, 150 });
        expectRect(child->frame(), c.expected);
        // Back to the old size gives the old frame.
        parent->setBounds({ 0, 0, 100, 100 });
        // Shrinking goes through setBounds, so the bounds size has to drive autoresizing as
        // setFrame does. The shares are taken from the current sizes, and they undo the growth:
        // for both side margins, 24.29 of 170 times 100 takes the 14.29 off again.
        expectRect(child->frame(), { 10, 10, 30, 30 });
    }

    // Nested: the grandchild follows its resized parent.
    auto root = View::create({ 0, 0, 100, 100 });
    auto middle = View::create({ 0, 0, 100, 100 });
    auto leaf = View::create({ 0, 0, 100, 10 });
    middle->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    leaf->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    root->addSubview(middle);
    middle->addSubview(leaf);
    root->setFrame({ 0, 0, 300, 300 });
    // The growth of 200 passes through middle to leaf. Its bottom margin stays 90, so the top
    // margin takes all 200 although it starts at zero, where a share in proportion to size would
    // be 0/0.
    expectRect(leaf->frame(), { 0, 200, 300, 10 });

    // Switched off by the superview or by the view itself.
    auto off = View::create({ 0, 0, 100, 100 });
    auto kept = View::create({ 0, 0, 100, 100 });
    kept->setAutoresizingMask(FlexibleWidth);
    off->addSubview(kept);
    off->setAutoresizesSubviews(false);
    off->setFrame({ 0, 0, 200, 200 });
    EXPECT_EQ(kept->frame(), Rect(0, 0, 100, 100));
    off->setAutoresizesSubviews(true);
    // The superview's switch is back on by now, so the next resize tests the view's own opt-out
    // and nothing else.
    kept->setTranslatesAutoresizingMaskIntoConstraints(false);
    off->setFrame({ 0, 0, 300, 300 });
    EXPECT_EQ(kept->frame(), Rect(0, 0, 100, 100));
}

TEST_F(ViewTest, LayoutRunsOncePerRequestAndOnResize)
{
    auto view = std::make_shared<RecordingView>("v", nullptr, Rect(0, 0, 100, 100));
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1); // new views need a layout
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);
    view->setNeedsLayout();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // Two requests before a pass cost one layout: the second finds the view already marked.
    EXPECT_EQ(view->layouts, 2);

    // A size change asks for layout; a scroll (bounds origin) or a move does not.
    view->setBounds({ 0, 50, 100, 100 });
    view->setCenter({ 10, 10 });
    // The last pass cleared the mark, so it would show here if either of the two calls had set it.
    EXPECT_FALSE(view->needsLayout());
    view->setFrame({ 0, 0, 120, 100 });
    EXPECT_TRUE(view->needsLayout());
    // The pass runs by itself on the next turn of the run loop.
    clock.drain();
    EXPECT_EQ(view->layouts, 3);

    // layoutIfNeeded on a subview lays out the ancestors that need it first.
    auto child = std::make_shared<RecordingView>("c", nullptr);
    view->addSubview(child);
    view->layoutIfNeeded();
    // Adding the child may itself ask for a layout, so pending work is finished first and the
    // count taken after it. The one extra pass below then comes from the explicit request.
    int parentLayouts = view->layouts;
    view->setNeedsLayout();
    child->layoutIfNeeded();
    // The call was made on child, yet view ran its pass: an ancestor's layout can change the
    // child's frame, so it has to come first.
    EXPECT_EQ(view->layouts, parentLayouts + 1);

    view->sizeToFit();
    EXPECT_EQ(view->frame(), Rect(0, 0, 42, 17));
}

TEST_F(ViewTest, HitTestingHonoursHiddenAlphaInteractionAndTransforms)
{
    auto root = View::create({ 0, 0, 300, 300 });
    auto back = View::create({ 0, 0, 100, 100 });
    auto front = View::create({ 50, 50, 100, 100 });
    auto outside = View::create({ 250, 250, 100, 100 }); // sticks out of root
    auto scaled = View::create({ 200, 0, 50, 50 });
    scaled->setTransform(AffineTransform::scale(2, 2)); // covers 175..275 x -25..75
    root->addSubview(back);
    root->addSubview(front);
    root->addSubview(outside);
    root->addSubview(scaled);
    auto inner = View::create({ 10, 10, 10, 10 });
    back->addSubview(inner);

    // (75, 75) lies in both back (0..100) and front (50..150). The later subview is drawn on top,
    // so it is asked first.
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), front); // the front-most wins
    EXPECT_EQ(root->hitTest({ 15, 15 }, nullptr), inner);
    EXPECT_EQ(root->hitTest({ 290, 290 }, nullptr), outside);
    // The point is inside the frame of outside, which reaches 350, but root ends at 300 and
    // rejects it before its subviews are asked.
    EXPECT_EQ(root->hitTest({ 320, 320 }, nullptr), nullptr); // outside the root: nothing
    // Undoing the scale about the centre (225, 25) gives x = 25 + (180 - 225) / 2 = 2.5 and y = 25
    // + (60 - 25) / 2 = 42.5, inside the 50 x 50 bounds. The unscaled frame starts at x = 200 and
    // would miss.
    EXPECT_EQ(root->hitTest({ 180, 60 }, nullptr), scaled); // inside only after scaling
    EXPECT_EQ(root->hitTest({ 260, 10 }, nullptr), scaled);

    front->setHidden(true);
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), back);
    back->setAlpha(0.005);
    // front is hidden and back is too faint to count, so the point falls through to root itself.
    EXPECT_EQ(root->hitTest({ 75, 75 }, nullptr), root);
    back->setAlpha(0.01);
    back->setUserInteractionEnabled(false);
    // Switching off interaction takes the whole subtree out: inner answered for this same point
    // earlier and is now passed over along with back.
    EXPECT_EQ(root->hitTest({ 15, 15 }, nullptr), root);

    // A point outside a view misses its subviews, whether the view clips or not; a scrolled
    // view tests its content at the offset.
    auto clipper = View::create({ 0, 0, 50, 50 });
    auto beyond = View::create({ 60, 0, 20, 20 });
    clipper->addSubview(beyond);
    EXPECT_EQ(clipper->hitTest({ 65, 5 }, nullptr), nullptr);
    clipper->setBounds({ 40, 0, 50, 50 });
    // Points are given in the receiver's own bounds coordinates. With the origin at 40 the bounds
    // cover 40..90, so x = 65 is now inside and reaches beyond at 60..80; before, they ended at
    // 50.
    EXPECT_EQ(clipper->hitTest({ 65, 5 }, nullptr), beyond);
}

TEST_F(ViewTest, CoordinateConversionWithOffsetsAndTransforms)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    auto scroll = View::create({ 10, 20, 200, 200 });
    scroll->setBounds({ 0, 100, 200, 200 }); // scrolled down by 100
    auto content = View::create({ 0, 150, 100, 100 });
    content->setTransform(AffineTransform::scale(2, 2)); // about its centre (50, 200)
    window->addSubview(scroll);
    scroll->addSubview(content);

    // content (0, 0) -> scroll (-50, 100) -> window (-40, 20)
    expectPoint(content->convertPointToView({ 0, 0 }, scroll.get()), { -50, 100 });
    // A null target means the window's coordinates, so this and the next line must agree.
    expectPoint(content->convertPointToView({ 0, 0 }, nullptr), { -40, 20 });
    expectPoint(content->convertPointToView({ 0, 0 }, window.get()), { -40, 20 });
    expectPoint(content->convertPointFromView({ -40, 20 }, nullptr), { 0, 0 });
    // The way down reverses each step: (60, 120) becomes (50, 200) in scroll, which is the centre
    // of content and therefore (50, 50) inside it, whatever the scale.
    expectPoint(window->convertPointToView({ 60, 120 }, content.get()), { 50, 50 });
    expectRect(content->convertRectToView({ 0, 0, 100, 100 }, window.get()), { -40, 20, 200, 200 });
    expectRect(scroll->convertRectFromView({ -40, 20, 200, 200 }, window.get()), { -50, 100, 200, 200 });

    // Rotation: a quarter turn about the centre.
    auto turned = View::create({ 100, 100, 100, 50 });
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    window->addSubview(turned);
    // The centre is (150, 125), so the corner lies at (-50, -25) from it. With y pointing down, a
    // quarter turn maps (x, y) to (-y, x), giving (25, -50) and so (175, 75).
    expectPoint(turned->convertPointToView({ 0, 0 }, window.get()), { 175, 75 });
    expectPoint(turned->convertPointFromView({ 175, 75 }, window.get()), { 0, 0 });

    // Views of different windows convert through the screen.
    auto second = std::make_shared<Window>(Rect(0, 300, 400, 100));
    auto there = View::create({ 5, 5, 10, 10 });
    second->addSubview(there);
    // The second window starts at y = 300, so the point is at (5, 305) on the screen. The first
    // window sits at the screen origin, which leaves that unchanged.
    expectPoint(there->convertPointToView({ 0, 0 }, window.get()), { 5, 305 });
}

TEST_F(ViewTest, SafeAreaComesDownFromTheScreen)
{
    DeviceProfile notch = *DeviceProfile::named("phone-notch");
    Screen::main().setProfile(notch);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    // The window was given no frame and takes the size of the screen, so the profile has to be set
    // before this check.
    EXPECT_EQ(window->frame(), Rect(0, 0, 375, 812));
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));

    auto top = std::make_shared<RecordingView>("top", nullptr, Rect(0, 30, 375, 100));
    window->addSubview(top);
    // Insets measure how far the unsafe strips reach into the view itself: starting at 30, it
    // overlaps the top 44 by 14. Its lower edge at 130 is nowhere near the bottom strip.
    EXPECT_EQ(top->safeAreaInsets(), (EdgeInsets { 14, 0, 0, 0 }));
    // Joining the window may already have sent notifications, so the next check counts from here
    // rather than from zero.
    int changes = top->safeAreaChanges;
    top->setFrame({ 0, 0, 375, 812 });
    EXPECT_EQ(top->safeAreaInsets(), (EdgeInsets { 44, 0, 34, 0 }));
    EXPECT_EQ(top->safeAreaChanges, changes + 1);

    auto inner = View::create({ 0, 10, 100, 100 });
    top->addSubview(inner);
    EXPECT_EQ(inner->safeAreaInsets(), (EdgeInsets { 34, 0, 0, 0 }));
    top->setAdditionalSafeAreaInsets({ 56, 0, 0, 0 }); // a controller's bar
    EXPECT_EQ(top->safeAreaInsets(), (EdgeInsets { 100, 0, 34, 0 }));
    // Additional insets reach the descendants as well: 44 + 56 = 100 for top, less the 10 by which
    // inner is set down.
    EXPECT_EQ(inner->safeAreaInsets(), (EdgeInsets { 90, 0, 0, 0 }));
    Rect guide = top->safeAreaLayoutGuide()->layoutFrame();
    EXPECT_EQ(guide, Rect(0, 100, 375, 812 - 134));

    // The classic phone: the status bar is the whole unsafe area, and hiding it clears it.
    Screen::main().setProfile(DeviceProfile::builtIn());
    EXPECT_EQ(window->frame(), Rect(0, 0, 375, 667));
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets { 20, 0, 0, 0 }));
    Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(window->safeAreaInsets(), EdgeInsets {});
    // The screen no longer adds anything, but the 56 set on the view stays, as it does not depend
    // on the status bar or the profile.
    EXPECT_EQ(top->safeAreaInsets(), (EdgeInsets { 56, 0, 0, 0 }));
}

namespace {

class RecordingResponder : public Responder {
public:
    explicit RecordingResponder(std::shared_ptr<Responder> next = nullptr)
        : m_next(std::move(next))
    {
    }
    std::shared_ptr<Responder> nextResponder() const override { return m_next.lock(); }
    // Counts touches rather than calls, and passes nothing on, so the walk up the chain ends here.
    void touchesBegan(const TouchSet& touches, const Event*) override { began += int(touches.size()); }
    void motionBegan(MotionType, const Event*) override { ++motions; }
    int began = 0;
    int motions = 0;

private:
    // Held weakly: the chain does not keep its next member alive, and nextResponder() gives null
    // once that member is gone.
    std::weak_ptr<Responder> m_next;
};

// Accepts first responder status, which a plain view refuses, and can be told to hold on to it.
class Field : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return resignable; }
    bool resignable = true;
};

} // namespace

TEST_F(ViewTest, ResponderChainReachesControllerWindowAndApplication)
{
    auto window = std::make_shared<Window>();
    auto controllerView = View::create();
    auto child = View::create();
    window->addSubview(controllerView);
    controllerView->addSubview(child);
    auto controller = std::make_shared<RecordingResponder>(window);
    controllerView->setOwningController(controller);

    EXPECT_EQ(child->nextResponder(), controllerView);
    // An owning controller comes between its view and what follows: controllerView names the
    // controller here, although its superview is the window.
    EXPECT_EQ(controllerView->nextResponder(), controller);
    EXPECT_EQ(window->nextResponder().get(), &Application::shared());

    // An unhandled touch goes up to the controller.
    auto touch = std::make_shared<Touch>(TouchPhase::Began, Point { 1, 1 }, 0);
    child->touchesBegan({ touch }, nullptr);
    // Neither child nor controllerView handles touches, so the default handling passes this one on
    // twice before it is counted.
    EXPECT_EQ(controller->began, 1);

    // First responder: one at a time; a refusal to resign keeps it.
    auto a = std::make_shared<Field>();
    auto b = std::make_shared<Field>();
    EXPECT_FALSE(child->becomeFirstResponder());
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    b->resignable = false;
    // a is willing, but the current holder is asked to resign first; its refusal makes the whole
    // request fail and leaves b in place.
    EXPECT_FALSE(a->becomeFirstResponder());
    EXPECT_TRUE(b->isFirstResponder());
    b->resignable = true;
    // Leaving the tree resigns.
    window->addSubview(b);
    b->removeFromSuperview();
    // Nothing called resign explicitly. Without this step the keyboard focus would stay with a
    // view that is no longer on screen.
    EXPECT_EQ(Responder::currentFirstResponder(), nullptr);
}

TEST_F(ViewTest, WindowDeliversTouchesToTheHitView)
{
    class TouchView : public View {
    public:
        using View::View;
        void touchesBegan(const TouchSet& t, const Event*) override
        {
            log.push_back("began " + std::to_string(t.size()));
        }
        void touchesMoved(const TouchSet&, const Event*) override { log.push_back("moved"); }
        void touchesEnded(const TouchSet&, const Event*) override { log.push_back("ended"); }
        std::vector<std::string> log;
    };
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto target = std::make_shared<TouchView>(Rect(100, 100, 50, 50));
    window->addSubview(target);
    int observed = 0;
    // Observers see the event itself, apart from its delivery to a view, so the count rises once
    // for each sendEvent.
    Application::shared().addEventObserver([&](const Event&) { ++observed; });

    auto touch = std::make_shared<Touch>(TouchPhase::Began, Point { 110, 120 }, 1);
    Application::shared().sendEvent(Event::touches({ touch }, 1));
    // The touch was created without a view or window; sending the Began event hit-tests the point
    // and fills in both.
    EXPECT_EQ(touch->view(), target);
    EXPECT_EQ(touch->window(), window);
    // Locations are converted to the view asked about: (110, 120) less the frame origin (100,
    // 100).
    expectPoint(touch->locationInView(target.get()), { 10, 20 });
    touch->setPhase(TouchPhase::Moved);
    touch->moveTo({ 300, 300 }); // leaves the view: still its touch
    Application::shared().sendEvent(Event::touches({ touch }, 2));
    // moveTo keeps the position it replaces, so the earlier point (110, 120) can still be read,
    // again relative to target.
    expectPoint(touch->previousLocationInView(target.get()), { 10, 20 });
    touch->setPhase(TouchPhase::Ended);
    Application::shared().sendEvent(Event::touches({ touch }, 3));
    // The last two entries arrived with the touch at (300, 300), far outside target, because the
    // view found at Began keeps the touch until it ends.
    EXPECT_EQ(target->log, (std::vector<std::string> { "began 1", "moved", "ended" }));
    EXPECT_EQ(observed, 3);
}
