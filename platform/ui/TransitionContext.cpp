/*
 * Holds the views, frames and progress of one view-controller transition and passes its end to the
 * owner's handler. Progress and the cancelled flag are plain records: finishing or cancelling does
 * not run the handler, which waits for completeTransition(). The completed flag and the emptied
 * handler make that a one-time step.
 */
#include "platform/ui/TransitionContext.h"

#include <algorithm>

namespace ui {

std::shared_ptr<TransitionContext> TransitionContext::create(Setup setup, CompletionHandler handler)
{
    return std::shared_ptr<TransitionContext>(new TransitionContext(std::move(setup), std::move(handler)));
}

Rect TransitionContext::initialFrame(const ViewController* controller) const
{
    if (controller && controller == m_setup.fromViewController.get())
        return m_setup.fromInitialFrame;
    if (controller && controller == m_setup.toViewController.get())
        return m_setup.toInitialFrame;
    return {};
}

Rect TransitionContext::finalFrame(const ViewController* controller) const
{
    if (controller && controller == m_setup.fromViewController.get())
        return m_setup.fromFinalFrame;
    if (controller && controller == m_setup.toViewController.get())
        return m_setup.toFinalFrame;
    return {};
}

void TransitionContext::updateInteractiveTransition(double percentComplete)
{
    m_percent = std::clamp(percentComplete, 0.0, 1.0);
}

void TransitionContext::finishInteractiveTransition()
{
    m_cancelled = false;
}

void TransitionContext::cancelInteractiveTransition()
{
    m_cancelled = true;
}

void TransitionContext::completeTransition(bool didComplete)
{
    // The flag is set before the handler runs, so a call to completeTransition() from inside the
    // handler returns here instead of running it twice.
    if (m_completed)
        return;
    m_completed = true;
    // Keep the context alive while the owner finishes the transition: the handler may drop the
    // last reference to it.
    auto protect = shared_from_this();
    auto handler = std::move(m_handler);
    m_handler = nullptr;
    if (handler)
        handler(didComplete);
}

} // namespace ui
