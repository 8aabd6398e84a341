#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressTransitionAnimator.h"

namespace ui {

// The navigation controller's built-in slide: a pushed view comes in from the right edge over
// the view below, which moves a third of the width to the left; a pop plays it backwards.
class NavigationTransitionAnimator : public ProgressTransitionAnimator {
public:
    explicit NavigationTransitionAnimator(
        NavigationOperation operation, double duration = NavigationController::transitionDuration);

    void prepareTransition(TransitionContext& context) override;
    void applyProgress(TransitionContext& context, double progress) override;
    void endTransition(TransitionContext& context, bool completed) override;

private:
    NavigationOperation m_operation;
    Rect m_fromFrame;
    Rect m_toFrame;
    double m_width = 0;
};

} // namespace ui
