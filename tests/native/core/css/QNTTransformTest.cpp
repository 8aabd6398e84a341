/*
 * Checks how transform and origin text becomes a matrix and an anchor point, and how both land on
 * a layer. The matrix tests go through `parsed`, which resolves percentages against a 100 x 50
 * frame unless given another, and compare either all sixteen entries or the place where a point
 * ends up. The last test applies one style after another to the same layer, so each step starts
 * from what the previous one left.
 */
#include "native/core/css/QNTTransform.h"

#include "native/core/css/QNTConvert.h"
#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

void expectMatrix(const ui::Transform3D& actual, const ui::Transform3D& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], 1e-9) << what << " m[" << i << "][" << j << "]";
}

// Text that does not parse is recorded as a failure, but the caller still gets a default matrix
// and goes on, so one bad entry in a table does not hide those after it.
ui::Transform3D parsed(const char* text, ui::Size frame = { 100, 50 })
{
    auto m = QNTTransform::transform(text, frame, nullptr);
    EXPECT_TRUE(m) << text;
    return m.value_or(ui::Transform3D {});
}

TEST(QNTTransformTest, TranslateThenRotateAgainstAHandComputedMatrix)
{
    // Row-vector form [x y 1] * M: the point is rotated by 45 degrees, then moved by (10, 20).
    double c = std::cos(pi / 4), s = std::sin(pi / 4);
    ui::Transform3D expected;
    expected.m[0][0] = c;
    expected.m[0][1] = s;
    expected.m[1][0] = -s;
    expected.m[1][1] = c;
    expected.m[3][0] = 10;
    expected.m[3][1] = 20;
    ui::Transform3D m = parsed("translate(10px,20px) rotate(45deg)");
    expectMatrix(m, expected, "translate rotate");
    // (1, 0) turns to (c, s) first and then moves to (10 + c, 20 + s). In the other order it would
    // move to (11, 20) and then swing round the origin.
    ui::Point p = m.apply({ 1, 0 });
    EXPECT_NEAR(p.x, 10 + c, 1e-9);
    EXPECT_NEAR(p.y, 20 + s, 1e-9);
}

TEST(QNTTransformTest, FunctionsOfTheList)
{
    struct Case {
        const char* text;
        ui::Point from;
        ui::Point to;
    };
    const Case cases[] = {
        { "translate(50%)", { 0, 0 }, { 50, 0 } },
        { "translateX(10px)", { 1, 1 }, { 11, 1 } },
        { "translateY(10%)", { 0, 0 }, { 0, 5 } },
        { "scale(2)", { 1, 2 }, { 2, 4 } },
        { "scale(2, 3)", { 1, 2 }, { 2, 6 } },
        { "scaleX(2)", { 1, 2 }, { 2, 2 } },
        { "scaleY(2)", { 1, 2 }, { 1, 4 } },
        { "scale(none)", { 1, 2 }, { 0, 0 } },
        { "rotate(90deg)", { 1, 0 }, { 0, 1 } },
        { "rotateZ(0.25turn)", { 1, 0 }, { 0, 1 } },
        { "skewX(45deg)", { 0, 1 }, { 1, 1 } },
        { "skewY(45deg)", { 1, 0 }, { 1, 1 } },
        { "skew(45deg, 45deg)", { 1, 1 }, { 2, 2 } },
        { "matrix(1, 2, 3, 4, 5, 6)", { 1, 1 }, { 9, 12 } },
        { "matrix3d(1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,0,1)", { 0, 0 }, { 7, 8 } },
        { "translateX(10px) wobble(3) scale(2)", { 1, 0 }, { 12, 0 } },
        { "translate3d(1px, 2px)", { 0, 0 }, { 0, 0 } },
        { "plain translateX(5px)", { 0, 0 }, { 5, 0 } },
    };
    // Percentages take the frame's own axis: 50% of 100 is 50 across, 10% of 50 is 5 down. The
    // matrix case gives x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12. An unknown function is skipped
    // while its neighbours still count: 1 * 2 + 10 = 12.
    for (auto& c : cases) {
        ui::Point p = parsed(c.text).apply(c.from);
        EXPECT_NEAR(p.x, c.to.x, 1e-6) << c.text;
        EXPECT_NEAR(p.y, c.to.y, 1e-6) << c.text;
    }
    EXPECT_TRUE(parsed("none").isIdentity());
    // Blank text gives no matrix at all, while "none" gives the identity.
    EXPECT_FALSE(QNTTransform::transform("  ", { 10, 10 }, nullptr));
}

TEST(QNTTransformTest, OriginWords)
{
    auto topLeft = QNTTransform::origin("left top", { 100, 50 });
    ASSERT_TRUE(topLeft);
    EXPECT_EQ(topLeft->anchorPoint, (ui::Point { 0, 0 }));
    auto mixed = QNTTransform::origin("25% 10px 4", { 100, 50 });
    ASSERT_TRUE(mixed);
    // The anchor is a fraction of the frame, so 10px of a height of 50 is 0.2. The third value is
    // a depth and is kept as it stands.
    EXPECT_EQ(mixed->anchorPoint, (ui::Point { 0.25, 0.2 }));
    EXPECT_EQ(mixed->anchorPointZ, 4);
    EXPECT_FALSE(QNTTransform::origin("center", { 100, 50 }));
    EXPECT_EQ(QNTTransform::origin("right bottom", { 1, 1 })->anchorPoint, (ui::Point { 1, 1 }));
}

TEST(QNTTransformTest, ALayerTurnsAboutItsOriginAndKeepsItsBox)
{
    auto layer = ui::Layer::create();
    ui::Rect frame { { 20, 30 }, { 100, 50 } };
    layer->setFrame(frame);

    // Nothing before a layout gave the component a size.
    QNTTransform::apply(*layer, { { "transform", "rotate(90deg)" } }, ui::Rect {}, nullptr);
    EXPECT_TRUE(layer->transform().isIdentity());

    QNTTransform::apply(
        *layer, { { "transformOrigin", "left top" }, { "transform", "rotate(90deg)" } }, frame, nullptr);
    EXPECT_EQ(layer->anchorPoint(), (ui::Point { 0, 0 }));
    EXPECT_EQ(layer->position(), (ui::Point { 20, 30 }));
    // A quarter turn about the corner at (20, 30) takes an offset (x, y) to (-y, x). The height of
    // 50 then reaches left from 20 to -30, and the top stays at 30.
    ui::Rect shown = layer->frame();
    EXPECT_NEAR(shown.origin.x, -30, 1e-9);
    EXPECT_NEAR(shown.origin.y, 30, 1e-9);

    // A later style without "transform" keeps it; "none" resets it.
    QNTTransform::apply(*layer, { { "opacity", "1" } }, frame, nullptr);
    EXPECT_FALSE(layer->transform().isIdentity());
    QNTTransform::apply(*layer, { { "transform", "none" } }, frame, nullptr);
    EXPECT_TRUE(layer->transform().isIdentity());
    EXPECT_EQ(layer->frame(), frame);
}

} // namespace
