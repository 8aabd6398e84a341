/*
 * Turns the elapsed fraction of an animation into eased progress along a cubic curve. The curve
 * gives x and y for a parameter s, so evaluate() first searches for the s whose x equals t and
 * then returns the y at that s. The search relies on the constructor's clamping of the control x
 * values.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace ui {

// With both control x values in [0, 1], x never falls as s grows, so a t has one matching x
// position on the curve. The y values stay unclamped, so a curve may overshoot 0 or 1.
TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : m_c1x(std::clamp(c1x, 0.0, 1.0))
    , m_c1y(c1y)
    , m_c2x(std::clamp(c2x, 0.0, 1.0))
    , m_c2y(c2y)
{
}

std::optional<TimingFunction> TimingFunction::named(std::string_view name)
{
    if (name == "linear")
        return linear();
    if (name == "easeIn")
        return easeIn();
    if (name == "easeOut")
        return easeOut();
    if (name == "easeInEaseOut")
        return easeInEaseOut();
    if (name == "default")
        return defaultTiming();
    return std::nullopt;
}

namespace {

    // One coordinate of the Bézier from 0 to 1 with control values p1 and p2.
    double bezier(double s, double p1, double p2)
    {
        double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    }

    double bezierSlope(double s, double p1, double p2)
    {
        double r = 1 - s;
        return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
    }

} // namespace

double TimingFunction::evaluate(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (m_c1x == m_c1y && m_c2x == m_c2y)
        return t; // a straight line
    // Find the curve parameter whose x is t: Newton's method, then bisection if it strays.
    double s = t;
    // For easeIn at t = 0.5 the first x is 0.6575 and the slope 1.185, so s moves from 0.5 to
    // about 0.367. A nearly flat slope would throw s far off, hence the break.
    for (int i = 0; i < 8; ++i) {
        double error = bezier(s, m_c1x, m_c2x) - t;
        if (std::fabs(error) < 1e-9)
            return bezier(s, m_c1y, m_c2y);
        double slope = bezierSlope(s, m_c1x, m_c2x);
        if (std::fabs(slope) < 1e-9)
            break;
        s -= error / slope;
        if (s < 0 || s > 1)
            break;
    }
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        double x = bezier(s, m_c1x, m_c2x);
        if (std::fabs(x - t) < 1e-9)
            break;
        if (x < t)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    return bezier(s, m_c1y, m_c2y);
}

} // namespace ui
