// Touches on a native page, synthesised on the manual clock through a real window: the events
// that reach the page script and the active state they show.
#include "native/core/QNTTouchHandler.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTPageView.h"
#include "native/core/css/QNTStyleManager.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

using xqtest::NativePageTest;

namespace {

// body 375 x 2000 (taller than the page: it scrolls), a row of box (200 x 1900, listening to
// every touch event; window point (100, 100) lies on it, scrolled or not) and "pressable"
// (100 x 100, with only an active style).
const char* touchPage = R"(
document.addStyleSheet('#pressable:active { opacity: 0.5; }');
page.onStart(function () {
    var body = document.createElement('body',
        { style: 'width: 375px; height: 2000px; flex-direction: row; align-items: flex-start' });
    window.box = document.createElement('view', { id: 'box', style: 'width: 200px; height: 1900px' });
    var pressable = document.createElement('view', { id: 'pressable', style: 'width: 100px; height: 100px' });
    body.appendChild(box);
    body.appendChild(pressable);
    window.log = [];
    window.records = [];
    ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'click', 'longpress'].forEach(function (name) {
        box.addEventListener(name, function (event) {
            if (name !== 'touchmove')
                log.push(name);
            records.push(event);
        });
    });
    document.contentLoaded();
});
)";

} // namespace

class TouchHandlerTest : public NativePageTest {
protected:
    void SetUp() override
    {
        load(touchPage);
        m_window = ui::Window::create(ui::Rect(0, 0, 375, 600));
        m_window->addSubview(m_page->pageView());
        m_window->makeKeyAndVisible();
        frame();
        m_script = std::make_unique<ui::TouchScript>(m_window);
    }

    std::vector<std::string> takeLog()
    {
        std::vector<std::string> names;
        for (const auto& name : eval("log.splice(0)"))
            names.push_back(name.get<std::string>());
        return names;
    }
    static constexpr ui::Point onBox { 100, 100 };

    std::shared_ptr<ui::Window> m_window;
    std::unique_ptr<ui::TouchScript> m_script;
};

TEST_F(TouchHandlerTest, ATapFiresStartEndAndClickWithTouchRecords)
{
    m_script->tap(onBox);
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchend", "click" }));
    base::Value click = eval("records[records.length - 1]");
    ASSERT_TRUE(click.is_object());
    EXPECT_EQ(click["touches"].size(), 1u);
    EXPECT_EQ(click["touches"][0]["identifier"], 0);
    EXPECT_EQ(click["touches"][0]["pageX"], 100);
    EXPECT_EQ(click["touches"][0]["pageY"], 100);
    EXPECT_EQ(click["touches"][0]["clientY"], 100);
    EXPECT_EQ(click["changedTouches"], click["touches"]);
    EXPECT_EQ(click["detail"]["x"], 100);
}

TEST_F(TouchHandlerTest, HoldingHalfASecondIsALongPressAndNoClick)
{
    m_script->down(onBox).wait(0.55).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "longpress", "touchend" }));

    // Moving more than 10 points before the half second cancels the long press; the finger is
    // still inside, so the tap still clicks.
    ui::Point start = onBox;
    m_script->down(start).wait(0.1).move(start + ui::Point { 11, 0 }).wait(0.5).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchend", "click" }));
    // 10 points is allowed (sideways: the page scrolls only up and down).
    m_script->down(start).wait(0.1).move(start + ui::Point { 10, 0 }).wait(0.5).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "longpress", "touchend" }));
    // A finger that starts the page scrolling is no long press.
    m_script->down(start).wait(0.1).move(start + ui::Point { 0, 30 }).wait(0.5).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchcancel" }));
}

TEST_F(TouchHandlerTest, AFingerThatLeavesTheViewDoesNotClickUnlessItComesBack)
{
    ui::Point start = onBox;
    m_script->down(start).move({ 350, 100 }).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchend" }));
    m_script->down(start).move({ 350, 100 }).move(start).up();
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchend", "click" }));
}

// The active state shows while a finger is down, even on a component nobody listens to.
TEST_F(TouchHandlerTest, TheActiveStateShowsWhileTheFingerIsDown)
{
    auto pressable = component("pressable");
    ASSERT_TRUE(pressable->touchGesture());
    m_script->down(ui::TouchScript::centerOf(*pressable->view()));
    EXPECT_EQ(pressable->_state(), QNTStyleCascade::Active);
    EXPECT_DOUBLE_EQ(pressable->view()->alpha(), 0.5);
    m_script->up();
    EXPECT_EQ(pressable->_state(), QNTStyleCascade::Normal);
    EXPECT_DOUBLE_EQ(pressable->view()->alpha(), 1);

    // A disabled component takes no touches.
    auto box = component("box");
    box->_setState(QNTStyleCascade::Disabled);
    m_script->tap(onBox);
    EXPECT_TRUE(takeLog().empty());
}

// A tap that stops a decelerating page gives no events; a touch the scroll takes away gives no
// click, and an ordinary tap no "touchcancel".
TEST_F(TouchHandlerTest, ATapDuringDecelerationGivesNoClick)
{
    auto scroll = m_page->scrollView();
    m_script->drag({ 100, 400 }, { 100, 100 }, 0.08, 8);
    ASSERT_TRUE(scroll->isDecelerating());
    takeLog();
    m_script->tap({ 100, 300 });
    EXPECT_TRUE(takeLog().empty());

    m_script->wait(5); // let it come to rest
    ASSERT_FALSE(scroll->isDecelerating());
    m_script->down({ 100, 450 }).moveTo({ 100, 250 }, 0.2, 10).up();
    auto log = takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "touchstart");
    EXPECT_EQ(std::count(log.begin(), log.end(), "click"), 0);
    EXPECT_LE(std::count(log.begin(), log.end(), "touchcancel"), 1);
    m_script->wait(5);

    m_script->tap({ 100, 300 });
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "touchstart", "touchend", "click" }));
}

// A page's listeners wait with its creates and appends: a page of 1,000 components, each with an
// id and a click listener of its own, reaches the engine in a few batches of one size (about 21,000
// numbers; no listen hook called on its own, and what is left goes at contentLoaded), and a tap on
// any of them still clicks that one. Their ids name no rule but one: components
// of the same class and inline style (20 classes, 50 styles: 100 pairs) share their first styling.
class ManyListenersTest : public NativePageTest {};

TEST_F(ManyListenersTest, AThousandListenersReachTheEngineInAFewBatchesAndAllFire)
{
    load(R"(
var classes = '#c7 { color: red; }';
for (var k = 0; k < 20; k++)
    classes += ' .k' + k + ' { color: #0000' + (10 + k) + '; }';
document.addStyleSheet(classes);
var batches = 0, listens = 0;
var batch = native_hooks.$batch;
native_hooks.$batch = function () { batches++; return batch.apply(this, arguments); };
var listen = native_hooks.listen;
native_hooks.listen = function () { listens++; return listen.apply(this, arguments); };
page.onStart(function () {
    batches = 0;
    var body = document.createElement('body', { style:
        'width: 375px; height: 600px; flex-direction: row; flex-wrap: wrap; align-content: flex-start' });
    window.clicked = [];
    function onClick(event) { clicked.push(event.target.id); }
    for (var i = 0; i < 1000; i++) {
        var cell = document.createElement('view', { id: 'c' + i, 'class': 'k' + (i % 20),
            style: 'width: 15px; height: 15px; border-radius: ' + (i % 50) + 'px' });
        cell.addEventListener('click', onClick);
        body.appendChild(cell);
    }
    window.batchesBeforeLoaded = batches;
    document.contentLoaded();
    window.batchesAtLoaded = batches;
});
)");
    EXPECT_GE(eval("batchesBeforeLoaded").get<int>(), 1);
    EXPECT_LE(eval("batchesAtLoaded").get<int>(), 7);
    EXPECT_EQ(eval("batchesAtLoaded").get<int>() - eval("batchesBeforeLoaded").get<int>(), 1);
    EXPECT_EQ(eval("listens"), 0);
    ASSERT_EQ(body()->subcomponents().size(), 1000u);
    // The body, the 100 pairs and "c7".
    EXPECT_EQ(m_page->styleManager().firstStyleCounts().made, 102u);
    EXPECT_EQ(m_page->styleManager().firstStyleCounts().hits, 899u);

    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    frame();
    ui::TouchScript script(window);
    for (int i = 0; i < 1000; ++i)
        script.tap({ (i % 25) * 15 + 7.5, (i / 25) * 15 + 7.5 });
    base::Value clicked = eval("clicked");
    ASSERT_EQ(clicked.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(clicked[i], "c" + std::to_string(i)) << i;
}

// A page of 2,000 distinct inline texts, more than the kept first stylings hold: components made
// later with the 1,000 most recent texts find theirs kept (nothing is emptied wholesale).
class ManyStylesTest : public NativePageTest {};

TEST_F(ManyStylesTest, ThousandsOfDistinctInlineTextsKeepHittingForTheRecentOnes)
{
    load(R"(
page.onStart(function () {
    window.body = document.createElement('body', {});
    window.addCells = function (from, to) {
        for (var i = from; i < to; i++)
            body.appendChild(document.createElement('view', { style: 'height: ' + i + 'px; flex-shrink: 0' }));
    };
    addCells(0, 2000);
    document.contentLoaded();
});
)");
    ASSERT_EQ(body()->subcomponents().size(), 2000u);
    auto before = m_page->styleManager().firstStyleCounts();
    eval("addCells(1000, 2000)");
    frame();
    ASSERT_EQ(body()->subcomponents().size(), 3000u);
    auto after = m_page->styleManager().firstStyleCounts();
    EXPECT_EQ(after.hits - before.hits, 1000u);
    EXPECT_EQ(after.made, before.made);
    EXPECT_EQ(body()->subcomponents()[2999]->view()->frame().size.height, 1999);
}

// A listener that changes the component's listeners while the tap it hears goes on: what it puts
// on hears the rest of that tap, what it takes off does not, as a page's listeners would. Two taps
// in each case: the second shows the listeners the first one left.
struct TouchListenerChangeCase {
    const char* what;
    // Statements on `target`, whose `note(name)` handlers push the event's name.
    const char* listeners;
    std::vector<std::string> firstTap;
    std::vector<std::string> secondTap;
    bool handlerStays;
};

class TouchListenerChangeTest : public NativePageTest { };

TEST_F(TouchListenerChangeTest, ListenersChangedDuringATapActForTheRestOfIt)
{
    const std::vector<TouchListenerChangeCase> cases = {
        { "touchend takes itself off, puts touchend and click on",
            "var first = function () { note('touchend'); target.removeEventListener('touchend', first);"
            " target.addEventListener('touchend', noting('touchend'));"
            " target.addEventListener('click', noting('click')); };"
            " target.addEventListener('touchend', first);",
            { "touchend", "click" }, { "touchend", "click" }, true },
        { "the only touchstart takes itself off and puts click on",
            "var first = function () { note('touchstart'); target.removeEventListener('touchstart', first);"
            " target.addEventListener('click', noting('click')); };"
            " target.addEventListener('touchstart', first);",
            { "touchstart", "click" }, { "click" }, true },
        { "touchend takes itself and click off",
            "var click = noting('click');"
            " var first = function () { note('touchend'); target.removeEventListener('touchend', first);"
            " target.removeEventListener('click', click); };"
            " target.addEventListener('touchend', first); target.addEventListener('click', click);",
            { "touchend" }, {}, false },
        { "click takes itself off",
            "var first = function () { note('click'); target.removeEventListener('click', first); };"
            " target.addEventListener('click', first);",
            { "click" }, {}, false },
        { "touchstart puts touchend on",
            "target.addEventListener('touchstart', function () { note('touchstart');"
            " if (!window.added) { window.added = true; target.addEventListener('touchend', "
            "noting('touchend')); } });",
            { "touchstart", "touchend" }, { "touchstart", "touchend" }, true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        makePage();
        load(std::string(R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    window.target = document.createElement('view', { id: 'target', style: 'width: 200px; height: 200px' });
    body.appendChild(target);
    window.log = [];
    window.note = function (name) { log.push(name); };
    window.noting = function (name) { return function () { note(name); }; };
    document.contentLoaded();
)") + entry.listeners
            + "\n});\n");
        auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
        window->addSubview(m_page->pageView());
        window->makeKeyAndVisible();
        frame();
        ui::TouchScript script(window);
        auto takeLog = [&] {
            std::vector<std::string> names;
            for (const auto& name : eval("log.splice(0)"))
                names.push_back(name.get<std::string>());
            return names;
        };
        script.tap({ 100, 100 });
        EXPECT_EQ(takeLog(), entry.firstTap);
        script.tap({ 100, 100 });
        EXPECT_EQ(takeLog(), entry.secondTap);
        // No listener left: the handler has left the view once the tap ended.
        auto target = component("target");
        ASSERT_TRUE(target && target->touchGesture());
        EXPECT_EQ(target->touchGesture()->view() != nullptr, entry.handlerStays);
        window->setHidden(true);
    }
}
