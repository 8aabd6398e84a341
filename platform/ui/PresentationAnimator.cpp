#include "platform/ui/PresentationAnimator.h"

#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"

namespace ui {

PresentationAnimator::PresentationAnimator(ModalTransitionStyle style, bool presenting, double duration)
    : ProgressTransitionAnimator(duration)
    , m_style(style)
    , m_presenting(presenting)
{
}

void PresentationAnimator::prepareTransition(TransitionContext& context)
{
    if (m_presenting) {
        m_restFrame = context.finalFrame(context.toViewController().get());
        if (auto& view = context.toView()) {
            view->setFrame(m_restFrame);
            if (context.containerView() && view->superview() != context.containerView())
                context.containerView()->addSubview(view);
        }
    } else {
        m_restFrame = context.initialFrame(context.fromViewController().get());
    }
}

void PresentationAnimator::applyProgress(TransitionContext& context, double progress)
{
    auto& view = m_presenting ? context.toView() : context.fromView();
    if (!view)
        return;
    // How far the moving view has come in: 1 at rest, 0 off the screen.
    double shown = m_presenting ? progress : 1 - progress;
    if (m_style == ModalTransitionStyle::CrossDissolve) {
        view->setAlpha(shown);
        return;
    }
    double height
        = context.containerView() ? context.containerView()->bounds().height() : m_restFrame.height();
    view->setFrame(m_restFrame.offsetBy(0, height * (1 - shown)));
}

void PresentationAnimator::endTransition(TransitionContext& context, bool)
{
    // Leave the moving view at rest and opaque, wherever it ends up (a dismissed view may be
    // presented again).
    auto& view = m_presenting ? context.toView() : context.fromView();
    if (!view)
        return;
    view->setAlpha(1);
    view->setFrame(m_restFrame);
}

} // namespace ui
