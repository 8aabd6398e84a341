#pragma once

namespace ui {

class TransitionContext;

// An object that animates one view-controller transition (a push, a pop, a presentation or a
// dismissal). The controller running the transition hands it a context with the views; the
// animator moves them and calls context.completeTransition() exactly once when it is done, with
// the opposite of context.transitionWasCancelled() unless it knows better.
class TransitionAnimator {
public:
    virtual ~TransitionAnimator() = default;

    // Seconds the transition lasts.
    virtual double transitionDuration(const TransitionContext& context) const = 0;
    // Puts the to-view into the container (when it wants it there) and animates.
    virtual void animateTransition(TransitionContext& context) = 0;
    // Told after the transition has completed (true) or was cancelled (false).
    virtual void animationEnded(bool /*transitionCompleted*/) { }
};

} // namespace ui
