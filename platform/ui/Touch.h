#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from the moment it comes down until it lifts or is cancelled. The
// code that synthesises touches sets the fields; views read them. Locations are kept in window
// coordinates.
class Touch {
public:
    Touch() = default;
    Touch(TouchPhase phase, const Point& locationInWindow, double timestamp)
        : m_phase(phase)
        , m_location(locationInWindow)
        , m_previousLocation(locationInWindow)
        , m_timestamp(timestamp)
    {
    }

    TouchPhase phase() const { return m_phase; }
    void setPhase(TouchPhase phase) { m_phase = phase; }
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }
    int tapCount() const { return m_tapCount; }
    void setTapCount(int count) { m_tapCount = count; }

    Point locationInWindow() const { return m_location; }
    Point previousLocationInWindow() const { return m_previousLocation; }
    // Moves the touch: the former location becomes the previous one.
    void moveTo(const Point& locationInWindow)
    {
        m_previousLocation = m_location;
        m_location = locationInWindow;
    }
    // In `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // The view the touch began on (hit-tested) and its window.
    std::shared_ptr<View> view() const { return m_view.lock(); }
    void setView(const std::shared_ptr<View>& view) { m_view = view; }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    void setWindow(const std::shared_ptr<Window>& window) { m_window = window; }

private:
    TouchPhase m_phase = TouchPhase::Began;
    Point m_location;
    Point m_previousLocation;
    double m_timestamp = 0;
    int m_tapCount = 1;
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
};

} // namespace ui
