#pragma once

#include "native/core/css/QNTCSSFunction.h"
#include "native/core/css/QNTValue.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <yoga/Yoga.h>

#include <optional>
#include <string>
#include <string_view>

// CSS value texts turned into numbers for layout, drawing and fonts: lengths with their unit,
// edge shorthands, border styles and widths, angles, function calls and the align-self keyword.
// Main thread, like the rest of the component engine.
class QNTConvert {
public:
    QNTConvert() = delete;

    // The longest leading decimal number of the text as a 32-bit float (0 when there is none).
    static float number(std::string_view text);

    // Lengths: px, rpx, %, auto, none, vw, vh, vmax, vmin, rem, or a text beginning with a digit
    // (points). The ...Of forms take any value: one that is not a text counts by its description,
    // so numbers work.
    static QNTValue convertValue(std::string_view text, const QNTUnitContext* context);
    static QNTValue convertValueOf(const base::Value& value, const QNTUnitContext* context);
    static YGValue convertYGValue(std::string_view text, const QNTUnitContext* context)
    {
        return convertValue(text, context).ygValue();
    }
    static YGValue convertYGValueOf(const base::Value& value, const QNTUnitContext* context)
    {
        return convertValueOf(value, context).ygValue();
    }
    // A percentage of `parent`; every other unit gives its value.
    static double convertValue(std::string_view text, double parent, const QNTUnitContext* context);

    // 1 / (s / 375 x 0.5) for the smaller side s of the main screen, fixed on first use: 750rpx
    // span that side.
    static double rpxFactor();
    // 0 while the screen has no size (no factor yet).
    static double rpxToPx(double rpx)
    {
        double factor = rpxFactor();
        return factor != 0 ? rpx / factor : 0;
    }
    static double pxToRpx(double px) { return px * rpxFactor(); }
    // Forgets the factor so that the next use measures the screen again (a test that changes
    // the device profile).
    static void resetRpxFactor();

    // "none" 0, "solid" 1, "dotted" 2, "dashed" 3, anything else 0.
    static int convertBorderStyle(std::string_view text);
    // "thin" 1, "medium" 3, "thick" 5, else the leading number (any unit ignored).
    static double convertBorderWidth(std::string_view text, const QNTUnitContext* context);
    // One to four words, CSS order; the insets come back as top, left, bottom, right.
    static ui::EdgeInsets convertBorderWidthEdgeInsets(std::string_view text, const QNTUnitContext* context);
    static ui::EdgeInsets convertEdgeInsets(std::string_view text, const QNTUnitContext* context);
    static YGEdgeInsetsValue convertYGEdgeInsetsValue(std::string_view text, const QNTUnitContext* context);

    static bool canConvertCSSFunction(std::string_view text);
    static std::optional<QNTCSSFunction> convertCSSFunction(std::string_view text);

    // True for "0" and texts ending in "deg", "grad", "rad" or "turn".
    static bool canConvertAngle(std::string_view text);
    // Radians; 0 for anything without one of those units.
    static double convertAngle(std::string_view text);

    static YGAlign convertYGAlignSelf(std::string_view text);
};
