#pragma once

#include "platform/ui/TimingFunction.h"
#include "platform/ui/TransitionAnimator.h"

#include <functional>
#include <memory>

namespace base {
class DisplayLink;
}

namespace ui {

// An animator whose look is a function of the transition's progress (0 the start, 1 the end). It
// plays itself on the run loop's display link, setting the views' model values on every frame,
// so the manual clock drives it; an interactive transition (PercentDrivenInteractiveTransition)
// can also scrub it to any progress and play it on or back from there.
class ProgressTransitionAnimator : public TransitionAnimator,
                                   public std::enable_shared_from_this<ProgressTransitionAnimator> {
public:
    explicit ProgressTransitionAnimator(double duration)
        : m_duration(duration)
    {
    }
    ~ProgressTransitionAnimator() override;

    double transitionDuration(const TransitionContext&) const override { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    // The curve of an uninterrupted play (ease in and out by default).
    const TimingFunction& timingFunction() const { return m_timing; }
    void setTimingFunction(const TimingFunction& timing) { m_timing = timing; }

    // Prepares, plays from 0 to 1, ends and completes the context.
    void animateTransition(TransitionContext& context) override;

    // What subclasses say: put the views at progress 0 (and into the container), show a
    // progress, and tidy up once the transition is over (completed: the end state, else the
    // start state).
    virtual void prepareTransition(TransitionContext& context) = 0;
    virtual void applyProgress(TransitionContext& context, double progress) = 0;
    virtual void endTransition(TransitionContext& /*context*/, bool /*completed*/) { }

    // Plays the progress from `from` to `to` in `seconds` along `timing`, then runs `done`. A
    // duration of 0 or less applies `to` and runs `done` at once. A new play replaces a running one.
    void play(const std::shared_ptr<TransitionContext>& context, double from, double to, double seconds,
        const TimingFunction& timing, std::function<void()> done);
    // Stops a running play where it is; `done` is not run.
    void stop();
    bool isPlaying() const { return static_cast<bool>(m_link); }
    // The progress last applied.
    double progress() const { return m_progress; }
    void setProgress(TransitionContext& context, double progress);

private:
    double m_duration;
    TimingFunction m_timing = TimingFunction::easeInEaseOut();
    double m_progress = 0;
    std::shared_ptr<base::DisplayLink> m_link;
};

} // namespace ui
