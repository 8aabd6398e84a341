#pragma once

#include "platform/ui/ProgressTransitionAnimator.h"
#include "platform/ui/ViewController.h"

namespace ui {

// The built-in presentation and dismissal animations: CoverVertical slides the presented view up
// from below the container's bottom edge (and back down when dismissed), CrossDissolve fades it in
// (and out).
class PresentationAnimator : public ProgressTransitionAnimator {
public:
    PresentationAnimator(ModalTransitionStyle style, bool presenting,
        double duration = ViewController::defaultPresentationDuration);

    void prepareTransition(TransitionContext& context) override;
    void applyProgress(TransitionContext& context, double progress) override;
    void endTransition(TransitionContext& context, bool completed) override;

private:
    ModalTransitionStyle m_style;
    bool m_presenting;
    Rect m_restFrame;
};

} // namespace ui
