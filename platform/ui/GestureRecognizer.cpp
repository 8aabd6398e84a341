/*
 * Holds a recogniser's targets, failure requirements and timers, and leaves decisions about state
 * to the shared touch dispatcher. A subclass reports progress through setState(), which only
 * forwards the request; applyState() stores a state and then runs the actions it calls for, so an
 * action already reads the new state. The touch methods do nothing here, and locations come from
 * the tracked touches or, with none down, from the last recorded window point.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        addTarget(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    cancelTimers();
}

GestureRecognizer::TargetId GestureRecognizer::addTarget(Action action)
{
    // An empty action gets 0, an id addTarget() gives to no target, because ids count up from 1.
    if (!action)
        return 0;
    TargetId id = m_nextTargetId++;
    m_targets.push_back({ id, std::move(action) });
    return id;
}

void GestureRecognizer::removeTarget(TargetId id)
{
    std::erase_if(m_targets, [id](const Target& target) { return target.id == id; });
}

void GestureRecognizer::removeAllTargets()
{
    m_targets.clear();
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        TouchDispatcher::shared().recognizerWasDisabled(*this);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    if (!other || other.get() == this)
        return;
    // An expired entry locks to null and so never equals `other`, which is listed at most once.
    for (const auto& existing : m_requiredToFail)
        if (existing.lock() == other)
            return;
    m_requiredToFail.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const
{
    if (m_touches.empty()) {
        auto own = this->view();
        if (!view || !own || !own->window())
            return m_lastLocationInWindow;
        return view->convertPointFromView(m_lastLocationInWindow, own->window());
    }
    Point sum;
    for (const auto& touch : m_touches)
        sum = sum + touch->locationInView(view);
    // Touches at (10, 20) and (30, 40) give (20, 30).
    return sum * (1.0 / static_cast<double>(m_touches.size()));
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const
{
    if (index >= m_touches.size())
        return locationInView(view);
    return m_touches[index]->locationInView(view);
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
}

void GestureRecognizer::setState(State state)
{
    TouchDispatcher::shared().recognizerRequestedState(*this, state);
}

void GestureRecognizer::applyState(State state)
{
    m_state = state;
    if (state == State::Began || state == State::Changed || state == State::Ended
        || state == State::Cancelled)
        sendActions();
}

void GestureRecognizer::sendActions()
{
    // An action may remove targets, the view or the recogniser itself.
    auto keepAlive = weak_from_this().lock();
    // The loop runs over a copy, so an action that adds or removes targets does not disturb it; a
    // target removed meanwhile still gets this call.
    auto targets = m_targets;
    for (const auto& target : targets)
        target.action(*this);
}

void GestureRecognizer::startTimer(double seconds, std::function<void()> work)
{
    // This capture does not keep the recogniser alive while the timer waits. Before a shared_ptr
    // owns the recogniser, as in its constructor, the pointer is empty and `work` would not run.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    base::RunLoop::main().performAfter(
        seconds,
        [weak, work = std::move(work)] {
            if (auto self = weak.lock())
                work();
        },
        this, base::RunLoopMode::Common);
}

void GestureRecognizer::cancelTimers()
{
    base::RunLoop::main().cancelDelayedCalls(this);
}

bool GestureRecognizer::anyTouchMovedBeyond(
    const TouchSet& touches, const TouchStarts& starts, double allowance)
{
    for (const auto& touch : touches) {
        auto it = std::find_if(
            starts.begin(), starts.end(), [&](const auto& s) { return s.first == touch.get(); });
        if (it == starts.end())
            continue;
        // Straight-line distance: 3 across and 4 down is 5, which an allowance of 5 still accepts.
        // A touch with no recorded start is passed over.
        Point at = touch->locationInWindow();
        if (std::hypot(at.x - it->second.x, at.y - it->second.y) > allowance)
            return true;
    }
    return false;
}

} // namespace ui
