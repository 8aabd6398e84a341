#include "platform/ui/NavigationTransitionAnimator.h"

#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"

namespace ui {

NavigationTransitionAnimator::NavigationTransitionAnimator(NavigationOperation operation, double duration)
    : ProgressTransitionAnimator(duration)
    , m_operation(operation)
{
}

void NavigationTransitionAnimator::prepareTransition(TransitionContext& context)
{
    auto& container = context.containerView();
    auto& from = context.fromView();
    auto& to = context.toView();
    m_fromFrame = context.initialFrame(context.fromViewController().get());
    m_toFrame = context.finalFrame(context.toViewController().get());
    m_width = container ? container->bounds().width() : m_toFrame.width();
    if (!container || !to)
        return;
    // The page on top is the pushed one, or the one being popped.
    if (m_operation == NavigationOperation::Pop && from && from->superview() == container)
        container->insertSubviewBelow(to, from.get());
    else if (to->superview() != container || m_operation == NavigationOperation::Push)
        container->insertSubviewAbove(to, from ? from.get() : nullptr);
}

void NavigationTransitionAnimator::applyProgress(TransitionContext& context, double progress)
{
    auto& from = context.fromView();
    auto& to = context.toView();
    bool push = m_operation != NavigationOperation::Pop;
    // The front page moves the whole width, the back page a third of it.
    double front = push ? 1 - progress : progress;
    double back = push ? progress : 1 - progress;
    if (push) {
        if (to)
            to->setFrame(m_toFrame.offsetBy(m_width * front, 0));
        if (from)
            from->setFrame(m_fromFrame.offsetBy(-m_width / 3 * back, 0));
    } else {
        if (from)
            from->setFrame(m_fromFrame.offsetBy(m_width * front, 0));
        if (to)
            to->setFrame(m_toFrame.offsetBy(-m_width / 3 * back, 0));
    }
}

void NavigationTransitionAnimator::endTransition(TransitionContext& context, bool)
{
    // Both pages back at rest: the one leaving keeps a usable frame for a later return.
    if (auto& from = context.fromView())
        from->setFrame(m_fromFrame);
    if (auto& to = context.toView())
        to->setFrame(m_toFrame);
}

} // namespace ui
