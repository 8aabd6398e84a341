/*
 * Turns touches into a recognised or failed swipe: touchesBegan stores a start point and time,
 * touchesMoved measures against them and decides once the travel is long enough, and touchesEnded
 * and touchesCancelled report failure.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include "platform/ui/Event.h"

#include <cmath>

namespace ui {

SwipeGestureRecognizer::SwipeGestureRecognizer(std::function<void(SwipeGestureRecognizer&)> action)
    : GestureRecognizer(typedAction(std::move(action)))
{
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event)
{
    if (numberOfTouches() > static_cast<size_t>(m_touchesRequired)) {
        setState(State::Failed);
        return;
    }
    // The swipe counts from the moment all its fingers are down.
    m_start = locationInView(nullptr);
    m_startTime = event.timestamp();
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    // With too few fingers down nothing is judged, not even the time limit; the next touchesBegan
    // sets the start point and time afresh.
    if (numberOfTouches() < static_cast<size_t>(m_touchesRequired))
        return;
    if (event.timestamp() - m_startTime > m_maximumDuration) {
        setState(State::Failed);
        return;
    }
    Point delta = locationInView(nullptr) - m_start;
    bool horizontal = std::fabs(delta.x) >= std::fabs(delta.y);
    double along = horizontal ? std::fabs(delta.x) : std::fabs(delta.y);
    double across = horizontal ? std::fabs(delta.y) : std::fabs(delta.x);
    if (along < m_minimumDistance)
        return;
    unsigned direction = horizontal ? (delta.x > 0 ? SwipeDirectionRight : SwipeDirectionLeft)
                                    : (delta.y > 0 ? SwipeDirectionDown : SwipeDirectionUp);
    // Sideways drift may be at most half the main travel. With right allowed, a delta of (60, 20)
    // is recognised because 20 <= 30, while (60, 40) fails because 40 > 30.
    if ((m_direction & direction) && across <= along * 0.5)
        setState(State::Recognized);
    else
        setState(State::Failed);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    setState(State::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(State::Failed);
}

} // namespace ui
