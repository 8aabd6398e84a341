// Scroll requests of a scroll-view in any order of the page's calls (at creation, before or after
// contentLoaded, while the view has no size), an animated request that follows content growing
// while it plays, the edge pass-through of a pan to an enclosing scroll view, and a refresh
// footer that follows the content as it grows.
#include "native/components/lists/QNTRefreshComponent.h"
#include "native/components/lists/QNTScrollViewBaseComponent.h"
#include "native/components/lists/QNTScrollViewComponent.h"
#include "tests/native/components/ComponentPageTest.h"

#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <string>

namespace {

// Five 200-point rows in a scroll-view 300 high (id "sv", in `els.sv`), inside a wrapper
// ("wrap", in `els.wrap`) styled `wrapStyle`; `attributes` go on the scroll-view, `before` runs
// before contentLoaded.
std::string corestyleRows(const std::string& attributes, const std::string& before, const std::string& wrapStyle)
{
    return "var wrap = document.createElement('view', { id: 'wrap', style: '" + wrapStyle
        + "' });\n"
          "var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px'"
        + attributes
        + " });\n"
          "for (var i = 0; i < 5; i++) sv.appendChild(document.createElement('view', { id: 'row' + i,"
          " style: 'height: 200px' }));\n"
          "wrap.appendChild(sv); body.appendChild(wrap); els.sv = sv; els.wrap = wrap;\n"
        + before;
}

} // namespace

class CorestyleScrollRequestTest : public xqtest::ComponentPageTest {
protected:
    ~CorestyleScrollRequestTest() override
    {
        if (m_window)
            m_window->setHidden(true);
    }
    std::shared_ptr<ui::ScrollView> scrollOf(const std::string& id)
    {
        auto found = std::dynamic_pointer_cast<QNTScrollViewComponent>(component(id));
        return found ? found->scrollView() : nullptr;
    }
    std::shared_ptr<ui::Window> m_window;
};

// Each order reaches offset 400: the request given at creation, before contentLoaded, while the
// scroll-view has no size yet (hidden, shown later), or after the layout, mixed with requests
// that do nothing or that a later one overrides.
TEST_F(CorestyleScrollRequestTest, ScrollRequestsInAnyOrderReachTheSameOffset)
{
    struct CorestyleScrollOrder {
        const char* label;
        const char* attributes;
        const char* before;
        const char* wrapStyle;
        const char* after;
    } orders[] = {
        { "after the layout", "", "", "", "els.sv.setAttribute('scroll-top', '400')" },
        { "at creation", ", 'scroll-top': '400'", "", "", "" },
        { "before contentLoaded", "", "sv.setAttribute('scroll-top', '400');", "", "" },
        { "method before contentLoaded", "", "sv.call('scrollTo', { y: 400, animated: false });", "", "" },
        { "then a request that does nothing", "",
            "sv.call('scrollTo', { y: 400, animated: false });"
            "sv.call('scrollTo', { position: 'middle', y: 100 });",
            "", "" },
        { "a view, then a point", "",
            "sv.call('scrollTo', { view: 'row1', animated: false }); sv.setAttribute('scroll-top', '400');", "",
            "" },
        { "after the layout, a view then a point", "", "", "",
            "els.sv.call('scrollTo', { view: 'row1', animated: false });"
            "els.sv.call('scrollTo', { y: 400, animated: false });" },
        { "while it has no size, shown later", ", 'scroll-top': '400'", "", "display: none",
            "els.wrap.setStyle('display: flex')" },
        { "a method while it has no size, shown later", "",
            "sv.call('scrollTo', { y: 400, animated: false });", "display: none",
            "els.wrap.setStyle('display: flex')" },
    };
    for (const auto& order : orders) {
        m_page.reset();
        m_delegate->exceptions.clear();
        loadBody(corestyleRows(order.attributes, order.before, order.wrapStyle));
        frame();
        m_clock.advance(0.05);
        if (*order.after) {
            eval(std::string(order.after) + "; null");
            frame();
            m_clock.advance(0.05);
            frame();
        }
        m_clock.advance(1);
        auto scroll = scrollOf("sv");
        ASSERT_TRUE(scroll) << order.label;
        EXPECT_EQ(scroll->contentOffset(), ui::Point(0, 400)) << order.label;
        EXPECT_EQ(eval("els.sv.getAttribute('scrollTop')"), 400) << order.label;
    }
}

// An animated request to the end, while rows are added once during its first animation and once
// during its repetition, ends at the end of the content as it stands; once there, the end of
// another animation does not bring it back.
TEST_F(CorestyleScrollRequestTest, AnAnimatedRequestFollowsContentThatKeepsGrowing)
{
    loadBody(corestyleRows("", "", ""));
    frame();
    auto scroll = scrollOf("sv");
    ASSERT_TRUE(scroll);
    auto addRow = [&] {
        eval("els.sv.appendChild(document.createElement('view', { style: 'height: 200px' })); null");
        frame();
    };
    eval("els.sv.call('scrollTo', { y: 5000 }); null");
    addRow(); // 1200 high: the first animation still goes to 700
    m_clock.advance(ui::ScrollView::scrollAnimationDuration + 0.02);
    EXPECT_GT(scroll->contentOffset().y, 700); // repeating towards 900
    addRow(); // 1400 high, while the repetition plays
    m_clock.advance(2);
    EXPECT_EQ(scroll->contentOffset(), ui::Point(0, 1100));

    scroll->setContentOffset({ 0, 200 }, true);
    m_clock.advance(1);
    EXPECT_EQ(scroll->contentOffset(), ui::Point(0, 200));
}

// A scroll-view that does not bounce, at the end of its content, leaves a pan that pulls past that
// end to the scroll-view around it; one that bounces keeps the pan itself.
TEST_F(CorestyleScrollRequestTest, APanPastTheEdgeOfANonBouncingScrollViewGoesToTheOneAroundIt)
{
    struct CorestylePanCase {
        const char* bounces;
        bool outerMoves;
    } cases[] = { { "false", true }, { "true", false } };
    for (const auto& entry : cases) {
        m_page.reset();
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody(std::string(R"(
            var outer = document.createElement('scroll-view', { id: 'outer', style: 'height: 600px' });
            var inner = document.createElement('scroll-view', { id: 'inner', bounces: ')")
            + entry.bounces + R"(', style: 'height: 300px' });
            for (var i = 0; i < 3; i++) inner.appendChild(document.createElement('view', { style: 'height: 200px' }));
            outer.appendChild(inner);
            outer.appendChild(document.createElement('view', { style: 'height: 900px' }));
            body.appendChild(outer);)");
        frame();
        auto inner = scrollOf("inner");
        auto outer = scrollOf("outer");
        ASSERT_TRUE(inner && outer);
        inner->setContentOffset({ 0, 300 }); // at the end of its 600 points
        ui::Point centre = ui::TouchScript::centerOf(*inner);
        ui::TouchScript(m_window).drag(centre, centre - ui::Point { 0, 120 }, 0.3, 10).wait(3);
        EXPECT_EQ(inner->contentOffset().y, 300) << "bounces " << entry.bounces;
        EXPECT_EQ(outer->contentOffset().y > 50, entry.outerMoves)
            << "bounces " << entry.bounces << ": outer at " << outer->contentOffset().y;
        m_window->setHidden(true);
        m_window.reset();
    }
}

// A refresh footer sits below the content, and moves down with it as rows are added after the
// page has loaded, without any scrolling; rendered, it shows below the last row.
TEST_F(CorestyleScrollRequestTest, ARefreshFooterFollowsTheContentAsItGrows)
{
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px' });
        var footer = document.createElement('refresh', { id: 'footer', type: 'footer' });
        footer.appendChild(document.createElement('view', { style: 'height: 44px; background-color: #ff0000' }));
        sv.appendChild(footer);
        for (var i = 0; i < 2; i++)
            sv.appendChild(document.createElement('view', { style: 'height: 200px; background-color: #0000ff' }));
        body.appendChild(sv); els.sv = sv;)");
    frame();
    auto footer = std::dynamic_pointer_cast<QNTRefreshComponent>(component("footer"));
    auto scroll = scrollOf("sv");
    ASSERT_TRUE(footer && scroll);
    EXPECT_EQ(footer->view()->frame().origin.y, 400);
    for (int rows = 3; rows <= 4; ++rows) {
        eval("els.sv.appendChild(document.createElement('view', { style: 'height: 200px; background-color: "
             "#0000ff' })); null");
        frame();
        frame();
        EXPECT_EQ(scroll->contentSize().height, 200 * rows);
        EXPECT_EQ(footer->view()->frame().origin.y, 200 * rows) << rows << " rows";
    }
    // Scrolled to its end and pulled 20 points past it: the footer shows under the last row.
    scroll->setContentOffset({ 0, 800 + 20 - 300 });
    frame();
    auto image = ui::Renderer::render(*scroll, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(xqtest::colourAt(*image, 100, 270), "#0000ff");
    EXPECT_EQ(xqtest::colourAt(*image, 100, 290), "#ff0000");
    std::string path = std::string(XQ_BINARY_DIR) + "/native-refresh-footer-after-growth.png";
    EXPECT_TRUE(ui::Renderer::writePNG(*m_page->pageView(), path, 1)) << path;
}

// A list's content grows outside any layout of the list itself (its table lays itself out): the
// footer follows it on the next display frames.
TEST_F(CorestyleScrollRequestTest, ARefreshFooterOfAListFollowsItsRows)
{
    loadBody(R"(
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px' });
        var footer = document.createElement('refresh', { id: 'footer', type: 'footer' });
        footer.appendChild(document.createElement('view', { style: 'height: 44px' }));
        lv.appendChild(footer);
        var cell = document.createElement('cell', { style: 'height: 50px' });
        cell.appendChild(document.createElement('view', { style: 'height: 50px' }));
        lv.appendChild(cell);
        body.appendChild(lv); els.lv = lv;
        window.rows = function (n) { var r = []; for (var i = 0; i < n; i++) r.push('Row ' + i); return r; };
        lv.call('load', { data: rows(10) });)");
    frame();
    frame();
    auto footer = std::dynamic_pointer_cast<QNTRefreshComponent>(component("footer"));
    auto list = std::dynamic_pointer_cast<QNTScrollViewBaseComponent>(component("lv"));
    ASSERT_TRUE(footer && list);
    auto table = list->scrollView();
    double before = table->contentSize().height;
    EXPECT_GE(before, 500);
    EXPECT_EQ(footer->view()->frame().origin.y, before);
    eval("els.lv.call('load', { data: rows(30) }); null");
    frame();
    frame();
    EXPECT_GT(table->contentSize().height, before);
    EXPECT_EQ(footer->view()->frame().origin.y, table->contentSize().height);
}

// A list whose rows do not fill it: a request past the end stays at the start (the content does
// not move up by the difference between the view and its content), as "position" "lower" does.
TEST_F(CorestyleScrollRequestTest, ContentShorterThanTheViewDoesNotScroll)
{
    loadBody(R"(
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 500px' });
        var cell = document.createElement('cell', { style: 'height: 50px' });
        cell.appendChild(document.createElement('view', { style: 'height: 50px' }));
        lv.appendChild(cell);
        body.appendChild(lv); els.lv = lv;
        lv.call('load', { data: ['a', 'b', 'c'] });)");
    frame();
    auto list = std::dynamic_pointer_cast<QNTScrollViewBaseComponent>(component("lv"));
    ASSERT_TRUE(list);
    auto table = list->scrollView();
    ASSERT_LT(table->contentSize().height, 500);
    for (const char* param :
        { "{ y: 1000, animated: false }", "{ position: 'lower', animated: false }", "{ y: 1000 }" }) {
        eval(std::string("els.lv.call('scrollTo', ") + param + "); null");
        m_clock.advance(1);
        EXPECT_EQ(table->contentOffset(), ui::Point(0, 0)) << param;
    }
}
