#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>

typedef struct _cairo cairo_t;

namespace ui {

// The status bar the screen shows over every window: the time in the middle, the network and the
// battery on the right, in the application's status-bar style (light content: white; dark
// content: black; default: black, white in the dark appearance). Showing and hiding it plays the
// animation the deciding controller asked for (fade, slide or none) on the run loop's clock. The
// renderer draws it last over the windows, so the program's window and its screenshots show it.
// Main thread only.
class StatusBar {
public:
    static StatusBar& shared();

    // The application calls this when its hidden state changes; the animation is the one the
    // deciding controller asked for last (ViewControllerSystem), unless `animation` is given.
    void hiddenDidChange(bool hidden, std::optional<StatusBarAnimation> animation = std::nullopt);

    // The application calls this when its style changes from `previous`: the content fades to the
    // new style's colour over `duration` seconds on the run loop's clock (0 or less: at once).
    void styleDidChange(StatusBarStyle previous, double duration);
    // The colour the content shows now: the application's style's, or between the previous
    // style's and it while a fade runs.
    Color shownContentColor(InterfaceStyle appearance) const;

    // Draws the bar at the top of the screen, in points (the context is scaled already).
    void draw(cairo_t* cr, InterfaceStyle style) const;

    // How much of the bar shows now: 1 shown, 0 hidden, between while it animates; with the
    // vertical offset of a slide (0 when shown, minus the bar's height when hidden).
    double visibility() const;
    double slideOffset() const;

    // The text shown as time: the local time ("HH:MM") unless fixed (screenshots that must not
    // change fix it).
    void setFixedTime(std::optional<std::string> time) { m_fixedTime = std::move(time); }
    std::string timeText() const;
    // The network shown beside the signal bars: the device profile's carrier until set.
    void setNetworkText(std::optional<std::string> text) { m_networkText = std::move(text); }
    std::string networkText() const;
    // The battery level, 0 to 1 (full until set).
    double batteryLevel() const { return m_batteryLevel; }
    void setBatteryLevel(double level);

    // The colour of the bar's content for the style.
    static Color contentColor(StatusBarStyle style, InterfaceStyle appearance);

    // Tests: shown, no animation, no fixed texts, a full battery.
    void resetForTesting();

    static constexpr double animationDuration = 0.25;

private:
    StatusBar() = default;
    double shownFraction() const;
    // The colour of `style`'s content as the running fade (if any) towards it shows it now.
    Color contentColorNow(StatusBarStyle style, InterfaceStyle appearance) const;

    bool m_hidden = false;
    StatusBarAnimation m_animation = StatusBarAnimation::None;
    double m_changeTime = -1;
    std::optional<std::string> m_fixedTime;
    std::optional<std::string> m_networkText;
    double m_batteryLevel = 1;
    Color m_fadeFrom[2] { Color::black(), Color::white() }; // light and dark appearance
    double m_styleChangeTime = -1;
    double m_styleFadeDuration = 0;
};

} // namespace ui
