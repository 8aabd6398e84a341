/*
 * Loads small scripted pages and drives their scroll-view, sticky and refresh components, checking
 * layout, offsets, events, touches and drawn colours. A page script builds elements and wraps some
 * in watch(); what they report collects in the script's events list as [id, name, detail], which
 * the tests read back through eval(), count() and events(). Scrolling comes from scrollTo calls,
 * direct offsets, hand-fed drag steps, TouchScript touches or the mouse wheel. Animations and
 * delays run on the manual clock, so a test advances m_clock before it reads a settled state.
 * Tests that pin, focus or touch put the page in a window first, then load the body.
 */
#include "native/components/lists/QNTRefreshComponent.h"
#include "native/components/lists/QNTScrollView.h"
#include "native/components/lists/QNTScrollViewComponent.h"
#include "native/components/lists/QNTStickyComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "tests/native/components/ComponentPageTest.h"

#include "XQEngine/elements/XQRefreshView.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/NotificationCenter.h"
#include "platform/host/WheelScrolling.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

// A view that can take the keyboard's focus, standing in for a text input.
class FocusableView : public ui::View {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

// Makes its view a plain focusable one, so a page script can place something to focus without a
// real text input. The view tells the keyboard nothing by itself; a test that needs the keyboard
// up has to report the focus by hand.
class FocusProbeComponent : public QNTComponent {
public:
    void loadView() override { setView(std::make_shared<FocusableView>()); }
};

XQ_REGISTER_CLASS(FocusProbeComponent, QNTComponent)
{
}

// Gives the component the tag that the keyboard tests pass to document.createElement.
QNT_REGISTER_COMPONENT("focus-probe", FocusProbeComponent);

// Five 200-point rows in a scroll-view 300 high (id "sv"), with what `extra` adds.
std::string fiveRows(const std::string& attributes, const std::string& extra = {})
{
    // Builds script text by joining strings, so the arguments must fit their place: `attributes`
    // goes inside the object literal after `style` and has to start with a comma, as in ",
    // 'scroll-top': '300'". `extra` runs once the rows are in but before sv joins the body and
    // before els.sv is set, so it must use the local `sv`. The rows add up to 5 * 200 = 1000
    // points, which leaves a largest offset of 1000 - 300 = 700.
    return "var sv = watch(document.createElement('scroll-view', { id: 'sv', style: 'height: 300px'"
        + attributes
        + " }), ['scrolltolower', 'scrolltoupper']);\n"
          "for (var i = 0; i < 5; i++) sv.appendChild(document.createElement('view', { id: 'row' + i,"
          " style: 'height: 200px' }));\n"
        + extra + "\nbody.appendChild(sv); els.sv = sv;";
}

} // namespace

// Holds the optional window and the short ways to the scroll-view under test. The helpers expect
// the page to give that element the id "sv".
class ScrollComponentsTest : public xqtest::ComponentPageTest {
protected:
    // Takes down what would outlive the test: the keyboard is one shared object, so a visible
    // state or a focused input left in it would carry over into the next test.
    ~ScrollComponentsTest() override
    {
        // Tests that don't call inWindow() have no window to hide.
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        ui::Keyboard::shared().resetForTesting();
    }
    // The page in a window of its own (pinning and focus need one).
    void inWindow()
    {
        // Makes the page here because its view is needed at once; a test calls this before it
        // loads a body. The window's 375 by 600 matches the default body size of loadBody().
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
    }
    // Hides the base class's loadBody() to add a default body size and one frame after the build,
    // so that tests can read frames and content sizes right after the call.
    void loadBody(const std::string& build, const std::string& bodyStyle = "width: 375px; height: 600px")
    {
        ComponentPageTest::loadBody(build, bodyStyle);
        frame();
    }
    // Gives null when the element "sv" is of another type. scroll() uses the result unchecked, so
    // a page without a scroll-view of that id can't use it.
    std::shared_ptr<QNTScrollViewComponent> scrollComponent()
    {
        return std::dynamic_pointer_cast<QNTScrollViewComponent>(component("sv"));
    }
    std::shared_ptr<ui::ScrollView> scroll() { return scrollComponent()->scrollView(); }
    // Counts by event name over the whole list, whichever element sent it, and from the last
    // clearEvents() on. The name is pasted into a quoted script string, so it must not hold a
    // quote. The script's number arrives as a double, hence the cast.
    int count(const std::string& name)
    {
        return static_cast<int>(
            eval("events.filter(function (e) { return e[1] === '" + name + "'; }).length").get<double>());
    }

    // Null until inWindow() is called; the page's view is then its subview, and touches are sent
    // through it.
    std::shared_ptr<ui::Window> m_window;
};

TEST_F(ScrollComponentsTest, ChildrenKeepTheirSizeAndTheContentGrows)
{
    loadBody(fiveRows(""));
    auto sv = scrollComponent();
    ASSERT_TRUE(sv);
    EXPECT_EQ(sv->calculatedFrame().size, ui::Size(375, 300));
    // The rows are not squeezed into the 300 points of the scroll-view: the fifth starts at 4 *
    // 200 = 800 and the content ends at 1000.
    EXPECT_EQ(component("row4")->calculatedFrame(), ui::Rect(0, 800, 375, 200));
    EXPECT_EQ(scroll()->frame(), ui::Rect(0, 0, 375, 300));
    EXPECT_EQ(scroll()->contentSize(), ui::Size(375, 1000));
    EXPECT_EQ(component("row1")->view()->superview(), scroll());
    // The script sees the content's height, not the 300 points of the frame.
    EXPECT_EQ(eval("els.sv.getAttribute('scrollHeight')"), 1000);
}

TEST_F(ScrollComponentsTest, ABottomMarginCountsAndShortContentIsTheFrame)
{
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px' });
        sv.appendChild(document.createElement('view', { style: 'height: 900px; margin-bottom: 20px' }));
        var short = document.createElement('scroll-view', { id: 'short', style: 'height: 200px' });
        short.appendChild(document.createElement('view', { style: 'height: 50px' }));
        body.appendChild(sv);
        body.appendChild(short);)");
    // 900 for the child plus its 20 of bottom margin; without the margin the last points could not
    // be scrolled into view.
    EXPECT_EQ(scroll()->contentSize(), ui::Size(375, 920));
    auto other = std::dynamic_pointer_cast<QNTScrollViewComponent>(component("short"));
    // The child is 50 high in a frame of 200, and the content size does not fall below the frame.
    EXPECT_EQ(other->scrollView()->contentSize(), ui::Size(375, 200));
}

TEST_F(ScrollComponentsTest, ScrollTopAtCreationWaitsForTheLayout)
{
    // The attribute is given when the element is created, before it has rows to scroll over. The
    // offset therefore has to be applied after the layout, and the short advance of the clock lets
    // that happen.
    loadBody(fiveRows(", 'scroll-top': '300'"));
    m_clock.advance(0.05);
    EXPECT_EQ(scroll()->contentOffset(), ui::Point(0, 300));
    EXPECT_EQ(eval("els.sv.getAttribute('scrollTop')"), 300);
}

TEST_F(ScrollComponentsTest, RequestsPastTheEndStopAtTheEnd)
{
    loadBody(fiveRows(""));
    struct Case {
        const char* param;
        ui::Point expected;
    };
    // The cases run in order on one page, and each starts where the last one ended. With 1000
    // points of content in 300, y 5000 stops at 700; x 100 stops at 0 because the content is no
    // wider than the frame. The position 'middle' moves nothing, even with a y beside it, so the
    // 700 of the case before remains. 'row2' starts at 2 * 200 = 400.
    const Case cases[] = {
        { "{ y: 5000, animated: false }", { 0, 700 } },
        { "{ x: 100, y: -20, animated: false }", { 0, 0 } },
        { "{ position: 'lower', animated: false }", { 0, 700 } },
        { "{ position: 'middle', y: 100, animated: false }", { 0, 700 } },
        { "{ view: 'row2', animated: false }", { 0, 400 } },
        { "{ y: '120px', animated: false }", { 0, 120 } },
        { "{ position: 'upper' }", { 0, 0 } },
    };
    for (const auto& entry : cases) {
        eval(std::string("els.sv.call('scrollTo', ") + entry.param + ")");
        // The last case doesn't switch the animation off, so its offset is read after the clock
        // has run past the scroll.
        m_clock.advance(1);
        EXPECT_EQ(scroll()->contentOffset(), entry.expected) << entry.param;
    }
}

TEST_F(ScrollComponentsTest, AFinishedAnimatedScrollDoesNotComeBack)
{
    // Checks that a finished scrollTo is forgotten. If its target of 600 were still remembered,
    // the end of the later, unrelated animation to 200 would send the content back to 600.
    loadBody(fiveRows(""));
    eval("els.sv.call('scrollTo', { y: 600 })");
    m_clock.advance(1);
    EXPECT_EQ(scroll()->contentOffset(), ui::Point(0, 600));
    eval("els.sv.call('scrollTo', { y: 100, animated: false })");
    EXPECT_EQ(scroll()->contentOffset(), ui::Point(0, 100));
    scroll()->setContentOffset({ 0, 200 }, true); // another animation, ending on its own
    m_clock.advance(1);
    EXPECT_EQ(scroll()->contentOffset(), ui::Point(0, 200));
}

TEST_F(ScrollComponentsTest, AnAnimatedScrollRepeatsForContentThatGrew)
{
    loadBody(fiveRows(""));
    // The request for 5000 is made while the end lies at 700. The row added during the animation
    // makes the content 1200 high, and the scroll must finish at the new end, 1200 - 300 = 900,
    // not at the one known when it began.
    eval("els.sv.call('scrollTo', { y: 5000 })");
    eval("els.sv.appendChild(document.createElement('view', { style: 'height: 200px' }))");
    frame();
    m_clock.advance(1);
    EXPECT_EQ(scroll()->contentOffset(), ui::Point(0, 900));
}

TEST_F(ScrollComponentsTest, TheLowerEndReportsOncePerSecondUnlessTheContentGrows)
{
    loadBody(fiveRows(""));
    // A real drag to the end, on the manual clock.
    scroll()->fingerDown();
    scroll()->dragBegan();
    // dragMoved() takes the whole distance since the drag began, not the last step: 35 steps of 20
    // give -700 at the end, which brings the content exactly to its last offset.
    for (int step = 1; step <= 35; ++step) {
        scroll()->dragMoved({ 0, -20.0 * step });
        frame();
    }
    EXPECT_EQ(scroll()->contentOffset().y, 700);
    EXPECT_EQ(count("scrolltolower"), 1);
    // Steps back to 690 and forward again to 695, a new arrival near the end. The first report is
    // less than a second old, so the count stays at 1.
    scroll()->setContentOffset({ 0, 690 });
    scroll()->setContentOffset({ 0, 695 });
    EXPECT_EQ(count("scrolltolower"), 1);
    // Just over the one second for which a report holds back the next; the following small move
    // forward then counts as a new arrival.
    m_clock.advance(1.1);
    scroll()->setContentOffset({ 0, 698 });
    EXPECT_EQ(count("scrolltolower"), 2);

    // More content: the next arrival within the second reports at once.
    eval("els.sv.appendChild(document.createElement('view', { style: 'height: 200px' }))");
    // The frame lays out the added row, so the content is 1200 high and the end is at 900. The
    // offset of 880 set next is within the reach of the lower end, though 20 points short of it.
    frame();
    scroll()->setContentOffset({ 0, 880 });
    EXPECT_EQ(count("scrolltolower"), 3);
    scroll()->dragEnded({ 0, 0 });
    m_clock.advance(2);
    // Nothing in this test moved the content back to near the top, so the upper end must have
    // stayed silent.
    EXPECT_EQ(count("scrolltoupper"), 0);
}

TEST_F(ScrollComponentsTest, TheUpperEndReportsOnlyMovingBackward)
{
    loadBody(fiveRows(""));
    // An offset of 10 is near the top, but it is reached by moving away from it. Later the move
    // from 200 back to 40 does report: 40 is still near enough, and the direction is right.
    scroll()->setContentOffset({ 0, 10 });
    EXPECT_EQ(count("scrolltoupper"), 0);
    scroll()->setContentOffset({ 0, 200 });
    scroll()->setContentOffset({ 0, 40 });
    EXPECT_EQ(count("scrolltoupper"), 1);
}

TEST_F(ScrollComponentsTest, AStickyChildPinsAtTheTop)
{
    inWindow();
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px' });
        sv.appendChild(document.createElement('view', { style: 'height: 200px' }));
        var sticky = watch(document.createElement('sticky', { id: 'st' }), ['scroll']);
        sticky.appendChild(document.createElement('view', { style: 'height: 50px' }));
        sv.appendChild(sticky);
        for (var i = 0; i < 4; i++) sv.appendChild(document.createElement('view', { style: 'height: 200px' }));
        body.appendChild(sv);)");
    auto sticky = component("st");
    ASSERT_TRUE(std::dynamic_pointer_cast<QNTStickyComponent>(sticky));
    // Here scrollView() gives the scroll-view's component, not its ui::ScrollView.
    EXPECT_EQ(std::static_pointer_cast<QNTStickyComponent>(sticky)->scrollView(), scrollComponent());
    EXPECT_EQ(sticky->calculatedFrame(), ui::Rect(0, 200, 375, 50));

    struct Case {
        double offset;
        double viewY;
        const char* detail;
    };
    // The sticky element's own place is y 200. Above that offset it rests there and scrollTop
    // tells how far it is from the visible top: at 100 it is 200 - 100 = 100, at 150 it is 50.
    // From 200 on it is fixed, its view moves with the offset (450 at 450) and scrollTop is 0. The
    // last case goes back to check that it lets go.
    const Case cases[] = {
        { 100, 200, R"({"isFixed":false,"scrollTop":100})" },
        { 200, 200, R"({"isFixed":true,"scrollTop":0})" },
        { 450, 450, R"({"isFixed":true,"scrollTop":0})" },
        { 150, 200, R"({"isFixed":false,"scrollTop":50})" },
    };
    for (const auto& entry : cases) {
        // The list is emptied for each case so that the comparison below also proves that one
        // offset change sends exactly one event.
        clearEvents();
        scroll()->setContentOffset({ 0, entry.offset });
        EXPECT_EQ(sticky->view()->frame().origin.y, entry.viewY) << entry.offset;
        EXPECT_EQ(events(), std::string(R"([["st","scroll",)") + entry.detail + "]]") << entry.offset;
        // A direct child of the scroll-view needs no new parent while pinned, unlike a header
        // inside a section.
        EXPECT_EQ(sticky->view()->superview(), scroll());
    }
}

TEST_F(ScrollComponentsTest, AStickyHeaderIsPushedOutByItsSection)
{
    inWindow();
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px' });
        sv.appendChild(document.createElement('view', { style: 'height: 100px' }));
        var section = document.createElement('view', { id: 'section', style: 'height: 400px' });
        section.appendChild(document.createElement('view', { id: 'head', style: 'height: 50px; position: sticky; top: 0' }));
        sv.appendChild(section);
        sv.appendChild(document.createElement('view', { style: 'height: 1000px' }));
        body.appendChild(sv);)");
    // The section covers 100 to 500 of the content, with the header at its top. At offset 50 the
    // header is still below the visible top and stays in the section.
    auto head = component("head");
    scroll()->setContentOffset({ 0, 50 });
    EXPECT_EQ(head->view()->superview(), component("section")->view());
    scroll()->setContentOffset({ 0, 150 });
    // Once pinned, the view is moved from the section into the scroll view, so its frame is now in
    // content coordinates: y 150 is the visible top at offset 150.
    EXPECT_EQ(head->view()->superview(), scroll());
    EXPECT_EQ(head->view()->frame().origin.y, 150);
    scroll()->setContentOffset({ 0, 480 });
    EXPECT_EQ(head->view()->frame().origin.y, 450); // the section's bottom (500) pushes it up
    scroll()->setContentOffset({ 0, 50 }); // back in the section
    EXPECT_EQ(head->view()->superview(), component("section")->view());
    // Back in the section the frame must be in the section's coordinates again; a y kept from the
    // pinned time would draw the header far down.
    EXPECT_EQ(head->view()->frame(), ui::Rect(0, 0, 375, 50));
}

TEST_F(ScrollComponentsTest, ARefreshHeaderPulledFarEnoughRefreshes)
{
    loadBody(fiveRows("", R"(
        var refresh = watch(document.createElement('refresh', { id: 'rf' }), ['pulling', 'statechange']);
        refresh.appendChild(document.createElement('text', { text: 'Pull' }));
        sv.appendChild(refresh); els.refresh = refresh;)"));
    auto refresh = std::dynamic_pointer_cast<QNTRefreshComponent>(component("rf"));
    ASSERT_TRUE(refresh);
    EXPECT_EQ(scrollComponent()->refreshHeaderComponent(), refresh);
    EXPECT_EQ(refresh->view()->superview(), scroll());
    // The header lies above the content's start, at -65 for its height of 65, so it is out of
    // sight at offset 0 and adds nothing to the rows' positions.
    EXPECT_EQ(refresh->view()->frame(), ui::Rect(0, -65, 375, 65));

    scroll()->fingerDown();
    scroll()->dragBegan();
    // How far the content follows a pull past its edge is not assumed: the pull grows until the
    // offset reaches -100, well beyond the header's 65 points. The limit of 2000 ends the test if
    // the content doesn't follow, where the loop would otherwise run forever.
    for (double pull = 10; scroll()->contentOffset().y > -100; pull += 10) {
        scroll()->dragMoved({ 0, pull });
        ASSERT_LT(pull, 2000);
    }
    EXPECT_GT(count("pulling"), 3);
    EXPECT_EQ(refresh->refreshState(), QNTRefreshComponent::Dragging);
    EXPECT_NE(events().find(R"(["rf","statechange",{"state":"dragging"}])"), std::string::npos);
    clearEvents();
    // The state changes as soon as the finger lets go, but the event comes later: it has not been
    // sent after 0.2 seconds and has been by 0.3.
    scroll()->dragEnded({ 0, 0 });
    EXPECT_EQ(refresh->refreshState(), QNTRefreshComponent::Refreshing);
    m_clock.advance(0.2);
    EXPECT_EQ(count("statechange"), 0);
    m_clock.advance(0.1);
    EXPECT_NE(events().find(R"(["rf","statechange",{"state":"refreshing"}])"), std::string::npos);
    m_clock.advance(1);
    // While refreshing, an inset of the header's height holds the content down, so it rests at -65
    // with the header in full view.
    EXPECT_EQ(scroll()->contentInset().top, 65);
    EXPECT_EQ(scroll()->contentOffset().y, -65);

    clearEvents();
    // The script ends the refresh. The event is sent within this call, while the inset goes away
    // by the time the clock has run on.
    eval("els.refresh.setAttribute('state', 'normal')");
    EXPECT_EQ(events(), R"([["rf","statechange",{"state":"normal"}]])");
    m_clock.advance(1);
    EXPECT_EQ(scroll()->contentInset().top, 0);
    EXPECT_EQ(scroll()->contentOffset().y, 0);
}

TEST_F(ScrollComponentsTest, AShortPullDoesNotRefresh)
{
    loadBody(fiveRows(
        "", "sv.appendChild(watch(document.createElement('refresh', { id: 'rf' }), ['statechange']));"));
    auto refresh = std::dynamic_pointer_cast<QNTRefreshComponent>(component("rf"));
    scroll()->fingerDown();
    scroll()->dragBegan();
    // 40 points of pull can't uncover the 65-point header, so letting go must only send the
    // content back.
    scroll()->dragMoved({ 0, 40 });
    scroll()->dragEnded({ 0, 0 });
    m_clock.advance(1);
    EXPECT_EQ(refresh->refreshState(), QNTRefreshComponent::Normal);
    // The scroll-view's two end events are watched here as well, so the empty list also shows that
    // the pull and its return did not count as reaching the top.
    EXPECT_EQ(events(), "[]");
    EXPECT_EQ(scroll()->contentOffset().y, 0);
}

TEST_F(ScrollComponentsTest, TheKeyboardMovesAFocusedFieldIntoView)
{
    inWindow();
    loadBody(R"(
        body.appendChild(document.createElement('view', { style: 'height: 700px' }));
        body.appendChild(document.createElement('focus-probe', { id: 'field', style: 'height: 40px' }));
        body.appendChild(document.createElement('view', { style: 'height: 760px' }));)",
        "width: 375px; height: 1500px");
    // The page's own scroll view takes the keyboard here. The three parts add up to 700 + 40 + 760
    // = 1500, so there is enough below the field to bring it to the middle.
    auto root = std::dynamic_pointer_cast<QNTScrollView>(m_page->scrollView());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->contentSize(), ui::Size(375, 1500));
    auto field = component("field");
    ASSERT_TRUE(field->view()->becomeFirstResponder());

    // Stands in for the notification's data: a keyboard 250 high with its top at 350, which fills
    // the window's height of 600. It is passed to the scroll view directly, while the hiding below
    // goes through the notification centre.
    base::Value userInfo { { ui::KeyboardFrameEndUserInfoKey,
                               { { "x", 0 }, { "y", 350 }, { "width", 375 }, { "height", 250 } } },
        { ui::KeyboardAnimationDurationUserInfoKey, 0.25 }, { ui::KeyboardAnimationCurveUserInfoKey, 7 } };
    root->keyboardWillShow(userInfo);
    m_clock.advance(0.5);
    EXPECT_TRUE(root->keyboardVisible());
    EXPECT_EQ(root->contentInset().bottom, 250);
    // Centred in the 350 points above the keyboard: 700 - (350 - 40) / 2.
    EXPECT_EQ(root->contentOffset().y, 545);

    base::NotificationCenter::defaultCenter().post(ui::KeyboardWillHideNotification);
    m_clock.advance(0.5);
    EXPECT_FALSE(root->keyboardVisible());
    EXPECT_EQ(root->contentInset().bottom, 0);
    // Only the inset is undone. The offset stays where the keyboard put it, since 545 is still
    // inside the range without an inset, 1500 - 600 = 900.
    EXPECT_EQ(root->contentOffset().y, 545);
}

TEST_F(ScrollComponentsTest, AFieldInAScrollViewMovesThatScrollView)
{
    inWindow();
    loadBody(fiveRows("",
        "sv.appendChild(document.createElement('focus-probe', { id: 'field', style: 'height: 40px' }));"));
    auto root = std::dynamic_pointer_cast<QNTScrollView>(m_page->scrollView());
    ASSERT_TRUE(component("field")->view()->becomeFirstResponder());
    // No duration is given, and the results below are read without advancing the clock.
    base::Value userInfo { { ui::KeyboardFrameEndUserInfoKey,
        { { "x", 0 }, { "y", 350 }, { "width", 375 }, { "height", 250 } } } };
    // The call goes to the root, yet the scroll view nearest to the focused field must take it.
    // The inner view ends at 300, 50 above the keyboard's top, hence its inset of -50. Centring
    // the field at 1000 would need 1000 - (350 - 40) / 2 = 845, past the end, so the offset stops
    // at 1040 - 350 = 690.
    root->keyboardWillShow(userInfo);
    auto inner = std::static_pointer_cast<QNTScrollView>(scroll());
    EXPECT_TRUE(inner->keyboardVisible());
    EXPECT_FALSE(root->keyboardVisible());
    EXPECT_EQ(inner->contentInset().bottom, -50); // the keyboard's top lies below the inner view
    EXPECT_EQ(inner->contentOffset().y, 690); // the content less the 350 points above the keyboard
    base::NotificationCenter::defaultCenter().post(ui::KeyboardWillHideNotification);
    EXPECT_EQ(inner->contentInset().bottom, 0);
}

// A page of the components, drawn as the user sees it (also written to native-components.png in
// the build tree, to be looked at).
TEST_F(ScrollComponentsTest, APageOfComponentsDraws)
{
    inWindow();
    auto tile = ui::Image::create(120, 60);
    // Written before the page is built, because the script below names the file as the image's
    // source.
    ASSERT_TRUE(tile->writePNG(m_directory.file("tile.png")));
    loadBody(R"(
        body.setStyle('background-color: #f5f5f5');
        var title = document.createElement('text', { text: 'Native components',
            style: 'font-size: 22px; font-weight: bold; padding: 12px; color: #222222' });
        var bar = document.createElement('progress', { percent: '60', style: 'height: 4px; margin: 0 12px 12px 12px' });
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'flex: 1; background-color: #ffffff', 'scroll-top': '100' });
        var header = document.createElement('sticky', { style: 'height: 36px; background-color: #3c9d9b; justify-content: center' });
        header.appendChild(document.createElement('text', { text: 'Sticky header', style: 'color: #ffffff; padding-left: 12px' }));
        sv.appendChild(document.createElement('view', { style: 'height: 60px; background-color: #e94b3c' }));
        sv.appendChild(header);
        for (var i = 0; i < 30; i++) {
            var row = document.createElement('view', { style: 'flex-direction: row; align-items: center; height: 48px; padding-left: 12px; background-color: ' + (i % 2 ? '#ffffff' : '#eeeeee') });
            row.appendChild(document.createElement('view', { style: 'width: 24px; height: 24px; margin-right: 12px; background-color: ' + ['#e94b3c', '#f2a541', '#3c9d9b'][i % 3] }));
            row.appendChild(document.createElement('text', { text: 'Row ' + i, style: 'font-size: 16px' }));
            sv.appendChild(row);
        }
        body.setStyle('background-color: #f5f5f5; display: flex');
        body.appendChild(title);
        body.appendChild(bar);
        body.appendChild(document.createElement('image', { src: ')"
        + m_directory.file("tile.png")
        + R"(', style: 'width: 120px; margin-left: 12px; margin-bottom: 12px' }));
        body.appendChild(sv);)");
    // Lets the scroll-top of 100 be applied after the layout; the colours checked below depend on
    // it.
    m_clock.advance(0.1);
    EXPECT_EQ(scroll()->contentOffset().y, 100);
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    std::string path = std::string(XQ_BINARY_DIR) + "/native-components.png";
    EXPECT_TRUE(ui::Renderer::writePNG(image, path)) << path;

    // What the page shows: the body's grey beside the title, the scroll-view below the image with
    // the sticky header pinned at its top (the red block above it scrolled away), then the rows
    // with their swatches, one colour for every third row.
    using xqtest::colourAt;
    using xqtest::colourNear;
    auto page = m_page->pageView().get();
    // The title, bar and image above the list take a height that depends on the font, so the
    // sample points are measured from the list's real top.
    ui::Point top = component("sv")->view()->convertPointToView({}, page);
    EXPECT_GT(top.y, 60);
    EXPECT_TRUE(colourNear(colourAt(*image, 370, 4), "#f5f5f5")) << colourAt(*image, 370, 4);
    // 18 is the middle of the 36-point header. The point at x 300 lies to the right of its text.
    EXPECT_TRUE(colourNear(colourAt(*image, 300, top.y + 18), "#3c9d9b"))
        << colourAt(*image, 300, top.y + 18);
    // Row 1 (content 144 to 192, white) shows 44 to 92 below the top, its swatch at x 12 to 36.
    EXPECT_TRUE(colourNear(colourAt(*image, 300, top.y + 68), "#ffffff"))
        << colourAt(*image, 300, top.y + 68);
    EXPECT_TRUE(colourNear(colourAt(*image, 24, top.y + 68), "#f2a541")) << colourAt(*image, 24, top.y + 68);
    // Row 2 (grey, green swatch) below it.
    EXPECT_TRUE(colourNear(colourAt(*image, 300, top.y + 116), "#eeeeee"))
        << colourAt(*image, 300, top.y + 116);
    // Row 2 covers 192 to 240 of the content, shown at 92 to 140, so 116 is its middle. Its swatch
    // is the third colour (2 % 3 = 2), the same as the header's.
    EXPECT_TRUE(colourNear(colourAt(*image, 24, top.y + 116), "#3c9d9b"))
        << colourAt(*image, 24, top.y + 116);
    // The header's white text, and the title's dark one, are drawn.
    auto inkIn = [&](double x0, double y0, double x1, double y1, auto dark) {
        // Half-point steps visit single pixels, as the picture is drawn at scale 2. One matching
        // pixel is enough, since the exact shapes of the letters depend on the font.
        for (double y = y0; y < y1; y += 0.5)
            for (double x = x0; x < x1; x += 0.5)
                if (dark(colourAt(*image, x, y)))
                    return true;
        return false;
    };
    // The searched box stays inside the header's 36 points: the white rows below it would match
    // without any text being drawn.
    EXPECT_TRUE(inkIn(
        12, top.y + 4, 120, top.y + 32, [](const std::string& c) { return colourNear(c, "#ffffff", 40); }));
    EXPECT_TRUE(inkIn(12, 8, 200, 40, [](const std::string& c) { return colourNear(c, "#222222", 40); }));
}

// A scroll-view whose children stick or have a z-index keeps its touches: a drag scrolls it, and
// a tap reaches the child under the finger, the higher z-index first (the raised box comes
// before the row in the document, so the row would be the later view), the sticky header too.
TEST_F(ScrollComponentsTest, StickyAndZIndexChildrenKeepTheScrollViewTouchable)
{
    inWindow();
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', style: 'height: 300px' });
        sv.appendChild(watch(document.createElement('view', { id: 'raised',
            style: 'position: absolute; left: 0; top: 100px; width: 100px; height: 100px; z-index: 2' }), ['click']));
        sv.appendChild(watch(document.createElement('view', { id: 'header',
            style: 'position: sticky; top: 0; height: 40px' }), ['click']));
        for (var i = 0; i < 5; i++)
            sv.appendChild(watch(document.createElement('view', { id: 'row' + i, style: 'height: 200px' }), ['click']));
        body.appendChild(sv); els.sv = sv;)");
    // Makes sure the page really has the sorted order under test; without it the taps below would
    // prove little.
    ASSERT_TRUE(scrollComponent()->_zIndexSortedSubcomponents());
    EXPECT_EQ(component("raised")->view()->superview(), scroll());

    // Gives the "id event" pairs of one tap as a single string, so a comparison also fails if a
    // second element gets the click.
    auto tapOn = [&](const ui::Point& point) {
        clearEvents();
        ui::TouchScript(m_window).tap(point).wait(0.5);
        return eval("events.map(function (e) { return e[0] + ' ' + e[1]; }).join()").get<std::string>();
    };
    EXPECT_EQ(tapOn(ui::TouchScript::centerOf(*component("raised")->view())), "raised click");
    // The raised box covers x 0 to 100, so at x 300 the tap goes past it. Row 0 starts under the
    // 40-point header and covers 40 to 240, which includes y 150.
    EXPECT_EQ(tapOn(ui::TouchScript::pointIn(*scroll(), { 300, 150 })), "row0 click");
    EXPECT_EQ(tapOn(ui::TouchScript::centerOf(*component("header")->view())), "header click");

    ui::Point centre = ui::TouchScript::centerOf(*scroll());
    // Until the content comes to rest a tap only stops it.
    ui::TouchScript(m_window).drag(centre, centre - ui::Point { 0, 150 }, 0.3, 10).wait(6);
    // Less than the 150 of the drag is asked for, because the exact distance is not the point
    // here; the header only has to be pinned by now.
    EXPECT_GT(scroll()->contentOffset().y, 100);
    // Scrolled: the header is pinned at the visible top and still takes its taps.
    EXPECT_EQ(component("header")->view()->frame().origin.y, scroll()->contentOffset().y);
    // Points in the scroll view are content coordinates, so the offset is added: 20 below the
    // visible top is the middle of the 40-point header.
    EXPECT_EQ(tapOn(ui::TouchScript::pointIn(*scroll(), { 300, scroll()->contentOffset().y + 20 })),
        "header click");
}

// The sample widget's native page: its list follows a drag (the program's mouse drives touches).
TEST_F(ScrollComponentsTest, TheSampleWidgetsListScrollsByDragging)
{
    inWindow();
    std::string source = std::string(XQ_SOURCE_DIR) + "/examples/widget-sample/html/native.qnt";
    std::ifstream file(source);
    std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened gives an empty string here, which would otherwise show up
    // later as a missing list.
    ASSERT_FALSE(script.empty());
    load(script);
    frame();
    auto list = std::dynamic_pointer_cast<QNTScrollViewComponent>(component("list"));
    ASSERT_TRUE(list);
    auto scrollView = list->scrollView();
    // The drag proves something only if the content is taller than the view.
    EXPECT_GT(scrollView->contentSize().height, scrollView->bounds().size.height);
    ui::Point centre = ui::TouchScript::centerOf(*scrollView);
    ui::TouchScript(m_window).drag(centre, centre - ui::Point { 0, 150 }, 0.3, 10).wait(2);
    EXPECT_GT(scrollView->contentOffset().y, 100);
}

// The program's mouse wheel over a scroll-view (no web view under the pointer) moves its content
// within its ends, and the page hears each move as "scroll" and the end as "scrolltolower".
TEST_F(ScrollComponentsTest, TheWheelScrollsAScrollViewUnderThePointer)
{
    inWindow();
    loadBody(fiveRows("", "watch(sv, ['scroll']);"));
    ui::Point centre = ui::TouchScript::centerOf(*scroll());
    // Three notches move the content 120 points, so a notch is worth 40.
    EXPECT_TRUE(host::WheelScrolling::scroll(m_window, centre, 0, 3 * host::WheelScrolling::pointsPerNotch));
    EXPECT_EQ(scroll()->contentOffset().y, 120);
    EXPECT_EQ(eval("events[events.length - 1][2].scrollTop"), 120);
    // The move of 5000 is cut to the 580 points left before the end at 700. It still counts as
    // handled and sends a single "scroll".
    EXPECT_TRUE(host::WheelScrolling::scroll(m_window, centre, 0, 5000));
    EXPECT_EQ(scroll()->contentOffset().y, 700);
    EXPECT_EQ(count("scroll"), 2);
    EXPECT_EQ(count("scrolltolower"), 1);
    // At the end the wheel goes on to the page's own scroll view, which has nothing to scroll.
    EXPECT_FALSE(host::WheelScrolling::scroll(m_window, centre, 0, 40));
}

TEST_F(ScrollComponentsTest, TheBuiltInRefresherFollowsItsAttributes)
{
    loadBody(
        fiveRows(" , 'refresher-triggered': 'true'", "watch(sv, ['refresherrefresh', 'refresherrestore']);"));
    // Without "refresher-enabled" the refresher attributes do nothing.
    m_clock.advance(1);
    EXPECT_FALSE(scrollComponent()->refreshHeader());
    EXPECT_EQ(count("refresherrefresh"), 0);

    // The second background is not a colour and must leave the red of the first in place. The
    // threshold is given with its unit and is read as 80 points.
    eval("els.sv.setAttribute('refresher-enabled', 'true');"
         "els.sv.setAttribute('refresher-background', '#ff0000');"
         "els.sv.setAttribute('refresher-background', 'no colour');"
         "els.sv.setAttribute('refresher-threshold', '80px')");
    auto refresher = scrollComponent()->refreshHeader();
    ASSERT_TRUE(refresher);
    EXPECT_EQ(refresher->superview(), scroll());
    EXPECT_EQ(refresher->refreshThreshold(), 80);
    EXPECT_EQ(refresher->backgroundColor(), ui::Color(1, 0, 0));

    // A pull past the threshold, let go, refreshes; "refresher-triggered" false ends it.
    scroll()->fingerDown();
    scroll()->dragBegan();
    // Pulls to -100, past the threshold of 80, with the same guard against content that doesn't
    // follow.
    for (double pull = 10; scroll()->contentOffset().y > -100; pull += 10) {
        scroll()->dragMoved({ 0, pull });
        ASSERT_LT(pull, 2000);
    }
    scroll()->dragEnded({ 0, 0 });
    m_clock.advance(1);
    EXPECT_EQ(count("refresherrefresh"), 1);
    EXPECT_EQ(refresher->state(), 2);
    // The content is held down by the threshold that was set, 80.
    EXPECT_EQ(scroll()->contentInset().top, 80);
    eval("els.sv.setAttribute('refresher-triggered', 'false')");
    m_clock.advance(1);
    EXPECT_EQ(count("refresherrestore"), 1);
    EXPECT_EQ(scroll()->contentInset().top, 0);

    // Triggered from the script; switched off while refreshing, the content comes back to rest.
    eval("els.sv.setAttribute('refresher-triggered', 'true')");
    m_clock.advance(1);
    // A refresh started by the script reports like one started by a pull.
    EXPECT_EQ(count("refresherrefresh"), 2);
    EXPECT_EQ(scroll()->contentInset().top, 80);
    eval("els.sv.setAttribute('refresher-enabled', 'false')");
    m_clock.advance(1);
    EXPECT_FALSE(scrollComponent()->refreshHeader());
    // Switching the refresher off must take the header out of the scroll view and the inset with
    // it; otherwise an empty gap would stay above the rows.
    EXPECT_FALSE(refresher->superview());
    EXPECT_EQ(scroll()->contentInset().top, 0);
    EXPECT_GE(scroll()->contentOffset().y, 0);
}

// A scroll-view takes the root scroll view's keyboard dismiss mode: "on drag" takes the keyboard
// down as a drag begins, "none" leaves it up.
TEST_F(ScrollComponentsTest, ADragDismissesTheKeyboardAsTheRootScrollViewSays)
{
    inWindow();
    // Set before the body is loaded, because the scroll-view takes over the mode when it is made.
    m_page->scrollView()->setKeyboardDismissMode(ui::KeyboardDismissMode::OnDrag);
    loadBody(fiveRows("",
        "sv.appendChild(document.createElement('focus-probe', { id: 'field', style: 'height: 40px' }));"));
    EXPECT_EQ(scroll()->keyboardDismissMode(), ui::KeyboardDismissMode::OnDrag);
    auto field = component("field")->view();
    // The mode is now set on the inner scroll view itself. "None" comes last since it leaves the
    // field focused; the fixture's destructor clears that up.
    for (auto mode : { ui::KeyboardDismissMode::OnDrag, ui::KeyboardDismissMode::None }) {
        SCOPED_TRACE(mode == ui::KeyboardDismissMode::OnDrag ? "on drag" : "none");
        scroll()->setKeyboardDismissMode(mode);
        ASSERT_TRUE(field->becomeFirstResponder());
        ui::Keyboard::shared().inputDidBecomeFirstResponder(*field); // as a text input does
        ASSERT_TRUE(ui::Keyboard::shared().isVisible());
        scroll()->fingerDown();
        scroll()->dragBegan();
        scroll()->dragMoved({ 0, -30 });
        scroll()->dragEnded({ 0, 0 });
        m_clock.advance(1);
        bool stays = mode == ui::KeyboardDismissMode::None;
        // The keyboard asks the field to resign (a text input then takes the keyboard down).
        EXPECT_EQ(field->isFirstResponder(), stays);
        // The probe's view doesn't report losing the focus, so the keyboard is told here, or it
        // would still count the field as its input in the next round.
        ui::Keyboard::shared().inputDidResignFirstResponder(*field);
    }
}

// In a horizontal scroll-view a member with a left offset pins at the visible left edge.
TEST_F(ScrollComponentsTest, AStickyChildOfAHorizontalScrollViewPinsAtTheLeft)
{
    inWindow();
    loadBody(R"(
        var sv = document.createElement('scroll-view', { id: 'sv', 'scroll-x': 'true',
            style: 'height: 100px; flex-direction: row' });
        sv.appendChild(document.createElement('view', { style: 'width: 200px; height: 100px' }));
        sv.appendChild(watch(document.createElement('view', { id: 'st',
            style: 'position: sticky; left: 10px; width: 50px; height: 100px' }), ['scroll']));
        for (var i = 0; i < 4; i++)
            sv.appendChild(document.createElement('view', { style: 'width: 200px; height: 100px' }));
        body.appendChild(sv);)");
    auto sticky = component("st");
    ASSERT_EQ(sticky->calculatedFrame(), ui::Rect(200, 0, 50, 100));
    struct Case {
        double offset;
        double viewX;
        const char* detail;
    };
    // The element rests at x 200 and keeps 10 points from the edge, so it pins from offset 200 -
    // 10 = 190. There its view is still at 200, and isFixed alone shows the change. At 450 the
    // view is at 450 + 10 = 460. Unpinned, scrollLeft is the distance to the edge, such as 200 -
    // 150 = 50.
    const Case cases[] = {
        { 100, 200, R"({"isFixed":false,"scrollLeft":100})" },
        { 190, 200, R"({"isFixed":true,"scrollLeft":10})" },
        { 450, 460, R"({"isFixed":true,"scrollLeft":10})" },
        { 150, 200, R"({"isFixed":false,"scrollLeft":50})" },
    };
    for (const auto& entry : cases) {
        clearEvents();
        scroll()->setContentOffset({ entry.offset, 0 });
        EXPECT_EQ(sticky->view()->frame().origin.x, entry.viewX) << entry.offset;
        EXPECT_EQ(sticky->view()->frame().origin.y, 0) << entry.offset;
        EXPECT_EQ(events(), std::string(R"([["st","scroll",)") + entry.detail + "]]") << entry.offset;
    }
}
