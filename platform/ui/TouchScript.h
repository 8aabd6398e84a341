#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

#include <map>
#include <memory>
#include <vector>

namespace ui {

class View;
class Window;

// Writes finger paths for tests and tools: each step builds the touches of one event and sends it
// through the application (Application::sendEvent) to the window, timestamped with the run loop's
// clock. The waiting steps advance the run loop's manual clock, so the script's timing is exact
// and timers, long presses and deceleration fire as they would. Points are in the window's
// coordinates; fingers are numbered by the caller.
class TouchScript {
public:
    // The application's key window when none is given.
    explicit TouchScript(std::shared_ptr<Window> window = nullptr);

    // Single events.
    TouchScript& down(const Point& point, int finger = 0);
    TouchScript& move(const Point& point, int finger = 0);
    TouchScript& up(int finger = 0);
    TouchScript& up(const Point& point, int finger);
    TouchScript& cancel(int finger = 0);

    // Several fingers changing in one event.
    struct Step {
        int finger = 0;
        TouchPhase phase = TouchPhase::Moved;
        Point point; // ignored for Ended and Cancelled (the finger lifts where it is)
    };
    TouchScript& send(const std::vector<Step>& steps);

    // Advances the manual clock.
    TouchScript& wait(double seconds);

    // Paths. moveTo moves the finger in `steps` equal moves, one every duration/steps seconds.
    TouchScript& moveTo(const Point& point, double duration, int steps = 10, int finger = 0);
    // `taps` taps of 0.05 s each, 0.1 s apart; with `fingers` fingers side by side 20 points apart.
    TouchScript& tap(const Point& point, int taps = 1, int fingers = 1);
    TouchScript& longPress(const Point& point, double duration);
    // Down, moveTo, up with no pause before lifting (the lift keeps the drag's speed).
    TouchScript& drag(const Point& from, const Point& to, double duration, int steps = 10);
    // Two fingers on a horizontal line through `center`, moving from `fromDistance` apart to
    // `toDistance` apart, then lifting.
    TouchScript& pinch(
        const Point& center, double fromDistance, double toDistance, double duration, int steps = 10);

    // The finger's touch while it is down (null otherwise).
    std::shared_ptr<Touch> touch(int finger) const;
    const std::shared_ptr<Window>& window() const { return m_window; }

    // The centre of `view` in its window's coordinates.
    static Point centerOf(const View& view);
    // A point of `view` (in its coordinates) in its window's coordinates.
    static Point pointIn(const View& view, const Point& point);

private:
    std::shared_ptr<Window> m_window;
    std::map<int, std::shared_ptr<Touch>> m_fingers;
};

} // namespace ui
