#pragma once

#include "platform/ui/TimingFunction.h"

#include <memory>

namespace ui {

class TransitionAnimator;
class TransitionContext;

// Drives a transition by a percentage a gesture reports: update() while the finger moves, then
// finish() to play the rest or cancel() to play back to the start. With a
// ProgressTransitionAnimator the views follow every update; any other animator is not played
// while the transition is driven, but in full when it is finished (a cancelled one is never
// played).
class PercentDrivenInteractiveTransition
    : public std::enable_shared_from_this<PercentDrivenInteractiveTransition> {
public:
    PercentDrivenInteractiveTransition() = default;
    virtual ~PercentDrivenInteractiveTransition() = default;

    // Called by the controller that runs the transition, instead of the animator's
    // animateTransition.
    virtual void startInteractiveTransition(const std::shared_ptr<TransitionContext>& context,
        const std::shared_ptr<TransitionAnimator>& animator);

    // Percent from 0 to 1 (clamped). Calls outside a started, unfinished transition do nothing.
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    double percentComplete() const { return m_percent; }
    // The animator's duration for the running transition (0 before one started).
    double duration() const;
    bool isDriving() const { return m_context && !m_ended; }
    // How fast the rest plays after finish or cancel (1: at the animator's speed), and along what.
    double completionSpeed() const { return m_completionSpeed; }
    void setCompletionSpeed(double speed) { m_completionSpeed = speed > 0 ? speed : 1; }
    const TimingFunction& completionCurve() const { return m_completionCurve; }
    void setCompletionCurve(const TimingFunction& curve) { m_completionCurve = curve; }

private:
    void playOut(bool finish);

    std::shared_ptr<TransitionContext> m_context;
    std::shared_ptr<TransitionAnimator> m_animator;
    double m_percent = 0;
    double m_completionSpeed = 1;
    TimingFunction m_completionCurve = TimingFunction::easeOut();
    bool m_ended = false;
};

} // namespace ui
