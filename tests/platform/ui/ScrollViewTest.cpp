/*
 * Drives a scroll view through scripted touches, direct drag calls and property changes, then
 * checks offsets, insets, zoom scale and the delegate calls it makes. A fixture puts one scroll
 * view in a fresh window and attaches a delegate that keeps an ordered log. Time comes from a
 * manual clock, so a test starts a motion, advances the clock part way to look at it, then
 * advances past its end to see where it rests. The log is shared by all steps of a test, so steps
 * that need a fresh sequence clear it first.
 */
#include "platform/ui/ScrollView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ui;
using Log = std::vector<std::string>;

namespace {

// Logs what a scroll view tells its delegate (every didScroll is only counted).
struct Recorder : ScrollViewDelegate {
    Log log;
    // Runs inside the did-end-dragging call, before any deceleration has begun, so a test can
    // change insets at the moment the scroll view decides whether to move.
    std::function<void(ScrollView&)> onEndDragging;
    int scrolls = 0;
    int zooms = 0;
    // In points per millisecond and in the direction of the offset: a finger moving up at 1000
    // points per second gives y = 1.0.
    Point velocity;
    Point target;
    // Stays in force for every later release until it is reset, not just the next one.
    std::optional<Point> chosenTarget;
    bool allowScrollToTop = true;
    std::shared_ptr<View> zoomView;

    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }
    // The target is passed by reference, so writing to it redirects where the content will stop.
    void scrollViewWillEndDragging(ScrollView&, const Point& v, Point& t) override
    {
        log.push_back("willEndDragging");
        velocity = v;
        if (chosenTarget)
            t = *chosenTarget;
        // Recorded after the override, so it holds the destination actually handed back to the
        // scroll view.
        target = t;
    }
    void scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) override
    {
        log.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
        if (onEndDragging)
            onEndDragging(scrollView);
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        log.push_back("didEndScrollingAnimation");
    }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allowScrollToTop; }
    void scrollViewDidScrollToTop(ScrollView&) override { log.push_back("didScrollToTop"); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { log.push_back("willBeginZooming"); }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    void scrollViewDidEndZooming(ScrollView&, View* view, double scale) override
    {
        // std::to_string prints six decimals, so a scale of 3 is logged as "3.000000". A view
        // other than the one offered for zooming shows up as "?".
        log.push_back(view == zoomView.get() ? "didEndZooming " + std::to_string(scale) : "didEndZooming ?");
    }
};

// The content is as wide as the window and 3000 points tall, so by default only vertical scrolling
// is possible. With a view 667 points tall, offsets run from 0 to 2333.
class ScrollViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application and touch dispatcher are process-wide, so state left by another test
        // would leak in unless both are reset before the window is made.
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        scrollView = ScrollView::create(window->bounds());
        // Keeps the 20-point status bar out of the insets; the top then rests at offset 0 instead
        // of -20, which the expected numbers below rely on.
        scrollView->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
        scrollView->setContentSize({ 375, 3000 });
        recorder = std::make_shared<Recorder>();
        scrollView->setDelegate(recorder);
        window->addSubview(scrollView);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Declared first, so it is destroyed last and outlives the window and views below.
    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scrollView;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(ScrollViewTest, FlungContentDeceleratesToRestAtTheAnnouncedTarget)
{
    TouchScript script(window);
    script.down({ 100, 500 });
    EXPECT_TRUE(scrollView->isTracking());
    // Ten steps cover 200 points in 0.2 seconds: 20 points a step, at 1000 points per second.
    // Losing the first step leaves an offset of 180.
    script.moveTo({ 100, 300 }, 0.2, 10);
    EXPECT_TRUE(scrollView->isDragging());
    // The first 20-point step only starts the pan; the content follows from there.
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 180);
    script.up();
    EXPECT_EQ(recorder->log,
        (Log { "willBeginDragging", "willEndDragging", "didEndDragging decelerating",
            "willBeginDecelerating" }));
    EXPECT_NEAR(recorder->velocity.y, 1.0, 1e-6); // 1000 points per second
    // Exponential decay at 0.998 per millisecond carries it v / -ln(0.998) further.
    EXPECT_NEAR(recorder->target.y, 180 + 1.0 / -std::log(0.998), 1e-6);
    EXPECT_FALSE(scrollView->isDragging());
    EXPECT_FALSE(scrollView->isTracking());
    EXPECT_TRUE(scrollView->isDecelerating());

    clock.advance(1);
    double midway = scrollView->contentOffset().y;
    EXPECT_GT(midway, 180);
    EXPECT_LT(midway, recorder->target.y);
    clock.advance(5);
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, recorder->target.y);
    // Counts the drag and the deceleration together; a jump straight to the target would give far
    // too few calls.
    EXPECT_GT(recorder->scrolls, 60);

    // A delegate's target is where it stops; a finger on the content stops it at once.
    recorder->log.clear();
    recorder->chosenTarget = Point { 0, 1000 };
    // These calls skip the touch dispatcher and gesture recognition. Movement and velocity are the
    // finger's, so negative y increases the offset, and velocity is in points per second.
    scrollView->dragBegan();
    scrollView->dragMoved({ 0, -100 });
    scrollView->dragEnded({ 0, -500 });
    clock.advance(5);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 1000);
    // Without this the next release would aim at 1000 again, where the content already rests,
    // leaving no motion to interrupt.
    recorder->chosenTarget.reset();
    recorder->log.clear();
    scrollView->dragBegan();
    scrollView->dragEnded({ 0, -3000 });
    clock.advance(0.2);
    double stopped = scrollView->contentOffset().y;
    scrollView->fingerDown();
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");
    // A further second with no change shows that the deceleration was cancelled, not just paused
    // in its reported state.
    clock.advance(1);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, stopped);
}

TEST_F(ScrollViewTest, ContentPulledPastAnEdgeSpringsBack)
{
    scrollView->dragBegan();
    scrollView->dragMoved({ 0, 150 });
    double pulled = scrollView->contentOffset().y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -150); // the rubber band gives less than the finger moved
    // Even with zero velocity a release outside the limits starts a deceleration, because the
    // content still has to return to the edge.
    scrollView->dragEnded({});
    EXPECT_EQ(recorder->log.back(), "willBeginDecelerating");
    clock.advance(0.1);
    EXPECT_GT(scrollView->contentOffset().y, pulled);
    EXPECT_LT(scrollView->contentOffset().y, 0);
    clock.advance(2);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");

    // At the far end too, and not at all without bouncing.
    scrollView->setContentOffset({ 0, 3000 - 667 });
    scrollView->dragBegan();
    scrollView->dragMoved({ 0, -100 });
    // The far edge is content height minus view height, 3000 - 667 = 2333.
    EXPECT_GT(scrollView->contentOffset().y, 3000 - 667);
    // The fling points further outward while the content is already past the end, yet it must
    // still come back to 2333.
    scrollView->dragEnded({ 0, -2000 });
    clock.advance(2);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 3000 - 667);

    recorder->log.clear();
    scrollView->setBounces(false);
    scrollView->setContentOffset({});
    scrollView->dragBegan();
    scrollView->dragMoved({ 0, 150 });
    // Without bouncing the offset is clamped during the drag itself, so the release finds the
    // content at rest and no deceleration is announced.
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
    scrollView->dragEnded({});
    EXPECT_EQ(recorder->log, (Log { "willBeginDragging", "willEndDragging", "didEndDragging" }));
}

TEST_F(ScrollViewTest, InsetsChangedAroundAReleaseHoldOrReleaseTheContent)
{
    // What a pull-to-refresh header does: on release past 65 points it holds the content where it
    // is with the top inset, then narrows the inset to 65 on the next turn of the loop.
    recorder->onEndDragging = [](ScrollView& view) {
        double y = view.contentOffset().y;
        // Offsets above the top are negative, so a smaller pull such as -40 returns here and
        // springs back as usual.
        if (y > -65)
            return;
        // A release at -120 would set a top inset of 120, making -120 the new minimum offset. The
        // content is then exactly at its edge and has nothing to spring back from.
        view.setContentInset({ -y, 0, 0, 0 });
        // Posting lets the release finish before the inset shrinks. The view is captured by
        // reference, so it must outlive the posted task; here the fixture keeps it alive.
        base::post([&view] { View::animate(0.25, [&view] { view.setContentInset({ 65, 0, 0, 0 }); }); });
    };
    scrollView->setAlwaysBounceVertical(true);
    scrollView->dragBegan();
    scrollView->dragMoved({ 0, 300 });
    double released = scrollView->contentOffset().y;
    ASSERT_LT(released, -65);
    scrollView->dragEnded({});
    // The posted task has not run yet, so this sees only the effect of the larger inset.
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, released);
    clock.advance(2);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, -65);
    EXPECT_EQ(recorder->log.back(), "didEndDecelerating");

    // Done refreshing: with the inset gone, the resting content goes back to the top.
    View::animate(0.25, [&] { scrollView->setContentInset({}); });
    // Read without advancing the clock: the offset takes its final value as soon as the animation
    // block has run.
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, PagingSnapsToPageBoundaries)
{
    // Three pages at offsets 0, 375 and 750; the height equals the view's, which rules out
    // vertical movement.
    scrollView->setContentSize({ 3 * 375, 667 });
    scrollView->setPagingEnabled(true);
    struct Case {
        const char* name;
        int startPage;
        double dragX; // finger translation
        double velocityX; // finger, points per second
        int expectedPage;
    };
    // Half a page is 187.5 points, so a slow drag of 150 falls back and one of 200 moves on. With
    // velocity, direction decides: 60 points at 800 per second still turns the page, and from page
    // 1 a flick back reaches page 0 though offset 275 is nearer to page 1.
    const Case cases[] = {
        { "less than half back", 0, -150, 0, 0 },
        { "more than half on", 0, -200, 0, 1 },
        { "short flick on", 0, -60, -800, 1 },
        { "flick back", 1, 100, 900, 0 },
        { "no page past the last", 2, -100, -2000, 2 },
        { "pulled past the first", 0, 80, 400, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollView->setContentOffset({ c.startPage * 375.0, 0 });
        scrollView->dragBegan();
        scrollView->dragMoved({ c.dragX, 0 });
        scrollView->dragEnded({ c.velocityX, 0 });
        // Checked before time moves: the delegate is already told the snapped page offset, not the
        // raw end of the fling.
        EXPECT_DOUBLE_EQ(recorder->target.x, c.expectedPage * 375.0);
        clock.advance(3);
        EXPECT_FALSE(scrollView->isDecelerating());
        EXPECT_DOUBLE_EQ(scrollView->contentOffset().x, c.expectedPage * 375.0);
        EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0); // the content is no taller than the view
    }
}

TEST_F(ScrollViewTest, StatusBarTapScrollsTheOneScrollsToTopViewToItsTop)
{
    scrollView->setContentOffset({ 0, 800 });
    EXPECT_TRUE(ScrollView::scrollToTopInWindow(*window));
    clock.advance(ScrollView::scrollAnimationDuration / 2);
    EXPECT_GT(scrollView->contentOffset().y, 0);
    EXPECT_LT(scrollView->contentOffset().y, 800);
    EXPECT_TRUE(recorder->log.empty());
    clock.advance(ScrollView::scrollAnimationDuration);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
    // Scrolling to the top reports its own callback and not didEndScrollingAnimation.
    EXPECT_EQ(recorder->log, Log { "didScrollToTop" });

    // The delegate may refuse; two candidates mean none.
    scrollView->setContentOffset({ 0, 800 });
    recorder->allowScrollToTop = false;
    EXPECT_FALSE(ScrollView::scrollToTopInWindow(*window));
    recorder->allowScrollToTop = true;
    // A new view takes part by default, even a small one with no content size set, so it makes the
    // choice ambiguous until it opts out.
    auto other = ScrollView::create({ 0, 0, 100, 100 });
    window->addSubview(other);
    EXPECT_FALSE(ScrollView::scrollToTopInWindow(*window));
    other->setScrollsToTop(false);
    EXPECT_TRUE(ScrollView::scrollToTopInWindow(*window));
}

TEST_F(ScrollViewTest, AnimatedOffsetChangeEndsWithDidEndScrollingAnimation)
{
    scrollView->setContentOffset({ 0, 500 }, true);
    clock.advance(ScrollView::scrollAnimationDuration / 2);
    double midway = scrollView->contentOffset().y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 500);
    EXPECT_TRUE(recorder->log.empty());
    clock.advance(ScrollView::scrollAnimationDuration);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 500);
    EXPECT_EQ(recorder->log, Log { "didEndScrollingAnimation" });
    EXPECT_GE(recorder->scrolls, 15);

    // The same offset starts nothing; a drag interrupts an animation without its end.
    scrollView->setContentOffset({ 0, 500 }, true);
    // Runs from 500 towards 900 and is cut off after 0.1 seconds by the drag.
    scrollView->setContentOffset({ 0, 900 }, true);
    clock.advance(0.1);
    scrollView->dragBegan();
    scrollView->dragEnded({});
    clock.advance(1);
    // The log was not cleared, so the single entry is from the first animation; an end reported by
    // the repeated or the interrupted call would raise the count.
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "didEndScrollingAnimation"), 1);
}

TEST_F(ScrollViewTest, AdjustedInsetAddsTheSafeAreaOnScrollingAxes)
{
    // An assertion, since the sums below are meaningless with another safe area.
    ASSERT_EQ(scrollView->safeAreaInsets().top, 20); // the status bar
    scrollView->setContentInset({ 10, 0, 30, 0 });
    EXPECT_EQ(scrollView->adjustedContentInset(), (EdgeInsets { 10, 0, 30, 0 }));

    scrollView->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Automatic);
    // Top is 10 + 20 = 30; the bottom keeps its own 30. The minimum offset is minus the top inset,
    // and the maximum is 3000 + 30 - 667 = 2363.
    EXPECT_EQ(scrollView->adjustedContentInset(), (EdgeInsets { 30, 0, 30, 0 }));
    EXPECT_EQ(scrollView->minimumContentOffset(), (Point { 0, -30 }));
    EXPECT_EQ(scrollView->maximumContentOffset(), (Point { 0, 3000 + 30 - 667 }));
    EXPECT_EQ(scrollView->contentOffset(), (Point { 0, 0 })); // it was not at the old minimum (-10)

    // Content that does not scroll gets no adjustment, unless always.
    auto small = ScrollView::create(window->bounds());
    // 100 points of content in a 667-point view cannot scroll; raising it to 1000 makes the
    // vertical axis scroll and brings in the 20 points.
    small->setContentSize({ 375, 100 });
    window->addSubview(small);
    EXPECT_EQ(small->adjustedContentInset(), (EdgeInsets {}));
    small->setContentSize({ 375, 1000 });
    EXPECT_EQ(small->adjustedContentInset().top, 20);
    EXPECT_EQ(small->contentOffset(), (Point { 0, -20 })); // resting at the top, it stays there
    small->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Always);
    EXPECT_EQ(small->adjustedContentInset(), (EdgeInsets { 20, 0, 0, 0 }));
}

TEST_F(ScrollViewTest, ContentTouchesWaitForTheScrollToDecide)
{
    auto button = Button::create(ButtonType::Custom, { 100, 300, 150, 60 });
    scrollView->addSubview(button);
    Log log;
    button->addTarget([&](Control&) { log.push_back("down"); }, ControlEventTouchDown);
    button->addTarget([&](Control&) { log.push_back("upInside"); }, ControlEventTouchUpInside);
    TouchScript script(window);

    script.tap(TouchScript::centerOf(*button));
    EXPECT_EQ(log, (Log { "down", "upInside" }));

    // A quick drag from the button scrolls and never presses it.
    log.clear();
    script.wait(1).drag(
        TouchScript::centerOf(*button), TouchScript::centerOf(*button) - Point { 0, 100 }, 0.1, 5);
    EXPECT_TRUE(log.empty());
    // Five steps of 20 points, the first spent on starting the pan, leave about 80 before any
    // coasting.
    EXPECT_GT(scrollView->contentOffset().y, 50);
    clock.advance(5);
    // Back to the top, so the final check for 0 proves that the held touch scrolled nothing.
    scrollView->setContentOffset({});

    // Held past the delay, the button has the touch and keeps it: no scroll.
    log.clear();
    script.down(TouchScript::centerOf(*button)).wait(ScrollView::contentTouchDelay + 0.05);
    EXPECT_EQ(log, Log { "down" });
    // The finger goes from y 330 to 290, ten points above the button's top edge at 300, and the
    // release still counts as inside.
    script.moveTo(TouchScript::centerOf(*button) - Point { 0, 40 }, 0.1, 5).up();
    EXPECT_EQ(log, (Log { "down", "upInside" }));
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, NestedScrollViewsShareDragsByAxis)
{
    // A horizontal pager (the fixture's view, made wide) with a vertical list on its first page.
    scrollView->setContentSize({ 2 * 375, 667 });
    scrollView->setPagingEnabled(true);
    auto list = ScrollView::create({ 0, 0, 375, 667 });
    list->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
    list->setContentSize({ 375, 2000 });
    scrollView->addSubview(list);
    TouchScript script(window);

    script.drag({ 200, 500 }, { 200, 300 }, 0.2);
    clock.advance(5);
    EXPECT_GT(list->contentOffset().y, 100);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().x, 0);

    // Starts on the list, whose content is no wider than itself, so the horizontal drag goes to
    // the pager and turns its page.
    script.drag({ 300, 300 }, { 100, 300 }, 0.2);
    clock.advance(5);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().x, 375);
    EXPECT_DOUBLE_EQ(scrollView->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewWithinItsLimits)
{
    auto content = View::create({ 0, 0, 300, 400 });
    scrollView->addSubview(content);
    scrollView->setContentSize({ 300, 400 });
    recorder->zoomView = content;
    // With the default limits there is no pinch recognizer; it appears once the limits leave room
    // to zoom.
    EXPECT_FALSE(scrollView->pinchGestureRecognizer());
    scrollView->setMinimumZoomScale(0.5);
    scrollView->setMaximumZoomScale(3);
    ASSERT_TRUE(scrollView->pinchGestureRecognizer());

    scrollView->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scrollView->zoomScale(), 2);
    EXPECT_EQ(content->frame(), (Rect { 0, 0, 600, 800 }));
    // The content size follows the zoomed view, 300 x 400 doubled, so the scrollable range grows
    // with the scale.
    EXPECT_EQ(scrollView->contentSize(), (Size { 600, 800 }));
    EXPECT_GE(recorder->zooms, 1);
    scrollView->setZoomScale(10); // clamped
    EXPECT_DOUBLE_EQ(scrollView->zoomScale(), 3);
    // Starts the pinch from a known scale: spreading from 60 to 300 asks for 5 times, well past
    // the limit of 3.
    scrollView->setZoomScale(1);

    // A pinch past the maximum rubber-bands and settles at the maximum.
    TouchScript(window).pinch({ 150, 200 }, 60, 300, 0.4, 8);
    EXPECT_DOUBLE_EQ(scrollView->zoomScale(), 3);
    EXPECT_EQ(content->frame().size, (Size { 900, 1200 }));
    // The log was never cleared, so this also shows that the direct scale changes above reported
    // neither a beginning nor an end.
    EXPECT_EQ(recorder->log, (Log { "willBeginZooming", "didEndZooming 3.000000" }));
    EXPECT_FALSE(scrollView->isZooming());

    // Animated: the end is reported when the scale arrives.
    recorder->log.clear();
    scrollView->setZoomScale(1, true);
    clock.advance(0.1);
    EXPECT_GT(scrollView->zoomScale(), 1);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(scrollView->zoomScale(), 1);
    // An animated change reports only its end; willBeginZooming was logged for the pinch but not
    // here.
    EXPECT_EQ(recorder->log, (Log { "didEndZooming 1.000000" }));
}

} // namespace
