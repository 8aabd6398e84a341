#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class Touch;
class View;
class Window;
} // namespace ui

namespace host {

// The mouse as one finger: a press puts a touch down on the topmost visible window under the
// pointer, moves while pressed move it, the release lifts it. Each change goes through the
// application's event dispatch (ui::Application::sendEvent), so gesture recognisers and views
// see it as they would see a finger, timestamped with the run loop's clock. Points are in screen
// coordinates (points). Main thread only.
class PointerTouches {
public:
    PointerTouches() = default;
    ~PointerTouches();
    PointerTouches(const PointerTouches&) = delete;
    PointerTouches& operator=(const PointerTouches&) = delete;

    // A press while the finger is down is ignored; so are moves and releases while it is up.
    void press(const ui::Point& screenPoint);
    void move(const ui::Point& screenPoint);
    void release(const ui::Point& screenPoint);
    // Ends the touch without a release (the pointer left the screen, the window lost its grab).
    void cancel();

    bool isDown() const { return static_cast<bool>(m_touch); }
    // The view the current touch began on (hit-tested by the dispatch), null when up.
    std::shared_ptr<ui::View> touchedView() const;

    // The topmost visible window that takes a touch at the point, or null.
    static std::shared_ptr<ui::Window> windowAt(const ui::Point& screenPoint);
    // The deepest view that takes a touch at the point, or null.
    static std::shared_ptr<ui::View> viewAt(const ui::Point& screenPoint);

private:
    void send();
    ui::Point inWindow(const ui::Point& screenPoint) const;

    std::shared_ptr<ui::Touch> m_touch;
    std::shared_ptr<ui::Window> m_window;
};

} // namespace host
