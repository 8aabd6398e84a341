#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <variant>

namespace ui {

// A value an animation moves between: the type of the key path it animates ("opacity" a double,
// "position" a Point, "bounds" a Rect, "transform" a Transform3D, "backgroundColor" a Color ...).
using AnimationValue = std::variant<double, Point, Size, Rect, Transform3D, Color>;

// from + (to - from) * t for values of the same type (t may leave [0, 1], as springs do); colours
// are resolved in `style` and mixed component-wise. Values of different types give `to` for
// t >= 0.5 and `from` before.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t,
    InterfaceStyle style = InterfaceStyle::Light);

} // namespace ui
