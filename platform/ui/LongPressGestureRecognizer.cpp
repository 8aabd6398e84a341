/*
 * Drives the long press through the recognizer's states. Touch-down records starting points and,
 * once enough fingers are down, starts a timer whose callback moves Possible to Began. The move
 * and end handlers branch on whether that has happened: before it they can fail the gesture, after
 * it they report Changed or Ended.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

LongPressGestureRecognizer::LongPressGestureRecognizer(
    std::function<void(LongPressGestureRecognizer&)> action)
    : GestureRecognizer(typedAction(std::move(action)))
{
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    if (state() != State::Possible)
        return;
    if (numberOfTouches() > static_cast<size_t>(m_touchesRequired)) {
        setState(State::Failed);
        return;
    }
    for (const auto& touch : touches)
        m_starts.push_back({ touch.get(), touch->locationInWindow() });
    if (numberOfTouches() < static_cast<size_t>(m_touchesRequired))
        return;
    cancelTimers();
    // State and finger count are checked again when the timer fires, since either may have changed
    // during the wait.
    startTimer(m_minimumPressDuration, [this] {
        if (state() == State::Possible && numberOfTouches() == static_cast<size_t>(m_touchesRequired))
            setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
        return;
    }
    if (anyTouchMovedBeyond(touches, m_starts, m_allowableMovement))
        setState(State::Failed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    // The count still includes the lifting touches, so they are subtracted; min stops the unsigned
    // result from wrapping. With two required, lifting one of two leaves 1 and ends the press.
    size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
    if (state() == State::Began || state() == State::Changed) {
        if (remaining < static_cast<size_t>(m_touchesRequired))
            setState(State::Ended);
        return;
    }
    setState(State::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(State::Cancelled);
}

void LongPressGestureRecognizer::reset()
{
    m_starts.clear();
}

} // namespace ui
