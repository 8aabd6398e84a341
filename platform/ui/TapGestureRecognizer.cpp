/*
 * Counts taps from the touch callbacks. touchesBegan notes where each finger lands, touchesEnded
 * closes a tap once its last finger lifts, and a timer fails the gesture when the next tap is
 * late. m_taps carries over from tap to tap, while m_starts and m_mostTouches start afresh.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

TapGestureRecognizer::TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> action)
    : GestureRecognizer(typedAction(std::move(action)))
{
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    // The next tap has begun, so the timer that touchesEnded started between two taps must not
    // fail it.
    cancelTimers();
    if (numberOfTouches() > static_cast<size_t>(m_touchesRequired)) {
        setState(State::Failed);
        return;
    }
    for (const auto& touch : touches) {
        Point at = touch->locationInWindow();
        if (m_starts.empty()) {
            // The first finger of every tap after the first lands near the first tap.
            if (m_taps == 0)
                m_firstTapLocation = at;
            else if (std::hypot(at.x - m_firstTapLocation.x, at.y - m_firstTapLocation.y)
                > m_allowableMovement) {
                setState(State::Failed);
                return;
            }
        }
        m_starts.push_back({ touch.get(), at });
    }
    m_mostTouches = std::max(m_mostTouches, numberOfTouches());
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (anyTouchMovedBeyond(touches, m_starts, m_allowableMovement))
        setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The lifting position counts as a move too and can fail the gesture, hence the state check
    // that follows.
    touchesMoved(touches, event);
    if (state() != State::Possible)
        return;
    if (numberOfTouches() > touches.size())
        return; // fingers of this tap are still down
    m_starts.clear();
    // Too many fingers already failed in touchesBegan, so this catches too few, such as a highest
    // count of one where two are required.
    if (m_mostTouches != static_cast<size_t>(m_touchesRequired)) {
        setState(State::Failed);
        return;
    }
    m_mostTouches = 0;
    ++m_taps;
    if (m_taps >= m_tapsRequired) {
        setState(State::Recognized);
        return;
    }
    startTimer(maximumTapInterval, [this] {
        if (state() == State::Possible)
            setState(State::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(State::Failed);
}

void TapGestureRecognizer::reset()
{
    m_taps = 0;
    m_mostTouches = 0;
    m_starts.clear();
}

} // namespace ui
