#pragma once

#include <optional>
#include <string_view>

namespace ui {

// A cubic Bézier from (0, 0) to (1, 1) through two control points, mapping the elapsed fraction
// of an animation to the fraction of its change.
class TimingFunction {
public:
    // Linear.
    TimingFunction() = default;
    TimingFunction(double c1x, double c1y, double c2x, double c2y);

    static TimingFunction linear() { return {}; }
    static TimingFunction easeIn() { return { 0.42, 0, 1, 1 }; }
    static TimingFunction easeOut() { return { 0, 0, 0.58, 1 }; }
    static TimingFunction easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }
    // The layer default (a gentle ease in and out).
    static TimingFunction defaultTiming() { return { 0.25, 0.1, 0.25, 1 }; }
    // "linear", "easeIn", "easeOut", "easeInEaseOut", "default".
    static std::optional<TimingFunction> named(std::string_view name);

    // t outside [0, 1] is clamped.
    double evaluate(double t) const;

    double c1x() const { return m_c1x; }
    double c1y() const { return m_c1y; }
    double c2x() const { return m_c2x; }
    double c2y() const { return m_c2y; }
    bool operator==(const TimingFunction&) const = default;

private:
    double m_c1x = 0, m_c1y = 0, m_c2x = 1, m_c2y = 1;
};

} // namespace ui
