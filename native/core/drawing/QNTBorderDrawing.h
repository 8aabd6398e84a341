#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

typedef struct _cairo cairo_t;

namespace ui {
class Image;
}

// The geometry and painting of a component's border: corner radii (width = horizontal radius,
// height = vertical), side colours, rounded outlines with elliptic corners, the seams between
// differently coloured sides and the bitmap that holds background and border together. All
// coordinates are points with the origin at the top left.

// Corners in the order top-left, top-right, bottom-left, bottom-right.
struct QNTCornerRadii {
    ui::Size topLeft;
    ui::Size topRight;
    ui::Size bottomLeft;
    ui::Size bottomRight;

    bool operator==(const QNTCornerRadii&) const = default;
    bool isRounded() const;
    QNTCornerRadii clamped() const;
};

// Side colours in the order top, left, bottom, right; none: no colour.
struct QNTBorderColors {
    std::optional<ui::Color> top;
    std::optional<ui::Color> left;
    std::optional<ui::Color> bottom;
    std::optional<ui::Color> right;
};

// Paints the background into a context given in the layer's coordinates.
using QNTBackgroundDrawing = std::function<void(cairo_t*)>;

// Whether the left colour equals the right, top and bottom ones.
bool QNTBorderColorsEqual(const QNTBorderColors& colors);
// Each corner reduced by the insets of its two sides, clamped at 0.
QNTCornerRadii QNTInnerCornerRadii(const QNTCornerRadii& radii, const ui::EdgeInsets& insets);
// A new closed sub-path on `cr`: `rect` with elliptic corners (radii clamped at 0; a zero corner
// is its corner point).
void QNTRoundedBorderPath(cairo_t* cr, const QNTCornerRadii& radii, const ui::Rect& rect);
// One elliptic arc around `centre` from `start` to `end` (radians, growing towards +y), joined to
// the current point.
void QNTAppendCornerArc(cairo_t* cr, ui::Point centre, double rx, double ry, double start, double end);
// The rectangle when `masked`, otherwise the rounded outline of the radii clamped at 0.
void QNTOuterClipPath(cairo_t* cr, bool masked, const QNTCornerRadii& radii, const ui::Rect& rect);
// The two points where the line through p1 and p2 meets the ellipse inscribed in `rect`; NaN
// coordinates when it misses or is vertical.
std::pair<ui::Point, ui::Point> QNTLineEllipseCrossings(const ui::Rect& rect, ui::Point p1, ui::Point p2);
// Background and border of a W x H box flattened into one bitmap at `scale`: style 2 (dotted) or
// 3 (dashed) strokes the rounded outline with the top width and colour (only the background when
// that width is 0 or less); any other style fills the border ring, in one piece when the colours are equal,
// otherwise side by side with seams from the outer to the inner corners. Null for an empty size.
std::shared_ptr<ui::Image> QNTStrokedBorderImage(long style, const QNTCornerRadii& radii,
    const QNTBorderColors& colors, const ui::Size& size, const ui::EdgeInsets& insets, bool masked,
    const QNTBackgroundDrawing& background, double scale);
// A mask bitmap: the rounded outline of the radii (clamped at 0) filled opaque in a W x H box.
std::shared_ptr<ui::Image> QNTRoundedMaskImage(
    const QNTCornerRadii& radii, const ui::Size& size, double scale);
// A transparent bitmap of W x H points at `scale` and a context drawing into it in points; the
// context is null when the size is empty. The caller destroys the context.
std::pair<std::shared_ptr<ui::Image>, cairo_t*> QNTBeginImageContext(const ui::Size& size, double scale);
