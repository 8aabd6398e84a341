/*
 * Does the arithmetic behind rectangles, 2D affine transforms and 4x4 transforms, blends such
 * values for animation and prints them as text. Matrices use the row-vector form, so in a product
 * the transform applied first stands on the left. Affine blending takes both matrices apart, lines
 * up their flips and angles, interpolates the parts and rebuilds a matrix; 4x4 blending takes that
 * route when both ends are affine and otherwise mixes entries. Nothing here keeps state, and
 * failure shows as a plain value: an empty rectangle for no overlap, the identity for no inverse.
 */
#include "platform/ui/Geometry.h"

#include <algorithm>
#include <cstdio>
#include <numbers>

namespace ui {

bool Rect::contains(const Rect& r) const
{
    // Edges may coincide, so a rectangle contains itself, unlike the point test, which excludes
    // the far edges.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    // Strict comparisons: rectangles that merely share an edge do not intersect, while a zero-size
    // one strictly inside another does.
    return r.minX() < maxX() && r.maxX() > minX() && r.minY() < maxY() && r.maxY() > minY();
}

Rect Rect::intersection(const Rect& r) const
{
    // Without this test, spans 0..10 and 20..30 would give left 20 and width -10, which minX and
    // maxX would read as the gap between them.
    if (!intersects(r))
        return {};
    double left = std::max(minX(), r.minX());
    double top = std::max(minY(), r.minY());
    return { left, top, std::min(maxX(), r.maxX()) - left, std::min(maxY(), r.maxY()) - top };
}

Rect Rect::united(const Rect& r) const
{
    // Empty rectangles count too: uniting with a default Rect stretches the result to the origin.
    double left = std::min(minX(), r.minX());
    double top = std::min(minY(), r.minY());
    return { left, top, std::max(maxX(), r.maxX()) - left, std::max(maxY(), r.maxY()) - top };
}

Rect Rect::integral() const
{
    // Rounds the edges, not the size: x 0.5 with width 1 covers 0.5..1.5 and becomes 0..2, width
    // 2.
    double left = std::floor(minX());
    double top = std::floor(minY());
    return { left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top };
}

AffineTransform AffineTransform::rotation(double angle)
{
    double c = std::cos(angle);
    double s = std::sin(angle);
    return { c, s, -s, c, 0, 0 };
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    // This translation passes through t's linear part, so order matters: translation(10, 0) then
    // scale(2, 2) gives tx 20, the reverse order 10.
    return {
        a * t.a + b * t.c,
        a * t.b + b * t.d,
        c * t.a + d * t.c,
        c * t.b + d * t.d,
        tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty,
    };
}

AffineTransform AffineTransform::inverted() const
{
    if (!isInvertible())
        return {};
    double det = determinant();
    // The translation is undone in the inverse's own scale: for x' = 2x + 10 the determinant is 4
    // with d = 2, giving a = 0.5 and tx = -20 / 4 = -5.
    return {
        d / det,
        -b / det,
        -c / det,
        a / det,
        (c * ty - d * tx) / det,
        (b * tx - a * ty) / det,
    };
}

Rect AffineTransform::apply(const Rect& r) const
{
    Rect s = r.standardized();
    // All four corners are needed, since rotation or skew can make any of them the extreme one. A
    // unit square turned by 45 degrees gets a box about 1.41 wide, so applying the inverse to that
    // box does not restore the square.
    Point corners[] = {
        apply(Point { s.minX(), s.minY() }),
        apply(Point { s.maxX(), s.minY() }),
        apply(Point { s.minX(), s.maxY() }),
        apply(Point { s.maxX(), s.maxY() }),
    };
    double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const auto& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return { left, top, right - left, bottom - top };
}

bool Transform3D::operator==(const Transform3D& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}

Transform3D Transform3D::translation(double x, double y, double z)
{
    Transform3D t;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m[0][0] = sx;
    t.m[1][1] = sy;
    t.m[2][2] = sz;
    return t;
}

Transform3D Transform3D::rotation(double angle, double x, double y, double z)
{
    // The formula below needs a unit axis; dividing by a zero or non-finite length would fill the
    // matrix with NaN.
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0 || !std::isfinite(length))
        return {};
    x /= length;
    y /= length;
    z /= length;
    double c = std::cos(angle);
    double s = std::sin(angle);
    double k = 1 - c;
    // Row-vector form of the rotation about (x, y, z); about z it matches AffineTransform::rotation.
    Transform3D t;
    t.m[0][0] = x * x * k + c;
    t.m[0][1] = x * y * k + z * s;
    t.m[0][2] = x * z * k - y * s;
    t.m[1][0] = y * x * k - z * s;
    t.m[1][1] = y * y * k + c;
    t.m[1][2] = y * z * k + x * s;
    t.m[2][0] = z * x * k + y * s;
    t.m[2][1] = z * y * k - x * s;
    t.m[2][2] = z * z * k + c;
    return t;
}

Transform3D Transform3D::fromAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m[0][0] = a.a;
    t.m[0][1] = a.b;
    t.m[1][0] = a.c;
    t.m[1][1] = a.d;
    t.m[3][0] = a.tx;
    t.m[3][1] = a.ty;
    return t;
}

bool Transform3D::isAffine() const
{
    // Exact comparison, so a z scale other than 1 already makes the transform non-affine.
    return m[0][2] == 0 && m[0][3] == 0 && m[1][2] == 0 && m[1][3] == 0 && m[2][0] == 0 && m[2][1] == 0
        && m[2][2] == 1 && m[2][3] == 0 && m[3][2] == 0 && m[3][3] == 1;
}

AffineTransform Transform3D::affine() const
{
    // Drops the z and perspective entries unchecked; test isAffine first where they matter.
    return { m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1] };
}

Transform3D Transform3D::concatenated(const Transform3D& then) const
{
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * then.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

namespace {

    // Gauss-Jordan elimination with partial pivoting; false when singular.
    bool invert4(const double in[4][4], double out[4][4])
    {
        double a[4][8];
        // Left half is the input, right half the identity; the row steps that turn the left into
        // the identity turn the right into the inverse.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 8; ++j)
                a[i][j] = j < 4 ? in[i][j] : (j - 4 == i ? 1 : 0);
        for (int col = 0; col < 4; ++col) {
            int pivot = col;
            for (int row = col + 1; row < 4; ++row)
                if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                    pivot = row;
            // The limit is absolute and applies to each pivot, not the determinant: a uniform
            // scale of 1e-7 passes, one of 1e-13 counts as singular.
            if (std::fabs(a[pivot][col]) < 1e-12 || !std::isfinite(a[pivot][col]))
                return false;
            if (pivot != col)
                for (int j = 0; j < 8; ++j)
                    std::swap(a[pivot][j], a[col][j]);
            // Copied first, because the loop overwrites the pivot entry itself; the same holds for
            // f below.
            double p = a[col][col];
            for (int j = 0; j < 8; ++j)
                a[col][j] /= p;
            for (int row = 0; row < 4; ++row) {
                if (row == col || a[row][col] == 0)
                    continue;
                double f = a[row][col];
                for (int j = 0; j < 8; ++j)
                    a[row][j] -= f * a[col][j];
            }
        }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[i][j] = a[i][j + 4];
        return true;
    }

} // namespace

bool Transform3D::isInvertible() const
{
    double out[4][4];
    return invert4(m, out);
}

Transform3D Transform3D::inverted() const
{
    Transform3D r;
    // invert4 writes its output only on success.
    if (!invert4(m, r.m))
        return {};
    return r;
}

Point Transform3D::apply(const Point& p) const
{
    // With z = 0 the third row drops out, and the resulting z is discarded. A w of 2 halves x and
    // y; at w = 0 they stay undivided.
    double x = p.x * m[0][0] + p.y * m[1][0] + m[3][0];
    double y = p.x * m[0][1] + p.y * m[1][1] + m[3][1];
    double w = p.x * m[0][3] + p.y * m[1][3] + m[3][3];
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
    }
    return { x, y };
}

double interpolate(double from, double to, double t)
{
    return from + (to - from) * t;
}

Point interpolate(const Point& from, const Point& to, double t)
{
    return { interpolate(from.x, to.x, t), interpolate(from.y, to.y, t) };
}

Size interpolate(const Size& from, const Size& to, double t)
{
    return { interpolate(from.width, to.width, t), interpolate(from.height, to.height, t) };
}

Rect interpolate(const Rect& from, const Rect& to, double t)
{
    return { interpolate(from.origin, to.origin, t), interpolate(from.size, to.size, t) };
}

namespace {

    // The plane transform as translate * rotate * skew * scale (the usual 2D decomposition).
    struct Decomposed2D {
        // The defaults describe the identity. The angle is in radians; skew is the x shift per
        // unit of y, not an angle.
        double translateX = 0, translateY = 0, angle = 0, scaleX = 1, scaleY = 1, skew = 0;
    };

    Decomposed2D decompose(const AffineTransform& t)
    {
        Decomposed2D d;
        d.translateX = t.tx;
        d.translateY = t.ty;
        double a = t.a, b = t.b, c = t.c, e = t.d;
        // A reflection shows as a negative scale of one axis: x when a < d, else y.
        bool reflected = a * e - b * c < 0;
        // Must use the entries before they are normalized below. scale(-1, 1) has a = -1 < 1 and
        // flips x; scale(1, -1) flips y. Both then get angle 0.
        bool flipX = reflected && a < e;
        d.scaleX = std::sqrt(a * a + b * b) * (flipX ? -1 : 1);
        if (d.scaleX != 0) {
            // Dividing by the signed scale also turns a flipped row back, so the angle excludes
            // the flip.
            a /= d.scaleX;
            b /= d.scaleX;
        }
        // Projects the second row on the unit first row; removing that part leaves a perpendicular
        // row whose length is the y scale.
        double shear = a * c + b * e;
        c -= a * shear;
        e -= b * shear;
        d.scaleY = std::sqrt(c * c + e * e) * (reflected && !flipX ? -1 : 1);
        d.skew = d.scaleY != 0 ? shear / d.scaleY : 0;
        d.angle = std::atan2(b, a);
        return d;
    }

    AffineTransform recompose(const Decomposed2D& d)
    {
        AffineTransform scale = AffineTransform::scale(d.scaleX, d.scaleY);
        AffineTransform skew { 1, 0, d.skew, 1, 0, 0 };
        // Scale acts first and translation last, the order decompose assumes; any other order
        // would not restore the matrix.
        return scale.concatenated(skew)
            .concatenated(AffineTransform::rotation(d.angle))
            .concatenated(AffineTransform::translation(d.translateX, d.translateY));
    }

} // namespace

AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double t)
{
    if (from == to)
        return from;
    Decomposed2D a = decompose(from);
    Decomposed2D b = decompose(to);
    // One flipped in x and the other in y: take the first as a turn by half a circle instead.
    if ((a.scaleX < 0 && b.scaleY < 0) || (a.scaleY < 0 && b.scaleX < 0)) {
        // Negating both scales equals a half turn, so the matrix is unchanged. From scale(-1, 1)
        // to scale(1, -1) the scales now agree and only the angle moves, from -pi to 0, instead of
        // both scales passing through zero.
        a.scaleX = -a.scaleX;
        a.scaleY = -a.scaleY;
        a.angle += a.angle < 0 ? std::numbers::pi : -std::numbers::pi;
    }
    // Turn the short way round.
    double delta = b.angle - a.angle;
    // Both angles lie within -pi..pi, so one full turn is enough. From 170 to -170 degrees, the
    // end becomes 190 and the turn is 20 degrees rather than 340.
    if (delta > std::numbers::pi)
        a.angle += 2 * std::numbers::pi;
    else if (delta < -std::numbers::pi)
        b.angle += 2 * std::numbers::pi;
    Decomposed2D r;
    r.translateX = interpolate(a.translateX, b.translateX, t);
    r.translateY = interpolate(a.translateY, b.translateY, t);
    r.angle = interpolate(a.angle, b.angle, t);
    r.scaleX = interpolate(a.scaleX, b.scaleX, t);
    r.scaleY = interpolate(a.scaleY, b.scaleY, t);
    r.skew = interpolate(a.skew, b.skew, t);
    return recompose(r);
}

Transform3D interpolate(const Transform3D& from, const Transform3D& to, double t)
{
    if (from == to)
        return from;
    // One non-affine end is enough to send both through the entry-by-entry blend.
    if (from.isAffine() && to.isAffine())
        return Transform3D::fromAffine(interpolate(from.affine(), to.affine(), t));
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = interpolate(from.m[i][j], to.m[i][j], t);
    return r;
}

std::string toString(const Point& p)
{
    char buffer[64];
    // %g keeps six significant digits, so the text is not exact: 0.1234567 prints as 0.123457. Two
    // such numbers always fit the buffer.
    std::snprintf(buffer, sizeof buffer, "{%g, %g}", p.x, p.y);
    return buffer;
}

std::string toString(const Size& s)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{%g, %g}", s.width, s.height);
    return buffer;
}

std::string toString(const Rect& r)
{
    // Nested braces, as in {{0, 0}, {10, 20}}.
    return "{" + toString(r.origin) + ", " + toString(r.size) + "}";
}

std::string toString(const EdgeInsets& i)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%g, %g, %g, %g}", i.top, i.left, i.bottom, i.right);
    return buffer;
}

} // namespace ui
