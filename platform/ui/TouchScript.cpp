/*
 * Plays finger paths as touch events for the window chosen at construction. The path helpers are
 * built from send() and wait(): send() changes the touches in m_fingers and dispatches one event,
 * and wait() advances the main run loop's clock between events. A touch object stays in the map
 * from its Began step until the event that ends or cancels it has been sent, so successive events
 * carry the same object. Calls return the script itself, which lets paths be chained in the order
 * they should happen.
 */
#include "platform/ui/TouchScript.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

TouchScript::TouchScript(std::shared_ptr<Window> window)
    : m_window(window ? std::move(window) : Application::shared().keyWindow())
{
}

TouchScript& TouchScript::send(const std::vector<Step>& steps)
{
    // Read once, so the event and the touches changed by these steps share one timestamp.
    double now = base::RunLoop::main().now();
    // Fingers without a step here must not repeat the phase of the previous event; they go out as
    // Stationary.
    for (auto& [finger, touch] : m_fingers)
        touch->setPhase(TouchPhase::Stationary);

    for (const auto& step : steps) {
        auto it = m_fingers.find(step.finger);
        if (step.phase == TouchPhase::Began) {
            if (it != m_fingers.end())
                continue; // the finger is down already
            auto touch = std::make_shared<Touch>(TouchPhase::Began, step.point, now);
            touch->setWindow(m_window);
            m_fingers[step.finger] = touch;
            continue;
        }
        if (it == m_fingers.end())
            continue; // the finger is not down
        auto& touch = it->second;
        touch->setTimestamp(now);
        switch (step.phase) {
        case TouchPhase::Moved:
            touch->moveTo(step.point);
            touch->setPhase(TouchPhase::Moved);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            touch->moveTo(touch->locationInWindow());
            touch->setPhase(step.phase);
            break;
        default:
            break;
        }
    }

    // An event carries every finger in the map, not just the changed ones. It is therefore sent
    // even if all steps were skipped, provided some finger is down.
    TouchSet touches;
    for (const auto& [finger, touch] : m_fingers)
        touches.push_back(touch);
    if (touches.empty())
        return *this;
    Event event = Event::touches(touches, now);
    Application::shared().sendEvent(event);

    // Lifted fingers leave the map only after dispatch, since the event has to include their final
    // phase. Their numbers can then begin a new touch.
    for (auto it = m_fingers.begin(); it != m_fingers.end();) {
        auto phase = it->second->phase();
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            it = m_fingers.erase(it);
        else
            ++it;
    }
    return *this;
}

TouchScript& TouchScript::down(const Point& point, int finger)
{
    return send({ { finger, TouchPhase::Began, point } });
}

TouchScript& TouchScript::move(const Point& point, int finger)
{
    return send({ { finger, TouchPhase::Moved, point } });
}

TouchScript& TouchScript::up(int finger)
{
    return send({ { finger, TouchPhase::Ended, {} } });
}

TouchScript& TouchScript::up(const Point& point, int finger)
{
    move(point, finger);
    return up(finger);
}

TouchScript& TouchScript::cancel(int finger)
{
    return send({ { finger, TouchPhase::Cancelled, {} } });
}

TouchScript& TouchScript::wait(double seconds)
{
    if (seconds > 0)
        base::RunLoop::main().advance(seconds);
    return *this;
}

TouchScript& TouchScript::moveTo(const Point& point, double duration, int steps, int finger)
{
    auto touch = this->touch(finger);
    if (!touch)
        return *this;
    // At least one step, which also keeps the divisions below from dividing by zero.
    steps = std::max(steps, 1);
    // Each position is computed from this fixed start, not from the last move: going from x 0 to
    // 100 in 4 steps gives 25, 50, 75, 100.
    Point from = touch->locationInWindow();
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        move(interpolate(from, point, static_cast<double>(i) / steps), finger);
    }
    return *this;
}

TouchScript& TouchScript::tap(const Point& point, int taps, int fingers)
{
    fingers = std::max(fingers, 1);
    // Two taps put the downs at 0 and 0.15 s and the ups at 0.05 and 0.20 s; there is no wait
    // after the last lift.
    for (int i = 0; i < taps; ++i) {
        if (i > 0)
            wait(0.1);
        std::vector<Step> downs, ups;
        for (int f = 0; f < fingers; ++f) {
            downs.push_back({ f, TouchPhase::Began, { point.x + 20.0 * f, point.y } });
            ups.push_back({ f, TouchPhase::Ended, {} });
        }
        send(downs);
        wait(0.05);
        send(ups);
    }
    return *this;
}

TouchScript& TouchScript::longPress(const Point& point, double duration)
{
    return down(point).wait(duration).up();
}

TouchScript& TouchScript::drag(const Point& from, const Point& to, double duration, int steps)
{
    return down(from).moveTo(to, duration, steps).up();
}

TouchScript& TouchScript::pinch(
    const Point& center, double fromDistance, double toDistance, double duration, int steps)
{
    // Half the distance goes to each side: center x 100 and distance 40 put finger 0 at 80 and
    // finger 1 at 120.
    auto place = [&](double distance, TouchPhase phase) {
        return std::vector<Step> { { 0, phase, { center.x - distance / 2, center.y } },
            { 1, phase, { center.x + distance / 2, center.y } } };
    };
    send(place(fromDistance, TouchPhase::Began));
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        send(place(interpolate(fromDistance, toDistance, static_cast<double>(i) / steps), TouchPhase::Moved));
    }
    return send({ { 0, TouchPhase::Ended, {} }, { 1, TouchPhase::Ended, {} } });
}

std::shared_ptr<Touch> TouchScript::touch(int finger) const
{
    auto it = m_fingers.find(finger);
    return it == m_fingers.end() ? nullptr : it->second;
}

Point TouchScript::centerOf(const View& view)
{
    return pointIn(view, view.bounds().center());
}

Point TouchScript::pointIn(const View& view, const Point& point)
{
    return view.convertPointToView(point, view.window());
}

} // namespace ui
