// Touches on a native page, synthesised on the manual clock through a real window: the events
// that reach the page script and the active state they show.
#include "native/core/QNTTouchHandler.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTPageView.h"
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
