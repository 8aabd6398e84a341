/*
 * Drives a paging group of web frames through page lists, preloading, swipes, animated scrolls and
 * layout, and checks which frames exist, where the content rests and which page changes are
 * reported. The base fixture writes small HTML pages into a widget folder and records what the
 * group's handler receives in a list that tests compare and clear. Settings and the page list go
 * in before the group starts, since starting makes the frames and reports the shown page at once.
 * The swipe fixture adds a hand-driven clock, so a test can stop in the middle of an animation.
 * The last test needs no web view and checks the arithmetic from offset to page.
 */
#include "XQEngine/windows/XQFrameGroupView.h"

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebView.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The size of one page: page i lies at x = i * W, so three pages span 900 by 400. Width and height
// differ, so a mix-up of the two shows in the size checks.
constexpr double W = 300;
constexpr double H = 400;

using Report = std::pair<std::size_t, std::optional<std::string>>;

class XQFrameGroupViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at this point with group still null. TearDown runs all the same,
        // which is why it tests the pointer, and a derived SetUp has to ask IsSkipped before it
        // touches the group.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "frames are web pages and need a display (run under xvfb-run)";
        for (const char* name : { "a", "b", "c" }) {
            // The title equals the page's name, so waitForTitle can tell which document a frame
            // has really loaded, whatever its index.
            std::string html = std::string("<!DOCTYPE html><html><head><title>") + name
                + "</title></head><body>" + name + "</body></html>";
            base::FileUtils::writeAtomically(pages.file(std::string(name) + ".html"), html);
        }
        base::FileUtils::writeAtomically(pages.file("config.xml"),
            std::string_view("<?xml version=\"1.0\"?><widget id=\"FG1\" version=\"1\"><content "
                             "src=\"a.html\"/></widget>"));
        widget = XQWidget::initWithConfigPath(pages.file("config.xml"), false, false);
        ASSERT_NE(widget, nullptr);
        host = ui::View::create(ui::Rect(0, 0, 375, 667));
        context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
        group = XQFrameGroupView::initWithFrame(ui::Rect(0, 0, W, H), context);
        host->addSubview(group);
        // The handler captures the fixture, and reports, being declared last, is destroyed before
        // group. TearDown therefore disposes the group while both still exist.
        group->setFrameGroupHandler([this](std::size_t index, const std::optional<std::string>& name) {
            reports.emplace_back(index, name);
        });
    }

    void TearDown() override
    {
        if (group)
            group->dispose();
    }

    base::Value page(const std::string& name) const
    {
        return base::Value({ { "name", name }, { "url", name + ".html" } });
    }
    base::Value threePages() const { return base::Value::array({ page("a"), page("b"), page("c") }); }

    // Leaves the current index alone: a test that wants to start elsewhere calls setCurrentIndex
    // before this. The report of the first page has arrived when the call returns; the loading of
    // the documents has not necessarily ended.
    void open(const base::Value& frames, int64_t preload = 1,
        XQFrameGroupView::PreloadMode mode = XQFrameGroupView::PreloadMode::Next)
    {
        group->setName("group");
        group->setPreload(preload);
        group->setPreloadMode(mode);
        group->setFrameDataArray(frames);
        group->startLoad();
    }

    // Lists the pages that have a frame, not the entries of the page list. The tests compare it
    // with ascending vectors, so it relies on frameDict iterating in index order.
    std::vector<std::size_t> framePages() const
    {
        std::vector<std::size_t> indices;
        for (const auto& [index, frame] : group->frameDict())
            indices.push_back(index);
        return indices;
    }

    // Fails at once when the page has no frame; otherwise it polls that one frame object until its
    // title matches or the wait runs out.
    bool waitForTitle(std::size_t index, const std::string& title)
    {
        auto frame = group->getFrameAtIndex(index);
        return frame && xqtest::waitFor([&] { return frame->title() == title; });
    }

    ui::ScrollView& scroll() { return *group->scrollView(); }

    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory pages;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::View> host;
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<XQFrameGroupView> group;
    std::vector<Report> reports;
};

TEST_F(XQFrameGroupViewTest, ThreePagesWithPreloadOneLoadAndReport)
{
    open(threePages());

    // The first page and its next neighbour are made, loaded and placed side by side.
    EXPECT_EQ(reports, (std::vector<Report> { { 0, "a" } }));
    EXPECT_EQ(framePages(), (std::vector<std::size_t> { 0, 1 }));
    // The content is as wide as the whole page list, 3 * 300 = 900, although two frames exist so
    // far.
    EXPECT_EQ(scroll().contentSize(), ui::Size(3 * W, H));
    EXPECT_EQ(scroll().contentOffset(), ui::Point(0, 0));
    ASSERT_TRUE(waitForTitle(0, "a"));
    ASSERT_TRUE(waitForTitle(1, "b"));
    for (const auto& [index, frame] : group->frameDict()) {
        SCOPED_TRACE(index);
        EXPECT_EQ(frame->frame(), ui::Rect(static_cast<double>(index) * W, 0, W, H));
        EXPECT_EQ(frame->viewType(), XQPageKind::Frame);
        EXPECT_EQ(frame->superview(), group->scrollView());
        EXPECT_EQ(frame->frameGroup(), group);
    }
    EXPECT_EQ(group->getFrame("b"), group->getFrameAtIndex(1));
    EXPECT_EQ(group->getFrame("c"), nullptr);

    // Page 2: loaded, reported, then its next neighbour wraps to page 0 (already there).
    auto first = group->getFrameAtIndex(0);
    group->showFrameAtIndex(2, false, false);
    EXPECT_EQ(reports, (std::vector<Report> { { 0, "a" }, { 2, "c" } }));
    EXPECT_EQ(group->currentIndex(), 2u);
    EXPECT_EQ(scroll().contentOffset(), ui::Point(2 * W, 0));
    EXPECT_EQ(framePages(), (std::vector<std::size_t> { 0, 1, 2 }));
    // A neighbour that already has a frame is kept, not made anew, so its document and state
    // survive the move.
    EXPECT_EQ(group->getFrameAtIndex(0), first);
    ASSERT_TRUE(waitForTitle(2, "c"));
    EXPECT_EQ(group->allFrame().size(), 3u);
}

TEST_F(XQFrameGroupViewTest, ShowingOutOfRangeOrTheCurrentPageNeitherScrollsNorReports)
{
    // Without preloading page 0 alone has a frame, so a frame made for a refused index would show
    // in framePages.
    open(threePages(), 0);
    ASSERT_TRUE(waitForTitle(0, "a"));
    reports.clear();

    // Valid indices run from 0 to 2, so -1 and 3 are the nearest misses. Scrolling and reloading
    // are both asked for, to show that neither flag gets a bad index through.
    for (int64_t index : { int64_t(-1), int64_t(3), int64_t(100) }) {
        SCOPED_TRACE(index);
        group->showFrameAtIndex(index, true, true);
        EXPECT_EQ(group->currentIndex(), 0u);
        EXPECT_EQ(framePages(), (std::vector<std::size_t> { 0 }));
    }

    // The current page with a URL: loads it in place and keeps it in the page list.
    group->showFrameAtIndex(0, true, false, "c.html", std::nullopt);
    ASSERT_TRUE(waitForTitle(0, "c"));
    // The new URL replaces the one in the page's entry. That is why the later reload without a URL
    // brings back c.html and not the a.html the group was opened with.
    EXPECT_EQ(group->frameDataArray()[0]["url"], "c.html");
    // With reload and no URL: the same frame loads again.
    auto frame = group->getFrameAtIndex(0);
    // A title can be known before the load has finished, so the test waits for the end before the
    // script changes the title.
    ASSERT_TRUE(xqtest::waitFor([&] { return frame->loadFinished(); }));
    frame->evaluateJavaScript("document.title = 'changed'");
    ASSERT_TRUE(waitForTitle(0, "changed"));
    // The title set by script vanishes only if the document really loads again, so seeing "c" once
    // more proves the reload, while the pointer check proves the frame was reused.
    group->showFrameAtIndex(0, false, true);
    ASSERT_TRUE(waitForTitle(0, "c"));
    EXPECT_EQ(group->getFrameAtIndex(0), frame);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(scroll().contentOffset(), ui::Point(0, 0));
}

TEST_F(XQFrameGroupViewTest, PreloadModesAndStartIndex)
{
    // startIndex is the index set before the start, shown the page the group settles on, and made
    // the pages that have a frame afterwards.
    struct Case {
        const char* what;
        XQFrameGroupView::PreloadMode mode;
        int64_t preload;
        std::size_t startIndex;
        std::size_t shown;
        std::vector<std::size_t> made;
    };
    // Next wraps round the end: from page 2 one step on is 3, which becomes 0. Previous stops at
    // the start: page 0 preloads nothing, while page 2 with a preload of 2 takes 1 and 0. An
    // unknown mode preloads nothing, and a start index of 5 in a list of three falls back to 0.
    const std::vector<Case> cases = {
        { "previous of page 0: none", XQFrameGroupView::PreloadMode::Previous, 1, 0, 0, { 0 } },
        { "previous of page 2", XQFrameGroupView::PreloadMode::Previous, 2, 2, 2, { 0, 1, 2 } },
        { "next wraps", XQFrameGroupView::PreloadMode::Next, 1, 2, 2, { 0, 2 } },
        { "both", XQFrameGroupView::PreloadMode::Both, 1, 1, 1, { 0, 1, 2 } },
        { "preload below 1", XQFrameGroupView::PreloadMode::Both, 0, 1, 1, { 1 } },
        { "unknown mode", static_cast<XQFrameGroupView::PreloadMode>(7), 2, 1, 1, { 1 } },
        { "index past the end starts at 0", XQFrameGroupView::PreloadMode::None, 1, 5, 0, { 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        group->setCurrentIndex(c.startIndex);
        // One group serves the whole table. Setting a new page list drops the frames of the case
        // before, so framePages counts this case's frames alone.
        open(threePages(), c.preload, c.mode);
        EXPECT_EQ(group->currentIndex(), c.shown);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, c.shown);
        EXPECT_EQ(framePages(), c.made);
        EXPECT_EQ(scroll().contentOffset(), ui::Point(static_cast<double>(c.shown) * W, 0));
    }
}

TEST_F(XQFrameGroupViewTest, EntriesThatAreNoDictionaryStayEmptyAndReplacingThePagesDisposesFrames)
{
    // A preload of 2 from page 0 reaches both bad entries, yet neither gets a frame. They still
    // count as pages: showing index 1 below moves there and reports it without a name.
    open(base::Value::array({ page("a"), "not a page", 12 }), 2);
    EXPECT_EQ(framePages(), (std::vector<std::size_t> { 0 }));
    group->showFrameAtIndex(1, false, true);
    EXPECT_EQ(reports.back(), Report(1, std::nullopt));
    EXPECT_EQ(framePages(), (std::vector<std::size_t> { 0 }));

    // An entry without a text name is reported without one.
    auto frame = group->getFrameAtIndex(0);
    group->setFrameDataArray(base::Value::array({ base::Value({ { "name", 3 } }), page("b") }));
    EXPECT_TRUE(frame->haveDispose());
    EXPECT_EQ(frame->superview(), nullptr);
    EXPECT_TRUE(group->frameDict().empty());
    // Replacing the list keeps the index, so the start that follows shows page 1 of the new list,
    // "b", and not page 0.
    EXPECT_EQ(group->currentIndex(), 1u);
    group->startLoad();
    EXPECT_EQ(reports.back(), Report(1, "b"));
    group->showFrameAtIndex(0, false, false);
    EXPECT_EQ(reports.back(), Report(0, std::nullopt));

    // Anything but an array is an empty list: start does nothing.
    reports.clear();
    group->setFrameDataArray(base::Value("frames"));
    group->startLoad();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(group->pageCount(), 0u);
}

// Starts from page 0 of three with no preloading and an empty report list, so a test sees just the
// changes its own gestures and calls cause.
class XQFrameGroupSwipeTest : public XQFrameGroupViewTest {
protected:
    void SetUp() override
    {
        XQFrameGroupViewTest::SetUp();
        // A skip in the base SetUp returns from that function alone; without this check the code
        // below would use a null group.
        if (IsSkipped())
            return;
        open(threePages(), 0);
        reports.clear();
    }

    // A finger drags the content left by `fraction` of a page width.
    void dragBy(double fraction) { scroll().dragMoved(ui::Point(-fraction * W, 0)); }
    void beginDrag()
    {
        scroll().fingerDown();
        scroll().dragBegan();
    }
    // Advancing the clock gives the content time to settle on a page, so the checks after a lift
    // see the resting offset and not one on the way.
    void lift()
    {
        scroll().dragEnded(ui::Point(0, 0));
        clock.advance(2);
    }

    xqtest::ManualClock clock;
};

TEST_F(XQFrameGroupSwipeTest, HalfAPageMovesOnJustUnderHalfStays)
{
    beginDrag();
    // 0.49 of 300 is an offset of 147, three short of the half page at 150, so page 0 stays
    // current. The second drag, by 0.5, lands on 150 exactly and already counts as page 1.
    dragBy(0.49);
    EXPECT_TRUE(reports.empty());
    lift();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(group->currentIndex(), 0u);
    EXPECT_EQ(scroll().contentOffset(), ui::Point(0, 0));

    beginDrag();
    dragBy(0.5);
    // Reported while the finger is still down.
    EXPECT_EQ(reports, (std::vector<Report> { { 1, "b" } }));
    lift();
    EXPECT_EQ(reports, (std::vector<Report> { { 1, "b" } }));
    EXPECT_EQ(group->currentIndex(), 1u);
    EXPECT_EQ(scroll().contentOffset(), ui::Point(W, 0));
    // Preloading is off, so this frame was made because the swipe turned to the page.
    EXPECT_NE(group->getFrameAtIndex(1), nullptr);
}

TEST_F(XQFrameGroupSwipeTest, DraggingPastHalfAndBackReportsBothBeforeTheFingerLifts)
{
    beginDrag();
    dragBy(0.7);
    // The fraction is measured from where the drag began, not from the last move: the offset goes
    // to 210, which is page 1, then back to 60, which is page 0.
    dragBy(0.2);
    EXPECT_EQ(reports, (std::vector<Report> { { 1, "b" }, { 0, "a" } }));
    EXPECT_TRUE(scroll().isDragging());
    lift();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(group->currentIndex(), 0u);
}

TEST_F(XQFrameGroupSwipeTest, AnAnimatedShowReportsAtItsEnd)
{
    group->showFrameAtIndex(2, true, false);
    EXPECT_TRUE(group->isScrollingAnimation());
    EXPECT_TRUE(reports.empty());
    // The page to show is loaded at once, the change reported when the content arrives.
    EXPECT_NE(group->getFrameAtIndex(2), nullptr);
    clock.advance(ui::ScrollView::scrollAnimationDuration / 2);
    EXPECT_TRUE(reports.empty());
    clock.advance(ui::ScrollView::scrollAnimationDuration);
    EXPECT_EQ(reports, (std::vector<Report> { { 2, "c" } }));
    EXPECT_FALSE(group->isScrollingAnimation());
    EXPECT_EQ(group->currentIndex(), 2u);
}

TEST_F(XQFrameGroupSwipeTest, ADragThatStopsAnAnimatedShowReportsWhereTheContentRests)
{
    group->showFrameAtIndex(2, true, false);
    // The show aims at offset 600 and is stopped on the way, so the content lies somewhere between
    // pages when the finger takes over.
    clock.advance(ui::ScrollView::scrollAnimationDuration * 0.6);
    // The finger stops the animation: while it drags, the index stays.
    beginDrag();
    dragBy(0.3);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(group->currentIndex(), 0u);
    lift();
    // At rest the group shows and reports one page, and swipes are tracked again.
    ASSERT_EQ(reports.size(), 1u);
    // Which page wins depends on how far the animation had come, so the test asks that report,
    // index and offset agree instead of naming a page.
    EXPECT_EQ(reports[0].first, group->currentIndex());
    EXPECT_FALSE(group->isScrollingAnimation());
    EXPECT_EQ(scroll().contentOffset(), ui::Point(static_cast<double>(group->currentIndex()) * W, 0));

    reports.clear();
    std::size_t before = group->currentIndex();
    beginDrag();
    // The last page has nothing to its right, so from there the drag goes back: 600 - 180 = 420,
    // which counts as page 1. From page 0 or 1 a forward drag of 0.6 reaches the next page.
    dragBy(before == 2 ? -0.6 : 0.6);
    EXPECT_EQ(reports.size(), 1u);
    lift();
}

TEST_F(XQFrameGroupSwipeTest, AnAnimatedShowWithNothingToAnimateReportsAtOnce)
{
    // A group of no size: every page sits at offset 0, so no animation could ever end.
    group->setFrame(ui::Rect(0, 0, 0, 0));
    group->layoutSubviews();
    // An offset maps to page 0 when the width is zero, so the reported index has to come from the
    // request and not from the scroll position.
    group->showFrameAtIndex(1, true, false);
    EXPECT_EQ(reports, (std::vector<Report> { { 1, "b" } }));
    EXPECT_FALSE(group->isScrollingAnimation());
}

TEST_F(XQFrameGroupSwipeTest, LayoutFollowsTheGroupsSize)
{
    group->showFrameAtIndex(1, false, false);
    group->setFrame(ui::Rect(0, 0, 200, 100));
    group->layoutSubviews();
    EXPECT_EQ(scroll().frame(), ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(scroll().contentSize(), ui::Size(600, 100));
    // The offset follows the index, not the old position: the former offset of 300 would count as
    // page 2 at a width of 200, since (300 + 100) / 200 is 2.
    EXPECT_EQ(scroll().contentOffset(), ui::Point(200, 0));
    for (const auto& [index, frame] : group->frameDict()) {
        SCOPED_TRACE(index);
        EXPECT_EQ(frame->frame(), ui::Rect(static_cast<double>(index) * 200, 0, 200, 100));
    }
    // Scrolling off the first page is no reason to lay out again: the frames stay where they are.
    auto frame = group->getFrameAtIndex(1);
    // A frame moved out of its slot by hand goes back to x = 1 * 200 at the next layout, even
    // though the group's size is the same as before.
    frame->setFrame(ui::Rect(1, 1, 1, 1));
    group->setFrame(ui::Rect(0, 0, 200, 100));
    group->layoutSubviews();
    EXPECT_EQ(frame->frame(), ui::Rect(200, 0, 200, 100));
}

TEST_F(XQFrameGroupSwipeTest, ScrollingCanBeSwitchedOffAndTheScrollViewIsConfigured)
{
    EXPECT_TRUE(scroll().isPagingEnabled());
    EXPECT_FALSE(scroll().bounces());
    EXPECT_FALSE(scroll().scrollsToTop());
    EXPECT_FALSE(scroll().showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll().showsVerticalScrollIndicator());
    EXPECT_EQ(scroll().contentInsetAdjustmentBehavior(), ui::ContentInsetAdjustmentBehavior::Never);
    // The frames live inside the scroll view, so it stays the group's sole direct subview however
    // many pages are made.
    EXPECT_EQ(group->subviews().size(), 1u);
    group->setScrollEnabled(false);
    EXPECT_FALSE(scroll().isScrollEnabled());
    group->setScrollEnabled(true);
    EXPECT_TRUE(scroll().isScrollEnabled());
}

TEST_F(XQFrameGroupSwipeTest, ALayoutDuringAnAnimatedShowStillEndsOnTheRequestedPage)
{
    struct Case {
        const char* name;
        ui::Size size;
        bool reportedAtOnce; // nothing left to animate at the new size
    };
    // At a width of 200 the target moves from 600 to 400 while the animation is under way. At no
    // width start and target are both 0, so the report may come during the layout itself, and the
    // check in between is left out.
    const Case cases[] = {
        { "the same size", ui::Size(W, H), false },
        { "a new size", ui::Size(200, 100), false },
        { "no width", ui::Size(0, H), true },
    };
    const double duration = ui::ScrollView::scrollAnimationDuration;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->setFrame(ui::Rect(0, 0, W, H));
        group->layoutSubviews();
        // Brings the group back from page 2, where the case before ended. The report this causes
        // is cleared on the next line.
        group->showFrameAtIndex(0, false, false);
        reports.clear();

        group->showFrameAtIndex(2, true, false);
        clock.advance(duration * 0.4);
        group->setFrame(ui::Rect(ui::Point(), c.size));
        group->layoutSubviews();
        EXPECT_EQ(scroll().contentSize(), ui::Size(3 * c.size.width, c.size.height));
        if (!c.reportedAtOnce) {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(group->isScrollingAnimation());
        }
        clock.advance(duration * 2);
        EXPECT_EQ(reports, (std::vector<Report> { { 2, "c" } }));
        EXPECT_FALSE(group->isScrollingAnimation());
        EXPECT_EQ(group->currentIndex(), 2u);
        EXPECT_EQ(scroll().contentOffset(), ui::Point(2 * c.size.width, 0));
    }

    // Swipes are tracked again afterwards.
    group->setFrame(ui::Rect(0, 0, W, H));
    group->layoutSubviews();
    reports.clear();
    beginDrag();
    // The group rests on page 2 at offset 600, so dragging back by 180 gives 420, and (420 + 150)
    // / 300 is 1.9, which is page 1.
    dragBy(-0.6);
    EXPECT_EQ(reports, (std::vector<Report> { { 1, "b" } }));
    lift();
}

TEST_F(XQFrameGroupSwipeTest, ARestartDuringAnAnimatedShowGivesItUp)
{
    group->showFrameAtIndex(2, true, false);
    clock.advance(ui::ScrollView::scrollAnimationDuration * 0.4);
    // The owner replaces the pages and starts again: the current page shows and is reported.
    group->setFrameDataArray(threePages());
    group->startLoad();
    EXPECT_EQ(reports, (std::vector<Report> { { 0, "a" } }));
    EXPECT_FALSE(group->isScrollingAnimation());
    // Runs well past the end of the abandoned animation, to show that it neither reports page 2
    // late nor moves the content.
    clock.advance(ui::ScrollView::scrollAnimationDuration * 2);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(scroll().contentOffset(), ui::Point(0, 0));

    // Swipes are tracked again.
    beginDrag();
    dragBy(0.6);
    EXPECT_EQ(reports, (std::vector<Report> { { 0, "a" }, { 1, "b" } }));
    lift();
}

} // namespace

// The page is the offset plus half a width, divided by the width and rounded down: 449 gives 599 /
// 300, page 1, and 450 gives 600 / 300, page 2. Rounding down matters below zero, where -151 gives
// -1 and not 0. A width of 0 yields page 0, and a huge offset is held at INT32_MAX, because
// converting such a double to an integer is undefined.
TEST(XQFrameGroupPage, PageForOffsetCountsAPageOnceHalfOfItShows)
{
    struct Case {
        double x;
        double width;
        int32_t page;
    };
    const std::vector<Case> cases = {
        { 0, 300, 0 },
        { 146.9, 300, 0 },
        { 149.99, 300, 0 },
        { 150, 300, 1 },
        { 449, 300, 1 },
        { 450, 300, 2 },
        { -150, 300, 0 },
        { -151, 300, -1 },
        { 100, 0, 0 },
        { 1e300, 300, INT32_MAX },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(XQFrameGroupView::pageForOffset(c.x, c.width), c.page);
    }
}
