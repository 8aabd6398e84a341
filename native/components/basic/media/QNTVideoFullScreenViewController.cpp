/*
 * Presents a video's inner component full screen, with the controller acting as its own
 * transitioning delegate and animator. On presentation the component's view moves into a container
 * that grows from the video's place on the page to the whole screen; on dismissal the container
 * shrinks back and the view returns to its owner's view. m_isDismiss chooses between the two, so
 * leaving has to go through dismiss(). m_orientationBefore holds a value only when presenting
 * turned the interface, and is emptied by whichever dismissal path takes it.
 */
#include "native/components/basic/media/QNTVideoFullScreenViewController.h"

#include "native/components/basic/media/QNTVideoInternalViewComponent.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"

std::shared_ptr<QNTVideoFullScreenViewController> QNTVideoFullScreenViewController::create()
{
    auto controller = std::make_shared<QNTVideoFullScreenViewController>();
    // Done here and not in a constructor, because the controller needs a shared pointer to itself,
    // which exists only after make_shared.
    controller->setTransitioningDelegate(std::shared_ptr<ui::ViewControllerTransitioningDelegate>(
        controller, static_cast<ui::ViewControllerTransitioningDelegate*>(controller.get())));
    return controller;
}

const std::shared_ptr<ui::ScrollView>& QNTVideoFullScreenViewController::containerView()
{
    if (!m_containerView) {
        m_containerView = std::make_shared<ui::ScrollView>();
        m_containerView->setShowsVerticalScrollIndicator(false);
        m_containerView->setShowsHorizontalScrollIndicator(false);
        m_containerView->setScrollsToTop(false);
        // Automatic insets for the safe area would shift the video inside a container meant to
        // cover the whole screen.
        m_containerView->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustmentBehavior::Never);
    }
    return m_containerView;
}

void QNTVideoFullScreenViewController::viewDidLoad()
{
    view()->addSubview(containerView());
}

unsigned QNTVideoFullScreenViewController::supportedInterfaceOrientations() const
{
    if (m_autoRotate)
        return ui::InterfaceOrientationMaskAll;
    // A lock holds the class of orientation, not one side: with LandscapeLeft preferred, turning
    // to LandscapeRight is still allowed.
    if (m_preferredInterfaceOrientation == ui::InterfaceOrientation::Portrait
        || m_preferredInterfaceOrientation == ui::InterfaceOrientation::PortraitUpsideDown)
        return ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskPortraitUpsideDown;
    return ui::InterfaceOrientationMaskLandscape;
}

void QNTVideoFullScreenViewController::viewWillTransitionToSize(const ui::Size& size, double duration)
{
    ui::ViewController::viewWillTransitionToSize(size, duration);
    // The toolkit resizes the view before it tells the new size: the container tells the old one.
    if (size == containerView()->frame().size)
        return;
    containerView()->setFrame(ui::Rect(0, 0, size.width, size.height));
    if (auto component = videoComponent())
        component->applyLayoutWithSize(size, 0);
}

void QNTVideoFullScreenViewController::dismiss(bool animated, std::function<void()> completion)
{
    // Must be set before the dismissal starts, since animateTransition reads it to pick the
    // direction.
    m_isDismiss = true;
    // A dismissal without the animation (the video destroyed, no window) turns the interface back
    // as the animated one does.
    std::weak_ptr<QNTVideoFullScreenViewController> weak = sharedAs<QNTVideoFullScreenViewController>();
    dismissViewController(animated, [weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) {
            // An animated dismissal has already emptied this member, so the interface is not
            // turned back twice.
            if (auto before = self->m_orientationBefore) {
                self->m_orientationBefore.reset();
                ui::Application::shared().setStatusBarOrientation(*before);
            }
        }
        // Runs even if the controller is gone by then; the caller's completion does not depend on
        // it.
        if (completion)
            completion();
    });
}

std::shared_ptr<ui::TransitionAnimator> QNTVideoFullScreenViewController::animatorForPresentation(
    ui::ViewController&, ui::ViewController&, ui::ViewController&)
{
    return std::static_pointer_cast<ui::TransitionAnimator>(sharedAs<QNTVideoFullScreenViewController>());
}

std::shared_ptr<ui::TransitionAnimator> QNTVideoFullScreenViewController::animatorForDismissal(
    ui::ViewController&)
{
    return std::static_pointer_cast<ui::TransitionAnimator>(sharedAs<QNTVideoFullScreenViewController>());
}

void QNTVideoFullScreenViewController::animateTransition(ui::TransitionContext& context)
{
    if (m_isDismiss)
        animateDismissal(context);
    else
        animatePresentation(context);
}

void QNTVideoFullScreenViewController::animatePresentation(ui::TransitionContext& context)
{
    auto component = videoComponent();
    auto& own = view();
    // The interface turns to the orientation shown when it is not one this controller allows.
    auto& application = ui::Application::shared();
    ui::InterfaceOrientation current = application.statusBarOrientation();
    bool turned = false;
    // Locked to landscape while the interface is in portrait, the mask lacks the current
    // orientation: portrait is remembered and the interface turns. With free rotation the mask
    // allows all orientations and nothing is turned.
    if (!(supportedInterfaceOrientations() & ui::interfaceOrientationMask(current))) {
        m_orientationBefore = current;
        application.setStatusBarOrientation(m_preferredInterfaceOrientation);
        turned = true;
    }
    // Turned, the window has the new screen's bounds, which the view takes.
    own->setFrame(turned ? context.containerView()->bounds() : context.finalFrame(this));
    context.containerView()->addSubview(own);
    auto container = containerView();
    std::shared_ptr<ui::View> video = component ? component->view() : nullptr;
    if (video) {
        // Measured while the video is still in the page and after this view has joined the
        // container view, so that both share a hierarchy. Once the video has moved, its place on
        // the page could no longer be read from it.
        ui::Rect place = video->convertRectToView(video->bounds(), own.get());
        container->addSubview(video);
        // The container takes over the video's place and the video fills it, so the picture does
        // not jump when the animation starts.
        container->setFrame(place);
        video->setFrame(container->bounds());
    }
    own->addSubview(container);
    container->setTransform(
        context.fromView() ? context.fromView()->transform() : ui::AffineTransform::identity());
    auto weakContext = context.weak_from_this();
    ui::View::animate(
        kTransitionDuration,
        [own, container, component] {
            own->setBackgroundColor(ui::Color::black());
            container->setTransform(ui::AffineTransform::identity());
            // Ends centred over the whole view: bounds of 400 by 800 put the centre at (200, 400).
            container->setBounds(own->bounds());
            container->setCenter(ui::Point { own->bounds().width() / 2, own->bounds().height() / 2 });
            if (component)
                component->applyLayoutWithSize(container->bounds().size, 0);
        },
        [weakContext](bool) {
            // The transition stays open until this call, which reports false if it was cancelled.
            // The context is held weakly, so nothing is reported once it is gone.
            if (auto done = weakContext.lock())
                done->completeTransition(!done->transitionWasCancelled());
        });
}

void QNTVideoFullScreenViewController::animateDismissal(ui::TransitionContext& context)
{
    auto component = videoComponent();
    auto owner = component ? component->owner() : nullptr;
    auto& own = view();
    std::shared_ptr<ui::View> toView = context.toView();
    // The context may give no view of its own; the presenting controller's view then stands in.
    if (!toView && context.toViewController())
        toView = context.toViewController()->view();
    // Index 0 puts the page beneath the full-screen view that still covers it.
    if (toView && !toView->superview())
        context.containerView()->insertSubview(toView, 0);
    if (toView && context.toViewController())
        toView->setFrame(context.finalFrame(context.toViewController().get()));
    std::shared_ptr<ui::View> video = component ? component->view() : nullptr;
    std::shared_ptr<ui::View> ownerView = owner && owner->isViewLoaded() ? owner->view() : nullptr;
    // The video shrinks to where its owner now lies, which may differ from where it started.
    // Without a loaded owner view the rectangle is empty and the container shrinks to nothing.
    ui::Rect place
        = ownerView && toView ? ownerView->convertRectToView(ownerView->bounds(), toView.get()) : ui::Rect();
    auto container = containerView();
    if (toView) {
        container->setFrame(toView->bounds());
        toView->addSubview(container);
        container->setTransform(own->transform());
        // The container lies above this view, whose black background fades to clear below it and
        // uncovers the page while the video shrinks.
        toView->insertSubviewBelow(own, container.get());
        own->setTransform(ui::AffineTransform::identity());
        own->setFrame(toView->bounds());
    }
    auto weakContext = context.weak_from_this();
    // Taken out of the member before the animation, so that the completion in dismiss() finds
    // nothing left to restore.
    auto orientationBefore = m_orientationBefore;
    m_orientationBefore.reset();
    ui::View::animate(
        kTransitionDuration,
        [own, container, component, place] {
            own->setBackgroundColor(ui::Color::clear());
            container->setTransform(ui::AffineTransform::identity());
            container->setFrame(place);
            if (component)
                component->applyLayoutWithSize(place.size, 0);
        },
        [weakContext, own, container, video, ownerView, orientationBefore](bool) {
            own->removeFromSuperview();
            container->removeFromSuperview();
            // The video has to leave the container for the owner's view, or it would stay off the
            // page. Index 0 puts it under the owner's other subviews.
            if (video && ownerView)
                ownerView->insertSubview(video, 0);
            // Turned back before the transition is reported complete.
            if (orientationBefore)
                ui::Application::shared().setStatusBarOrientation(*orientationBefore);
            if (auto done = weakContext.lock())
                done->completeTransition(!done->transitionWasCancelled());
        });
}
