/*
 * Turns the centroid of the tracked touches into a drag with a translation and a velocity. The
 * translation is the last centroid minus m_origin, and the velocity comes from a short queue of
 * timed samples; all are kept in window coordinates and converted only when asked for. Touches
 * coming down or lifting move the origin and the samples together through rebase(), so neither
 * value jumps. reset() clears this state between gestures.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

    constexpr double velocityWindow = 0.1;

    bool contains(const TouchSet& touches, const Touch* touch)
    {
        return std::any_of(touches.begin(), touches.end(), [&](const auto& t) { return t.get() == touch; });
    }

} // namespace

PanGestureRecognizer::PanGestureRecognizer(std::function<void(PanGestureRecognizer&)> action)
    : GestureRecognizer(typedAction(std::move(action)))
{
}

Point PanGestureRecognizer::centroid(const TouchSet& without) const
{
    Point sum;
    int count = 0;
    for (const auto& touch : touches()) {
        if (contains(without, touch.get()))
            continue;
        sum = sum + touch->locationInWindow();
        ++count;
    }
    // With no touch left to average, the last known centroid stands in, which avoids a division by
    // zero and a jump to (0, 0).
    return count ? sum * (1.0 / count) : m_lastCentroid;
}

void PanGestureRecognizer::addSample(double time, const Point& location)
{
    // Events with the same timestamp share one sample, so that two neighbours never have a time
    // difference of zero.
    if (!m_samples.empty() && m_samples.back().first == time)
        m_samples.back().second = location;
    else
        m_samples.push_back({ time, location });
    // Keep one sample older than the window, to measure across it.
    while (m_samples.size() > 2 && m_samples[1].first <= time - velocityWindow)
        m_samples.pop_front();
}

void PanGestureRecognizer::rebase(const Point& newCentroid)
{
    // One finger at x 100 with the origin at 80 has moved 20. A second finger at 200 puts the
    // centroid at 150, so the origin shifts by 50 to 130 and the translation is still 20.
    Point shift = newCentroid - m_lastCentroid;
    m_origin = m_origin + shift;
    for (auto& sample : m_samples)
        sample.second = sample.second + shift;
    m_lastCentroid = newCentroid;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // True when every tracked touch has just come down, which is the start of a gesture rather
    // than a finger joining it.
    bool first = numberOfTouches() == touches.size();
    // Too many fingers fail a gesture that hasn't begun; one already under way keeps its state.
    if (numberOfTouches() > static_cast<size_t>(m_maximumTouches)) {
        if (state() == State::Possible)
            setState(State::Failed);
        return;
    }
    Point now = centroid();
    if (first) {
        m_origin = now;
        m_startCentroid = now;
        m_lastCentroid = now;
        m_samples.clear();
        addSample(event.timestamp(), now);
        return;
    }
    rebase(now);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event)
{
    Point now = centroid();
    m_lastCentroid = now;
    addSample(event.timestamp(), now);
    if (state() == State::Possible) {
        if (numberOfTouches() < static_cast<size_t>(m_minimumTouches))
            return;
        // The origin stays put on beginning, so the first reported translation already holds the
        // distance covered: (6, 8) is exactly 10 points and begins.
        Point translation = now - m_origin;
        if (std::hypot(translation.x, translation.y) < hysteresis)
            return;
        if (!canBeginWithTranslation(translation)) {
            setState(State::Failed);
            return;
        }
        setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    Point now = centroid();
    m_lastCentroid = now;
    // Sampled before the state changes, so the final velocity counts a rest before lifting: a
    // finger still since 0.2 and lifted at 0.5 gives zero.
    addSample(event.timestamp(), now);
    // The min keeps the unsigned subtraction from wrapping round.
    size_t remaining = numberOfTouches() - std::min(numberOfTouches(), touches.size());
    if (remaining < static_cast<size_t>(m_minimumTouches)) {
        if (state() == State::Began || state() == State::Changed)
            setState(State::Ended);
        else
            setState(State::Failed);
        return;
    }
    // The lifted touches are still tracked here, so they are left out by hand to get the centroid
    // the next move will start from.
    rebase(centroid(touches));
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    setState(State::Cancelled);
}

void PanGestureRecognizer::reset()
{
    m_samples.clear();
    m_origin = m_startCentroid = m_lastCentroid = {};
}

Point PanGestureRecognizer::toView(const Point& vector, const View* view) const
{
    auto own = this->view();
    Window* window = own ? own->window() : nullptr;
    if (!view || !window)
        return vector;
    // Converting two points and subtracting cancels the view's position, leaving only the effect
    // of its scale or rotation on the vector.
    return view->convertPointFromView(m_origin + vector, window)
        - view->convertPointFromView(m_origin, window);
}

Point PanGestureRecognizer::fromView(const Point& vector, const View* view) const
{
    auto own = this->view();
    Window* window = own ? own->window() : nullptr;
    if (!view || !window)
        return vector;
    Point base = view->convertPointFromView(m_origin, window);
    return view->convertPointToView(base + vector, window) - m_origin;
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return toView(m_lastCentroid - m_origin, view);
}

void PanGestureRecognizer::setTranslation(const Point& translation, const View* view)
{
    // Moves the origin and leaves the samples alone, so the velocity is unaffected. Setting zero
    // after each change makes the next translation an increment.
    m_origin = m_lastCentroid - fromView(translation, view);
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    if (m_samples.size() < 2)
        return {};
    const auto& last = m_samples.back();
    // The oldest sample inside the window, or the one just before it.
    const auto* reference = &m_samples.front();
    // Stops at the first sample inside the window. If only the last one is inside, the sample
    // before it is used, however old.
    for (const auto& sample : m_samples) {
        if (&sample == &last)
            break;
        reference = &sample;
        if (sample.first >= last.first - velocityWindow)
            break;
    }
    double dt = last.first - reference->first;
    if (dt <= 0)
        return {};
    Point velocity = (last.second - reference->second) * (1.0 / dt);
    return toView(velocity, view);
}

} // namespace ui
