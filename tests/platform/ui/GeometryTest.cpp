/*
 * Checks rectangle arithmetic, affine and 3D transforms, and interpolation against values worked
 * out by hand. Rectangle results are compared exactly, while transformed points go through
 * expectNear, which allows 1e-9 on each coordinate for rounding. Transforms are mostly judged by
 * where they send a point, not by their matrix entries.
 */
#include "platform/ui/Geometry.h"
#include "tests/platform/ui/GeometryPrinting.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace ui;

namespace {

constexpr double pi = std::numbers::pi;

void expectNear(const Point& actual, const Point& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectNear(const Rect& actual, const Rect& expected)
{
    expectNear(actual.origin, expected.origin);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(GeometryTest, RectangleOperations)
{
    Rect a(0, 0, 100, 50);
    Rect b(80, 40, 40, 40);
    // The overlap runs from x 80 to 100 and y 40 to 50, hence 20 by 10. Rectangles that do not
    // meet give the default Rect, not a negative size.
    EXPECT_EQ(a.intersection(b), Rect(80, 40, 20, 10));
    EXPECT_EQ(a.united(b), Rect(0, 0, 120, 80));
    EXPECT_EQ(a.intersection(Rect(200, 0, 10, 10)), Rect());
    // Far edges are outside.
    EXPECT_TRUE(a.contains(Point { 0, 0 }));
    EXPECT_FALSE(a.contains(Point { 100, 10 }));
    EXPECT_FALSE(a.contains(Point { 10, 50 }));
    // A negative size counts backwards.
    EXPECT_EQ(Rect(10, 10, -10, -10).standardized(), Rect(0, 0, 10, 10));
    // The edges move outwards to whole numbers: x from 0.5 to 10.5 becomes 0 to 11, and y from 0.2
    // to 10.2 does too.
    EXPECT_EQ(Rect(0.5, 0.2, 10, 10).integral(), Rect(0, 0, 11, 11));
    // The insets are top, left, bottom, right: the width is 100 - 2 - 4 = 94 and the height 50 - 1
    // - 3 = 46.
    EXPECT_EQ(a.inset({ 1, 2, 3, 4 }), Rect(2, 1, 94, 46));
}

TEST(GeometryTest, AffineTransformsComposeInOrder)
{
    // Scale first, then translate: (1, 1) -> (2, 2) -> (12, 2).
    AffineTransform t = AffineTransform::scale(2, 2).concatenated(AffineTransform::translation(10, 0));
    expectNear(t.apply(Point { 1, 1 }), { 12, 2 });
    // translated() adds the translation before the existing transform, like the platform.
    expectNear(AffineTransform::scale(2, 2).translated(10, 0).apply(Point { 1, 1 }), { 22, 2 });
    // A positive angle turns x towards y (clockwise on screen).
    expectNear(AffineTransform::rotation(pi / 2).apply(Point { 1, 0 }), { 0, 1 });
    expectNear(t.inverted().apply(t.apply(Point { 3, -7 })), { 3, -7 });
    // A scale of zero has no inverse, and inverted() answers with the identity.
    EXPECT_TRUE(AffineTransform::scale(0, 1).inverted().isIdentity());
    // The result is the box around the turned corners: (0, 10) goes to x = -10/√2, (10, 0) to x =
    // 10/√2, and (10, 10) to y = 20/√2.
    expectNear(AffineTransform::rotation(pi / 4).apply(Rect(0, 0, 10, 10)),
        Rect(-10 / std::sqrt(2), 0, 20 / std::sqrt(2), 20 / std::sqrt(2)));
}

TEST(GeometryTest, Transform3DAgreesWithAffineInThePlane)
{
    AffineTransform affine = AffineTransform::rotation(0.3).scaled(2, 3).translated(5, -4);
    Transform3D full = Transform3D::rotation(0.3, 0, 0, 1).scaled(2, 3).translated(5, -4);
    EXPECT_TRUE(full.isAffine());
    for (Point p : { Point { 0, 0 }, Point { 1, 2 }, Point { -3, 7 } })
        expectNear(full.apply(p), affine.apply(p));
    Transform3D inverse = full.inverted();
    expectNear(inverse.apply(full.apply(Point { 4, 9 })), { 4, 9 });
    // Perspective makes it non-affine; the null axis gives the identity.
    Transform3D perspective;
    perspective.m[2][3] = -1.0 / 500;
    EXPECT_FALSE(perspective.concatenated(Transform3D::rotation(0.5, 0, 1, 0)).isAffine());
    EXPECT_TRUE(Transform3D::rotation(1, 0, 0, 0).isIdentity());
}

TEST(GeometryTest, TransformInterpolationTurnsInsteadOfShrinking)
{
    AffineTransform half = interpolate(AffineTransform::identity(), AffineTransform::rotation(pi / 2), 0.5);
    // A 45 degree turn keeps the length at 1. Averaging the matrix entries would give (0.5, 0.5),
    // which is shorter.
    expectNear(half.apply(Point { 1, 0 }), { std::cos(pi / 4), std::sin(pi / 4) });
    // The short way round from +170 to -170 degrees passes 180.
    AffineTransform across = interpolate(
        AffineTransform::rotation(170 * pi / 180), AffineTransform::rotation(-170 * pi / 180), 0.5);
    // Averaging 170 and -170 would give 0 and leave the point at (1, 0).
    expectNear(across.apply(Point { 1, 0 }), { -1, 0 });
    AffineTransform scaled = interpolate(AffineTransform::identity(), AffineTransform::scale(3, -1), 0.5);
    // Scales are averaged with their signs: (1 + 3) / 2 = 2 and (1 - 1) / 2 = 0.
    expectNear(scaled.apply(Point { 1, 1 }), { 2, 0 });
    EXPECT_EQ(interpolate(Rect(0, 0, 10, 10), Rect(10, 20, 30, 40), 0.5), Rect(5, 10, 20, 25));
}
