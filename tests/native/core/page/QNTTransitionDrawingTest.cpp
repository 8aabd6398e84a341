// Transitions of what a component draws: its background (through the "background" shorthand,
// "all" or the colour), its border (shorthand, colour, width) and its box shadow (colour and
// offset) play on the run loop's clock, as the rendered page shows half way and at the end.
#include "native/core/QNTComponent.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

#include <string>

using xqtest::NativePageTest;

namespace {

// One box of the page (40 x 40 at (20, 20 + 60 n)): its style before and after the change, the
// transition both carry, and a point (relative to the box) with the colour drawn there at the
// start, half way and at the end.
struct CorestyleTransitionCase {
    // Names the row in failure messages, since one test walks through the whole table.
    const char* label;
    // Runs for 1 s at linear pace in each row, so half way in time is also half way in value.
    const char* transition;
    const char* from;
    const char* to;
    // May lie past the 40 px box: the shadow rows sample x = 45, 50 and 65, where the box itself
    // no longer covers the shadow.
    ui::Point at;
    const char* start;
    const char* halfWay;
    const char* end;
};

} // namespace

class CorestyleTransitionDrawingTest : public NativePageTest { };

// Puts one box per row on a single page, changes them together and renders the page at three
// moments, so one run of the clock serves the whole table.
TEST_F(CorestyleTransitionDrawingTest, BackgroundBorderAndShadowTransitionsAreDrawnHalfWay)
{
    // The points are chosen from the geometry. At x = 7 the 2px border has not arrived and the
    // 12px one has, so the colour goes from white to black and the mean, #808080, is expected
    // between. A shadow moving from 0 to 40px covers x = 20 to 60 half way and 40 to 80 at the
    // end: x = 65 is still white half way, while x = 45 is already red.
    const CorestyleTransitionCase cases[] = {
        { "background shorthand, plain box", "background 1s linear", "background-color: #ff0000",
            "background-color: #0000ff", { 20, 20 }, "#ff0000", "#800080", "#0000ff" },
        { "all, plain box", "all 1s linear", "background: #ff0000", "background: #0000ff", { 20, 20 }, "#ff0000",
            "#800080", "#0000ff" },
        { "background colour, framed box", "background-color 1s linear",
            "border: 4px solid #000000; background-color: #ff0000",
            "border: 4px solid #000000; background-color: #0000ff", { 20, 20 }, "#ff0000", "#800080", "#0000ff" },
        { "border shorthand", "border 1s linear", "border: 8px solid #ff0000", "border: 8px solid #0000ff",
            { 3, 20 }, "#ff0000", "#800080", "#0000ff" },
        { "border colour", "border-color 1s linear", "border: 8px solid #ff0000",
            "border: 8px solid #ff0000; border-color: #0000ff", { 3, 20 }, "#ff0000", "#800080", "#0000ff" },
        { "border width", "border-width 1s linear", "border: 2px solid #000000; background-color: #ffffff",
            "border: 12px solid #000000; background-color: #ffffff", { 7, 20 }, "#ffffff", "#808080",
            "#000000" },
        { "shadow colour", "box-shadow 1s linear", "background-color: #00ff00; box-shadow: 20px 0px #ff0000",
            "background-color: #00ff00; box-shadow: 20px 0px #0000ff", { 50, 20 }, "#ff0000", "#800080", "#0000ff" },
        { "shadow offset", "box-shadow 1s linear", "background-color: #00ff00; box-shadow: 0px 0px #ff0000", "background-color: #00ff00; box-shadow: 40px 0px #ff0000",
            { 65, 20 }, "#ffffff", "#ffffff", "#ff0000" },
        { "shadow offset half way", "box-shadow 1s linear", "background-color: #00ff00; box-shadow: 0px 0px #ff0000",
            "background-color: #00ff00; box-shadow: 40px 0px #ff0000", { 45, 20 }, "#ffffff", "#ff0000", "#ff0000" },
    };
    // Boxes are 40 px high and 60 px apart, so row 8 ends at 20 + 480 + 40 = 540, inside the 600
    // px body.
    auto place = [](size_t n) {
        return "position: absolute; left: 20px; top: " + std::to_string(20 + 60 * n)
            + "px; width: 40px; height: 40px; ";
    };
    // The boxes are kept on window so that the later eval calls can reach them by index.
    std::string script = R"(page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #ffffff' });
    window.boxes = [];
)";
    for (size_t n = 0; n < std::size(cases); ++n) {
        script += "    boxes.push(document.createElement('view', { id: 'box" + std::to_string(n) + "', style: '"
            + place(n) + "transition: " + cases[n].transition + "; " + cases[n].from + "' }));\n";
    }
    load(script + "    boxes.forEach(function (box) { body.appendChild(box); });\n"
                  "    document.contentLoaded();\n});\n");
    // The message is built only when the assertion fails, so an empty list is never indexed.
    ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    frame();
    auto drawnAt = [&](const ui::Image& image, size_t n) {
        return xqtest::colourAt(image, 20 + cases[n].at.x, 20 + 60.0 * n + cases[n].at.y);
    };
    // The member pointer selects the column to compare. A failed ASSERT here leaves the lambda,
    // not the test, so the later moments are still checked.
    auto check = [&](const char* moment, const char* CorestyleTransitionCase::*expected) {
        auto image = ui::Renderer::render(*m_page->pageView(), 1);
        ASSERT_TRUE(image) << moment;
        for (size_t n = 0; n < std::size(cases); ++n) {
            std::string drawn = drawnAt(*image, n);
            EXPECT_TRUE(xqtest::colourNear(drawn, cases[n].*expected, 12))
                << cases[n].label << " at " << moment << ": " << drawn << " for " << cases[n].*expected;
        }
    };
    check("the start", &CorestyleTransitionCase::start);

    for (size_t n = 0; n < std::size(cases); ++n) {
        // Placement and transition are given again, so that the two styles of a box differ just in
        // the row's own properties.
        eval("boxes[" + std::to_string(n) + "].setStyle('" + place(n) + "transition: " + cases[n].transition
            + "; " + cases[n].to + "')");
    }
    frame(); // drawn backgrounds draw again on the next turn
    // The subtraction allows for the 1/60 s of the frame above, which puts the clock at 0.5 s of
    // the 1 s transitions.
    m_clock.advance(0.5 - 1.0 / 60);
    check("half way", &CorestyleTransitionCase::halfWay);
    std::string path = std::string(XQ_BINARY_DIR) + "/native-drawing-transitions-half-way.png";
    // Written at twice the size for looking at; the clock has not moved since the half way check.
    EXPECT_TRUE(ui::Renderer::writePNG(*m_page->pageView(), path, 2)) << path;

    // 0.5 + 0.6 = 1.1 s, past the end of the transitions.
    m_clock.advance(0.6);
    frame();
    check("the end", &CorestyleTransitionCase::end);
    // The right final colour is not enough: a finished transition must also leave no animation
    // running on the layer.
    for (size_t n = 0; n < std::size(cases); ++n)
        EXPECT_FALSE(component("box" + std::to_string(n))->view()->layer()->hasRunningAnimations()) << cases[n].label;
}
