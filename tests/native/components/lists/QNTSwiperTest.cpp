/*
 * Checks the swiper at two levels: the view alone, driven by a recording delegate and a manual
 * clock, and the component, built by page scripts and read back through its view. Cells and pages
 * are counted apart: a circular swiper repeats its pages into many cells and starts in the middle,
 * so three pages give 300 cells and begin at cell 150, which shows page 0. Component tests load a
 * script, advance the clock past timer ticks and animations, and compare cells, dots, texts and
 * the `events` array. Cases that share a test rebuild the page or continue from the last state, as
 * noted there.
 */
#include "native/components/lists/QNTSwiperCell.h"
#include "native/components/lists/QNTSwiperComponent.h"
#include "native/components/lists/QNTSwiperItemComponent.h"
#include "native/components/lists/QNTSwiperView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/ManualClock.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Application.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace swiper_test {

// Hears everything a swiper view reports; its cells are plain collection-view cells.
class RecordingSwiperDelegate : public QNTSwiperViewDelegate {
public:
    // Written to the same log as the rest below, so the order of the two kinds of report is kept.
    void swiperViewDidScrollToIndex(QNTSwiperView&, long index) override
    {
        log.push_back("change " + std::to_string(index));
    }
    void swiperViewDidAnimationToIndex(QNTSwiperView&, long index) override
    {
        log.push_back("rest " + std::to_string(index));
    }
    ui::CollectionView::CellFactory collectionViewCellClassForSwiperView(QNTSwiperView&) override
    {
        return [] { return ui::CollectionViewCell::create(); };
    }
    void setupCustomCell(ui::CollectionViewCell& cell, long index, QNTSwiperView&) override
    {
        // Keeps the index handed in by the view, so a test can tell which page a cell was set up
        // for. In a loop this is the page and not the cell: cell 150 of three pages gets 0.
        cell.setTag(index);
    }
    std::vector<std::string> log;
};

// A swiper (id "sw", 200 high, `attributes`) of three static pages, each a coloured swiper item
// with a text; "change" and "animationfinish" land in `events`.
std::string threePages(const std::string& attributes, const std::string& extra = {})
{
    // `attributes` goes into the options object after the style and so must open with a comma when
    // it is not empty. `extra` runs after the three items are in and before the swiper is appended
    // or stored in els.sw, so it refers to the swiper as `sw`.
    return R"(
var sw = watch(document.createElement('swiper', { id: 'sw', style: 'height: 200px')"
        + attributes + R"( }), ['change', 'animationfinish']);
['#cc3333', '#33cc33', '#3333cc'].forEach(function (colour, i) {
  var item = document.createElement('swiper-item', { id: 'page' + i, style: 'background-color: ' + colour });
  item.appendChild(document.createElement('text', { text: 'Page ' + i }));
  sw.appendChild(item);
  els['page' + i] = item;
});
)" + extra
        + R"(
body.appendChild(sw);
els.sw = sw;)";
}

} // namespace swiper_test

using namespace swiper_test;

// The view on its own ---------------------------------------------------------------------------------

class SwiperViewTest : public testing::Test {
protected:
    std::shared_ptr<QNTSwiperView> makeView(const ui::Rect& frame = { 0, 0, 375, 200 })
    {
        // The delegate is set before a test gives the view its items, so the cells can be made and
        // set up from the start.
        auto view = QNTSwiperView::create(frame);
        view->setDelegate(delegate);
        return view;
    }
    // The layout pass a new view gets when it is first shown.
    static void layOut(QNTSwiperView& view)
    {
        // Marks the view first, since layoutIfNeeded() does nothing for a view that is not waiting
        // for a layout.
        view.setNeedsLayout();
        view.layoutIfNeeded();
    }
    static double offsetAlong(QNTSwiperView& view)
    {
        auto offset = view.mainView()->contentOffset();
        // Direction 1 is horizontal and 0 vertical, so the offset is taken from the axis along
        // which the pages lie.
        return view.scrollDirection() == 1 ? offset.x : offset.y;
    }

    // Stands in for real time: ticks and animations in these tests move on when a test advances
    // it, so the moments between them can be checked exactly.
    xqtest::ManualClock clock;
    // Shared by the views that a test makes, so the log runs on across them. The fixture holds it
    // too, which keeps it alive beside the views.
    std::shared_ptr<RecordingSwiperDelegate> delegate = std::make_shared<RecordingSwiperDelegate>();
};

TEST_F(SwiperViewTest, TheLoopHoldsAHundredCopiesAndStartsInTheMiddle)
{
    // The checks up to the first setter read the defaults of a new view; -1 is a saved index that
    // has not been set.
    auto view = makeView();
    EXPECT_EQ(view->scrollSourceType(), QNTSwiperView::ScrollSourceOther);
    EXPECT_EQ(view->autoScrollTimeInterval(), 5);
    EXPECT_EQ(view->autoScrollDuration(), 0.5);
    EXPECT_EQ(view->savedCurrentIndex(), -1);
    view->setInfiniteLoop(true);
    view->setNumberOfItems(3);
    // 3 pages times 100 copies.
    EXPECT_EQ(view->totalItemsCount(), 300);
    ASSERT_TRUE(view->pageControl());
    EXPECT_EQ(view->pageControl()->numberOfPages(), 3);
    EXPECT_TRUE(view->pageControl()->isHidden());
    layOut(*view);
    EXPECT_EQ(view->mainView()->frame(), view->bounds());
    EXPECT_EQ(view->flowLayout()->itemSize(), (ui::Size { 375, 200 }));
    // Half of the 300 cells. There are 50 whole copies before it, so the swiper can be moved back
    // as well as on from its first page.
    EXPECT_EQ(view->currentIndex(), 150);
    EXPECT_DOUBLE_EQ(offsetAlong(*view), 150 * 375.0);
    // The visible cell shows page 0 (150 mod 3).
    auto cells = view->mainView()->visibleCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->tag(), 0);
    // One page: no scrolling, the loop still holds 100 copies.
    view->setNumberOfItems(1);
    EXPECT_EQ(view->totalItemsCount(), 100);
    EXPECT_FALSE(view->mainView()->isScrollEnabled());
    // No pages: no dots, nothing reported, ticks do nothing.
    view->setNumberOfItems(0);
    EXPECT_FALSE(view->pageControl());
    EXPECT_EQ(view->totalItemsCount(), 0);
    // Called directly, as a tick would, with no page to go to.
    view->automaticScroll();
    clock.advance(1);
    // The log has not been cleared since the view was made, so this also says that the first
    // placement on cell 150 and the changes in the number of pages reported nothing.
    EXPECT_TRUE(delegate->log.empty());
}

TEST_F(SwiperViewTest, MarginsLeaveTheNeighboursVisible)
{
    // `page` is where the view is sent and `expectedOffset` where it ends up; `snap` chooses
    // whether the margins become insets of the section.
    struct Case {
        const char* name;
        bool snap;
        long page;
        double expectedOffset;
    };
    // A page is 375 - 20 - 30 = 325 wide. Without snapping, page 1 rests at 325 - 20 = 305, which
    // leaves 20 of page 0 in view; page 4 would rest at 1280 but the content ends at 1625, so it
    // is held at 1250. With snapping the insets shift the pages themselves, so page 1 rests at
    // 325, and the limit of 1300 is exactly 4 * 325.
    const Case cases[] = {
        { "first page, clamped", false, 0, 0 },
        { "second page", false, 1, 325 - 20 },
        { "third page", false, 2, 650 - 20 },
        { "last page, clamped", false, 4, 5 * 325 - 375 },
        { "snap: first", true, 0, 0 },
        { "snap: second", true, 1, 325 },
        { "snap: last, clamped", true, 4, 5 * 325 + 50 - 375 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        view->setPreviousMargin(20);
        view->setNextMargin(30);
        view->setSnapToEdge(c.snap);
        view->setNumberOfItems(5);
        layOut(*view);
        EXPECT_EQ(view->calculatedItemSize(), (ui::Size { 325, 200 }));
        // Without snapping the insets stay zero, and the margins act through the page width and
        // the resting offset alone.
        ui::EdgeInsets inset = c.snap ? ui::EdgeInsets { 0, 20, 0, 30 } : ui::EdgeInsets {};
        EXPECT_EQ(view->flowLayout()->sectionInset(), inset);
        view->scrollToIndex(c.page, false);
        EXPECT_DOUBLE_EQ(offsetAlong(*view), c.expectedOffset);
        EXPECT_EQ(view->lastIndex(), static_cast<unsigned long>(c.page));
    }
}

TEST_F(SwiperViewTest, AutoplayStepsAndRewinds)
{
    // `startCell` is a cell and not a page; in the loop case it is the very last of the 300 cells.
    struct Case {
        const char* name;
        bool loop;
        double perScreen;
        long pages;
        long startCell;
        std::vector<long> cells; // after each tick
    };
    // With three per screen and five pages, cell 2 already shows pages 2 to 4, so the next tick
    // goes to 0. In the loop, cell 299 shows page 2 and the step goes to cell 150, which shows
    // page 0: the page order is kept although the cell jumps.
    const Case cases[] = {
        { "one per screen rewinds from the last", false, 1, 3, 0, { 1, 2, 0, 1 } },
        { "three per screen rewinds when the end shows", false, 3, 5, 0, { 1, 2, 0 } },
        { "the loop jumps back to the middle copy", true, 1, 3, 299, { 150, 151 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        view->setInfiniteLoop(c.loop);
        // Stored only: the next page-size update takes it.
        view->setDisplayMultipleItems(c.perScreen);
        view->updateFlowLayout();
        view->setAutoScrollDuration(0.3);
        // The items come after the loop flag and the pages per screen, and the layout after all of
        // them, so the first placement already knows the final sizes.
        view->setNumberOfItems(static_cast<unsigned long>(c.pages));
        layOut(*view);
        view->setAutoScrollTimeInterval(3);
        view->setAutoScroll(true);
        if (c.startCell)
            view->scrollToIndex(c.startCell, false);
        // Each check falls after a step's 20 ms wait and 0.3 s animation, before the next tick.
        clock.advance(0.4);
        // The cell expected until the next tick; it takes over the new one at the end of each
        // round.
        long shown = c.startCell;
        for (long expected : c.cells) {
            // The first 0.4 s puts the checks between the ticks: they fall at 2.9 s and 3.4 s
            // around the tick at 3 s, then at 5.9 s and 6.4 s, and so on.
            clock.advance(2.5);
            EXPECT_EQ(view->currentIndex(), shown) << "before the tick";
            clock.advance(0.5);
            EXPECT_EQ(view->currentIndex(), expected);
            EXPECT_EQ(view->scrollSourceType(), QNTSwiperView::ScrollSourceAutoplay);
            shown = expected;
        }
        // Turning autoplay off must stop the timer as well, or it would go on ticking for a view
        // the test has finished with.
        view->setAutoScroll(false);
        EXPECT_FALSE(view->isTimerRunning());
    }
}

TEST_F(SwiperViewTest, VerticalDotsTurnAQuarterAndSitAtTheRight)
{
    auto view = makeView({ 0, 0, 300, 400 });
    // The direction is set before the items and the first layout, so the dots are placed for a
    // vertical swiper from the beginning.
    view->setScrollDirection(0);
    view->setShowPageControl(true);
    view->setNumberOfItems(4);
    layOut(*view);
    EXPECT_EQ(view->flowLayout()->scrollDirection(), ui::CollectionViewScrollDirection::Vertical);
    EXPECT_EQ(view->calculatedItemSize(), (ui::Size { 300, 400 }));
    const auto& dots = view->pageControl();
    ASSERT_TRUE(dots);
    EXPECT_FALSE(dots->isHidden());
    ui::Size size = dots->intrinsicContentSize();
    // 15 in from the right edge of a view 300 wide, and at half of its height of 400.
    EXPECT_NEAR(dots->center().x, 300 - 15, 1e-9);
    EXPECT_NEAR(dots->center().y, 200, 1e-9);
    EXPECT_EQ(dots->transform(), ui::AffineTransform::rotation(std::numbers::pi / 2));
    // The intrinsic size is that of the row of dots before it is turned: wider than high here, so
    // higher than wide on screen.
    EXPECT_GT(size.width, size.height);
    view->scrollToIndex(2, false);
    // Without a loop a cell and its page have the same number, so the dots show 2 as well.
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(dots->currentPage(), 2);
}

// The component in native pages -----------------------------------------------------------------------

class SwiperComponentTest : public xqtest::ComponentPageTest {
protected:
    // The window is hidden and released before the shared dispatcher is reset, so a touch left
    // over from one test does not reach the window of the next.
    ~SwiperComponentTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        ui::TouchDispatcher::shared().resetForTesting();
    }
    // Makes the page itself, since its view goes into the window; the script has to be loaded
    // after this. Without it a component test runs with no window, which is enough as long as it
    // sends no touches.
    void inWindow()
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
    }
    // Adds a frame to the base fixture's loading, so the swiper has had its first layout when a
    // test starts to look.
    void loadBody(const std::string& build)
    {
        ComponentPageTest::loadBody(build);
        frame();
    }
    std::shared_ptr<QNTSwiperComponent> swiper()
    {
        return std::dynamic_pointer_cast<QNTSwiperComponent>(component("sw"));
    }
    std::shared_ptr<QNTSwiperView> view() { return swiper()->swiperView(); }
    double offsetX() { return view()->mainView()->contentOffset().x; }
    // The text shown by the visible cell of `page`.
    std::string textOnPage(long page)
    {
        for (const auto& cell : view()->mainView()->visibleCells()) {
            auto swiperCell = std::dynamic_pointer_cast<QNTSwiperCell>(cell);
            if (!swiperCell || swiperCell->page() != page || !swiperCell->component())
                continue;
            for (const auto& child : swiperCell->component()->subcomponents()) {
                if (child->type() == "text") {
                    auto text = child->attributes().find("text");
                    return text == child->attributes().end() ? "<unbound>" : text->get<std::string>();
                }
            }
        }
        return "<none>";
    }

    // Empty unless a test called inWindow(), hence the check in the destructor.
    std::shared_ptr<ui::Window> m_window;
};

TEST_F(SwiperComponentTest, TheTagsAndTheirMethod)
{
    ASSERT_EQ(QNTComponentClassForType("swiper"), XQRuntime::getClass("QNTSwiperComponent"));
    ASSERT_EQ(QNTComponentClassForType("swiper-item"), XQRuntime::getClass("QNTSwiperItemComponent"));
    // A swiper item has to be listed among the template tags as well as being registered as a
    // component.
    auto tags = QNTComponentRegistry::shared().templateTags();
    EXPECT_NE(std::find(tags.begin(), tags.end(), "swiper-item"), tags.end());
    // Starts as true, so the false below shows that the call wrote it.
    bool sync = true;
    EXPECT_TRUE(QNTComponentRegistry::shared().infoForType("swiper")->canInvokeMethod("load", sync));
    EXPECT_FALSE(sync);
}

// Three pages, circular, autoplay every 2 s: page 1 after 2 s, 2 after 4 s, back to 0 after 6 s,
// each step reported as "change" and then "animationfinish" from the autoplay source.
TEST_F(SwiperComponentTest, CircularAutoplayStepsThroughThePages)
{
    // Mixes strings and a real boolean on purpose of the check: 'true' and true must both switch a
    // feature on, and the interval '2000' in milliseconds becomes 2 seconds.
    loadBody(threePages(", circular: 'true', autoplay: 'true', interval: '2000', 'indicator-dots': true"));
    ASSERT_TRUE(swiper());
    EXPECT_EQ(view()->totalItemsCount(), 300);
    EXPECT_EQ(view()->currentIndex(), 150);
    EXPECT_EQ(view()->autoScrollTimeInterval(), 2);
    EXPECT_TRUE(view()->isTimerRunning());
    EXPECT_EQ(events(), "[]");
    // Just short of the first tick at 2 s, so nothing may have been reported.
    m_clock.advance(1.9);
    EXPECT_EQ(events(), "[]");
    // Now at 2.6 s, past the tick and the default animation of 0.5 s, so both the change and the
    // rest have been reported.
    m_clock.advance(0.7);
    EXPECT_EQ(events(),
        R"([["sw","change",{"current":1,"source":"autoplay"}],)"
        R"(["sw","animationfinish",{"current":1,"source":"autoplay"}]])");
    EXPECT_EQ(view()->pageControl()->currentPage(), 1);
    EXPECT_DOUBLE_EQ(offsetX(), 151 * 375.0);
    clearEvents();
    // On to 6.6 s, which takes in the ticks at 4 s and 6 s.
    m_clock.advance(4);
    EXPECT_EQ(events(),
        R"([["sw","change",{"current":2,"source":"autoplay"}],)"
        R"(["sw","animationfinish",{"current":2,"source":"autoplay"}],)"
        R"(["sw","change",{"current":0,"source":"autoplay"}],)"
        R"(["sw","animationfinish",{"current":0,"source":"autoplay"}]])");
    // Page 0 again, but three cells on from 150: the loop goes forward and does not run back over
    // the other pages.
    EXPECT_EQ(view()->currentIndex(), 153);
    EXPECT_EQ(view()->pageControl()->currentPage(), 0);
}

// A drag that ends past half a page rests on the next page; less than half goes back.
TEST_F(SwiperComponentTest, ADragRestsOnTheNearestPage)
{
    inWindow();
    loadBody(threePages(""));
    const auto& collection = view()->mainView();
    // The finger's way and the offset have opposite signs: moving it by -250 scrolls the pages on
    // by 250.
    struct Case {
        const char* name;
        double fingerDx;
        double expectedOffset;
        const char* expectedEvents;
    };
    // The cases run one after another on the same swiper, so their order matters. From 0, -250
    // passes half a page, 187.5, and rests at 375. From there -100 reaches 475 and falls back to
    // 375, with no change to report but still an animationfinish. Then 200 back reaches 175,
    // nearer to 0.
    const Case cases[] = {
        { "past half", -250, 375,
            R"([["sw","change",{"current":1,"source":"touch"}],["sw","animationfinish",{"current":1,"source":"touch"}]])" },
        { "less than half", -100, 375, R"([["sw","animationfinish",{"current":1,"source":"touch"}]])" },
        { "past half back", 200, 0,
            R"([["sw","change",{"current":0,"source":"touch"}],["sw","animationfinish",{"current":0,"source":"touch"}]])" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearEvents();
        collection->fingerDown();
        collection->dragBegan();
        collection->dragMoved({ c.fingerDx, 0 });
        // Ends without speed, so the position alone decides on the page.
        collection->dragEnded({});
        m_clock.advance(2);
        EXPECT_FALSE(collection->isDecelerating());
        EXPECT_DOUBLE_EQ(offsetX(), c.expectedOffset);
        EXPECT_EQ(events(), c.expectedEvents);
    }
    // A finger flicking left moves on by one page.
    clearEvents();
    ui::TouchScript script(m_window);
    // Starts on page 0 again. 100 points are less than half a page, so here it is the speed of the
    // flick that carries it to the next one.
    script.drag({ 300, 100 }, { 200, 100 }, 0.1, 5);
    m_clock.advance(2);
    EXPECT_DOUBLE_EQ(offsetX(), 375);
    EXPECT_EQ(events(),
        R"([["sw","change",{"current":1,"source":"touch"}],["sw","animationfinish",{"current":1,"source":"touch"}]])");
}

TEST_F(SwiperComponentTest, CurrentMovesToThePageWithoutTheAutoplaySource)
{
    // The interval of 10 s keeps autoplay from ticking during the test, so the moves seen come
    // from "current".
    loadBody(threePages(", circular: true, autoplay: true, interval: 10000, current: '1'"));
    // Given at creation, the page is taken at the first layout.
    EXPECT_EQ(view()->currentIndex(), 151);
    // The first placement is not animated, so there is a change without an animationfinish. The
    // source is empty because neither autoplay nor a touch caused it.
    EXPECT_EQ(events(), R"([["sw","change",{"current":1,"source":""}]])");
    clearEvents();
    eval("void els.sw.setAttribute('current', 2)");
    m_clock.advance(0.5);
    EXPECT_EQ(view()->currentIndex(), 152);
    EXPECT_EQ(events(),
        R"([["sw","change",{"current":2,"source":""}],["sw","animationfinish",{"current":2,"source":""}]])");
    // -1 means that no move is under way any more.
    EXPECT_EQ(view()->targetIndex(), -1);
    // Setting the page must not leave autoplay stopped.
    EXPECT_TRUE(view()->isTimerRunning());
    // The page already shown: nothing moves.
    clearEvents();
    eval("els.sw.setAttribute('current', '2')");
    m_clock.advance(0.5);
    EXPECT_EQ(events(), "[]");
}

TEST_F(SwiperComponentTest, AttributesSetTheView)
{
    // The empty 'indicator-dots' counts as switched on, and of the two spellings of the indicator
    // colour, given with different values, the camel-case one is taken.
    loadBody(
        threePages(", 'indicator-dots': '', indicatorColor: '#00ff00', 'indicator-color': '#ff0000', "
                   "'indicator-active-color': 'rgb(0, 0, 255)', duration: 300, 'easing-function': 'linear', "
                   "'previous-margin': '20px', 'next-margin': 30, 'display-multiple-items': 2"));
    auto shown = view();
    EXPECT_TRUE(shown->showPageControl());
    EXPECT_EQ(shown->pageDotColor(), (ui::Color { 0, 1, 0 }));
    EXPECT_EQ(shown->pageControl()->pageIndicatorTintColor(), (ui::Color { 0, 1, 0 }));
    EXPECT_EQ(shown->currentPageDotColor(), (ui::Color { 0, 0, 1 }));
    // The duration is given in milliseconds and kept in seconds.
    EXPECT_NEAR(shown->autoScrollDuration(), 0.3, 1e-6);
    EXPECT_EQ(shown->easingFunction(), QNTSwiperView::EasingLinear);
    EXPECT_EQ(shown->previousMargin(), 20);
    EXPECT_EQ(shown->nextMargin(), 30);
    // Two pages per screen: each page half of what the margins leave.
    EXPECT_EQ(shown->calculatedItemSize(), (ui::Size { 162.5, 200 }));
    // Two pages of 162.5 fill 325 of the 375, so 50 of a third one is in view.
    EXPECT_EQ(shown->mainView()->indexPathsForVisibleItems().size(), 3u);
    // The item's component is laid out to the page size too, not just the cell that holds it.
    EXPECT_EQ(swiper()->swiperItemList()[1]->calculatedFrame().size, (ui::Size { 162.5, 200 }));
    // Two of these values are not usable: 'bounce' is no known easing and leaves the linear one in
    // place, and an interval of 0 leaves the 5 seconds that a view starts with.
    eval("els.sw.setAttributes({ 'easing-function': 'bounce', vertical: true, 'display-multiple-items': 1,"
         " 'previous-margin': 0, 'next-margin': 0, interval: 0 })");
    frame();
    EXPECT_EQ(shown->easingFunction(), QNTSwiperView::EasingLinear);
    EXPECT_EQ(shown->autoScrollTimeInterval(), 5);
    EXPECT_EQ(shown->scrollDirection(), 0);
    // With the margins at 0 and one page per screen, a page fills the swiper again.
    EXPECT_EQ(shown->calculatedItemSize(), (ui::Size { 375, 200 }));
    EXPECT_EQ(shown->mainView()->indexPathsForVisibleItems().size(), 1u);
}

// One reusable item is a template: nothing shows until "load"; then each item is a page showing a
// bound clone, and a tap inside a clone reaches the template's listener with the page's index.
TEST_F(SwiperComponentTest, LoadedDataShowsBoundClonesOfTheTemplate)
{
    // The taps further down need a window.
    inWindow();
    loadBody(R"(
var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px' });
var item = document.createElement('swiper-item', { reusable: true, style: 'background-color: #eeeeee' });
item.appendChild(document.createElement('text', { text: '$bind.item.title' }));
var btn = document.createElement('view', { id: 'btn', style: 'width: 80px; height: 40px; background-color: #22aa22' });
btn.addEventListener('click', function (e) { events.push([e.target.id, e.target.index]); });
item.appendChild(btn);
sw.appendChild(item);
body.appendChild(sw);
els.sw = sw;)");
    // The template itself must not be counted as a page.
    EXPECT_EQ(view()->numberOfItems(), 0u);
    EXPECT_TRUE(view()->mainView()->visibleCells().empty());
    eval("els.sw.call('load', { data: ['A', 'B', 'C', 'D', 'E'].map(function (t) { return { title: t }; }) "
         "})");
    frame();
    // Read after the load: the single reusable item puts the swiper into the mode where cells show
    // clones.
    EXPECT_TRUE(swiper()->shouldReuse());
    EXPECT_EQ(view()->numberOfItems(), 5u);
    EXPECT_EQ(textOnPage(0), "A");
    ui::TouchScript script(m_window);
    // Lands on the button, which stands below the title at the left edge. The same point is tapped
    // again on page 3, so the two events differ just in the index.
    script.tap({ 40, 40 });
    m_clock.advance(0.5);
    eval("els.sw.setAttribute('current', 3)");
    m_clock.advance(0.5);
    EXPECT_EQ(textOnPage(3), "D");
    script.tap({ 40, 40 });
    m_clock.advance(0.5);
    EXPECT_EQ(events(), R"([["btn",0],["btn",3]])");
    // The same number of items again: the new data shows at once.
    eval("els.sw.call('load', { data: ['V', 'W', 'X', 'Y', 'Z'].map(function (t) { return { title: t }; }) "
         "})");
    frame();
    EXPECT_EQ(textOnPage(3), "Y");
    // The swiper goes with its template and the clones its cells show.
    size_t before = m_page->componentManager()->componentCount();
    eval("els.sw.destroy()");
    m_clock.advance(0.1);
    // At least twelve components must have gone. It is a lower bound because the number of clones
    // depends on the cells prepared so far.
    EXPECT_LE(m_page->componentManager()->componentCount() + 1 + 1 + 2 * 5, before);
    // Lets time run on without the swiper, so anything it had left scheduled would come due inside
    // this test.
    m_clock.advance(1);
}

TEST_F(SwiperComponentTest, TwoPagesPerScreen)
{
    loadBody(R"(
var sw = watch(document.createElement('swiper', { id: 'sw', style: 'height: 100px', 'display-multiple-items': '2',
  autoplay: true, interval: 1000 }), ['change']);
for (var i = 0; i < 4; i++)
  sw.appendChild(document.createElement('swiper-item', { style: 'background-color: #336699' }));
body.appendChild(sw);
els.sw = sw;)");
    // Half of 375 for each page.
    EXPECT_EQ(view()->flowLayout()->itemSize(), (ui::Size { 187.5, 100 }));
    EXPECT_EQ(
        view()->mainView()->indexPathsForVisibleItems(), (std::vector<ui::IndexPath> { { 0, 0 }, { 1, 0 } }));
    // Autoplay moves one page at a time and rewinds once the last two show (an animated scroll
    // that passes page 1 on its way).
    m_clock.advance(1.5);
    // The checks are made at 1.5, 2.5 and 3.5 s, between the ticks of one second.
    EXPECT_EQ(view()->currentIndex(), 1);
    m_clock.advance(1);
    // Cells 2 and 3 are the last two of four, so from here the next step has to go back to 0.
    EXPECT_EQ(view()->currentIndex(), 2);
    EXPECT_EQ(
        view()->mainView()->indexPathsForVisibleItems(), (std::vector<ui::IndexPath> { { 2, 0 }, { 3, 0 } }));
    m_clock.advance(1);
    EXPECT_EQ(view()->currentIndex(), 0);
    EXPECT_EQ(events(),
        R"([["sw","change",{"current":1,"source":"autoplay"}],["sw","change",{"current":2,"source":"autoplay"}],)"
        R"(["sw","change",{"current":1,"source":"autoplay"}],["sw","change",{"current":0,"source":"autoplay"}]])");
}

TEST_F(SwiperComponentTest, StaticPagesFollowTheirItems)
{
    // The watch for 'transition' is added in `extra`, after the pages and before the swiper is
    // appended.
    loadBody(threePages("", "watch(sw, ['transition']);"));
    EXPECT_EQ(view()->numberOfItems(), 3u);
    EXPECT_EQ(textOnPage(0), "Page 0");
    // Follows from the transition listener, and goes back to false below once it is removed.
    EXPECT_TRUE(view()->listenScroll());
    // Moves the collection view directly, as neither autoplay nor a touch would, so the source of
    // the change is empty. dx is measured from the rest at 0.
    view()->mainView()->setContentOffset({ 375, 0 });
    m_clock.advance(0.1);
    EXPECT_EQ(
        events(), R"([["sw","transition",{"dx":375,"dy":0}],["sw","change",{"current":1,"source":""}]])");
    // No longer listened to: no displacement.
    clearEvents();
    eval("els.sw.removeEventListener('transition')");
    // The removal gets a moment to reach the view before the next move is made.
    m_clock.advance(0.1);
    EXPECT_FALSE(view()->listenScroll());
    view()->mainView()->setContentOffset({ 0, 0 });
    m_clock.advance(0.1);
    EXPECT_EQ(events(), R"([["sw","change",{"current":0,"source":""}]])");
    // An item destroyed while shown: one page fewer.
    eval("els.page0.destroy()");
    m_clock.advance(0.1);
    // The view's count and the component's list of items must shrink together, even though the
    // cell was showing the item.
    EXPECT_EQ(view()->numberOfItems(), 2u);
    EXPECT_EQ(swiper()->swiperItemList().size(), 2u);
}

// The page drawn: the first page's colour fills the swiper, the dots sit at its bottom centre.
TEST_F(SwiperComponentTest, RendersThePageWithItsDots)
{
    loadBody(threePages(
        ", 'indicator-dots': true, 'indicator-active-color': '#ffffff', 'indicator-color': '#000000'"));
    // Drawn at scale 2, while the places to look at are given in points.
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    // A point away from the text at the left and the dots at the bottom, so just the page's
    // background is met.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 300, 50), "#cc3333"));
    const auto& dots = view()->pageControl();
    ASSERT_TRUE(dots);
    // The rects of the dots are relative to the page control, so its origin is added before a
    // colour is looked up. Dot 0 is the current one.
    ui::Rect current = dots->indicatorRect(0);
    ui::Rect other = dots->indicatorRect(1);
    ui::Point origin = dots->frame().origin;
    // The dots are compared with a tolerance of 30, wider than the default used for the page's
    // background.
    EXPECT_TRUE(xqtest::colourNear(
        xqtest::colourAt(*image, origin.x + current.midX(), origin.y + current.midY()), "#ffffff", 30));
    EXPECT_TRUE(xqtest::colourNear(
        xqtest::colourAt(*image, origin.x + other.midX(), origin.y + other.midY()), "#000000", 30));
    EXPECT_NEAR(dots->frame().midX(), 187.5, 1e-9);
    EXPECT_NEAR(dots->frame().maxY(), 200, 1e-9);
}

// "load" without any swiper item: the page script makes each page's component and fills it.
TEST_F(SwiperComponentTest, ScriptPagesAreMadeAndFilledByThePage)
{
    // createCell returns the ref of a new component or undefined for none, and updateCell gets
    // that ref back to fill it. Both write down their arguments, so the test can see which pages
    // were asked for and when.
    loadBody(R"(
window.made = []; window.filled = [];
page.createCell = function (hostRef, type, item, row) {
  made.push([type, item, row]);
  if (item === 'none')
    return undefined;
  var view = document.createElement('view', { style: 'background-color: #aa8800' });
  view.appendChild(document.createElement('text', { text: item }));
  return view.ref;
};
page.updateCell = function (hostRef, cellRef, type, item, row) {
  filled.push([type, item, row]);
  document.getElementByRef(cellRef).children[0].setAttribute('text', item + '!');
};
var sw = document.createElement('swiper', { id: 'sw', style: 'height: 120px' });
body.appendChild(sw);
els.sw = sw;)");
    eval("els.sw.call('load', { data: ['one', 'none', 'three'] })");
    frame();
    // The count follows the data, so the page for which nothing is made is still a page.
    EXPECT_EQ(view()->numberOfItems(), 3u);
    // The first page and the next one, which the view prepares before it shows.
    EXPECT_EQ(eval("JSON.stringify(made)").get<std::string>(), R"([["","one",0],["","none",1]])");
    // Page 1 was asked for but has no component, so there is nothing to fill; page 2 has not come
    // up yet.
    EXPECT_EQ(eval("JSON.stringify(filled)").get<std::string>(), R"([["","one",0]])");
    // Created as "one", and the exclamation mark comes from updateCell, so this shows that both
    // steps ran in that order.
    EXPECT_EQ(textOnPage(0), "one!");
    auto cell = std::dynamic_pointer_cast<QNTSwiperCell>(view()->mainView()->visibleCells().front());
    ASSERT_TRUE(cell && cell->component());
    // The script gave the view no size; it takes that of the page.
    EXPECT_EQ(cell->component()->calculatedFrame().size, (ui::Size { 375, 120 }));
    // A page the script makes nothing for stays empty.
    eval("els.sw.setAttribute('current', 1)");
    m_clock.advance(0.5);
    EXPECT_EQ(textOnPage(1), "<none>");
    EXPECT_EQ(view()->currentIndex(), 1);
}

// Margins of any size: the pages stay at finite offsets and the page goes on answering; margins
// that are no length leave the first page in view.
TEST_F(SwiperComponentTest, AnyMarginKeepsTheOffsetsFinite)
{
    // `margin` is script text, so a quoted value reaches the attribute as a string and a bare one
    // as a number.
    struct Case {
        const char* margin;
        bool noLength;
    };
    // The large ones pass different limits: 1e39 is beyond a float, 1e300 fits only a double, 1e19
    // is beyond a signed 64-bit integer, and 1e12 beyond a 32-bit one.
    const Case cases[] = { { "'NaN'", true }, { "'Infinity'", true }, { "'-Infinity'", true }, { "-1", true },
        { "0", true }, { "'1e39px'", false }, { "1e300", false }, { "'1e19'", false }, { "1e12", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        inWindow();
        loadBody(
            threePages(std::string(", 'previous-margin': ") + c.margin + ", 'next-margin': " + c.margin));
        frame();
        ui::Point offset = view()->mainView()->contentOffset();
        EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y));
        ui::Size item = view()->calculatedItemSize();
        // Margins wider than the swiper would make the page width negative, 375 less twice 1e12
        // for instance; it must be held at 0 or more.
        EXPECT_TRUE(std::isfinite(item.width) && item.width >= 0);
        if (c.noLength) {
            EXPECT_EQ(view()->previousMargin(), 0);
            EXPECT_EQ(textOnPage(0), "Page 0");
        }
        // The callback must come exactly once, which shows that the page still gets answers after
        // the layout with such margins.
        eval("window.answered = 0; els.sw.call('load', { data: [] }, function () { answered++; })");
        m_clock.advance(0.1);
        EXPECT_EQ(eval("answered"), 1);
        eval("void els.sw.setAttribute('current', 2)");
        m_clock.advance(1);
        frame();
        // Read again after a move, since the resting offset is worked out anew from the margins.
        offset = view()->mainView()->contentOffset();
        EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y));
    }
}

// A circular swiper of many pages repeats them into a bounded number of cells, still starts on the
// first page in the middle, and still reaches the last page backwards from the first.
TEST_F(SwiperComponentTest, ACircularSwiperOfManyPagesStaysBounded)
{
    // 100 pages in 100 copies are 10,000 cells. For 101 pages 99 copies would still stay under
    // that, yet the result is 98, an even number, so that half of the cells is a whole number of
    // copies and the middle falls on page 0. For 30,000 pages two copies remain, although they
    // exceed 10,000 cells.
    EXPECT_EQ(QNTSwiperView::loopCopiesForItems(3), 100);
    EXPECT_EQ(QNTSwiperView::loopCopiesForItems(100), 100);
    EXPECT_EQ(QNTSwiperView::loopCopiesForItems(101), 98);
    EXPECT_EQ(QNTSwiperView::loopCopiesForItems(30000), 2);
    inWindow();
    loadBody(R"(
var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px', circular: 'true' });
var item = document.createElement('swiper-item', { reusable: true });
item.appendChild(document.createElement('text', { text: '$bind.item.title' }));
sw.appendChild(item);
body.appendChild(sw);
els.sw = sw;
var pages = []; for (var i = 0; i < 30000; i++) pages.push({ title: 'T' + i });
sw.call('load', { data: pages });)");
    frame();
    EXPECT_EQ(view()->numberOfItems(), 30000u);
    EXPECT_EQ(view()->totalItemsCount(), 60000);
    // The first cell of the second copy; the first copy lies before it for moving back.
    EXPECT_EQ(view()->currentIndex(), 30000);
    EXPECT_EQ(textOnPage(0), "T0");
    // Cells exist for what is in or near the view, not for the 60,000 that could be shown.
    EXPECT_LT(view()->mainView()->subviews().size(), 10u);
    // One page back from the first: the last page, from the copy before.
    view()->mainView()->setContentOffset({ offsetX() - 375, 0 });
    // The cell for the new offset is made in the layout, so it has to run before the text is read.
    view()->mainView()->layoutIfNeeded();
    EXPECT_EQ(view()->currentIndex(), 29999);
    EXPECT_EQ(textOnPage(29999), "T29999");
}

// The order of a page's calls -------------------------------------------------------------------------

namespace swiper_test {

// One step of building a swiper page, as the page's script writes it.
struct SwiperOrderStep {
    // What the rows of the test below refer to the step by; it has to match a name in the table
    // exactly.
    const char* name;
    const char* script;
};

// The scripts are joined into one function, so `sw` declared by a create step is seen by those
// after it, and a create step has to come first. "createWithAttributes" amounts to "create" and
// "attributes" in one, while "circular" leaves out the current page so that it can be set
// separately.
const SwiperOrderStep swiperOrderSteps[] = {
    { "create",
        "var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px' }); els.sw = sw;" },
    { "createWithAttributes",
        "var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px', circular: true, "
        "current: 1,"
        " autoplay: true, interval: 2000, 'indicator-dots': true }); els.sw = sw;" },
    { "attributes",
        "sw.setAttributes({ circular: true, current: 1, autoplay: true, interval: 2000, 'indicator-dots': "
        "true });" },
    { "current", "sw.setAttribute('current', 1);" },
    { "otherCurrent", "sw.setAttribute('current', 2);" },
    { "circular",
        "sw.setAttributes({ circular: true, autoplay: true, interval: 2000, 'indicator-dots': true });" },
    { "template",
        "var item = document.createElement('swiper-item', { reusable: true });"
        " item.appendChild(document.createElement('text', { text: '$bind.item.title' })); "
        "sw.appendChild(item);" },
    { "pages",
        "['A', 'B', 'C'].forEach(function (t) { var item = document.createElement('swiper-item');"
        " item.appendChild(document.createElement('text', { text: t })); sw.appendChild(item); });" },
    { "load", "sw.call('load', { data: [{ title: 'A' }, { title: 'B' }, { title: 'C' }] });" },
    { "listen", "watch(sw, ['change', 'animationfinish', 'transition']);" },
    { "append", "body.appendChild(sw);" },
    { "contentLoaded", "document.contentLoaded();" },
};

// Puts the steps one after another into a single onStart function, with `events` and watch()
// defined before it. contentLoaded is one of the steps and is not added here, so a row must name
// it for the page to finish loading.
std::string swiperOrderScript(const std::vector<std::string>& steps)
{
    std::string script
        = "window.events = [];\n"
          "function watch(el, names) { names.forEach(function (name) {\n"
          "  el.addEventListener(name, function (e) { events.push([e.target.id, name, e.detail]); });\n"
          "}); return el; }\n"
          "page.onStart(function () {\n"
          "var body = document.createElement('body', { style: 'width: 375px; height: 600px' });\n"
          "window.els = { body: body };\n";
    for (const auto& step : steps) {
        auto found = std::find_if(std::begin(swiperOrderSteps), std::end(swiperOrderSteps),
            [&](const SwiperOrderStep& known) { return step == known.name; });
        // An unknown name fails the test but is then left out, so the end iterator is not
        // dereferenced below.
        EXPECT_NE(found, std::end(swiperOrderSteps)) << step;
        if (found != std::end(swiperOrderSteps))
            script += std::string(found->script) + "\n";
    }
    return script + "});";
}

} // namespace swiper_test

// Three pages (static or loaded), circular, on page 1, autoplay every 2 s: whatever the order of the
// page's calls, the same cells, page, dots, text and events, at the first frame and after a step.
TEST_F(SwiperComponentTest, AnyOrderOfThePagesCallsGivesTheSameSwiper)
{
    struct SwiperOrderRow {
        const char* name;
        // The names of the steps, in the order in which the page makes the calls.
        std::vector<std::string> steps;
    };
    // The last two rows ask for page 2 and then for page 1 before the first frame. The later
    // request must win, and page 2 must not be reported on the way.
    const SwiperOrderRow rows[] = {
        { "loaded pages, load after contentLoaded",
            { "createWithAttributes", "template", "listen", "append", "contentLoaded", "load" } },
        { "load before contentLoaded",
            { "createWithAttributes", "template", "listen", "append", "load", "contentLoaded" } },
        { "load before the template",
            { "createWithAttributes", "load", "template", "listen", "append", "contentLoaded" } },
        { "attributes after load",
            { "create", "template", "listen", "append", "load", "attributes", "contentLoaded" } },
        { "attributes after contentLoaded",
            { "create", "template", "listen", "append", "load", "contentLoaded", "attributes" } },
        { "current before load, circular after contentLoaded",
            { "create", "current", "template", "listen", "append", "load", "contentLoaded", "circular" } },
        { "appended after contentLoaded",
            { "createWithAttributes", "template", "listen", "load", "contentLoaded", "append" } },
        { "listened after contentLoaded",
            { "createWithAttributes", "template", "append", "load", "contentLoaded", "listen" } },
        { "template after contentLoaded",
            { "createWithAttributes", "listen", "append", "contentLoaded", "load", "template" } },
        { "static pages", { "createWithAttributes", "pages", "listen", "append", "contentLoaded" } },
        { "static pages before their attributes",
            { "create", "pages", "listen", "append", "attributes", "contentLoaded" } },
        { "static pages after contentLoaded",
            { "create", "listen", "append", "contentLoaded", "attributes", "pages" } },
        { "static pages, current before, circular after contentLoaded",
            { "create", "current", "listen", "pages", "append", "contentLoaded", "circular" } },
        { "another page asked for first, before the pages",
            { "create", "otherCurrent", "template", "listen", "append", "current", "load", "contentLoaded",
                "circular" } },
        { "another page asked for first, after contentLoaded",
            { "create", "circular", "pages", "listen", "append", "contentLoaded", "otherCurrent",
                "current" } },
    };
    // Filled by the first row and compared with the others, so the rows are checked against each
    // other and not against a written list of transitions.
    std::string expectedEvents;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makePage();
        load(swiperOrderScript(row.steps));
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
        frame();
        ASSERT_TRUE(swiper());
        // Three pages in 100 copies, and page 1 in the middle copy is cell 150 + 1.
        EXPECT_EQ(view()->totalItemsCount(), 300);
        EXPECT_EQ(view()->currentIndex(), 151);
        EXPECT_DOUBLE_EQ(offsetX(), 151 * 375.0);
        ASSERT_TRUE(view()->pageControl());
        EXPECT_EQ(view()->pageControl()->currentPage(), 1);
        EXPECT_FALSE(view()->pageControl()->isHidden());
        EXPECT_EQ(textOnPage(1), "B");
        // The first placement is no transition; the page it lands on is a change.
        EXPECT_EQ(events(), R"([["sw","change",{"current":1,"source":""}]])");
        clearEvents();
        // One tick at 2 s and the animation after it; the next tick at 4 s is not reached.
        m_clock.advance(2.6);
        EXPECT_EQ(view()->currentIndex(), 152);
        EXPECT_EQ(view()->pageControl()->currentPage(), 2);
        EXPECT_EQ(textOnPage(2), "C");
        std::string stepped = events();
        if (expectedEvents.empty())
            expectedEvents = stepped;
        EXPECT_EQ(stepped, expectedEvents);
        // Comparing the rows alone would also pass if none of them reported a thing, so the end of
        // the autoplay step is asked for by name.
        EXPECT_NE(
            stepped.find(R"(["sw","animationfinish",{"current":2,"source":"autoplay"}])"), std::string::npos)
            << stepped;
        // Lets go of this row's page before the next one is made.
        m_page.reset();
    }
}

// A circular swiper starts far from offset 0: its displacement is measured from where it rests, so a
// transition reports what moved (a drag, an autoplay step), never the distance to the first cell.
TEST_F(SwiperComponentTest, ACircularTransitionReportsTheMoveFromWhereItRested)
{
    inWindow();
    loadBody(threePages(", circular: true, autoplay: true, interval: 4000", "watch(sw, ['transition']);"));
    // Cell 150 rests at an offset of 56250, which is what dx would show if it were measured from
    // the first cell.
    EXPECT_EQ(view()->currentIndex(), 150);
    EXPECT_EQ(events(), "[]");
    const auto& collection = view()->mainView();
    // The drag is made on the collection view step by step, so that `events` can be read while the
    // finger is still down.
    collection->fingerDown();
    collection->dragBegan();
    collection->dragMoved({ -100, 0 });
    std::string dragged = events();
    // The finger goes 100 to the left, so the content has moved on by 100.
    EXPECT_NE(dragged.find(R"(["sw","transition",{"dx":100,"dy":0}])"), std::string::npos) << dragged;
    // 100 is less than half a page and there is no speed, so it settles back on cell 150.
    collection->dragEnded({});
    m_clock.advance(2);
    EXPECT_DOUBLE_EQ(offsetX(), 150 * 375.0);
    // Every step of the drag and its settling back stays within one page of the rest.
    auto within = [&](double low, double high) {
        // Asks for at least one transition as well, because every() is true for an empty array and
        // would hide that nothing was reported.
        std::string check
            = "(function () { var steps = events.filter(function (e) { return e[1] == 'transition'; });"
              " return steps.length > 0 && steps.every(function (e) { return e[2].dx >= "
            + std::to_string(low) + " && e[2].dx <= " + std::to_string(high) + "; }); })()";
        EXPECT_EQ(eval(check), true) << events();
    };
    // These are the events since loading: out to 100 and back, without a negative dx from
    // overshooting.
    within(0, 100);
    // An autoplay step from the rest: 1 point first, then up to one page; the next step from there.
    clearEvents();
    m_clock.advance(3);
    EXPECT_EQ(view()->currentIndex(), 151);
    within(1, 375);
    EXPECT_NE(events().find(R"({"dx":375,"dy":0})"), std::string::npos) << events();
    // The second step is measured from cell 151. Measured from cell 150 it would run up to 750 and
    // leave the range.
    clearEvents();
    m_clock.advance(4);
    EXPECT_EQ(view()->currentIndex(), 152);
    within(1, 375);
}

// A "current" beyond the pages is held to the last page (below 0, or no number: the first): the page
// shown, the dots and the "change" event agree, given at creation or later, circular or not.
TEST_F(SwiperComponentTest, ACurrentOutOfRangeShowsTheNearestPageEverywhere)
{
    // `current` is script text, `later` sets it once the swiper shows instead of at creation, and
    // `page` is the page expected.
    struct SwiperCurrentCase {
        const char* current;
        bool circular;
        bool later;
        long page;
    };
    // The pages are 0 to 2, so 3 is the first value out of range. In a circular swiper 7 would be
    // page 1 if it were wrapped around; it is held to 2 all the same.
    const SwiperCurrentCase cases[] = {
        { "3", false, false, 2 },
        { "7", false, true, 2 },
        { "7", true, false, 2 },
        { "1e9", true, true, 2 },
        { "1e300", false, true, 2 },
        { "-1", true, false, 0 },
        { "'x'", false, false, 0 },
        { "2", true, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + (c.circular ? " circular" : "") + (c.later ? " later" : ""));
        std::string attributes = c.circular ? ", circular: true" : "";
        if (!c.later)
            attributes += std::string(", current: ") + c.current;
        loadBody(threePages(attributes));
        // Set after the first frame, the move is animated, so a second is given for it to end.
        if (c.later) {
            eval(std::string("void els.sw.setAttribute('current', ") + c.current + ")");
            m_clock.advance(1);
        }
        // The cell of page 0: the middle of the 300 cells, or the first one without a loop.
        long firstCell = c.circular ? 150 : 0;
        EXPECT_EQ(view()->currentIndex(), firstCell + c.page);
        EXPECT_EQ(view()->pageControl()->currentPage(), c.page);
        EXPECT_EQ(textOnPage(c.page), "Page " + std::to_string(c.page));
        std::string expected;
        // Page 0 is where the swiper starts, so reaching it is no change and nothing is reported.
        // Other pages give one change, and an animationfinish follows just when the move was
        // animated.
        if (c.page != 0) {
            std::string detail = R"({"current":)" + std::to_string(c.page) + R"(,"source":""})";
            expected = R"(["sw","change",)" + detail + "]";
            if (c.later)
                expected += R"(,["sw","animationfinish",)" + detail + "]";
        }
        EXPECT_EQ(events(), "[" + expected + "]");
        m_page.reset();
    }
}

// Two static pages with margins: the neighbours peeking in at both sides show their page, also
// when one page is both neighbours (circular), and after moving on (by "current" or a drag); the page
// in the middle takes the taps.
TEST_F(SwiperComponentTest, PeekingNeighboursOfTwoStaticPagesShowTheirPage)
{
    // The three colours are those expected in the left margin, in the middle and in the right
    // margin. `after` is null where no page follows.
    struct SwiperPeekCase {
        const char* name;
        bool circular;
        long current;
        bool drag;
        const char* before;
        const char* shown;
        const char* after;
    };
    const char* red = "#cc3333";
    const char* green = "#33cc33";
    // With two circular pages the same page is on both sides, so one static item has to be seen in
    // two places at once. The cases also check that the two colours change over when the other
    // page moves to the middle.
    const SwiperPeekCase cases[] = {
        { "circular, first page", true, 0, false, green, red, green },
        { "circular, second page", true, 1, false, red, green, red },
        { "circular, dragged to the second page", true, 1, true, red, green, red },
        { "not circular, second page", false, 1, false, red, green, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inWindow();
        loadBody(std::string(R"(
var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px', 'previous-margin': '30px',
  'next-margin': '30px', 'indicator-dots': true)")
            + (c.circular ? ", circular: true" : "") + R"( });
['#cc3333', '#33cc33'].forEach(function (colour, i) {
  var item = watch(document.createElement('swiper-item', { id: 'page' + i, style: 'background-color: ' + colour }),
    ['click']);
  item.appendChild(document.createElement('text', { text: 'Page ' + i }));
  sw.appendChild(item);
});
body.appendChild(sw);
els.sw = sw;)");
        // A first picture, kept: the one after the move draws what changed over it.
        ASSERT_TRUE(ui::Renderer::render(*m_page->pageView(), 2));
        // A page is 375 - 60 = 315 wide here, so a drag of 250 goes well past its half and rests
        // on page 1.
        if (c.drag) {
            const auto& collection = view()->mainView();
            collection->fingerDown();
            collection->dragBegan();
            collection->dragMoved({ -250, 0 });
            collection->dragEnded({});
            m_clock.advance(2);
            frame();
        } else if (c.current) {
            eval("void els.sw.setAttribute('current', " + std::to_string(c.current) + ")");
            m_clock.advance(1);
            frame();
        }
        // The points 15 and 360 lie inside the margins of 30 at the two edges, and 187 is the
        // middle. At a height of 50 they stay clear of the dots at the bottom.
        auto image = ui::Renderer::render(*m_page->pageView(), 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 15, 50), c.before))
            << xqtest::colourAt(*image, 15, 50);
        EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 187, 50), c.shown));
        if (c.after) {
            EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 360, 50), c.after))
                << xqtest::colourAt(*image, 360, 50);
        }
        clearEvents();
        // The middle again, so the click has to come from the page shown and not from a neighbour.
        ui::TouchScript(m_window).tap({ 187, 100 });
        m_clock.advance(0.5);
        // Compares the beginning of the event, the page's id and the name, and leaves its detail
        // open.
        EXPECT_NE(events().find("[\"page" + std::to_string(c.current) + "\",\"click\""), std::string::npos)
            << events();
        m_page.reset();
    }
}

// A listener that loads other pages, moves to another page or ends the loop while the swiper reports
// a step reaches what the same call reaches made just after the report (from a timer).
TEST_F(SwiperComponentTest, CallsFromAListenerDuringAStepActAsJustAfterIt)
{
    // `call` becomes the body of a script function named later(), which the page runs during the
    // report or just after it.
    struct SwiperListenerCase {
        const char* name;
        const char* call;
    };
    const SwiperListenerCase cases[] = {
        { "load",
            "sw.call('load', { data: ['P', 'Q', 'R', 'S', 'T'].map(function (t) { return { title: t }; }) "
            "})" },
        { "current", "sw.setAttribute('current', 0)" },
        { "circular off", "sw.setAttribute('circular', false)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One line for the timer run, then one for the listener run; the first is the reference.
        std::vector<std::string> results;
        for (bool inListener : { false, true }) {
            makePage();
            // Both variants react to the change to page 1. The listener calls later() at once,
            // within the report, while the other starts a timer without delay, so that the call is
            // made when the report is over.
            loadBody(std::string(R"(
var sw = watch(document.createElement('swiper', { id: 'sw', style: 'height: 200px', circular: true, autoplay: true,
  interval: 2000 }), ['change', 'animationfinish']);
var item = document.createElement('swiper-item', { reusable: true });
item.appendChild(document.createElement('text', { text: '$bind.item.title' }));
sw.appendChild(item);
sw.call('load', { data: [{ title: 'A' }, { title: 'B' }, { title: 'C' }] });
window.later = function () { )")
                + c.call + R"(; };
)"
                + (inListener ? "sw.addEventListener('change', function (e) { if (e.detail.current == 1) "
                                "later(); });"
                              : "var soon = document.createElement('$timer', { delay: 0 });"
                                " soon.addEventListener('run', function () { later(); });"
                                " sw.addEventListener('change', function (e) { if (e.detail.current == 1) "
                                "soon.call('start'); });")
                + R"(
body.appendChild(sw);
els.sw = sw;)");
            // Past the tick at 2 s, its animation and the call it caused.
            m_clock.advance(2.6);
            frame();
            // The cell alone says little after such a call, since the number of cells may have
            // changed, so its page is worked out by the view's own rule.
            long cell = view()->currentIndex();
            long page = view()->pageControlIndexWithCurrentCellIndex(cell);
            // Puts cells, position, dots, text and events into one string, so a difference between
            // the two runs shows up as a whole.
            results.push_back(std::to_string(view()->totalItemsCount()) + " cells, at " + std::to_string(cell)
                + ", dots " + std::to_string(view()->pageControl()->currentPage()) + ", text "
                + textOnPage(page) + ", " + events());
            EXPECT_EQ(view()->pageControl()->currentPage(), page);
            // Another interval goes by, and the dots must still agree with the cell, so the call
            // has left no stale position behind.
            m_clock.advance(2);
            EXPECT_EQ(view()->pageControl()->currentPage(),
                view()->pageControlIndexWithCurrentCellIndex(view()->currentIndex()));
            m_page.reset();
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

// Margins and pages per screen resize the pages: given at creation, after contentLoaded or once the
// swiper shows, the page shown stays the one asked for, at the same offset, and nothing is reported.
TEST_F(SwiperComponentTest, MarginsAndPagesPerScreenKeepThePageInAnyOrder)
{
    // The last three are option objects in script form; "{}" sets nothing at that point.
    struct SwiperSizingRow {
        const char* name;
        const char* atCreation;
        const char* afterContentLoaded;
        const char* afterFirstFrame;
    };
    const char* sizing = "{ 'previous-margin': '20px', 'next-margin': '30px', 'display-multiple-items': 2 }";
    // A row whose name begins with "vertical" is checked against the vertical sizes further down,
    // so the name is part of the test and cannot be changed freely.
    const SwiperSizingRow rows[] = {
        { "at creation", sizing, "{}", "{}" },
        { "after contentLoaded", "{}", sizing, "{}" },
        { "once shown", "{}", "{}", sizing },
        { "pages per screen first, margins once shown", "{ 'display-multiple-items': 2 }", "{}",
            "{ 'previous-margin': '20px', 'next-margin': '30px' }" },
        { "vertical, at creation", "{ vertical: true, 'previous-margin': '20px', 'next-margin': '30px' }",
            "{}", "{}" },
        { "vertical once shown", "{ 'previous-margin': '20px', 'next-margin': '30px' }", "{}",
            "{ vertical: true }" },
        { "vertical after contentLoaded", "{ 'previous-margin': '20px', 'next-margin': '30px' }",
            "{ vertical: true }", "{}" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makePage();
        load(std::string(
                 "window.events = [];\n"
                 "page.onStart(function () {\n"
                 "var body = document.createElement('body', { style: 'width: 375px; height: 600px' });\n"
                 "window.els = { body: body };\n"
                 "var sw = document.createElement('swiper', { id: 'sw', style: 'height: 200px', circular: "
                 "true,"
                 " current: 1 });\n"
                 "sw.setAttributes(")
            + row.atCreation + R"();
['A', 'B', 'C'].forEach(function (t) { var item = document.createElement('swiper-item');
  item.appendChild(document.createElement('text', { text: t })); sw.appendChild(item); });
['change', 'animationfinish', 'transition'].forEach(function (name) {
  sw.addEventListener(name, function (e) { events.push([name, e.detail]); }); });
body.appendChild(sw);
els.sw = sw;
document.contentLoaded();
sw.setAttributes()"
            + row.afterContentLoaded + "); });");
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
        frame();
        // Runs after the first frame, when the swiper has already been placed, so the page has to
        // be kept while its size changes under it.
        eval(std::string("void els.sw.setAttributes(") + row.afterFirstFrame + ")");
        m_clock.advance(1);
        bool vertical = std::string(row.name).starts_with("vertical");
        // Horizontal: (375 - 20 - 30) / 2 = 162.5 wide. Vertical, with one page per screen, the
        // margins come off the height: 200 - 20 - 30 = 150.
        EXPECT_EQ(
            view()->calculatedItemSize(), vertical ? (ui::Size { 375, 150 }) : (ui::Size { 162.5, 200 }));
        // The layout has to use the same size as the view worked out, or the offset below would
        // point between two pages.
        EXPECT_EQ(view()->flowLayout()->itemSize(), view()->calculatedItemSize());
        EXPECT_EQ(view()->currentIndex(), 151);
        ui::Point offset = view()->mainView()->contentOffset();
        // Cell 151 less the previous margin: 151 * 162.5 - 20 = 24517.5, or 151 * 150 - 20 = 22630
        // when vertical.
        EXPECT_DOUBLE_EQ(vertical ? offset.y : offset.x, 151 * (vertical ? 150 : 162.5) - 20);
        // The other axis must be at 0, also in the row that turns vertical after having been
        // scrolled sideways.
        EXPECT_EQ(vertical ? offset.x : offset.y, 0);
        EXPECT_EQ(view()->pageControl()->currentPage(), 1);
        EXPECT_EQ(textOnPage(1), "B");
        // Just the first placement on page 1. The jump in the offset that a new page size brings
        // is neither a transition nor another change.
        EXPECT_EQ(events(), R"([["change",{"current":1,"source":""}]])");
        m_page.reset();
    }
}
