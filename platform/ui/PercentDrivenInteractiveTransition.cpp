/*
 * Lets a caller drive a transition by percentage and then plays the remainder by itself.
 * startInteractiveTransition() stores the context and animator; updates apply until finish or
 * cancel, both of which go through playOut(). After that isDriving() is false and further calls do
 * nothing until another start.
 */
#include "platform/ui/PercentDrivenInteractiveTransition.h"

#include "platform/ui/ProgressTransitionAnimator.h"
#include "platform/ui/TransitionContext.h"

#include <algorithm>

namespace ui {

void PercentDrivenInteractiveTransition::startInteractiveTransition(
    const std::shared_ptr<TransitionContext>& context, const std::shared_ptr<TransitionAnimator>& animator)
{
    m_context = context;
    m_animator = animator;
    m_percent = 0;
    m_ended = false;
    if (auto progress = std::dynamic_pointer_cast<ProgressTransitionAnimator>(animator)) {
        progress->prepareTransition(*context);
        progress->setProgress(*context, 0);
    }
}

double PercentDrivenInteractiveTransition::duration() const
{
    return m_context && m_animator ? m_animator->transitionDuration(*m_context) : 0;
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete)
{
    if (!isDriving())
        return;
    m_percent = std::clamp(percentComplete, 0.0, 1.0);
    m_context->updateInteractiveTransition(m_percent);
    if (auto progress = std::dynamic_pointer_cast<ProgressTransitionAnimator>(m_animator))
        progress->setProgress(*m_context, m_percent);
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition()
{
    playOut(true);
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition()
{
    playOut(false);
}

void PercentDrivenInteractiveTransition::playOut(bool finish)
{
    if (!isDriving())
        return;
    // Set before the context is told, so that a finish or cancel called from there returns at
    // once.
    m_ended = true;
    auto context = m_context;
    auto animator = m_animator;
    if (finish)
        context->finishInteractiveTransition();
    else
        context->cancelInteractiveTransition();

    auto progress = std::dynamic_pointer_cast<ProgressTransitionAnimator>(animator);
    if (!progress) {
        // This animator showed nothing during the drive, so a cancel has nothing to play back and
        // just completes the context.
        if (finish)
            animator->animateTransition(*context);
        else
            context->completeTransition(false);
        return;
    }
    // At 0.3 of a 0.5 second transition, finishing takes 0.35 seconds and cancelling 0.15. The
    // speed setter only stores positive values, so the division is sound.
    double remaining = finish ? 1 - m_percent : m_percent;
    double seconds = remaining * animator->transitionDuration(*context) / m_completionSpeed;
    progress->play(
        context, m_percent, finish ? 1 : 0, seconds, m_completionCurve, [progress, context, finish] {
            // The views are put in their end state before the context reports completion. The
            // captured pointers keep both objects alive until then.
            progress->endTransition(*context, finish);
            context->completeTransition(finish);
        });
}

} // namespace ui
