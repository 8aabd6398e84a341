/*
 * Animates the change from one page to another as an XQAnimation describes it. animateTransition()
 * keeps the context and puts the new page into the container, then takes one of two paths: push,
 * movein and reveal move the two views' frames, and other types run a layer transition on the
 * container. Both paths end in complete(), which reports to the context and lets go of it. The
 * object must be owned by a shared_ptr, because both paths call shared_from_this().
 */
#include "XQEngine/windows/XQPushAnimationController.h"

#include "platform/ui/Color.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <string>

namespace {

// How far the to-view starts and the from-view ends along the moving axis, in parts of the
// to-view's (start) and the from-view's (end) length, opening and reversed.
struct Movement {
    // Positive values point right or down. For a push from the right on pages 300 wide, the new
    // page starts at x = 300 and the old one ends at -100; reversed, the returning page starts at
    // -100 and the closing one ends at 300.
    double toStart;
    double fromEnd;
    double toStartReversed;
    double fromEndReversed;
};

// Rows: from_right, from_left, from_top, from_bottom.
constexpr Movement pushMovements[] = {
    { 1, -1.0 / 3, -1.0 / 3, 1 },
    { -1, 1.0 / 3, 1.0 / 3, -1 },
    { -1, 1.0 / 3, 1.0 / 3, -1 },
    { 1, -1.0 / 3, -1.0 / 3, 1 },
};
// Only the page on top moves: the new one slides in over a resting page, and reversed, the closing
// one slides off it.
constexpr Movement moveInMovements[] = {
    { 1, 0, 0, 1 },
    { -1, 0, 0, -1 },
    { -1, 0, 0, -1 },
    { 1, 0, 0, 1 },
};
// The new page lies still while the old one moves off it; reversed, the returning page slides back
// over the other from the side it left by.
constexpr Movement revealMovements[] = {
    { 0, -1, -1, 0 },
    { 0, 1, 1, 0 },
    { 0, 1, 1, 0 },
    { 0, -1, -1, 0 },
};

const Movement* movementFor(XQAnimation::Type type, XQAnimation::SubType subtype)
{
    // Protects the table lookup below. The subtype's numeric value is the row index, so the
    // enumerators have to keep the order of the rows.
    if (subtype < XQAnimation::SubType::FromRight || subtype > XQAnimation::SubType::FromBottom)
        return nullptr;
    auto row = static_cast<size_t>(subtype);
    switch (type) {
    case XQAnimation::Type::Push:
        return &pushMovements[row];
    case XQAnimation::Type::MoveIn:
        return &moveInMovements[row];
    case XQAnimation::Type::Reveal:
        return &revealMovements[row];
    default:
        return nullptr;
    }
}

} // namespace

std::shared_ptr<XQPushAnimationController> XQPushAnimationController::pushAnimationWithAnimation(
    const XQAnimation& animation)
{
    return std::make_shared<XQPushAnimationController>(animation);
}

XQPushAnimationController::XQPushAnimationController(const XQAnimation& animation)
    : m_animation(animation)
{
}

double XQPushAnimationController::transitionDuration(const ui::TransitionContext&) const
{
    // playFrameTransition() takes its duration from here too, so the time reported to the toolkit
    // and the time animated agree.
    return std::max(minimumDuration, m_animation.duration());
}

bool XQPushAnimationController::movesFrames(XQAnimation::Type type)
{
    // Has to name the same types as movementFor(). A type listed here without a table would play
    // with both frames unmoved.
    return type == XQAnimation::Type::Push || type == XQAnimation::Type::MoveIn
        || type == XQAnimation::Type::Reveal;
}

void XQPushAnimationController::animateTransition(ui::TransitionContext& context)
{
    // Keeps the context alive until complete(), which runs after this call has returned when an
    // animation plays.
    m_transitionContext = context.shared_from_this();
    // The new page is added above the old one, which is why playFrameTransition() raises the old
    // page when that one has to be in front.
    if (auto& toView = context.toView(); toView && context.containerView())
        context.containerView()->addSubview(toView);
    if (!movesFrames(m_animation.type()))
        playLayerTransition(context);
    else
        playFrameTransition(context);
}

void XQPushAnimationController::playLayerTransition(ui::TransitionContext& context)
{
    auto& container = context.containerView();
    // With nothing to animate on, no animation end would ever arrive, so the transition is
    // completed at once.
    if (!container) {
        complete();
        return;
    }
    auto transition = layerTransition(m_animation);
    // As delegate this object receives animationDidStop(), which completes the transition.
    transition->setDelegate(shared_from_this());
    container->layer()->addAnimation(transition);
}

void XQPushAnimationController::playFrameTransition(ui::TransitionContext& context)
{
    auto fromView = context.fromView();
    auto toView = context.toView();
    if (!fromView || !toView) {
        complete();
        return;
    }
    ui::Rect fromInitial = context.initialFrame(context.fromViewController().get());
    ui::Rect toFinal = context.finalFrame(context.toViewController().get());
    Frames frames = framesForAnimation(m_animation, fromInitial, toFinal);
    bool reversed = m_animation.reverse();

    // The page that moves over the other one is in front: the closing page for push and movein,
    // the leaving page when reveal opens.
    bool fromInFront = m_animation.type() == XQAnimation::Type::Reveal ? !reversed : reversed;
    if (fromInFront && context.containerView())
        context.containerView()->bringSubviewToFront(fromView.get());

    std::shared_ptr<ui::View> strip;
    if (m_animation.type() == XQAnimation::Type::Push
        && m_animation.subtype() == XQAnimation::SubType::FromRight) {
        // The shadow belongs to the page on top: the new page when opening, the closing page when
        // reversed. It fades in with the first and out with the second.
        auto& host = reversed ? fromView : toView;
        strip = makeShadowStrip(toView->frame().height());
        strip->setAlpha(reversed ? 1 : 0);
        host->addSubview(strip);
        // The strip lies at x = -shadowWidth, outside its host's bounds, and clipping would cut it
        // off.
        host->setClipsToBounds(false);
    }

    // Set outside the animation block so that it is the starting point and not part of the
    // movement.
    toView->setFrame(frames.toStart);
    std::weak_ptr<XQPushAnimationController> weakSelf = shared_from_this();
    // The first closure captures locals by reference and so must run before animate() returns. The
    // second runs later, so it holds its own copy of the strip and just a weak reference to this
    // object.
    ui::View::animate(
        transitionDuration(context), 0, 1, 0, ui::AnimationOptions {},
        [&] {
            fromView->setFrame(frames.fromEnd);
            toView->setFrame(toFinal);
            if (strip)
                strip->setAlpha(reversed ? 0 : 1);
        },
        [weakSelf, strip](bool) {
            // Finished or stopped early, the frames are final in the model: the transition
            // completes either way.
            if (strip)
                strip->removeFromSuperview();
            if (auto self = weakSelf.lock())
                self->complete();
        });
}

std::shared_ptr<ui::View> XQPushAnimationController::makeShadowStrip(double height) const
{
    auto strip = ui::View::create({ -shadowWidth, 0, shadowWidth, height });
    strip->setBackgroundColor(std::nullopt);
    strip->setOpaque(false);
    auto gradient = ui::GradientLayer::create();
    gradient->setFrame({ 0, 0, shadowWidth, height });
    gradient->setColors({ ui::Color(0, 0, 0, 0.1), ui::Color::clear() });
    // The gradient runs from the strip's right edge, darkest against the page, to clear at its
    // left edge.
    gradient->setStartPoint({ 1, 0.5 });
    gradient->setEndPoint({ 0, 0.5 });
    strip->layer()->addSublayer(std::move(gradient));
    return strip;
}

void XQPushAnimationController::animationDidStop(ui::Animation&, bool)
{
    complete();
}

void XQPushAnimationController::complete()
{
    // The member is emptied before the context is told, so a repeated or nested call finds nothing
    // to complete.
    auto context = std::move(m_transitionContext);
    m_transitionContext.reset();
    if (context && !context->isCompleted())
        context->completeTransition(!context->transitionWasCancelled());
}

XQPushAnimationController::Frames XQPushAnimationController::framesForAnimation(
    const XQAnimation& animation, const ui::Rect& fromInitial, const ui::Rect& toFinal)
{
    // The defaults mean no movement, and remain for a type or subtype without a table row.
    // Otherwise one coordinate of each frame is replaced, not shifted: a reversed reveal from the
    // bottom on pages 600 high gives toStart.y = -600 and fromEnd.y = 0.
    Frames frames { toFinal, fromInitial };
    const Movement* movement = movementFor(animation.type(), animation.subtype());
    if (!movement)
        return frames;
    bool reversed = animation.reverse();
    double toStart = reversed ? movement->toStartReversed : movement->toStart;
    double fromEnd = reversed ? movement->fromEndReversed : movement->fromEnd;
    bool horizontal = animation.subtype() == XQAnimation::SubType::FromRight
        || animation.subtype() == XQAnimation::SubType::FromLeft;
    if (horizontal) {
        frames.toStart.origin.x = toStart * toFinal.width();
        frames.fromEnd.origin.x = fromEnd * fromInitial.width();
    } else {
        frames.toStart.origin.y = toStart * toFinal.height();
        frames.fromEnd.origin.y = fromEnd * fromInitial.height();
    }
    return frames;
}

std::shared_ptr<ui::Transition> XQPushAnimationController::layerTransition(const XQAnimation& animation)
{
    return animation.layerTransition();
}
