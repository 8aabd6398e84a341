#pragma once

#include "native/core/css/QNTCSSFunction.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTValue.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string_view>

namespace ui {
class Layer;
}

// The CSS "transform-origin" and "transform" of a component as its layer's anchor point and 4x4
// transform. Function names, argument orders and matrix layouts are those of CSS Transforms:
// the first function of a list is the outermost, the last acts first on the points. Lengths
// take percentages of the component's own frame; angles take deg, grad, rad and turn; plain
// numbers ignore any unit; skew angles are degrees.
class QNTTransform {
public:
    QNTTransform() = delete;

    struct Origin {
        ui::Point anchorPoint; // unit coordinates of the bounds
        std::optional<double> anchorPointZ; // points, with a third word
    };
    // Nothing with fewer than two words (the single word "center" changes nothing).
    static std::optional<Origin> origin(std::string_view text, const ui::Size& boundsSize);

    // Nothing when the text is empty (the layer keeps its transform); the identity for "none".
    // Words that are not functions, names outside the list and functions short of arguments are
    // skipped; the others still compose.
    static std::optional<ui::Transform3D> transform(
        std::string_view text, const ui::Size& frameSize, const QNTUnitContext* context);
    // One function's matrix, or nothing when it is not one of the list or lacks arguments.
    static std::optional<ui::Transform3D> matrix(
        const QNTCSSFunction& function, const ui::Size& frameSize, const QNTUnitContext* context);

    // What a style does to a laid-out component's layer: with an empty frame nothing; otherwise
    // the anchor point moves (the box stays at `frame`) and the transform is set as above. The
    // toolkit's layers have no z anchor: a third origin word is folded into the matrix as a
    // shift along z before and after it.
    static void apply(ui::Layer& layer, const QNTStyleDictionary& style, const ui::Rect& frame,
        const QNTUnitContext* context);
};
