#pragma once

#include <cmath>
#include <string>

namespace ui {

// Plain geometry in points, the toolkit's user-space unit. y grows downwards (top-left origin).

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
    Point operator+(const Point& other) const { return { x + other.x, y + other.y }; }
    Point operator-(const Point& other) const { return { x - other.x, y - other.y }; }
    Point operator*(double factor) const { return { x * factor, y * factor }; }
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
    bool isZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    Rect(double x, double y, double width, double height)
        : origin { x, y }
        , size { width, height }
    {
    }

    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges of the standardized rectangle (a negative size counts from the origin backwards).
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return { midX(), midY() }; }

    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    Rect standardized() const { return { minX(), minY(), maxX() - minX(), maxY() - minY() }; }
    // Half-open on the far edges, like the platform: (maxX, y) is outside.
    bool contains(const Point& p) const
    {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // Empty rectangle at the origin when they do not meet.
    Rect intersection(const Rect& r) const;
    Rect united(const Rect& r) const;
    Rect offsetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width, size.height };
    }
    Rect insetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    Rect inset(const EdgeInsets& i) const
    {
        return { origin.x + i.left, origin.y + i.top, size.width - i.left - i.right,
            size.height - i.top - i.bottom };
    }
    // The smallest rectangle of whole numbers that holds this one.
    Rect integral() const;
};

// A 2D affine transform, applied to a point as
//   x' = a*x + c*y + tx,   y' = b*x + d*y + ty
// (the row-vector form [x y 1] * M). concatenated(t) applies this transform first, then t.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }
    static AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    // Positive angles (radians) turn clockwise on screen, since y grows downwards.
    static AffineTransform rotation(double angle);

    bool isIdentity() const { return *this == AffineTransform {}; }
    AffineTransform concatenated(const AffineTransform& then) const;
    AffineTransform translated(double x, double y) const { return translation(x, y).concatenated(*this); }
    AffineTransform scaled(double sx, double sy) const { return scale(sx, sy).concatenated(*this); }
    AffineTransform rotated(double angle) const { return rotation(angle).concatenated(*this); }
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return determinant() != 0 && std::isfinite(determinant()); }
    // The identity when the transform cannot be inverted.
    AffineTransform inverted() const;

    Point apply(const Point& p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    Size apply(const Size& s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;
};

// A 4x4 transform in the same row-vector form: [x y z 1] * M, m[row][column]; m[3][0..2] is the
// translation and m[2][3] (m34) the perspective term.
struct Transform3D {
    double m[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };

    bool operator==(const Transform3D& other) const;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double x, double y, double z = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    // Rotation by `angle` radians around the axis (x, y, z); the null axis gives the identity.
    static Transform3D rotation(double angle, double x, double y, double z);
    static Transform3D fromAffine(const AffineTransform& t);

    bool isIdentity() const { return *this == Transform3D {}; }
    // True when the transform only acts in the plane (no z, no perspective).
    bool isAffine() const;
    // The plane part (a, b, c, d, tx, ty) of the matrix.
    AffineTransform affine() const;
    Transform3D concatenated(const Transform3D& then) const;
    Transform3D translated(double x, double y, double z = 0) const
    {
        return translation(x, y, z).concatenated(*this);
    }
    Transform3D scaled(double sx, double sy, double sz = 1) const
    {
        return scale(sx, sy, sz).concatenated(*this);
    }
    Transform3D rotated(double angle, double x, double y, double z) const
    {
        return rotation(angle, x, y, z).concatenated(*this);
    }
    bool isInvertible() const;
    // The identity when the transform cannot be inverted.
    Transform3D inverted() const;

    // The point (z = 0) mapped into the plane, with the perspective divide.
    Point apply(const Point& p) const;
};

// Interpolation used by animations: a + (b - a) * t, with t outside [0, 1] extrapolating.
double interpolate(double from, double to, double t);
Point interpolate(const Point& from, const Point& to, double t);
Size interpolate(const Size& from, const Size& to, double t);
Rect interpolate(const Rect& from, const Rect& to, double t);
// Plane transforms are decomposed (translation, rotation, scale, skew) and the parts interpolated,
// so a rotation turns instead of shrinking through zero; others interpolate entry by entry.
AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double t);
Transform3D interpolate(const Transform3D& from, const Transform3D& to, double t);

std::string toString(const Point& p);
std::string toString(const Size& s);
std::string toString(const Rect& r);
std::string toString(const EdgeInsets& i);

} // namespace ui
