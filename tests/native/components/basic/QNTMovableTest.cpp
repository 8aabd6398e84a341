#include "native/components/basic/QNTMovableAreaComponent.h"
#include "native/components/basic/QNTMovableViewComponent.h"
#include "tests/native/components/ComponentPageTest.h"

#include "platform/base/Limits.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <string>

namespace {

// A movable view "v" in the movable area "a" at the page's top-left corner, in a window, driven by
// finger paths on the manual clock. The page script records "change", "scale", "htouchmove" and
// "vtouchmove" of the view.
class MovableTest : public xqtest::ComponentPageTest {
protected:
    ~MovableTest() override
    {
        m_page.reset();
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
    }
    void loadMovable(const std::string& viewAttributes, const std::string& areaSize = "300px",
        const std::string& viewSize = "100px", const std::string& areaAttributes = "")
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody("els.a = document.createElement('movable-area', { id: 'a', style: 'width: " + areaSize
            + "; height: " + areaSize + "'" + areaAttributes
            + " });\n"
              "els.v = watch(document.createElement('movable-view', { id: 'v', style: 'width: "
            + viewSize + "; height: " + viewSize + "; background-color: #ff0000'" + viewAttributes
            + " }), ['change', 'scale', 'htouchmove', 'vtouchmove']);\n"
              "els.a.appendChild(els.v); body.appendChild(els.a);");
        frame();
    }
    std::shared_ptr<QNTMovableViewComponent> movable()
    {
        return std::dynamic_pointer_cast<QNTMovableViewComponent>(component("v"));
    }
    ui::Rect viewFrame() { return movable()->view()->frame(); }
    // A point of the area in window coordinates.
    ui::Point inArea(double x, double y)
    {
        return ui::TouchScript::pointIn(*component("a")->view(), { x, y });
    }
    // The last recorded event of that name: its detail as JSON, or "none".
    std::string last(const std::string& name)
    {
        return eval("(function () { var d = 'none'; events.forEach(function (e) { if (e[1] === '" + name
            + "') d = JSON.stringify(e[2]); }); return d; })()")
            .get<std::string>();
    }
    // The same, parsed (null for none).
    base::Value detail(const std::string& name)
    {
        std::string text = last(name);
        return text == "none" ? base::Value() : base::Value::parse(text);
    }
    int count(const std::string& name)
    {
        return eval("events.filter(function (e) { return e[1] === '" + name + "'; }).length").get<int>();
    }

    std::shared_ptr<ui::Window> m_window;
};

TEST_F(MovableTest, FollowsTheFingerOnlyAlongItsDirection)
{
    loadMovable("");
    ASSERT_EQ(viewFrame(), ui::Rect(0, 0, 100, 100));
    ASSERT_TRUE(movable()->pan()) << "a view inside a movable area can be dragged";
    // "direction" none by default: a drag does nothing.
    ui::TouchScript(m_window).drag(inArea(50, 50), inArea(150, 150), 0.5).wait(0.5);
    frame();
    EXPECT_EQ(viewFrame(), ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(events(), "[]");

    struct Case {
        const char* direction;
        bool movesX, movesY;
    } cases[] = { { "all", true, true }, { "horizontal", true, false }, { "vertical", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        eval(std::string("els.v.setAttribute('animation', 'false'); els.v.setAttribute('direction', 'all');"
                         " els.v.setAttribute('x', '0'); els.v.setAttribute('y', '0');"
                         " els.v.setAttribute('direction', '")
            + c.direction + "')");
        frame();
        ASSERT_EQ(viewFrame().origin, ui::Point(0, 0));
        clearEvents();
        // Down at (50, 50), 100 points to the right and 80 down in 10 steps; the recogniser begins
        // after its first 10 points, which the view does not follow.
        ui::TouchScript script(m_window);
        script.down(inArea(50, 50)).moveTo(inArea(150, 130), 0.5, 10);
        ui::Point moved = viewFrame().origin;
        EXPECT_EQ(moved.x > 80 && moved.x < 100, c.movesX) << moved.x;
        EXPECT_EQ(moved.y > 60 && moved.y < 80, c.movesY) << moved.y;
        EXPECT_EQ(moved.x == 0, !c.movesX);
        EXPECT_EQ(moved.y == 0, !c.movesY);
        EXPECT_NE(last("change").find("\"source\":\"touch\""), std::string::npos) << last("change");
        // A drag that starts mainly horizontal reports horizontal steps only.
        EXPECT_EQ(count("vtouchmove"), 0);
        EXPECT_EQ(count("htouchmove") > 0, c.movesX);
        script.up().wait(0.5);
        frame();
        // Released inside the area: it stays, "change" from "out-of-bounds" at the same place.
        EXPECT_EQ(viewFrame().origin, moved);
        base::Value released = detail("change");
        EXPECT_EQ(released["source"], "out-of-bounds");
        EXPECT_DOUBLE_EQ(released["x"].get<double>(), moved.x);
        EXPECT_DOUBLE_EQ(released["y"].get<double>(), moved.y);
    }
}

TEST_F(MovableTest, KeepsInsideTheAreaWithoutOutOfBounds)
{
    loadMovable(", direction: 'all'");
    ui::TouchScript script(m_window);
    // 150 points right: the steps past x = 200 would leave the area and are not taken.
    script.down(inArea(50, 50)).moveTo(inArea(300, 50), 0.5, 25);
    ui::Rect dragged = viewFrame();
    EXPECT_GE(dragged.origin.x, 180);
    EXPECT_LE(dragged.origin.x, 200) << "never past the edge";
    EXPECT_EQ(dragged.origin.y, 0);
    EXPECT_EQ(last("change").find("touch-out-of-bounds"), std::string::npos);
    script.up().wait(0.5);
    frame();
    EXPECT_EQ(viewFrame(), dragged);
    EXPECT_NE(last("change").find("\"source\":\"out-of-bounds\""), std::string::npos);

    // A view larger than its area moves only between W - w and 0.
    loadMovable(", direction: 'horizontal'", "300px", "400px");
    ui::TouchScript(m_window)
        .down(inArea(150, 150))
        .moveTo(inArea(100, 150), 0.2, 10)
        .moveTo(inArea(0, 150), 0.5, 10)
        .up()
        .wait(0.5);
    frame();
    EXPECT_LE(viewFrame().origin.x, 0);
    EXPECT_GE(viewFrame().origin.x, -100);
    EXPECT_LT(viewFrame().origin.x, -50);
}

TEST_F(MovableTest, OutOfBoundsResistsAndIsPulledBackWithDamping)
{
    struct Case {
        const char* damping;
        double duration;
    } cases[] = { { "20", 0.25 }, { "40", 0.125 }, { "10", 0.25 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damping);
        loadMovable(
            std::string(", direction: 'horizontal', 'out-of-bounds': 'true', damping: '") + c.damping + "'");
        ui::TouchScript script(m_window);
        // To x = 200 (the edge), then 50 points further: only 2 of them are taken.
        script.down(inArea(20, 50)).moveTo(inArea(30, 50), 0.1, 1).moveTo(inArea(230, 50), 0.5, 20);
        ASSERT_NEAR(viewFrame().origin.x, 200, 0.001);
        script.moveTo(inArea(280, 50), 0.5, 10);
        EXPECT_NEAR(viewFrame().origin.x, 202, 0.001);
        EXPECT_NE(last("change").find("\"source\":\"touch-out-of-bounds\""), std::string::npos);
        script.up();
        EXPECT_EQ(last("change"), "{\"source\":\"out-of-bounds\",\"x\":200,\"y\":0}");
        // The pull-back plays in the damping's time.
        auto layer = movable()->view()->layer();
        script.wait(c.duration * 0.8);
        EXPECT_GT(layer->presentation().position.x, 250.001) << "still on its way";
        script.wait(c.duration * 0.2 + 0.01);
        EXPECT_NEAR(layer->presentation().position.x, 250, 0.001);
        EXPECT_EQ(viewFrame().origin.x, 200);
    }
}

TEST_F(MovableTest, InertiaGlidesOnSlowedByFriction)
{
    // 50-point view in a 500-point area, "friction" 2.
    loadMovable(", direction: 'horizontal', inertia: 'true', friction: '2'", "500px", "50px");
    // 1000 points per second at the lift: 187.5 points further (250 - 62.5).
    ui::TouchScript script(m_window);
    script.down(inArea(25, 25)).moveTo(inArea(45, 25), 0.1, 2).moveTo(inArea(145, 25), 0.1, 10);
    double released = viewFrame().origin.x;
    script.up();
    EXPECT_NEAR(viewFrame().origin.x, released + 187.5, 1);
    EXPECT_NE(last("change").find("\"source\":\"friction\""), std::string::npos) << last("change");
    script.wait(0.5);

    // 100 points per second: no glide.
    script.down(inArea(released + 200, 25))
        .moveTo(inArea(released + 220, 25), 0.2, 2)
        .moveTo(inArea(released + 230, 25), 0.1, 10);
    double slow = viewFrame().origin.x;
    script.up().wait(0.5);
    EXPECT_NEAR(viewFrame().origin.x, slow, 0.001);

    // A throw towards the edge stops at the edge.
    script.down(inArea(slow + 25, 25))
        .moveTo(inArea(slow + 45, 25), 0.1, 2)
        .moveTo(inArea(slow + 145, 25), 0.05, 10);
    script.up().wait(0.5);
    EXPECT_EQ(viewFrame().origin.x, 450);
}

TEST_F(MovableTest, PinchScalesWithinTheLimitsAndReportsScale)
{
    loadMovable(", direction: 'all', scale: 'true', x: '100', y: '100'", "375px");
    ASSERT_EQ(viewFrame(), ui::Rect(100, 100, 100, 100));
    ASSERT_TRUE(movable()->pinch());
    ui::TouchScript(m_window).pinch(inArea(150, 150), 40, 80, 0.5).wait(0.5);
    frame();
    EXPECT_NEAR(movable()->scaleValue(), 2, 0.001);
    EXPECT_NEAR(viewFrame().size.width, 200, 0.01);
    EXPECT_NEAR(viewFrame().origin.x, 50, 0.01) << "about its centre";
    EXPECT_GT(count("scale"), 1);
    base::Value scaled = detail("scale");
    EXPECT_NEAR(scaled["scale"].get<double>(), 2, 1e-9);
    EXPECT_NEAR(scaled["x"].get<double>(), 50, 1e-9);
    EXPECT_NEAR(scaled["y"].get<double>(), 50, 1e-9);

    // Past "scale-max" the steps are ignored.
    eval("els.v.setAttribute('scale-max', '3')");
    ui::TouchScript(m_window).pinch(inArea(150, 150), 40, 100, 0.5).wait(0.5);
    EXPECT_LE(movable()->scaleValue(), 3);
    EXPECT_GT(movable()->scaleValue(), 2.5);

    // "scale-value" beyond the limits scales to the nearest limit, which the next pinch goes on from.
    eval("els.v.setAttribute('animation', 'false'); els.v.setAttribute('scale-value', '20')");
    EXPECT_NEAR(movable()->view()->transform().a, 3, 0.001);
    EXPECT_NEAR(movable()->scaleValue(), 3, 0.001);
}

// Page numbers of every size for the position, the scale and its limits, the damping and the
// friction: the view keeps a finite frame and centre, the page reads finite positions back and
// goes on answering, and a sound value afterwards places the view where it says.
TEST_F(MovableTest, NumbersOfAnySizeKeepTheViewFiniteAndInPlace)
{
    loadMovable(", direction: 'all', scale: 'true', animation: 'false'", "375px");
    ASSERT_EQ(viewFrame(), ui::Rect(0, 0, 100, 100));
    const char* values[] = { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39", "1e300", "1e307", "'1e19'",
        "'1e39px'", "'-1e39rpx'", "'1e999'" };
    const char* names[] = { "scale-min", "scale-max", "damping", "friction", "scale-value", "x", "y" };
    for (const char* value : values) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + " = " + value);
            clearEvents();
            eval(std::string("els.v.setAttribute('") + name + "', " + value + ")");
            frame();
            ui::TouchScript(m_window).wait(0.5);
            ui::Rect shown = viewFrame();
            ui::Point center = movable()->view()->center();
            ASSERT_TRUE(std::isfinite(shown.origin.x) && std::isfinite(shown.origin.y)
                && std::isfinite(shown.size.width) && std::isfinite(shown.size.height))
                << shown.origin.x << " " << shown.origin.y << " " << shown.size.width;
            ASSERT_TRUE(std::isfinite(center.x) && std::isfinite(center.y));
            ASSERT_EQ(eval("JSON.stringify(events).indexOf('null')"), -1) << events();
            ASSERT_EQ(eval("1 + 1"), 2);
        }
        // Sound values put it back: limits, scale, then the position.
        eval("els.v.setAttribute('scale-min', '0.5'); els.v.setAttribute('scale-max', '10');"
             " els.v.setAttribute('scale-value', '1'); els.v.setAttribute('x', '10');"
             " els.v.setAttribute('y', '20px')");
        frame();
        ui::TouchScript(m_window).wait(0.5);
        EXPECT_NEAR(movable()->view()->transform().a, 1, 1e-9) << value;
        EXPECT_EQ(viewFrame(), ui::Rect(10, 20, 100, 100)) << value;
    }
    // A huge scale is the view's own largest; a huge position the engine's farthest coordinate.
    eval("els.v.setAttribute('scale-value', 1e307)");
    EXPECT_NEAR(movable()->view()->transform().a, 10, 1e-9);
    EXPECT_NEAR(movable()->scaleValue(), 10, 1e-9);
    eval("els.v.setAttribute('scale-value', '1'); els.v.setAttribute('x', 1e39)");
    ui::TouchScript(m_window).wait(0.5);
    EXPECT_NEAR(detail("change")["x"].get<double>(), base::limits::maxLength, 1e-6);
}

TEST_F(MovableTest, PinchOnTheAreaScalesEveryChild)
{
    loadMovable(", x: '100', y: '100'", "375px", "100px", ", 'scale-area': 'true'");
    ASSERT_FALSE(movable()->pinch()) << "the view's own scaling stays off";
    ui::TouchScript(m_window).pinch(inArea(300, 300), 40, 60, 0.5).wait(0.5);
    EXPECT_NEAR(movable()->scaleValue(), 1.5, 0.001);
    EXPECT_NEAR(movable()->view()->transform().a, 1.5, 0.001);
}

TEST_F(MovableTest, PositionAndScaleSetBeforeTheFirstLayoutApplyAfterIt)
{
    loadMovable(", direction: 'all', 'scale-value': '2', x: '50px', y: '60'", "375px");
    EXPECT_NEAR(movable()->view()->transform().a, 2, 0.001);
    EXPECT_EQ(viewFrame().origin, ui::Point(50, 60))
        << "applied at once after the layout, then clamped inside";
    EXPECT_NE(events().find("[\"v\",\"change\",{\"source\":\"\",\"x\":50,\"y\":60}]"), std::string::npos)
        << events();
    // Later changes animate with the damping's time and report the empty source.
    clearEvents();
    eval("els.v.setAttribute('x', '120')");
    EXPECT_EQ(last("change"), "{\"source\":\"\",\"x\":120,\"y\":60}");
    ui::TouchScript(m_window).wait(0.3);
    EXPECT_EQ(viewFrame().origin, ui::Point(120, 60));
    // "direction" limits the axes that "x" and "y" move.
    eval("els.v.setAttribute('direction', 'vertical'); els.v.setAttribute('x', '0'); els.v.setAttribute('y', "
         "'10')");
    ui::TouchScript(m_window).wait(0.3);
    EXPECT_EQ(viewFrame().origin, ui::Point(120, 10));
}

} // namespace
