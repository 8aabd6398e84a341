#pragma once

#include "native/core/css/QNTStyle.h"
#include "platform/ui/TimingFunction.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class BasicAnimation;
}

// One CSS transition of a native component: which property (as written, kebab case, "all" or
// "none"; none set means all), how long, after what delay and along which curve. For a layer key
// about to change ("opacity", "bounds", "position", "anchorPoint", "backgroundColor",
// "contents", "transform") it tells whether it animates it and with which animation; the
// component supplies the from and to values.
class QNTTransitionInfo {
public:
    QNTTransitionInfo() = default;

    // The descriptions of a style's "transition" shorthand and its longhands, or nothing when
    // the style has none of the five.
    static std::optional<std::vector<QNTTransitionInfo>> transitionInfosWithStyle(
        const QNTStyleDictionary& style);

    static bool isTimingFunction(std::string_view text);
    // Begins with a decimal digit (".5s" does not).
    static bool isNumberValue(std::string_view text);
    // Seconds: "300ms" is 0.3, "2s" and "2" are 2.
    static double convertTimeInterval(std::string_view text);
    // Split at commas outside parentheses, parts trimmed, empty parts kept.
    static std::vector<std::string> stringToArray(std::string_view text);

    const std::optional<std::string>& property() const { return m_property; }
    void setProperty(std::optional<std::string> property) { m_property = std::move(property); }
    const std::string& timingFunction() const { return m_timingFunction; }
    // Stores the text and sets the curve: the five keywords and cubic-bezier() with four
    // numbers; anything else (steps) leaves the curve as it was.
    void setTimingFunction(std::string text);
    const ui::TimingFunction& mediaTimingFunction() const { return m_mediaTimingFunction; }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }

    bool containsAnimationForProperty(std::string_view layerKey) const;
    // A basic animation of the key with this duration, delay (the toolkit's begin time counts
    // from when the animation is added) and curve; nothing when the key is not animated.
    std::shared_ptr<ui::BasicAnimation> animationForProperty(std::string_view layerKey) const;

private:
    std::optional<std::string> m_property;
    std::string m_timingFunction;
    ui::TimingFunction m_mediaTimingFunction = ui::TimingFunction::defaultTiming();
    double m_duration = 0;
    double m_delay = 0;
};
