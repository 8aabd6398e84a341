// The pull-to-refresh headers and the load-more footer on a real scroll view, driven by its drag
// entry points and timed on the manual clock.

#include "ElementTestSupport.h"

#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"
#include "XQEngine/elements/XQRefreshHeaderPoint.h"
#include "XQEngine/elements/XQRefreshHeaderSwipe.h"
#include "XQEngine/elements/XQRefreshView.h"
#include "platform/base/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <cmath>
#include <numbers>

namespace {

// A real scroll view sends its drag and offset messages through a delegate proxy to the header or
// footer under test. The controls' state runs from 0 at rest to 1 once pulled past the threshold
// and 2 while refreshing, and the page's block is called only after the inset animation has run on
// the manual clock. A test that drags must first add its control to the proxy, while one that only
// calls beginRefreshing can do without. The swipe header is fed pan gestures directly.
class RefreshTest : public elementtest::ElementTest {
protected:
    RefreshTest()
    {
        // With 2000 points of content in a 600-point view the furthest resting offset is 1400, the
        // number the footer tests build on.
        scroll = ui::ScrollView::create(ui::Rect(0, 0, 375, 600));
        // Without this the scroll view could add safe-area insets of its own, and the exact inset
        // and offset checks would no longer hold.
        scroll->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
        scroll->setContentSize({ 375, 2000 });
        page->addSubview(scroll);
        // The empty weak pointer means there is no page delegate behind the proxy; only controls
        // added later receive the messages.
        proxy = std::make_shared<XQScrollViewDelegateProxy>(std::weak_ptr<ui::ScrollViewDelegate>());
        scroll->setDelegate(proxy);
    }

    // A drag that ends with the content at `y` (the scroll view's messages in their order).
    void dragTo(double y, bool release = true)
    {
        // The drag must begin before the offset moves so that the controls see the change as a
        // pull by the finger. With release false the finger stays down, and the test can move the
        // offset further and end the drag itself.
        scroll->fingerDown();
        scroll->dragBegan();
        scroll->setContentOffset({ 0, y });
        if (release)
            scroll->dragEnded({ 0, 0 });
    }

    double y() const { return scroll->contentOffset().y; }

    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<XQScrollViewDelegateProxy> proxy;
};

TEST_F(RefreshTest, HeaderPullReleaseRefreshOncePerPullAndFinish)
{
    auto header = XQRefreshHeader::initWithScrollView(scroll);
    proxy->addDelegate(header);
    EXPECT_EQ(header->superview().get(), scroll.get());
    // The header is a full screen high and ends exactly at the content's top, so its lowest part
    // is what a pull uncovers first.
    EXPECT_EQ(header->frame(),
        ui::Rect(0, -ui::Screen::main().bounds().size.height, 375, ui::Screen::main().bounds().size.height));
    int refreshed = 0;
    int finished = 0;
    header->setRefreshingBlock([&] { ++refreshed; });
    header->setFinishRefreshingBlock([&] { ++finished; });
    EXPECT_EQ(header->state(), 0);
    EXPECT_EQ(header->statusLabel()->text(), "下拉可以刷新...");

    // Pulling past 65 arms it, pushing back above disarms, past again re-arms.
    dragTo(-60, false);
    EXPECT_EQ(header->state(), 0);
    // One point past the threshold of 65 is enough to arm, while the 60 before it was not.
    scroll->setContentOffset({ 0, -66 });
    EXPECT_EQ(header->state(), 1);
    EXPECT_EQ(header->statusLabel()->text(), "松开可以刷新...");
    scroll->setContentOffset({ 0, -30 });
    EXPECT_EQ(header->state(), 0);
    scroll->setContentOffset({ 0, -80 });
    EXPECT_EQ(header->state(), 1);
    scroll->dragEnded({ 0, 0 });
    EXPECT_EQ(header->state(), 2);
    EXPECT_EQ(header->statusLabel()->text(), "加载中...");
    EXPECT_TRUE(header->activityView()->isAnimating());
    // The content stays where it was let go; the inset then moves to the threshold in 0.25 s.
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 80);
    // At 0.2 s the 0.25 s inset animation is still running, so the block must not have been
    // called; the next 0.1 s completes it.
    clock.advance(0.2);
    EXPECT_EQ(refreshed, 0);
    clock.advance(0.1);
    EXPECT_EQ(refreshed, 1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 65);
    clock.advance(1);
    EXPECT_NEAR(y(), -65, 0.5);

    // Repeat calls are harmless.
    header->beginRefreshing();
    // The header is still in state 2, so a second beginRefreshing must not call the block again,
    // however long the clock runs.
    clock.advance(1);
    EXPECT_EQ(refreshed, 1);

    header->finishRefreshing();
    // The state falls back to 0 at once, but the inset and the finish block are checked only after
    // the closing animation.
    EXPECT_EQ(header->state(), 0);
    clock.advance(0.3);
    EXPECT_EQ(finished, 1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 0);
    // Finishing a header that is already at rest must not report a second finish.
    header->finishRefreshing();
    clock.advance(0.3);
    EXPECT_EQ(finished, 1);

    // A second pull calls the page again; a pull let go above the threshold starts nothing.
    dragTo(-40);
    // The wait lets the content settle back to the top, so that the next pull starts from rest.
    clock.advance(1);
    EXPECT_EQ(header->state(), 0);
    dragTo(-70);
    clock.advance(0.3);
    EXPECT_EQ(refreshed, 2);
}

// The header is not added to the proxy here: beginRefreshing and finishRefreshing do all the work
// without scroll messages. Unlike a released pull, a programmatic start sets offset and inset at
// once and only the block waits.
TEST_F(RefreshTest, HeaderProgrammaticBeginAndRestingInset)
{
    auto header = XQRefreshHeader::initWithScrollView(scroll);
    int refreshed = 0;
    header->setRefreshingBlock([&] { ++refreshed; });
    header->beginRefreshing();
    EXPECT_DOUBLE_EQ(y(), -65);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 65);
    clock.advance(0.3);
    EXPECT_EQ(refreshed, 1);
    header->finishRefreshing();
    clock.advance(0.3);

    // A resting inset t makes the threshold t + 65, and finishing restores t.
    header->didDefaultContentInsetChanged({ 20, 0, 0, 0 });
    EXPECT_DOUBLE_EQ(header->thresholdDistance(), 85);
    // The header moves up by the resting inset of 20, which leaves that strip between its bottom
    // edge and the content's top.
    EXPECT_DOUBLE_EQ(header->frame().origin.y, -header->frame().size.height - 20);
    header->beginRefreshing();
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 85);
    header->finishRefreshing();
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 20);

    // A header released while its inset animation is pending does nothing more.
    header->beginRefreshing();
    // Both steps are needed to let the header go, since the scroll view holds it as a subview
    // besides the local pointer. The count stays at 2, one for each completed start above, so the
    // pending animation no longer reaches the block.
    header->removeFromSuperview();
    header.reset();
    clock.advance(1);
    EXPECT_EQ(refreshed, 2);
}

// A header built on its own, without a scroll view, shows its layout. The parts are placed from
// the bottom edge: in a height of 600 the time label is at 600 - 30 and the status label at 600 -
// 48.
TEST_F(RefreshTest, HeaderLayoutTextsAndArrow)
{
    auto header = std::make_shared<XQRefreshHeader>(ui::Rect(0, -600, 320, 600));
    header->layoutFrame(header->frame());
    EXPECT_EQ(header->lastUpdatedLabel()->frame(), ui::Rect(0, 570, 320, 20));
    EXPECT_EQ(header->statusLabel()->frame(), ui::Rect(0, 552, 320, 20));
    EXPECT_EQ(header->arrowLayer()->frame(), ui::Rect(40, 555, 20, 36));
    EXPECT_EQ(header->activityView()->frame(), ui::Rect(40, 565, 20, 20));
    EXPECT_NE(header->lastUpdatedLabel()->text().find("最后更新: "), std::string::npos);
    header->setArrowImage(
        ui::Image::fromFile(std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle/blueArrow.png"));
    EXPECT_TRUE(header->arrowLayer()->model().contents);

    header->setShowTime(false);
    EXPECT_TRUE(header->lastUpdatedLabel()->isHidden());
    // With the time hidden the status label takes over its room, from 552 down to the bottom edge
    // at 600, and the arrow moves 30 points to the right.
    EXPECT_EQ(header->statusLabel()->frame(), ui::Rect(0, 552, 320, 48));
    EXPECT_EQ(header->arrowLayer()->frame(), ui::Rect(70, 555, 20, 36));

    header->setTextTime("今天");
    // Going to 1 and back to 0 makes a real change of state, after which the fixed time text must
    // still be shown in place of a date.
    header->setState(1);
    header->setState(0);
    EXPECT_EQ(header->lastUpdatedLabel()->text(), "今天");
    // The header is in state 0, so the new pull text must appear at once, without waiting for the
    // next change of state.
    header->setTextDown("pull");
    EXPECT_EQ(header->statusLabel()->text(), "pull");
    header->setArrowImage(nullptr);
    EXPECT_FALSE(header->arrowLayer()->model().contents);
}

TEST_F(RefreshTest, FooterArmsWithShortContentWithoutJumping)
{
    // The content is shorter than the 600-point view, so the footer has to sit at the view's
    // bottom, 600, and not at the content's end, 300.
    scroll->setContentSize({ 375, 300 });
    auto footer = XQRefreshFooter::initWithScrollView(scroll);
    proxy->addDelegate(footer);
    EXPECT_DOUBLE_EQ(footer->frame().origin.y, 600);
    EXPECT_EQ(footer->statusLabel()->text(), "上拉可以加载...");
    int loaded = 0;
    footer->setRefreshingBlock([&] { ++loaded; });

    // A pull down never arms it.
    dragTo(-80);
    EXPECT_EQ(footer->state(), 0);
    clock.advance(1);

    // With the content shorter than the view the end is the view's bottom: 50 past it arms.
    dragTo(40, false);
    EXPECT_EQ(footer->state(), 0);
    scroll->setContentOffset({ 0, 55 });
    EXPECT_EQ(footer->state(), 1);
    scroll->dragEnded({ 0, 0 });
    EXPECT_EQ(footer->state(), 2);
    // No jump on the way to the threshold: the content stays where it was let go.
    EXPECT_DOUBLE_EQ(y(), 55);
    // Five small steps sample the whole move. Every offset must lie between the threshold of 50
    // and the release point of 55, give or take half a point, so even a brief jump to 0 would be
    // caught.
    for (int step = 0; step < 5; ++step) {
        clock.advance(0.05);
        EXPECT_GE(y(), 49.5);
        EXPECT_LE(y(), 55.5);
    }
    EXPECT_EQ(loaded, 0);
    clock.advance(0.1);
    EXPECT_EQ(loaded, 1);
    clock.advance(1);
    // Held raised by the threshold below the view's bottom edge.
    EXPECT_NEAR(y(), 50, 0.5);

    footer->finishRefreshing();
    clock.advance(1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 0);
    EXPECT_NEAR(y(), 0, 0.5);
}

TEST_F(RefreshTest, FooterLongContentProgrammaticAndFollowingContent)
{
    auto footer = XQRefreshFooter::initWithScrollView(scroll);
    proxy->addDelegate(footer);
    EXPECT_DOUBLE_EQ(footer->frame().origin.y, 2000);
    int loaded = 0;
    footer->setRefreshingBlock([&] { ++loaded; });

    // At the top a programmatic start does not move the content.
    footer->beginRefreshing();
    EXPECT_DOUBLE_EQ(y(), 0);
    // The footer's inset is still 0 right after the call and reaches 50 only with the animation,
    // whereas the header sets its inset immediately.
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 0);
    clock.advance(0.3);
    EXPECT_EQ(loaded, 1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 50);
    // The footer is already refreshing, so this call must leave the count at 1.
    footer->beginRefreshing();
    clock.advance(0.3);
    EXPECT_EQ(loaded, 1);
    footer->finishRefreshing();
    clock.advance(0.3);

    // Pulled up past the end: held at the end plus the threshold, without a jump.
    dragTo(1400 + 60);
    EXPECT_EQ(footer->state(), 2);
    // The furthest resting offset is 2000 - 600 = 1400, so letting go at 1460 is 10 points past
    // the threshold. The content then eases back to 1400 + 50.
    EXPECT_DOUBLE_EQ(y(), 1460);
    clock.advance(0.3);
    EXPECT_EQ(loaded, 2);
    clock.advance(1);
    EXPECT_NEAR(y(), 1450, 0.5);

    // More content: the footer follows the new end.
    scroll->setContentSize({ 375, 3000 });
    // The check comes after both the new size and a scroll, so it does not tell which of the two
    // moves the footer.
    scroll->setContentOffset({ 0, 1000 });
    EXPECT_DOUBLE_EQ(footer->frame().origin.y, 3000);
}

// The badge is 46 points high and rests with its centre at 23, so a swipe of 82 puts the centre at
// 105 and one of 83 at 106. Only the second reaches the point where letting go starts a refresh.
TEST_F(RefreshTest, SwipeHeaderReleasedAtCentre105And106)
{
    scroll->setContentSize({ 375, 600 });
    auto header = XQRefreshHeaderSwipe::initWithContainerView(page, scroll);
    // The scroll view's own bounce is off because this header follows the pan gesture instead of
    // the content offset. It hangs just above the page, whose clipping keeps it out of sight at
    // rest.
    EXPECT_FALSE(scroll->bounces());
    EXPECT_TRUE(page->clipsToBounds());
    double width = std::trunc(page->bounds().size.width);
    EXPECT_EQ(header->frame(), ui::Rect((width - 46) / 2, -46, 46, 46));
    EXPECT_TRUE(header->centerView()->isHidden());
    int refreshed = 0;
    header->setRefreshingBlock([&] { ++refreshed; });

    using State = ui::GestureRecognizerState;
    struct Case {
        double distance;
        int64_t stateAfter;
        int refreshes;
    };
    for (Case c : { Case { 82, 0, 0 }, Case { 83, 2, 1 } }) {
        SCOPED_TRACE(c.distance);
        // The block counts into this variable across both cases, so it starts again from 0 each
        // time.
        refreshed = 0;
        header->handlePanGesture(State::Began, 0, 0);
        header->handlePanGesture(State::Changed, 5, 100);
        EXPECT_EQ(header->state(), 1);
        EXPECT_FALSE(header->centerView()->isHidden());
        // Half way, at 41 or 41.5 points, the arc is still incomplete and drawn in the translucent
        // colour, which marks a pull that would not refresh yet.
        header->handlePanGesture(State::Changed, c.distance / 2, 100);
        EXPECT_LT(header->centerView()->endAngle(), XQRefreshHeaderSwipeCenterView::fullArc);
        EXPECT_EQ(header->centerView()->arcColor(), header->centerView()->progressColorAlpha());
        header->handlePanGesture(State::Changed, c.distance, 100);
        EXPECT_DOUBLE_EQ(header->centerView()->center().y, c.distance + 23);
        header->handlePanGesture(State::Ended, c.distance, 0);
        EXPECT_EQ(header->state(), c.stateAfter);
        clock.advance(0.3);
        EXPECT_EQ(refreshed, c.refreshes);
        if (c.stateAfter == 2) {
            EXPECT_DOUBLE_EQ(header->centerView()->center().y, 106);
            // The rotating timer must live only as long as the refresh. finishRefreshing resets
            // the state at once, and the timer is gone after the closing animation.
            EXPECT_TRUE(header->rotatingTimer() && header->rotatingTimer()->isValid());
            header->finishRefreshing();
            EXPECT_EQ(header->state(), 0);
            clock.advance(0.3);
            EXPECT_FALSE(header->rotatingTimer());
        }
        // Both outcomes must end in the same resting look, hidden, back at centre 23 and
        // unrotated, or the next swipe would start from a leftover one.
        EXPECT_TRUE(header->centerView()->isHidden());
        EXPECT_DOUBLE_EQ(header->centerView()->center().y, 23);
        EXPECT_EQ(header->centerView()->transform(), ui::AffineTransform::identity());
    }

    refreshed = 0;
    // Programmatic: full opaque arc at once, at centre 106 after 0.25 s, one timer only.
    header->beginRefreshing();
    auto timer = header->rotatingTimer();
    EXPECT_DOUBLE_EQ(header->centerView()->endAngle(), XQRefreshHeaderSwipeCenterView::fullArc);
    EXPECT_EQ(header->centerView()->arcColor(), header->centerView()->progressColor());
    header->beginRefreshing();
    // A second start must keep the same timer object; a replaced one could go on firing with
    // nothing left to stop it.
    EXPECT_EQ(header->rotatingTimer(), timer);
    clock.advance(0.3);
    EXPECT_EQ(refreshed, 1);
    header->finishRefreshing();
    clock.advance(0.3);

    // A swipe that starts with the page scrolled down counts only from the page's top.
    scroll->setContentSize({ 375, 2000 });
    scroll->setContentOffset({ 0, 40 });
    header->handlePanGesture(State::Began, 0, 0);
    header->handlePanGesture(State::Changed, 20, 100);
    EXPECT_EQ(header->state(), 0);
    scroll->setContentOffset({ 0, 0 });
    header->handlePanGesture(State::Changed, 45, 100);
    header->handlePanGesture(State::Changed, 100, 100);
    // The page was scrolled by 40 when the swipe began, so of the 100 points only 60 count. The
    // centre at 83 is short of 106, and the release below starts nothing.
    EXPECT_DOUBLE_EQ(header->centerView()->center().y, 60 + 23);
    header->handlePanGesture(State::Ended, 100, 0);
    EXPECT_EQ(header->state(), 0);
}

TEST_F(RefreshTest, SwipeBadgeGeometry)
{
    // Angles are in degrees, with 0 at the top of the circle and 90 at its right, so they run
    // clockwise on screen.
    ui::Point top = XQRefreshHeaderSwipeCenterView::calcCircleCoordinateWithCenter({ 23, 23 }, 0, 11.5);
    EXPECT_NEAR(top.x, 23, 1e-6);
    EXPECT_NEAR(top.y, 11.5, 1e-6);
    ui::Point right = XQRefreshHeaderSwipeCenterView::calcCircleCoordinateWithCenter({ 23, 23 }, 90, 11.5);
    EXPECT_NEAR(right.x, 34.5, 1e-5);
    EXPECT_NEAR(right.y, 23, 1e-5);
    XQRefreshHeaderSwipeCenterView badge;
    badge.setProgressColor(ui::Color(1, 0, 0));
    EXPECT_EQ(badge.progressColorAlpha(), ui::Color(1, 0, 0, 0.5));
}

// The 30-point ring is centred in the 65-point threshold, which leaves (65 - 30) / 2 = 17.5 points
// below it. Progress starts once that gap is uncovered and is full at 65: a pull of 41.25 gives
// (41.25 - 17.5) / 47.5 = 0.5, and 90 stays at 1.
TEST_F(RefreshTest, PointHeaderProgressAt17_5And65)
{
    auto header = XQRefreshHeaderPoint::initWithScrollView(scroll);
    proxy->addDelegate(header);
    auto ring = header->contentView();
    double h = header->frame().size.height;
    EXPECT_EQ(ring->frame(), ui::Rect((375 - 30) / 2.0, h - 65 + 17.5, 30, 30));
    int refreshed = 0;
    header->setRefreshingBlock([&] { ++refreshed; });

    struct Case {
        double pull;
        double progress;
    };
    dragTo(0, false);
    for (Case c : { Case { 10, 0 }, Case { 17.5, 0 }, Case { 41.25, 0.5 }, Case { 65, 1 }, Case { 90, 1 } }) {
        SCOPED_TRACE(c.pull);
        scroll->setContentOffset({ 0, -c.pull });
        EXPECT_NEAR(ring->progress(), c.progress, 1e-9);
    }
    // Dots: none at 0, all six full size at 1.
    EXPECT_TRUE(ring->dot(6, ring->bounds().size));
    EXPECT_DOUBLE_EQ(ring->dot(6, ring->bounds().size)->radius, 4);
    scroll->dragEnded({ 0, 0 });
    EXPECT_EQ(header->state(), 2);
    EXPECT_TRUE(ring->layer()->animationForKey(XQRefreshHeaderPointContentView::animationKey));
    ring->startAnimating();
    // Starting again while the ring already turns must not stack a second animation on its layer.
    EXPECT_EQ(ring->layer()->animationKeys().size(), 1u);
    clock.advance(0.3);
    EXPECT_EQ(refreshed, 1);
    header->finishRefreshing();
    EXPECT_FALSE(ring->layer()->animationForKey(XQRefreshHeaderPointContentView::animationKey));
    clock.advance(0.5);
    // A small pull leaves the ring as last drawn (full).
    dragTo(-10, false);
    // Below 17.5 points the progress is not touched. The pull of 10 in the loop read 0 only
    // because nothing had been drawn before it.
    EXPECT_DOUBLE_EQ(ring->progress(), 1);
    scroll->dragEnded({ 0, 0 });

    XQRefreshHeaderPointContentView empty(ui::Rect(0, 0, 30, 30));
    EXPECT_FALSE(empty.dot(1, { 30, 30 }));

    // With a top inset t the ring sits in the bottom t + 65 points.
    header->didDefaultContentInsetChanged({ 20, 0, 0, 0 });
    // The gap under the ring grows to (85 - 30) / 2 = 27.5, so the ring stays centred in the
    // larger threshold.
    EXPECT_DOUBLE_EQ(ring->frame().origin.y, h - 85 + (85 - 30) / 2.0);
}

TEST_F(RefreshTest, RenderHeaderPulledHalfWay)
{
    scroll->setFrame(ui::Rect(0, 100, 375, 500));
    auto content = ui::View::create(ui::Rect(0, 0, 375, 2000));
    content->setBackgroundColor(ui::Color(0.9, 0.93, 1));
    scroll->addSubview(content);
    auto header = XQRefreshHeader::initWithScrollView(scroll);
    header->setBgColor(ui::Color(187 / 255.0, 236 / 255.0, 153 / 255.0));
    header->setArrowImage(
        ui::Image::fromFile(std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle/blueArrow.png"));
    proxy->addDelegate(header);
    dragTo(-32.5, false);
    // Layout has to be up to date before drawing, since no frame of the running app does it here.
    window->layoutIfNeeded();
    EXPECT_TRUE(ui::Renderer::writeScreenPNG(renderPath("refresh-header-half"), 2));
    // At scale 1 a point is a pixel, so the converted points can index the image directly; the
    // saved picture uses scale 2.
    auto image = ui::Renderer::renderScreen(1);
    ASSERT_TRUE(image);
    // The header's green band shows above the lowered content, the content below it.
    ui::Point band = scroll->convertPointToView({ 5, -10 }, nullptr);
    EXPECT_EQ(image->pixel(static_cast<int>(band.x), static_cast<int>(band.y)).g, 236);
    ui::Point below = scroll->convertPointToView({ 5, 10 }, nullptr);
    // The content's blue is full, 255, while the header's is 153, so a value above 250 cannot come
    // from the header's band.
    EXPECT_GT(image->pixel(static_cast<int>(below.x), static_cast<int>(below.y)).b, 250);
    scroll->dragEnded({ 0, 0 });
}

} // namespace
