/*
 * Turns the distance between the first two touches into a scale and a velocity. The second
 * finger's arrival stores the starting distance, moves divide the current distance by it, and a
 * lift that leaves fewer than two fingers, or a cancel, sets the closing state. A starting
 * distance of 0 means nothing is being measured, so moves are ignored.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

#include <cmath>

namespace ui {

PinchGestureRecognizer::PinchGestureRecognizer(std::function<void(PinchGestureRecognizer&)> action)
    : GestureRecognizer(typedAction(std::move(action)))
{
}

double PinchGestureRecognizer::spread() const
{
    if (numberOfTouches() < 2)
        return 0;
    Point a = touches()[0]->locationInWindow();
    Point b = touches()[1]->locationInWindow();
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Picks the factor that makes the present distance read as the given scale. Started at 100 and now
// at 200, setScale(1) stores 0.5, so a move to 300 reports 1.5.
void PinchGestureRecognizer::setScale(double scale)
{
    double raw = m_startSpread > 0 ? spread() / m_startSpread : 1;
    if (raw > 0)
        m_scaleFactor = scale / raw;
    m_scale = scale;
    // Rebased too, or the next velocity would count the jump as finger movement.
    m_lastScale = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event& event)
{
    if (numberOfTouches() == 2 && state() == State::Possible) {
        m_startSpread = spread();
        m_lastTime = event.timestamp();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    if (numberOfTouches() < 2 || m_startSpread <= 0)
        return;
    double now = spread();
    if (state() == State::Possible && std::fabs(now - m_startSpread) < hysteresis)
        return;
    double scale = m_scaleFactor * now / m_startSpread;
    double dt = event.timestamp() - m_lastTime;
    if (dt > 0)
        m_velocity = (scale - m_lastScale) / dt;
    m_lastTime = event.timestamp();
    m_lastScale = scale;
    m_scale = scale;
    setState(state() == State::Possible ? State::Began : State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    if (numberOfTouches() - touches.size() >= 2)
        return;
    if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
    else
        setState(State::Failed);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(State::Cancelled);
}

void PinchGestureRecognizer::reset()
{
    m_startSpread = 0;
    m_scaleFactor = 1;
    m_scale = 1;
    m_velocity = 0;
    m_lastScale = 1;
}

} // namespace ui
