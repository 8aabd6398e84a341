/*
 * Checks how backgrounds, borders and gradients are drawn, partly by reading single pixels of a
 * rendered box and partly by calling the parsing and geometry helpers directly. Rendering is at
 * scale 1, so a probe's coordinates are also points in the box. Tests with a border pass the style
 * to the border information, then to the layer, and render last. Tests with a picture also wait
 * for it to load before they render.
 */
#include "tests/native/core/drawing/DrawingFixture.h"
#include "tests/support/Waiting.h"

#include "native/core/drawing/QNTBorderDrawing.h"
#include "native/core/drawing/QNTGradient.h"

#include <gtest/gtest.h>

#include <cmath>

using xqtest::makeDrawnBox;
using xqtest::renderBox;

namespace {

const ui::PixelRGBA red { 255, 0, 0, 255 };
const ui::PixelRGBA blue { 0, 0, 255, 255 };
const ui::PixelRGBA white { 255, 255, 255, 255 };
// What a pixel reads where nothing was drawn, used to show that a corner is cut off or that a tile
// ends.
const ui::PixelRGBA clear { 0, 0, 0, 0 };

struct Probe {
    int x, y;
    ui::PixelRGBA pixel;
};

// The assertion on the image leaves only this helper, so the calling test carries on with its next
// case. Colours are compared exactly, so a probe must not sit on a pixel that an edge covers only
// in part.
void expectPixels(
    const std::shared_ptr<ui::Image>& image, const std::vector<Probe>& probes, const std::string& label)
{
    ASSERT_TRUE(image) << label;
    for (const Probe& probe : probes) {
        ui::PixelRGBA seen = image->pixel(probe.x, probe.y);
        EXPECT_EQ(seen, probe.pixel) << label << " at (" << probe.x << ", " << probe.y << ") saw "
                                     << int(seen.r) << "," << int(seen.g) << "," << int(seen.b) << ","
                                     << int(seen.a);
    }
}

} // namespace

TEST(QNTBackgroundDrawing, BordersAndRadii)
{
    struct Case {
        const char* name;
        double width, height;
        QNTStyleDictionary style;
        std::vector<Probe> probes;
    };
    // Probes lie close to both sides of an edge. A 1px border fills row 0 and column 0, so (1, 1)
    // is the first white pixel. With a radius of 10 the arc is centred on (10, 10): the far corner
    // of pixel (3, 3) is about 9.9 away and inside, while pixel (0, 0) is wholly outside.
    const Case cases[] = {
        { "solid-red-on-white", 100, 50, { { "border", "1px solid red" }, { "backgroundColor", "white" } },
            { { 0, 0, red }, { 99, 49, red }, { 50, 0, red }, { 0, 25, red }, { 1, 1, white },
                { 50, 25, white }, { 98, 48, white } } },
        { "radius-10", 100, 50, { { "borderRadius", "10px" }, { "backgroundColor", "red" } },
            { { 0, 0, clear }, { 99, 0, clear }, { 0, 49, clear }, { 99, 49, clear }, { 50, 25, red },
                { 10, 0, red }, { 3, 3, red } } },
        // Top red, sides blue, 10 wide: the seams run from the outer to the inner corners.
        { "red-top-blue-sides", 100, 50,
            { { "borderWidth", "10px" }, { "borderStyle", "solid" }, { "borderColor", "red blue" },
                { "backgroundColor", "white" } },
            { { 50, 2, red }, { 7, 3, red }, { 3, 7, blue }, { 92, 3, red }, { 96, 7, blue }, { 2, 25, blue },
                { 97, 25, blue }, { 50, 47, red }, { 50, 25, white } } },
        // Separate horizontal and vertical radii: 10 wide and 5 high at the left, 20 wide at the right.
        { "radii-10-20-over-5", 100, 50,
            { { "borderRadius", "10px 20px / 5px" }, { "backgroundColor", "red" } },
            { { 1, 1, clear }, { 4, 2, red }, { 92, 0, clear }, { 85, 1, red }, { 50, 25, red },
                { 0, 10, red } } },
    };
    for (const auto& entry : cases) {
        auto box = makeDrawnBox(entry.width, entry.height);
        // Border widths and corner radii reach the layer through its border information, so this
        // call must come before rendering. Tests without a border leave it out.
        box.layer->borderInfo().updateWithStyle(entry.style);
        box.layer->applyStyle(entry.style);
        auto image = renderBox(box, entry.name);
        expectPixels(image, entry.probes, entry.name);
    }
}

TEST(QNTBackgroundDrawing, DashedTopRepeatsWithItsPeriod)
{
    auto box = makeDrawnBox(100, 50);
    QNTStyleDictionary style { { "border", "2px dashed red" }, { "backgroundColor", "white" } };
    box.layer->borderInfo().updateWithStyle(style);
    box.layer->applyStyle(style);
    // Along the top, dashes run from x = 1 to 7, 13 to 19 and 25 to 31, with the white background
    // showing in the gaps from 7 to 13 and 19 to 25. The probes fall inside those stretches, away
    // from their ends.
    auto image = renderBox(box, "dashed-2px");
    // Dash and gap are 3 x 2 = 6 points each from the path's start at (1, 1): a period of 12.
    expectPixels(image,
        { { 3, 0, red }, { 5, 1, red }, { 9, 0, white }, { 15, 0, red }, { 21, 0, white }, { 27, 1, red },
            { 50, 25, white } },
        "dashed");
}

TEST(QNTBackgroundDrawing, PlainColourNeedsNoBitmap)
{
    auto box = makeDrawnBox(40, 20);
    box.layer->applyStyle({ { "backgroundColor", "red" } });
    box.layer->displayIfNeeded();
    // The colour is handed to the layer itself, so there are no contents to draw, and with no
    // radius the view needs no mask either.
    EXPECT_FALSE(box.layer->contents());
    ASSERT_TRUE(box.layer->backgroundColor());
    EXPECT_EQ(*box.layer->backgroundColor(), ui::Color(1, 0, 0, 1));
    EXPECT_FALSE(box.view->layer()->mask());
    expectPixels(renderBox(box, "plain-colour"), { { 0, 0, red }, { 39, 19, red } }, "plain");
}

TEST(QNTBackgroundDrawing, LinearGradientToRightIsPurpleInTheMiddle)
{
    auto box = makeDrawnBox(100, 50);
    box.layer->applyStyle({ { "backgroundImage", "linear-gradient(to right, red, blue)" } });
    auto image = renderBox(box, "linear-to-right");
    ASSERT_TRUE(image);
    // The centre of pixel 50 lies at 50.5 of 100, so red is about 126 and blue about 129, both
    // within the tolerance of 4.
    ui::PixelRGBA middle = image->pixel(50, 25);
    EXPECT_NEAR(middle.r, 127, 4);
    EXPECT_EQ(middle.g, 0);
    EXPECT_NEAR(middle.b, 127, 4);
    EXPECT_GT(image->pixel(0, 25).r, 250);
    EXPECT_GT(image->pixel(99, 25).b, 250);
}

TEST(QNTBackgroundDrawing, DashedBorderWithoutTopWidthStillDrawsTheGradient)
{
    auto box = makeDrawnBox(100, 50);
    QNTStyleDictionary style { { "borderStyle", "dashed" }, { "borderTopWidth", "0" },
        { "borderLeftWidth", "2px" }, { "borderColor", "black" },
        { "backgroundImage", "linear-gradient(to right, red, blue)" } };
    // Only the left side is given a width here and the top is explicitly zero. A missing top
    // border must not stop the background from being painted.
    box.layer->borderInfo().updateWithStyle(style);
    box.layer->applyStyle(style);
    auto image = renderBox(box, "dashed-no-top-gradient");
    ASSERT_TRUE(image);
    ui::PixelRGBA middle = image->pixel(50, 25);
    EXPECT_NEAR(middle.r, 127, 4);
    EXPECT_NEAR(middle.b, 127, 4);
    // Full opacity shows that the gradient really covers the middle.
    EXPECT_EQ(middle.a, 255);
}

TEST(QNTBackgroundDrawing, ImageSizePositionAndRepeat)
{
    // The tile is a real file, because the layer loads it by path: the fixture's host returns the
    // text inside url() unchanged as the path.
    std::string tile = xqtest::writeSolidPNG("tile-100x50", 100, 50, ui::Color(1, 0, 0, 1));
    struct Case {
        const char* name;
        QNTStyleDictionary style;
        std::vector<Probe> probes;
    };
    std::string url = "url(" + tile + ")";
    // The box is 300 x 200 and the tile 100 x 50. At the right bottom the tile starts at (300 -
    // 100, 200 - 50) = (200, 150). A size of 50% is 150 wide, and the height follows the tile's
    // proportions to 75. Centred 10px tiles fill rows (200 - 10) / 2 = 95 to 104.
    const Case cases[] = {
        { "position-right-bottom",
            { { "backgroundImage", url }, { "backgroundRepeat", "no-repeat" },
                { "backgroundPosition", "right bottom" } },
            { { 200, 150, red }, { 299, 199, red }, { 199, 150, clear }, { 200, 149, clear },
                { 0, 0, clear } } },
        { "size-50-percent",
            { { "backgroundImage", url }, { "backgroundRepeat", "no-repeat" }, { "backgroundSize", "50%" } },
            { { 0, 0, red }, { 149, 74, red }, { 150, 10, clear }, { 10, 75, clear } } },
        { "shorthand-center-repeat-x", { { "background", url + " repeat-x center / 20px 10px" } },
            { { 0, 95, red }, { 299, 104, red }, { 150, 94, clear }, { 150, 105, clear } } },
        // Zero tile sizes draw nothing (and do not loop).
        { "size-zero-repeat", { { "backgroundImage", url }, { "backgroundSize", "0px" } },
            { { 0, 0, clear }, { 150, 100, clear } } },
    };
    for (const auto& entry : cases) {
        auto box = makeDrawnBox(300, 200);
        box.layer->applyStyle(entry.style);
        // The picture may arrive after the style is applied, and rendering too early would draw
        // none. The wait also gives the zero-size case its meaning: its clear pixels come from the
        // size and not from a picture still loading.
        ASSERT_TRUE(xqtest::waitFor([&] { return box.layer->backgroundImage() != nullptr; })) << entry.name;
        auto image = renderBox(box, entry.name);
        expectPixels(image, entry.probes, entry.name);
    }
}

TEST(QNTBackgroundDrawing, ShorthandParts)
{
    // The text is split at the slash without trimming, so the position keeps its trailing space
    // and the size its leading one.
    auto parts = QNTBackgroundLayer::parseBackground("url(a.png) no-repeat center / cover");
    EXPECT_EQ(parts.image, "url(a.png)");
    EXPECT_EQ(parts.repeat, "no-repeat");
    EXPECT_EQ(parts.position, "center ");
    EXPECT_EQ(parts.size, " cover");
    EXPECT_EQ(parts.color, "");
    // Parts that the text leaves out get their initial values, except the attachment, which stays
    // unset.
    parts = QNTBackgroundLayer::parseBackground("red");
    EXPECT_EQ(parts.color, "red");
    EXPECT_EQ(parts.image, "none");
    EXPECT_EQ(parts.position, "0% 0%");
    EXPECT_EQ(parts.repeat, "repeat");
    EXPECT_EQ(parts.size, "auto");
    EXPECT_FALSE(parts.attachment);
    // Of two box keywords the first is the origin and the second the clip. The slash needs no
    // spaces around it.
    parts = QNTBackgroundLayer::parseBackground("fixed padding-box content-box 10px/20px");
    EXPECT_EQ(parts.attachment, "fixed");
    EXPECT_EQ(parts.origin, "padding-box");
    EXPECT_EQ(parts.clip, "content-box");
    EXPECT_EQ(parts.position, "10px");
    EXPECT_EQ(parts.size, "20px");

    // A shorthand without a colour clears an earlier one; an invalid colour keeps it.
    auto box = makeDrawnBox(10, 10);
    box.layer->applyStyle({ { "backgroundColor", "red" } });
    box.layer->applyStyle({ { "backgroundColor", "nonsense" } });
    EXPECT_TRUE(box.layer->backgroundUIColor());
    box.layer->applyStyle({ { "background", "url(a.png)" } });
    EXPECT_FALSE(box.layer->backgroundUIColor());
}

TEST(QNTBackgroundDrawing, PositionsFromKeywordsAndOffsets)
{
    struct Case {
        const char* position;
        ui::Point expected;
    };
    // A 100 x 50 tile in a 300 x 200 box at (10, 20).
    const Case cases[] = {
        { "right bottom", { 210, 170 } },
        { "bottom right", { 210, 170 } },
        { "center", { 110, 95 } },
        { "top", { 110, 20 } },
        { "10px 30%", { 20, 65 } },
        { "right 10px top", { 20, 20 } },
        { "bottom 10px right 20px", { 30, 30 } },
        { "a b c d e", { 10, 20 } },
    };
    // The room left over is 300 - 100 = 200 across and 200 - 50 = 150 down. "right bottom" uses
    // all of it: (10 + 200, 20 + 150). A percentage takes its share, so 30% gives 20 + 45 = 65,
    // while a length is simply added: 10 + 10 = 20. A single keyword centres the other axis. The
    // five-word text is not understood and leaves the tile at the box's origin.
    for (const auto& entry : cases) {
        // The size of this box plays no part, since the origin, tile size and box size are all
        // passed to the call below.
        auto box = makeDrawnBox(10, 10);
        box.layer->applyStyle({ { "backgroundPosition", entry.position } });
        ui::Point point = box.layer->updateBackgroundPosition({ 10, 20 }, { 100, 50 }, { 300, 200 });
        EXPECT_EQ(point, entry.expected) << entry.position;
    }
}

TEST(QNTBackgroundDrawing, CornerRadiiScaleWhenCrowded)
{
    auto box = makeDrawnBox(100, 200);
    // The two top radii need 60 + 60 = 120 points on a side of 100, so they shrink by 100 / 120 to
    // 50, in height as well as width. The bottom-left percentage is taken per axis, 10 of 100 and
    // 20 of 200, and stays unscaled. A corner that the style does not name is square.
    box.layer->borderInfo().updateWithStyle({ { "borderTopLeftRadius", "60px" },
        { "borderTopRightRadius", "60px" }, { "borderBottomLeftRadius", "10%" } });
    QNTCornerRadii radii = box.layer->computeCornerRadii();
    EXPECT_DOUBLE_EQ(radii.topLeft.width, 50);
    EXPECT_DOUBLE_EQ(radii.topLeft.height, 50);
    EXPECT_DOUBLE_EQ(radii.topRight.width, 50);
    EXPECT_DOUBLE_EQ(radii.bottomLeft.width, 10);
    EXPECT_DOUBLE_EQ(radii.bottomLeft.height, 20);
    EXPECT_DOUBLE_EQ(radii.bottomRight.width, 0);
}

TEST(QNTBorderDrawing, LineEllipseCrossings)
{
    // The line crosses the whole ellipse at mid-height, and the crossing nearer the line's end
    // comes first.
    auto [first, second] = QNTLineEllipseCrossings({ 0, 0, 20, 20 }, { 0, 10 }, { 20, 10 });
    EXPECT_NEAR(first.x, 20, 1e-9);
    EXPECT_NEAR(second.x, 0, 1e-9);
    EXPECT_NEAR(first.y, 10, 1e-9);
    auto vertical = QNTLineEllipseCrossings({ 0, 0, 20, 20 }, { 10, 0 }, { 10, 20 });
    // NaN stands for no usable crossing, here for a vertical line and below for one that misses.
    // Callers have to test with isnan, because NaN never compares equal, even to itself.
    EXPECT_TRUE(std::isnan(vertical.first.x));
    auto miss = QNTLineEllipseCrossings({ 0, 0, 20, 20 }, { 0, 30 }, { 20, 30 });
    EXPECT_TRUE(std::isnan(miss.first.x));
    // Each inner radius is the outer one less the border beside it: the top left becomes 10 - 6 =
    // 4 wide and 10 - 5 = 5 high. A border wider than the radius gives zero and not a negative
    // size, as with 4 - 8 at the top right.
    QNTCornerRadii inner = QNTInnerCornerRadii({ { 10, 10 }, { 4, 8 }, { 0, 0 }, { 3, 3 } }, { 5, 6, 7, 8 });
    EXPECT_EQ(inner.topLeft, (ui::Size { 4, 5 }));
    EXPECT_EQ(inner.topRight, (ui::Size { 0, 3 }));
    EXPECT_EQ(inner.bottomRight, (ui::Size { 0, 0 }));
}

TEST(QNTGradient, StopsAndDirections)
{
    struct Case {
        std::vector<std::string> arguments;
        size_t first;
        QNTGradient::Kind kind;
        std::vector<double> locations;
    };
    // Stops without a position are spread evenly over a linear gradient, and in steps of the
    // square root of 2 divided by the number of colours over a radial one. A colour with two
    // positions makes two stops. Text that is no colour makes no stop but still takes up its
    // place, so red stays at 0.5. A length is divided by the line: 50 / 200 = 0.25.
    const Case cases[] = {
        { { "red", "green", "blue" }, 0, QNTGradient::Kind::Linear, { 0, 0.5, 1 } },
        { { "red", "green", "blue" }, 0, QNTGradient::Kind::Radial,
            { 0, 1.414213562373095 / 3, 2 * 1.414213562373095 / 3 } },
        { { "red 10% 30%", "blue" }, 0, QNTGradient::Kind::Linear, { 0.1, 0.3, 1 } },
        { { "nocolour", "red", "blue" }, 0, QNTGradient::Kind::Linear, { 0.5, 1 } },
        // A length places its stop on the gradient line (200 points long here).
        { { "red 50px", "blue" }, 0, QNTGradient::Kind::Linear, { 0.25, 1 } },
    };
    for (const auto& entry : cases) {
        auto stops = QNTGradient::colorStops(entry.arguments, entry.first, entry.kind, 200, nullptr);
        // Colours and locations are matched by index, so the two lists must be equally long.
        ASSERT_EQ(stops.colors.size(), stops.locations.size()) << entry.arguments.front();
        ASSERT_EQ(stops.locations.size(), entry.locations.size()) << entry.arguments.front();
        for (size_t i = 0; i < entry.locations.size(); ++i)
            EXPECT_NEAR(stops.locations[i], entry.locations[i], 1e-9) << entry.arguments.front() << " " << i;
    }

    ui::Point start;
    ui::Point end;
    // Directions arrive with their spaces removed, and the points are fractions of the box, with
    // (0, 0) at the top left.
    EXPECT_TRUE(QNTGradient::linearPoints({ "totopleft" }, { 200, 100 }, start, end));
    EXPECT_EQ(start, (ui::Point { 1, 1 }));
    EXPECT_EQ(end, (ui::Point { 0, 0 }));
    EXPECT_TRUE(QNTGradient::linearPoints({ "90deg" }, { 200, 100 }, start, end));
    EXPECT_NEAR(start.x, 0, 1e-6);
    EXPECT_NEAR(end.x, 1, 1e-6);
    EXPECT_NEAR(start.y, 0.5, 1e-6);
    // A first argument that is a colour is no direction, so the result is false, but the points
    // are still set to run from top to bottom.
    EXPECT_FALSE(QNTGradient::linearPoints({ "red" }, { 200, 100 }, start, end));
    EXPECT_EQ(end, (ui::Point { 0, 1 }));
    // One colour is not enough for a gradient, so no image is made.
    EXPECT_FALSE(QNTGradient::renderLinear({ "red" }, { 10, 10 }, 1, nullptr));
    EXPECT_TRUE(QNTGradient::isValidLinearGradientDirection("45deg"));
    EXPECT_FALSE(QNTGradient::isValidLinearGradientDirection("to right"));
}

TEST(QNTGradient, RadialIsAnEllipseReachingTheCornersUnlessCircle)
{
    auto ellipse = QNTGradient::renderRadial({ "red", "blue" }, { 200, 100 }, 1, nullptr);
    auto circle = QNTGradient::renderRadial({ "circle", "red", "blue" }, { 200, 100 }, 1, nullptr);
    ASSERT_TRUE(ellipse);
    ASSERT_TRUE(circle);
    // Halfway up the ellipse's vertical radius matches halfway along its horizontal radius.
    ui::PixelRGBA alongX = ellipse->pixel(100 + 35, 50);
    // The box is twice as wide as high, and so is the ellipse. 35 across and 17 down are therefore
    // nearly the same share of their radii and must show nearly the same red.
    ui::PixelRGBA alongY = ellipse->pixel(100, 50 + 17);
    EXPECT_NEAR(alongX.r, alongY.r, 6);
    // The circle changes at the same rate both ways.
    EXPECT_NEAR(circle->pixel(100 + 30, 50).r, circle->pixel(100, 50 + 30).r, 3);
    // The first colour sits at the centre.
    EXPECT_GT(ellipse->pixel(100, 50).r, 250);
}
