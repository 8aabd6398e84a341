// The scrolling and data-driven components (scroll view, refresh, sticky, list view, section
// list, grid view, swiper) reach the same page in every order of the page's calls.

#include "tests/native/components/order/OrderPageTest.h"

namespace {

// Compares scrolling and data-driven elements across the orders of the page's calls. Free
// functions build the scenarios, so that several tests can play the same one with different sets
// of orders, or change a copy of it first. Where a scenario is split, one test plays all orders
// but a few through ordersBut and another plays the orders left out, so each group is compared
// only within itself. When such a list of orders changes, its counterpart has to change with it,
// or an order is dropped or played in both.
class ListsOrderTest : public xqtest::OrderPageTest { };

// Items "Row 0" ... of a data method.
const char* const listRows
    = "{ data: ['Row 0', 'Row 1', 'Row 2', 'Row 3', 'Row 4', 'Row 5', 'Row 6', 'Row 7'] }";

// Five rows of 200 make 1000 of content in a window of 300, so offsets run up to 700. The scroll
// to 400 leaves 300 below the window, well outside the lower threshold of 80.
xqtest::OrderScenario listsScenarioScrollViewScrolledByItsMethod()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "scroll-view";
    scenario.attributes = "{ style: 'height: 300px; background-color: #eeeeee', 'scroll-y': 'true', "
                          "'lower-threshold': '80', 'show-scrollbar': 'false' }";
    scenario.children = "for (var i = 0; i < 5; i++) el.appendChild(make('view', { id: 'row' + i,"
                        " style: 'height: 200px; background-color: ' + ['#ff0000', '#00ff00'][i % 2] }));";
    scenario.method = "scrollTo";
    scenario.params = "{ y: 400, animated: false }";
    scenario.listen = { "scroll", "scrolltolower", "scrolltoupper" };
    // Returned by value, so a caller may alter its copy without touching the other tests.
    return scenario;
}

xqtest::OrderScenario listsScenarioStickyInAScrollView()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "sticky";
    scenario.attributes = "{ style: 'height: 50px; background-color: #0000ff' }";
    // The host is built for the tested element to sit in, and `parent` then names the scroll view
    // through the id given here. The 200 high view placed first puts the sticky at 200 to 250.
    scenario.host
        = "var sv = make('scroll-view', { id: 'sv', style: 'height: 300px' });\n"
          "sv.appendChild(make('view', { id: 'top', style: 'height: 200px; background-color: #ff0000' }));\n"
          "body.appendChild(sv);";
    scenario.parent = "els.sv";
    scenario.children = "el.appendChild(make('text', { id: 'label', text: 'Sticky' }));";
    scenario.listen = { "scroll" };
    // These views follow the sticky and give it something to scroll over: 200 + 50 + 4 * 200 =
    // 1050 of content in a window of 300. Without them the content is 250 high and cannot scroll.
    scenario.script
        = "for (var i = 0; i < 4; i++) els.sv.appendChild(make('view', { style: 'height: 200px' }));";
    scenario.act = [](xqtest::OrderPageTest& test) {
        // At an offset of 300 the sticky's own place, 200 to 250, is already above the window, so
        // it can be seen only if it is being held.
        test.eval("els.sv.call('scrollTo', { y: 300, animated: false })");
        test.frame();
    };
    return scenario;
}

xqtest::OrderScenario listsScenarioRefreshHeaderInAScrollView()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "refresh";
    scenario.attributes = "{ style: 'height: 60px; background-color: #00ff00', threshold: '40' }";
    // The three views are in the scroll view before the refresh element joins it, so that element
    // is not the first child.
    scenario.host = "var sv = make('scroll-view', { id: 'sv', style: 'height: 300px' });\n"
                    "for (var i = 0; i < 3; i++) sv.appendChild(make('view', { style: 'height: 200px' }));\n"
                    "body.appendChild(sv);";
    scenario.parent = "els.sv";
    scenario.children = "el.appendChild(make('text', { id: 'pull', text: 'Pull' }));";
    scenario.listen = { "pulling", "statechange" };
    scenario.act = [](xqtest::OrderPageTest& test) {
        auto sv = test.component("sv");
        // Starts 20 below the upper edge of the scroll view and pulls down by 150, which ends at
        // 170, still inside its 300. The pull is far longer than the threshold of 40, so it passes
        // it even if the content follows the finger only in part.
        ui::Point top = ui::TouchScript::pointIn(*sv->view(), { 100, 20 });
        ui::TouchScript(test.m_window)
            .down(top)
            .moveTo({ top.x, top.y + 150 }, 0.3, 10)
            .wait(0.1)
            .up()
            .wait(0.5);
        test.frame();
    };
    return scenario;
}

xqtest::OrderScenario listsScenarioListViewLoadedByItsMethod()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "list-view";
    scenario.attributes = "{ style: 'height: 300px; background-color: #eeeeee' }";
    // A single cell serves as the template for every row; its text is bound to the item, here a
    // plain string.
    scenario.children = "var cell = make('cell', { style: 'height: 50px; background-color: #ccccff' });\n"
                        "cell.appendChild(make('text', { text: '$bind.item' }));\n"
                        "el.appendChild(cell);";
    scenario.method = "load";
    scenario.params = listRows;
    scenario.listen = { "scroll", "scrolltolower" };
    // Each index counts in the list left by the call before it. "Row 1" becomes "Changed", "New"
    // goes in front, and index 3 is then "Row 2". The result is New, Row 0, Changed, Row 3 to Row
    // 7: eight rows again. Swapping the insert and the delete would remove "Row 3" instead.
    scenario.script = "el.call('update', { item: 'Changed', index: 1 });\n"
                      "el.call('insert', { data: ['New'], index: 0 });\n"
                      "el.call('delete', { indexs: [3] });";
    return scenario;
}

xqtest::OrderScenario listsScenarioSectionListLoadedByItsMethod()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "section-list";
    scenario.attributes = "{ style: 'height: 300px' }";
    // Two templates bound to different things: the cell's item is one entry of a section, such as
    // 'a1', while the header's item is the section itself, hence `item.title`.
    scenario.children
        = "var cell = make('cell', { style: 'height: 40px' });\n"
          "cell.appendChild(make('text', { text: '$bind.item' }));\n"
          "var head = make('section-header', { style: 'height: 30px; background-color: #333333' });\n"
          "head.appendChild(make('text', { text: '$bind.item.title', style: 'color: #ffffff' }));\n"
          "el.appendChild(cell);\n"
          "el.appendChild(head);";
    scenario.method = "load";
    scenario.params = "{ data: [{ title: 'A', data: ['a1', 'a2', 'a3'] }, { title: 'B', data: ['b1', 'b2'] },"
                      " { title: 'C', data: ['c1', 'c2', 'c3', 'c4'] }] }";
    scenario.listen = { "sectionchanged", "scroll" };
    // Sections count from 0, so this asks for "C". With headers of 30 and rows of 40, "C" starts
    // at 150 + 110 = 260, but the content of 450 in a window of 300 can scroll by only 150. The
    // request therefore also exercises the end of the list.
    scenario.script = "el.call('scrollTo', { index: 0, section: 2, animated: false });";
    return scenario;
}

xqtest::OrderScenario listsScenarioGridViewLoadedByItsMethod()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "grid-view";
    scenario.attributes
        = "{ style: 'height: 400px', 'column-count': '3', 'column-gap': '5', 'row-gap': '5' }";
    scenario.children = "var cell = make('cell', { style: 'height: 60px; background-color: #88cc88' });\n"
                        "cell.appendChild(make('text', { text: '$bind.item' }));\n"
                        "el.appendChild(cell);";
    scenario.method = "load";
    scenario.params = listRows;
    scenario.listen = { "scrolltolower", "scroll" };
    // Eight items fill rows of 3, 3 and 2. The insert takes the third place of the first row,
    // moves "Row 2" to the start of the second and makes nine items, three full rows.
    scenario.script = "el.call('insert', { data: ['New'], index: 2 });";
    return scenario;
}

xqtest::OrderScenario listsScenarioSwiperOfStaticPages()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "swiper";
    scenario.attributes
        = "{ style: 'height: 200px', current: '1', 'indicator-dots': 'true', circular: 'false' }";
    scenario.children
        = "['#cc3333', '#33cc33', '#3333cc'].forEach(function (colour, i) {\n"
          "  var item = make('swiper-item', { id: 'page' + i, style: 'background-color: ' + colour });\n"
          "  item.appendChild(make('text', { text: 'Page ' + i }));\n"
          "  el.appendChild(item);\n"
          "});";
    scenario.listen = { "change", "animationfinish" };
    // Pages count from 0: the swiper starts on the middle page and this moves it to the last one,
    // the furthest it can go without `circular`.
    scenario.script = "el.setAttribute('current', '2');";
    return scenario;
}

xqtest::OrderScenario listsScenarioSwiperLoadedByItsMethod()
{
    xqtest::OrderScenario scenario;
    scenario.tag = "swiper";
    scenario.attributes = "{ style: 'height: 200px', circular: 'true', 'indicator-dots': 'true' }";
    // One reusable item is the template for all loaded pages, in contrast to the static pages,
    // which are three separate elements.
    scenario.children
        = "var item = make('swiper-item', { reusable: true, style: 'background-color: #eeeeee' });\n"
          "item.appendChild(make('text', { text: '$bind.item.title' }));\n"
          "el.appendChild(item);";
    scenario.method = "load";
    scenario.params = "{ data: [{ title: 'A' }, { title: 'B' }, { title: 'C' }] }";
    scenario.listen = { "transition", "change" };
    scenario.script = "el.setAttribute('current', '2');";
    return scenario;
}

// The loaded circular swiper playing by itself: two autoplay steps after the page's own move.
xqtest::OrderScenario listsScenarioSwiperPlayingByItself()
{
    xqtest::OrderScenario scenario = listsScenarioSwiperLoadedByItsMethod();
    // This replaces the whole attribute text rather than adding to it, so the style, `circular`
    // and the dots have to be repeated.
    scenario.attributes = "{ style: 'height: 200px', circular: 'true', 'indicator-dots': 'true', "
                          "autoplay: 'true', interval: '500', duration: '300' }";
    scenario.earlierAttributes = "{ autoplay: 'false', interval: '2000' }";
    scenario.listen = { "transition", "change", "animationfinish" };
    // Room for the steps at 500 and 1000 ms but not for a third at 1500. From the last page, index
    // 2, a circular swiper of three goes on to 0 and then 1.
    scenario.settle = 1.2;
    return scenario;
}

xqtest::OrderScenario listsScenarioScrollTop()
{
    xqtest::OrderScenario scenario = listsScenarioScrollViewScrolledByItsMethod();
    // Without a method no scrollTo competes with `scroll-top`; the params left in the scenario
    // belong to that removed call.
    scenario.method.clear();
    // 250 is well within the 700 that the five rows allow, so the end of the content does not cut
    // it short.
    scenario.attributes = "{ style: 'height: 300px', 'scroll-top': '250', 'scroll-with-animation': 'false' }";
    scenario.earlierAttributes = "{ 'scroll-top': '100' }";
    scenario.settle = 1;
    return scenario;
}

} // namespace

TEST_F(ListsOrderTest, AScrollViewScrolledByItsMethod)
{
    using xqtest::PageCallOrder;
    // The four orders left out here are exactly the ones the next test plays. Each group has to
    // agree within itself, but the two are not compared with each other.
    expectOrdersAgree(listsScenarioScrollViewScrolledByItsMethod(),
        xqtest::ordersBut({ PageCallOrder::MethodBeforeAppend, PageCallOrder::MethodBeforeContentLoaded,
            PageCallOrder::CreatedAfterContentLoaded, PageCallOrder::AttributesAfterLateAppend }),
        "scroll-view");
}

TEST_F(ListsOrderTest, AScrollViewScrolledBeforeItHasASize)
{
    using xqtest::PageCallOrder;
    expectOrdersAgree(listsScenarioScrollViewScrolledByItsMethod(),
        { PageCallOrder::MethodBeforeAppend, PageCallOrder::MethodBeforeContentLoaded,
            PageCallOrder::CreatedAfterContentLoaded, PageCallOrder::AttributesAfterLateAppend });
}

TEST_F(ListsOrderTest, AStickyInAScrollView)
{
    expectOrdersAgree(listsScenarioStickyInAScrollView(), "sticky");
}

TEST_F(ListsOrderTest, ARefreshHeaderInAScrollView)
{
    expectOrdersAgree(listsScenarioRefreshHeaderInAScrollView(), "refresh");
}

TEST_F(ListsOrderTest, AListViewLoadedByItsMethod)
{
    // The order left out is played by the next test on the same scenario.
    expectOrdersAgree(listsScenarioListViewLoadedByItsMethod(),
        xqtest::ordersBut({ xqtest::PageCallOrder::AttributesAfterContentLoaded }), "list-view");
}

TEST_F(ListsOrderTest, AListViewStyledAfterContentLoaded)
{
    expectOrdersAgree(
        listsScenarioListViewLoadedByItsMethod(), { xqtest::PageCallOrder::AttributesAfterContentLoaded });
}

TEST_F(ListsOrderTest, ASectionListLoadedByItsMethod)
{
    expectOrdersAgree(listsScenarioSectionListLoadedByItsMethod(),
        xqtest::ordersBut({ xqtest::PageCallOrder::AttributesAfterContentLoaded }), "section-list");
}

TEST_F(ListsOrderTest, ASectionListStyledAfterContentLoaded)
{
    expectOrdersAgree(
        listsScenarioSectionListLoadedByItsMethod(), { xqtest::PageCallOrder::AttributesAfterContentLoaded });
}

TEST_F(ListsOrderTest, AGridViewLoadedByItsMethod)
{
    expectOrdersAgree(listsScenarioGridViewLoadedByItsMethod(), "grid-view");
}

TEST_F(ListsOrderTest, ASwiperOfStaticPages)
{
    expectOrdersAgree(listsScenarioSwiperOfStaticPages(), "swiper");
}

TEST_F(ListsOrderTest, ASwiperLoadedByItsMethod)
{
    // Named apart from the static pages, which already use "swiper".
    expectOrdersAgree(listsScenarioSwiperLoadedByItsMethod(), "swiper-load");
}

// Its steps run on the run loop's clock: the manual one here, the same in every order.
TEST_F(ListsOrderTest, ACircularSwiperPlayingByItself)
{
    expectOrdersAgree(listsScenarioSwiperPlayingByItself(), "swiper-autoplay");
}

TEST_F(ListsOrderTest, AListViewWithAHeaderAndAFooter)
{
    xqtest::OrderScenario scenario = listsScenarioListViewLoadedByItsMethod();
    // The leading line break separates this from the last statement of the existing children,
    // which stay in place. Header and footer are appended after the cell, so the header is not the
    // first child.
    scenario.children += "\nel.appendChild(make('list-header', { id: 'head', style: 'height: 40px; "
                         "background-color: #ff0000' }));\n"
                         "el.appendChild(make('list-footer', { id: 'foot', style: 'height: 30px; "
                         "background-color: #00ff00' }));";
    // Drops the update, insert and delete, so the header and footer stand around the eight rows
    // just as they were loaded.
    scenario.script.clear();
    scenario.attributes = "{ style: 'height: 300px' }";
    expectOrdersAgree(scenario, xqtest::ordersBut({ xqtest::PageCallOrder::AttributesAfterContentLoaded }),
        "list-view-header");
}

TEST_F(ListsOrderTest, AScrollViewPlacedByItsScrollTop)
{
    expectOrdersAgree(
        listsScenarioScrollTop(), xqtest::ordersBut({ xqtest::PageCallOrder::AttributesReplacedAfterLoad }));
}

TEST_F(ListsOrderTest, AScrollViewScrollTopReplacedWhileItWaits)
{
    // In this order the offset of 100 is set first and 250 takes its place, so the later value has
    // to win over one that may not have been applied yet.
    expectOrdersAgree(listsScenarioScrollTop(), { xqtest::PageCallOrder::AttributesReplacedAfterLoad });
}
