/*
 * Maps loop-clock time to the progress of an animation and delivers its start and stop callbacks.
 * progressAt takes the raw cycle fraction from cycleFractionAt and passes it through curve, which
 * subclasses may replace. Times count from m_startTime, so markAdded must run before these results
 * mean anything.
 */
#include "platform/ui/Animation.h"

#include "platform/ui/Layer.h"

#include <cmath>

namespace ui {

Animation::~Animation() = default;

double Animation::activeDuration() const
{
    double cycle = effectiveDuration() * (m_autoreverses ? 2 : 1);
    // A repeat duration wins over the repeat count, even an infinite one.
    if (m_repeatDuration > 0)
        return m_repeatDuration;
    if (std::isinf(m_repeatCount))
        return forever;
    double count = m_repeatCount > 0 ? m_repeatCount : 1;
    return cycle * count;
}

double Animation::endTime() const
{
    double active = activeDuration();
    return std::isinf(active) ? forever : m_startTime + active;
}

// Gives none before the start or from the end on, unless the fill mode holds a value there. With
// fill, the time is clamped to the active span.
std::optional<double> Animation::cycleFractionAt(double now) const
{
    double local = now - m_startTime;
    double active = activeDuration();
    bool fillsBackwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool fillsForwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both;
    if (local < 0) {
        if (!fillsBackwards)
            return std::nullopt;
        local = 0;
    }
    bool atEnd = false;
    if (local >= active) {
        if (!fillsForwards)
            return std::nullopt;
        local = active;
        atEnd = true;
    }
    double duration = effectiveDuration();
    double cycle = duration * (m_autoreverses ? 2 : 1);
    // With a duration of 0.25 and two cycles, the held end at 0.5 leaves inCycle 0, which becomes
    // 0.25 and so fraction 1. With 1.5 cycles it stays 0.125, fraction 0.5.
    double cycles = std::floor(local / cycle);
    double inCycle = local - cycles * cycle;
    // The end of a whole number of cycles shows the end of the last one, not the start of the next.
    if (atEnd && inCycle < 1e-12 && local > 0)
        inCycle = cycle;
    double fraction = inCycle / duration;
    // Autoreversing at 0.35 with a duration of 0.25 gives 1.4, shown as 0.6.
    if (fraction > 1)
        fraction = 2 - fraction; // playing backwards
    return std::fmax(0.0, std::fmin(1.0, fraction));
}

std::optional<double> Animation::progressAt(double now) const
{
    auto fraction = cycleFractionAt(now);
    if (!fraction)
        return std::nullopt;
    return curve(*fraction);
}

void Animation::prepare(const LayerState&, const LayerState&)
{
}

void Animation::notifyStart()
{
    if (m_started)
        return;
    m_started = true;
    if (m_delegate)
        m_delegate->animationDidStart(*this);
    if (m_didStart)
        m_didStart(*this);
}

void Animation::notifyStop(bool finished)
{
    if (m_stopped)
        return;
    // Set before the callbacks run, so a nested call from one of them returns at once.
    m_stopped = true;
    // Release what the callbacks hold once they have run (they may refer back to the layer).
    auto delegate = std::move(m_delegate);
    auto didStop = std::move(m_didStop);
    m_didStart = nullptr;
    if (delegate)
        delegate->animationDidStop(*this, finished);
    if (didStop)
        didStop(*this, finished);
}

} // namespace ui
