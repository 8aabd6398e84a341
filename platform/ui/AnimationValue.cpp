/*
 * Blends two variants by visiting the type held in the first one. Colours go through mix, which
 * needs the style, and other types go to their own interpolate overload.
 */
#include "platform/ui/AnimationValue.h"

namespace ui {

namespace {

    Color mix(const Color& from, const Color& to, double t, InterfaceStyle style)
    {
        Color a = from.resolvedFor(style);
        Color b = to.resolvedFor(style);
        return { interpolate(a.red(), b.red(), t), interpolate(a.green(), b.green(), t),
            interpolate(a.blue(), b.blue(), t), interpolate(a.alpha(), b.alpha(), t) };
    }

} // namespace

AnimationValue interpolate(
    const AnimationValue& from, const AnimationValue& to, double t, InterfaceStyle style)
{
    // This check must come first: std::get below throws std::bad_variant_access when the second
    // value holds another type.
    if (from.index() != to.index())
        return t >= 0.5 ? to : from;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, Color>)
                return mix(a, b, t, style);
            else
                return interpolate(a, b, t);
        },
        from);
}

} // namespace ui
