// The book reader's paged view: pages ready on the main thread, the ring of ten pages, turns by
// call and by finger, taps, and the position rule, with a measurer of known heights.

#include "modules/data/reader/XQCoustomViewController.h"
#include "modules/data/reader/XQPageMeasurer.h"
#include "modules/data/reader/XQPageTextView.h"
#include "modules/data/reader/XQPageViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/modules/data/reader/ReaderTestSupport.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using readertest::LinesMeasurer;
using readertest::bookOf;

// Lines of 20 characters, 10 points each: with a reader 112 points high (text area 110, usable
// height 105) every page holds exactly 200 characters.
class RecordingDelegate : public PageControllDelegate {
public:
    void loadDataCompletely() override { calls.push_back("loadDataCompletely"); }
    void successShow() override { calls.push_back("successShow"); }
    void pageDown() override { calls.push_back("pageDown"); }
    void pageUp() override { calls.push_back("pageUp"); }
    void pageLast() override { calls.push_back("pageLast"); }
    void pageFirst() override { calls.push_back("pageFirst"); }
    void centerViewClicked() override { calls.push_back("centerViewClicked"); }
    // Names in order of arrival, so a test can check the whole sequence or just the last call. The
    // back() checks rely on open having already recorded its calls.
    std::vector<std::string> calls;
};

// A text of `pages` pages of 200 characters, each page made of its own letter.
class PageViewControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both objects are shared by the whole process, so state from an earlier test is dropped
        // before this test's window is made.
        ui::Application::shared().resetForTesting();
        ui::TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // This runs before the fixture's members are destroyed, so the window still exists while
        // the shared state is reset.
        ui::TouchDispatcher::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    std::shared_ptr<XQPageViewController> open(const std::string& text, float progress = 0,
        XQPageTransitionStyle style = XQPageTransitionStyle::PageCurl)
    {
        auto reader = XQPageViewController::create(style);
        reader->setFontSize(14);
        reader->setFontColor(ui::Color::black());
        reader->setContentStr(text);
        reader->setProgress(progress);
        reader->setPageDelegate(delegate);
        // The height decides the page length: a probe of 100 characters is five lines, 50 points,
        // too short for the window of 95 to 105, while 200 characters are ten lines, 100 points,
        // and fit.
        reader->setViewSize(ui::Size { 300, 112 });
        // Both arguments are ignored, so the page breaks do not move with width or font size and
        // page counts follow from the text alone. Each call hands over a new measurer.
        reader->setMeasurerFactory([](double, float) { return std::make_unique<LinesMeasurer>(); });
        reader->view()->setFrame(ui::Rect(0, 0, 300, 112));
        window->addSubview(reader->view());
        // Pages arrive through the main run loop, so without this wait a test would look at a
        // reader that has none yet.
        waitForPages(*reader);
        return reader;
    }
    static void waitForPages(XQPageViewController& reader)
    {
        // A timeout is recorded as a failure, but the test goes on with whatever pages there are.
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return !reader.isPaginating(); }, 30));
    }
    // A turn by call, its animation run to the end.
    bool turn(XQPageViewController& reader, bool forward)
    {
        // The result is taken before the clock moves: it says whether the turn was accepted, and
        // the index and shown page are checked after the animation.
        bool turned = forward ? reader.turnForward() : reader.turnBackward();
        clock.advance(1);
        return turned;
    }
    std::string shownText(XQPageViewController& reader)
    {
        // Reads the text view on screen rather than the page table. It needs a shown page, so it
        // is not for an empty book.
        return reader.shownController()->showTextView()->text();
    }

    // Declared first, so it is destroyed after the window and the delegate.
    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    // Shared by all readers a test opens, so their calls add up unless the test clears them.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(PageViewControllerTest, PagesReadyShowThePageOfTheProgressAndTellTheDelegateOnce)
{
    // 40 percent of ten pages is index 4, the page of the letter 'e'.
    auto reader = open(bookOf(10), 40);
    ASSERT_EQ(reader->pageCount(), 10);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "loadDataCompletely", "successShow" }));
    EXPECT_EQ(reader->pageCtr().size(), 10u);
    EXPECT_EQ(reader->currentPageIndex(), 4);
    EXPECT_EQ(shownText(*reader), std::string(200, 'e'));

    reader->setFontSize(14);
    // The size is unchanged, yet refresh paginates again: the pages are announced a second time,
    // the first showing is not.
    reader->refresh();
    waitForPages(*reader);
    EXPECT_EQ(delegate->calls,
        (std::vector<std::string> { "loadDataCompletely", "successShow", "loadDataCompletely" }));
}

TEST_F(PageViewControllerTest, APositionComesBackAsThePageItWasSavedFrom)
{
    for (int pages : { 1, 7, 10, 11, 64 }) {
        std::string text = bookOf(pages);
        auto reader = open(text);
        ASSERT_EQ(reader->pageCount(), pages);
        for (int index = 0; index < pages; ++index) {
            reader->setCurrentPageIndex(index);
            // The saved value is a rounded float: index 3 of 7 pages is about 42.857, and turning
            // it back may give slightly less than 3, which plain truncation would make page 2.
            float saved = reader->progressOfCurrentPage();
            EXPECT_EQ(reader->pageIndexForProgress(saved), index) << pages << " pages, index " << index;
        }
        // 100 percent of the page count is one past the last index, so it has to be held to the
        // last page, as does anything above it.
        EXPECT_EQ(reader->pageIndexForProgress(100), pages - 1);
        EXPECT_EQ(reader->pageIndexForProgress(250), pages - 1);
        EXPECT_EQ(reader->pageIndexForProgress(-30), 0);
        // NaN fails ordinary comparisons, so range checks alone may not catch it; it must still
        // give a valid index.
        EXPECT_EQ(reader->pageIndexForProgress(NAN), 0);
    }
    auto reader = open(bookOf(10));
    reader->setProgress(180);
    EXPECT_EQ(reader->progress(), 100);
    reader->setProgress(-5);
    EXPECT_EQ(reader->progress(), 0);
    reader->setCurrentPageIndex(42);
    EXPECT_EQ(reader->currentPageIndex(), 9);
}

TEST_F(PageViewControllerTest, TurnsMoveThroughTheRingAndStopAtBothEnds)
{
    // Two pages more than the ring has slots, so indexes 10 and 11 reuse slots 0 and 1.
    auto reader = open(bookOf(12));
    ASSERT_EQ(reader->pageCount(), 12);
    // A refused turn returns false and leaves the page, but the delegate still hears which end was
    // reached.
    EXPECT_FALSE(turn(*reader, false));
    EXPECT_EQ(delegate->calls.back(), "pageFirst");
    EXPECT_EQ(shownText(*reader), std::string(200, 'a'));

    // Past slot 9 the ring starts again at slot 0, and that still counts forward.
    for (int i = 1; i <= 11; ++i) {
        ASSERT_TRUE(turn(*reader, true)) << i;
        EXPECT_EQ(delegate->calls.back(), "pageDown");
        EXPECT_EQ(reader->currentPageIndex(), i);
        EXPECT_EQ(reader->shownController()->tagId(), i % 10);
        // Shows that a reused slot was refilled: at index 10, slot 0 must hold 'k', no longer 'a'.
        EXPECT_EQ(shownText(*reader), std::string(200, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(reader->shownController()->view()->superview(), reader->view());
    // Each finished turn must take the outgoing page's view away, or views would pile up over the
    // eleven turns.
    EXPECT_EQ(reader->view()->subviews().size(), 1u);
    EXPECT_FALSE(turn(*reader, true));
    EXPECT_EQ(delegate->calls.back(), "pageLast");
    EXPECT_EQ(reader->currentPageIndex(), 11);

    // Back from slot 0 to slot 9 counts backward.
    for (int i = 10; i >= 9; --i) {
        // From index 11 in slot 1 the turns land on index 10 in slot 0, then index 9 in slot 9.
        // Slot numbers alone would make 0 to 9 look like a step forward.
        ASSERT_TRUE(turn(*reader, false));
        EXPECT_EQ(delegate->calls.back(), "pageUp");
        EXPECT_EQ(reader->currentPageIndex(), i);
    }
    EXPECT_EQ(reader->shownController()->tagId(), 9);
}

TEST_F(PageViewControllerTest, FingersTurnTapAndAbandonTurns)
{
    for (auto style : { XQPageTransitionStyle::PageCurl, XQPageTransitionStyle::Scroll }) {
        delegate->calls.clear();
        auto reader = open(bookOf(5), 0, style);
        // Drops the calls made by opening, so the lists below hold only what the touches caused.
        delegate->calls.clear();
        ui::TouchScript touches(window);

        // 210 of 300 points to the left in 0.2 turns forward; the wait lets the animation end
        // before the checks.
        touches.drag({ 250, 50 }, { 40, 50 }, 0.2).wait(1);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { "pageDown" });
        EXPECT_EQ(reader->currentPageIndex(), 1);

        // A short slow drag is let go: the page falls back, nothing counts.
        touches.drag({ 250, 50 }, { 220, 50 }, 0.5).wait(1);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { "pageDown" });
        EXPECT_EQ(reader->currentPageIndex(), 1);
        // The drag may have brought in a neighbouring page, so the current controller must be the
        // shown one again and no second view may remain.
        EXPECT_EQ(reader->currentCon(), reader->shownController());
        EXPECT_EQ(reader->view()->subviews().size(), 1u);

        touches.drag({ 40, 50 }, { 260, 50 }, 0.2).wait(1);
        EXPECT_EQ(delegate->calls.back(), "pageUp");
        EXPECT_EQ(reader->currentPageIndex(), 0);

        // The middle third clicks; a touch that wanders off (or starts outside it) does not.
        delegate->calls.clear();
        touches.tap({ 150, 50 }).wait(1);
        EXPECT_EQ(delegate->calls, std::vector<std::string> { "centerViewClicked" });
        // The touch starts in the middle third, 100 to 200 across, but moves 25 points down before
        // lifting, so it is no click.
        touches.down({ 150, 50 }).move({ 150, 75 }).up().wait(1);
        touches.tap({ 20, 50 }).wait(1);
        touches.tap({ 280, 50 }).wait(1);
        // With PageCurl, taps near the edges turn pages: at index 0 the left one meets the first
        // page and the right one goes forward. With Scroll they do nothing.
        if (style == XQPageTransitionStyle::PageCurl)
            EXPECT_EQ(
                delegate->calls, (std::vector<std::string> { "centerViewClicked", "pageFirst", "pageDown" }));
        else
            EXPECT_EQ(delegate->calls, std::vector<std::string> { "centerViewClicked" });
        // Both styles' readers fill the same frame of one window; this one leaves so that the next
        // round's touches meet only the new reader.
        reader->view()->removeFromSuperview();
    }
}

TEST_F(PageViewControllerTest, AnEmptyTextHasNoPagesAndNothingToTurn)
{
    auto reader = open("");
    EXPECT_EQ(reader->pageCount(), 0);
    EXPECT_TRUE(delegate->calls.empty());
    // Unlike a refused turn at the end of a book, a turn without pages does not report pageLast or
    // pageFirst.
    EXPECT_FALSE(turn(*reader, true));
    EXPECT_FALSE(turn(*reader, false));
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(reader->textOfPage(3), "");
    // Progress is the index's share of the page count, so zero pages need an answer without
    // dividing.
    EXPECT_EQ(reader->progressOfCurrentPage(), 0);

    // A book that becomes empty loses its pages, and turns still index nothing.
    auto book = open(bookOf(3));
    book->setContentStr("");
    book->refresh();
    waitForPages(*book);
    EXPECT_EQ(book->pageCount(), 0);
    EXPECT_FALSE(turn(*book, true));
}

TEST_F(PageViewControllerTest, OnlyTheNewestPaginationIsTaken)
{
    auto reader = open(bookOf(3));
    reader->setContentStr(bookOf(8));
    reader->refresh();
    reader->setContentStr(bookOf(5));
    // The run loop is not run between the two refreshes, so the eight-page text is already
    // replaced before its result can be taken.
    reader->refresh();
    waitForPages(*reader);
    EXPECT_EQ(reader->pageCount(), 5);
    // One call comes from open and one from the five-page text; a third would mean the replaced
    // pagination was announced too.
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "loadDataCompletely"), 2);
}

} // namespace
