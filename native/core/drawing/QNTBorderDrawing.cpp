/*
 * Paints a box's background and border into one bitmap with cairo, and builds the rounded outlines
 * and masks that go with it. A bitmap and a context scaled to points are made first, the
 * background callback paints, then the border is added either as one dashed stroke or as a filled
 * ring. The ring is cut out by a clip between an outer and an inner outline, so later fills can be
 * coarse polygons and still end at the curves. Differently coloured sides meet at points found on
 * the inner corner ellipses. Finishing an image destroys its context and flushes the surface, so
 * it comes last.
 */
#include "native/core/drawing/QNTBorderDrawing.h"

#include "platform/ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void setColor(cairo_t* cr, const ui::Color& color)
{
    ui::Color fixed = color.resolved();
    cairo_set_source_rgba(cr, fixed.red(), fixed.green(), fixed.blue(), fixed.alpha());
}

// Each axis is clamped on its own: { -3, 5 } becomes { 0, 5 }.
ui::Size clampSize(const ui::Size& size)
{
    return { std::max(size.width, 0.0), std::max(size.height, 0.0) };
}

bool hasNaN(const ui::Point& point)
{
    return std::isnan(point.x) || std::isnan(point.y);
}

} // namespace

// One positive axis on one corner is enough, so { 0, 4 } already counts as rounded.
bool QNTCornerRadii::isRounded() const
{
    for (const ui::Size* corner : { &topLeft, &topRight, &bottomLeft, &bottomRight }) {
        if (corner->width > 0 || corner->height > 0)
            return true;
    }
    return false;
}

QNTCornerRadii QNTCornerRadii::clamped() const
{
    return { clampSize(topLeft), clampSize(topRight), clampSize(bottomLeft), clampSize(bottomRight) };
}

// The colours are optionals, so four sides without a colour count as equal too; solidImage
// therefore still tests for a colour in its one-piece branch.
bool QNTBorderColorsEqual(const QNTBorderColors& colors)
{
    return colors.left == colors.right && colors.left == colors.top && colors.left == colors.bottom;
}

// A 10 x 10 corner between a left inset of 2 and a top inset of 4 leaves an inner corner of 8 x 6,
// so the ring keeps following the curve where its two sides differ in width.
QNTCornerRadii QNTInnerCornerRadii(const QNTCornerRadii& radii, const ui::EdgeInsets& insets)
{
    auto reduce = [](const ui::Size& corner, double horizontal, double vertical) {
        return clampSize({ corner.width - horizontal, corner.height - vertical });
    };
    return { reduce(radii.topLeft, insets.left, insets.top), reduce(radii.topRight, insets.right, insets.top),
        reduce(radii.bottomLeft, insets.left, insets.bottom),
        reduce(radii.bottomRight, insets.right, insets.bottom) };
}

void QNTAppendCornerArc(cairo_t* cr, ui::Point centre, double rx, double ry, double start, double end)
{
    if (rx != 0) {
        cairo_save(cr);
        cairo_translate(cr, centre.x, centre.y);
        // Cairo only draws circular arcs, so the ellipse is a circle of radius rx in a space
        // stretched vertically: rx 10 and ry 5 give a factor of 0.5.
        cairo_scale(cr, 1, ry / rx);
        if (ry == 0) {
            // A flat ellipse: the arc runs along the horizontal axis through the centre.
            cairo_restore(cr);
            cairo_line_to(cr, centre.x + rx * std::cos(start), centre.y);
            cairo_line_to(cr, centre.x + rx * std::cos(end), centre.y);
            return;
        }
        // cairo_arc first draws a line from the current point to the start of the arc; that line
        // is the straight edge between two corners.
        cairo_arc(cr, 0, 0, rx, start, end);
        // Path points are transformed as they are added, so the ellipse survives the restore,
        // while a later stroke keeps an even line width.
        cairo_restore(cr);
        return;
    }
    // No horizontal radius: the arc collapses onto the vertical line through the centre (a
    // scale of 0 would make the context's matrix singular).
    cairo_line_to(cr, centre.x, centre.y + ry * std::sin(start));
    cairo_line_to(cr, centre.x, centre.y + ry * std::sin(end));
}

// Runs clockwise on screen from the left end of the top-left corner, each corner covering a
// quarter turn around a centre that lies one radius inside both edges. The radii are not reduced
// to fit `rect`: neighbouring corners that add up to more than an edge make the outline cross
// itself, so callers pass radii that fit.
void QNTRoundedBorderPath(cairo_t* cr, const QNTCornerRadii& radii, const ui::Rect& rect)
{
    QNTCornerRadii r = radii.clamped();
    // Drops the current point but keeps the path, so no line leads in from an earlier outline;
    // solidImage relies on this to combine two outlines in one clip.
    cairo_new_sub_path(cr);
    QNTAppendCornerArc(cr, { rect.minX() + r.topLeft.width, rect.minY() + r.topLeft.height }, r.topLeft.width,
        r.topLeft.height, M_PI, 3 * M_PI / 2);
    QNTAppendCornerArc(cr, { rect.maxX() - r.topRight.width, rect.minY() + r.topRight.height },
        r.topRight.width, r.topRight.height, 3 * M_PI / 2, 2 * M_PI);
    QNTAppendCornerArc(cr, { rect.maxX() - r.bottomRight.width, rect.maxY() - r.bottomRight.height },
        r.bottomRight.width, r.bottomRight.height, 0, M_PI / 2);
    QNTAppendCornerArc(cr, { rect.minX() + r.bottomLeft.width, rect.maxY() - r.bottomLeft.height },
        r.bottomLeft.width, r.bottomLeft.height, M_PI / 2, M_PI);
    cairo_close_path(cr);
}

void QNTOuterClipPath(cairo_t* cr, bool masked, const QNTCornerRadii& radii, const ui::Rect& rect)
{
    // With `masked` the outer edge stays square and the radii are ignored here.
    if (masked) {
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    QNTRoundedBorderPath(cr, radii.clamped(), rect);
}

// Works relative to the ellipse's centre: the line y = m * x + k is put into x² / a² + y² / b² = 1
// and the quadratic solved for x. For a 20 x 20 rect at the origin and a line through (0, 0) and
// (10, 10), m is 1, k is 0 and s about 7.07, giving (17.07, 17.07) and (2.93, 2.93).
std::pair<ui::Point, ui::Point> QNTLineEllipseCrossings(const ui::Rect& rect, ui::Point p1, ui::Point p2)
{
    double cx = rect.midX();
    double cy = rect.midY();
    double a = rect.width() / 2;
    double b = rect.height() / 2;
    double dx = (p2.x - cx) - (p1.x - cx);
    // A vertical line has no slope to calculate with, so it is reported as NaN before the
    // division.
    if (dx == 0) {
        double nan = std::numeric_limits<double>::quiet_NaN();
        return { { nan, nan }, { nan, nan } };
    }
    double m = ((p2.y - cy) - (p1.y - cy)) / dx;
    double k = (p1.y - cy) - m * (p1.x - cx);
    double d = b * b + a * a * m * m;
    double x0 = -m * a * a * k / d;
    // s is half the horizontal distance between the crossings. A line that misses makes the root's
    // argument negative and s NaN; otherwise s is at least 0, so the first point returned is the
    // one further right, which joinPoint depends on.
    double s = std::sqrt(a * a * (b * b - k * k) / d + x0 * x0);
    return { { cx + x0 + s, cy + k + m * (x0 + s) }, { cx + x0 - s, cy + k + m * (x0 - s) } };
}

std::pair<std::shared_ptr<ui::Image>, cairo_t*> QNTBeginImageContext(const ui::Size& size, double scale)
{
    // Written as negated comparisons so that NaN is refused along with 0 and negative values.
    if (!(size.width > 0) || !(size.height > 0) || !(scale > 0))
        return { nullptr, nullptr };
    // Rounded up so that a partly covered pixel still has room: 10.3 points at scale 2 are 20.6
    // pixels and get 21.
    auto image = ui::Image::create(static_cast<int>(std::ceil(size.width * scale)),
        static_cast<int>(std::ceil(size.height * scale)), scale);
    if (!image)
        return { nullptr, nullptr };
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_scale(cr, scale, scale);
    return { image, cr };
}

namespace {

// Saving and restoring keeps the callback's transform, clip and colour out of the border drawing.
// An empty callback is skipped, since calling it would throw.
void paintBackground(cairo_t* cr, const QNTBackgroundDrawing& background)
{
    if (!background)
        return;
    cairo_save(cr);
    background(cr);
    cairo_restore(cr);
}

// `cr` is gone after this call. The flush completes pending drawing, so the surface's pixels can
// be read directly.
void finishImage(const std::shared_ptr<ui::Image>& image, cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
}

std::shared_ptr<ui::Image> strokedImage(long style, const QNTCornerRadii& radii,
    const QNTBorderColors& colors, const ui::Size& size, const ui::EdgeInsets& insets,
    const QNTBackgroundDrawing& background, double scale)
{
    double width = insets.top;
    auto [image, cr] = QNTBeginImageContext(size, scale);
    if (!cr)
        return nullptr;
    paintBackground(cr, background);
    // A top width of 0 strokes nothing, but the background (an image or gradient too) is still
    // drawn rather than dropped for the plain colour.
    if (!(width > 0)) {
        finishImage(image, cr);
        return image;
    }
    // A stroke lies half on each side of its path, so the outline moves in by half the width: a
    // width of 4 puts the path at 2 and the ink from 0 to 4, inside the bitmap. The radii apply to
    // this centre line.
    QNTRoundedBorderPath(
        cr, radii.clamped(), ui::Rect(0, 0, size.width, size.height).insetBy(width / 2, width / 2));
    cairo_set_line_width(cr, width);
    // Dashes and gaps have equal length: with a width of 2, style 3 gives 6 on and 6 off, the
    // other style 2 on and 2 off, which butt caps leave as squares.
    double length = (style == 3 ? 3 : 1) * width;
    double dashes[2] = { length, length };
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    if (colors.top) {
        setColor(cr, *colors.top);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    finishImage(image, cr);
    return image;
}

// Where two sides meet inside: the inner corner point, moved onto the inner corner's ellipse
// when that corner is rounded, along the line from the outer corner.
ui::Point joinPoint(
    ui::Point outer, ui::Point fallback, const ui::Size& inner, const ui::Rect& ellipse, bool right)
{
    // A square inner corner has no ellipse to meet, so the seam ends at the corner point itself.
    if (!(inner.width > 0) || !(inner.height > 0))
        return fallback;
    auto crossings = QNTLineEllipseCrossings(ellipse, outer, fallback);
    // The crossing nearer the outer corner is wanted: the right one for right corners, the left
    // one for left corners. With insets of 2 and an inner radius of 8 at the top left, the seam
    // ends at about (4.34, 4.34) instead of (2, 2).
    ui::Point point = right ? crossings.first : crossings.second;
    // NaN also arises when a side inset is 0, as the line from the outer corner is vertical then.
    return hasNaN(point) ? fallback : point;
}

std::shared_ptr<ui::Image> solidImage(const QNTCornerRadii& radii, const QNTBorderColors& colors,
    const ui::Size& size, const ui::EdgeInsets& insets, bool masked, const QNTBackgroundDrawing& background,
    double scale)
{
    double W = size.width;
    double H = size.height;
    QNTCornerRadii inner = QNTInnerCornerRadii(radii, insets);
    auto [image, cr] = QNTBeginImageContext(size, scale);
    if (!cr)
        return nullptr;
    paintBackground(cr, background);
    ui::Rect innerRect(
        insets.left, insets.top, W - insets.left - insets.right, H - insets.top - insets.bottom);
    // cairo_restore does not bring back the path, so whatever the background left there must go
    // before the clip is built.
    cairo_new_path(cr);
    QNTOuterClipPath(cr, masked, radii, ui::Rect(0, 0, W, H));
    QNTRoundedBorderPath(cr, inner, innerRect);
    // Under the even-odd rule the area inside both outlines counts twice and drops out, leaving
    // the ring. The clip stays in force for the fills below, but not for the background, which is
    // already painted.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);

    if (QNTBorderColorsEqual(colors)) {
        if (colors.top) {
            // Still even-odd: the rectangle minus the inner outline, with the clip rounding the
            // outer edge.
            cairo_rectangle(cr, 0, 0, W, H);
            QNTRoundedBorderPath(cr, inner, innerRect);
            setColor(cr, *colors.top);
            cairo_fill(cr);
        }
        finishImage(image, cr);
        return image;
    }

    ui::Point topLeft = joinPoint({ 0, 0 }, { insets.left, insets.top }, inner.topLeft,
        { insets.left, insets.top, 2 * inner.topLeft.width, 2 * inner.topLeft.height }, false);
    ui::Point topRight = joinPoint({ W, 0 }, { W - insets.right, insets.top }, inner.topRight,
        { W - insets.right - 2 * inner.topRight.width, insets.top, 2 * inner.topRight.width,
            2 * inner.topRight.height },
        true);
    ui::Point bottomLeft = joinPoint({ 0, H }, { insets.left, H - insets.bottom }, inner.bottomLeft,
        { insets.left, H - insets.bottom - 2 * inner.bottomLeft.height, 2 * inner.bottomLeft.width,
            2 * inner.bottomLeft.height },
        false);
    ui::Point bottomRight = joinPoint({ W, H }, { W - insets.right, H - insets.bottom }, inner.bottomRight,
        { W - insets.right - 2 * inner.bottomRight.width, H - insets.bottom - 2 * inner.bottomRight.height,
            2 * inner.bottomRight.width, 2 * inner.bottomRight.height },
        true);

    struct SidePolygon {
        double width;
        std::optional<ui::Color> color;
        ui::Point points[4];
    };
    // Each polygon spans one outer edge of the box and the two seam ends next to it. The right
    // side has to stay first, because `current` starts with its colour.
    const SidePolygon sides[] = {
        { insets.right, colors.right, { { W, 0 }, topRight, bottomRight, { W, H } } },
        { insets.bottom, colors.bottom, { { 0, H }, bottomLeft, bottomRight, { W, H } } },
        { insets.left, colors.left, { { 0, 0 }, topLeft, bottomLeft, { 0, H } } },
        { insets.top, colors.top, { { 0, 0 }, topLeft, topRight, { W, 0 } } },
    };
    // The clip keeps the rule it was made with; this changes only the polygon fills.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Neighbours in the list with the same colour share one fill: red right and bottom with blue
    // left and top need two fills. A right side without width starts as no colour, so the first
    // side that has width sets the colour without filling an empty path.
    std::optional<ui::Color> current = insets.right > 0 ? colors.right : std::nullopt;
    cairo_new_path(cr);
    for (const SidePolygon& side : sides) {
        if (!(side.width > 0))
            continue;
        if (side.color != current) {
            // Filling clears the path; polygons collected without a colour stay and take the
            // next side's colour.
            if (current) {
                setColor(cr, *current);
                cairo_fill(cr);
            }
            current = side.color;
        }
        cairo_move_to(cr, side.points[0].x, side.points[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, side.points[i].x, side.points[i].y);
        cairo_close_path(cr);
    }
    if (current) {
        setColor(cr, *current);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    finishImage(image, cr);
    return image;
}

} // namespace

std::shared_ptr<ui::Image> QNTStrokedBorderImage(long style, const QNTCornerRadii& radii,
    const QNTBorderColors& colors, const ui::Size& size, const ui::EdgeInsets& insets, bool masked,
    const QNTBackgroundDrawing& background, double scale)
{
    // The stroked styles use neither `masked` nor the widths and colours of the other three sides.
    if (style == 2 || style == 3)
        return strokedImage(style, radii, colors, size, insets, background, scale);
    return solidImage(radii, colors, size, insets, masked, background, scale);
}

std::shared_ptr<ui::Image> QNTRoundedMaskImage(
    const QNTCornerRadii& radii, const ui::Size& size, double scale)
{
    auto [image, cr] = QNTBeginImageContext(size, scale);
    if (!cr)
        return nullptr;
    QNTRoundedBorderPath(cr, radii.clamped(), ui::Rect(0, 0, size.width, size.height));
    // Opaque black inside the outline; the pixels outside stay transparent, so the alpha channel
    // carries the shape.
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    finishImage(image, cr);
    return image;
}
