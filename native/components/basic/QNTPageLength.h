#pragma once

#include "platform/base/Numbers.h"

#include <optional>
#include <string_view>

class QNTUnitContext;

// A CSS length text a page sets on a basic component ("x", "width" ...) in points, a finite
// number of a declared kind: the style conversion's length (QNTConvert, which reads the number
// through the engine's number reader and applies its unit: px, rpx, vw, vh, vmax, vmin, rem; a
// percentage counts as its number) within the kind's range. A text the style conversion takes
// as no length ("auto", "none", words) counts 0; one whose number is not finite ("1e999") gives
// nothing.
class QNTPageLength {
public:
    QNTPageLength() = delete;

    static std::optional<double> points(
        std::string_view text, const QNTUnitContext* context, base::NumberKind kind);
};
