#pragma once

#include "XQEngine/foundation/XQAnimation.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TransitionAnimator.h"

#include <memory>

namespace ui {
class TransitionContext;
class Transition;
class View;
}

// The animator of a window's push (with its open animation) and pop (with its close animation,
// usually the open one reversed). Push, movein and reveal move the two views by frames; every
// other type plays a layer transition over the navigation container. Either way the navigation
// transition completes exactly once, also when the animation is stopped before its end, so that
// the navigation stack never waits forever.
class XQPushAnimationController : public ui::TransitionAnimator,
                                  public ui::AnimationDelegate,
                                  public std::enable_shared_from_this<XQPushAnimationController> {
public:
    static std::shared_ptr<XQPushAnimationController> pushAnimationWithAnimation(
        const XQAnimation& animation);
    explicit XQPushAnimationController(const XQAnimation& animation);

    const XQAnimation& animation() const { return m_animation; }
    void setAnimation(const XQAnimation& animation) { m_animation = animation; }
    // The context of the running transition; null before and after.
    const std::shared_ptr<ui::TransitionContext>& transitionContext() const { return m_transitionContext; }

    // The larger of 0.5 s and the animation's duration.
    double transitionDuration(const ui::TransitionContext& context) const override;
    void animateTransition(ui::TransitionContext& context) override;

    // The layer transition's end. Stopped before its end, the transition still completes: the
    // model already shows the new content, and an open navigation transition would block every
    // later change of the stack.
    void animationDidStop(ui::Animation& animation, bool finished) override;

    // Where the to-view starts and the from-view ends for the frame-moving types, from the
    // from-view's initial frame and the to-view's final frame. Other types and subtypes move
    // nothing.
    struct Frames {
        ui::Rect toStart;
        ui::Rect fromEnd;
    };
    static Frames framesForAnimation(
        const XQAnimation& animation, const ui::Rect& fromInitial, const ui::Rect& toFinal);

    // The layer transition that the non-moving types play: the type's layer name ("push" for
    // none and unknown codes) and its side, the vertical pair crossed ("from_top" enters from the
    // bottom), the opposite side when reversed, an unknown subtype from the right.
    static std::shared_ptr<ui::Transition> layerTransition(const XQAnimation& animation);

    static constexpr double minimumDuration = 0.5;
    static constexpr double shadowWidth = 10;

private:
    static bool movesFrames(XQAnimation::Type type);
    void playLayerTransition(ui::TransitionContext& context);
    void playFrameTransition(ui::TransitionContext& context);
    std::shared_ptr<ui::View> makeShadowStrip(double height) const;
    void complete();

    XQAnimation m_animation;
    std::shared_ptr<ui::TransitionContext> m_transitionContext;
};
