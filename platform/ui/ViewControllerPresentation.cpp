// Presentation and dismissal of view controllers (ViewController's presentViewController and
// dismissViewController), kept apart from the rest of the controller.

#include "platform/base/Log.h"
#include "platform/ui/ControllerHooks.h"
#include "platform/ui/PresentationAnimator.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerSystem.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

using ControllerList = std::vector<std::shared_ptr<ViewController>>;

// Puts one view controller over another in a window and takes it away again, animated or not. A
// presentation or dismissal first checks and links the controllers, begins their appearance
// changes, then either finishes at once or hands an animator a context whose callback runs the
// matching finish step. The finish step clears the transition state before it calls the completion
// and releases queued work. Requests that arrive during a transition are queued on the controller
// in transition and start over from their source afterwards. Ownership runs upwards: a presenter
// holds its presented controller strongly, while the links back to the presenter and the covered
// controllers are weak.
class PresentationTransition {
public:
    static void present(ViewController& source, const std::shared_ptr<ViewController>& presented,
        bool animated, std::function<void()> completion);
    static void dismiss(ViewController& source, bool animated, std::function<void()> completion);

private:
    // Where the presented view lies in the window once shown.
    static Rect presentedFrame(const ViewController& presented, const Window& window);
    static ControllerList shownControllersFrom(const std::shared_ptr<ViewController>& presenter);
    static void finishPresentation(const std::shared_ptr<ViewController>& presented,
        const ControllerList& covered, const std::shared_ptr<Window>& window, bool didComplete,
        const std::function<void()>& completion);
    static void finishDismissal(const std::shared_ptr<ViewController>& presenter, const ControllerList& chain,
        const ControllerList& reappearing, bool didComplete, const std::function<void()>& completion);
    static void warn(const char* message) { base::Log::line(std::string("ViewController: ") + message); }
};

// Any style but FormSheet fills the window. A sheet takes its preferred size, capped to leave 20
// on each side, and is centred. In a 1024 x 768 window at the origin, a preferred 540 x 620 fits
// under the 984 x 728 cap and lands at (242, 74).
Rect PresentationTransition::presentedFrame(const ViewController& presented, const Window& window)
{
    Rect bounds = window.bounds();
    if (presented.modalPresentationStyle() != ModalPresentationStyle::FormSheet)
        return bounds;
    const double margin = 20;
    Size size = presented.preferredContentSize();
    // A preferred size of zero or less means "as large as allowed", so it falls through to the
    // cap. The inner max keeps the cap from going negative in a window narrower than 40.
    double width = std::min(size.width > 0 ? size.width : bounds.width(), std::max(0.0, bounds.width() - 2 * margin));
    double height
        = std::min(size.height > 0 ? size.height : bounds.height(), std::max(0.0, bounds.height() - 2 * margin));
    return Rect(bounds.x() + (bounds.width() - width) / 2, bounds.y() + (bounds.height() - height) / 2, width, height);
}

// The presenter and the controllers it shows over-full-screen on top of, top first, whose views
// are in the window: what a full-screen presentation covers.
ControllerList PresentationTransition::shownControllersFrom(const std::shared_ptr<ViewController>& presenter)
{
    ControllerList shown;
    // Follows the presenting links downwards and stops after the first FullScreen controller,
    // since that one has already covered whatever lies beneath it. The limit of 64 ends the walk
    // even if the links form a loop.
    for (auto controller = presenter; controller && shown.size() < 64;) {
        shown.push_back(controller);
        if (controller->modalPresentationStyle() == ModalPresentationStyle::FullScreen)
            break;
        controller = controller->m_presenting.lock();
    }
    std::erase_if(shown, [](const auto& c) { return !c->m_view || !c->m_view->window(); });
    return shown;
}

// Returns without calling the completion whenever the request is refused; only a presentation that
// runs to its end calls it.
void PresentationTransition::present(ViewController& source, const std::shared_ptr<ViewController>& presented,
    bool animated, std::function<void()> completion)
{
    if (!presented || presented.get() == &source) {
        warn("nothing to present");
        return;
    }
    // The link is kept on the outermost parent, not on the source, so a child of a container
    // presents on behalf of the whole container. presentedViewController() climbs the parents to
    // find it again.
    auto presenter = source.rootAncestor();
    if (!presenter)
        return;
    // Holds source and presented strongly, so both outlive the wait in the queue. Every check is
    // repeated on the retry, because the transition that just ended may have changed the links.
    auto retry = [sourceRef = source.sharedAs<ViewController>(), presented, animated, completion] {
        if (sourceRef)
            present(*sourceRef, presented, animated, completion);
    };
    // A presentation or dismissal in progress finishes first.
    if (presenter->isInTransition()) {
        if (presenter->m_beingDismissed) {
            warn("the presenting controller is being dismissed");
            return;
        }
        presenter->runAfterTransition(retry);
        return;
    }
    // The presenter itself can be idle while the controller it presents is still arriving or
    // leaving. That controller's queue is then the one to wait on; if it is settled, the
    // presenter's single slot is taken and the request is refused.
    if (auto current = presenter->m_presented) {
        if (current->isInTransition()) {
            current->runAfterTransition(retry);
            return;
        }
        warn("the presenting controller already presents a controller");
        return;
    }
    // A controller can have one presenter at a time and no parent, otherwise two owners would
    // claim its view. finishDismissal and a cancelled presentation clear m_presenting so that it
    // can be presented again.
    if (!presented->m_presenting.expired() || presented->parentViewController()
        || presented.get() == presenter.get()) {
        warn("the controller is already presented or has a parent");
        return;
    }
    auto window = presenter->m_view ? presenter->m_view->windowRef() : nullptr;
    if (!window) {
        warn("the presenting controller's view is not in a window");
        return;
    }

    auto& view = presented->view();
    bool fullScreen = presented->modalPresentationStyle() == ModalPresentationStyle::FullScreen;
    // Only a full-screen presentation takes other views out of the window. For other styles the
    // list stays empty, so the controllers beneath get no appearance calls.
    ControllerList covered = fullScreen ? shownControllersFrom(presenter) : ControllerList {};
    presenter->m_presented = presented;
    presented->m_presenting = presenter;
    // Remembered for the later dismissal, which has to bring these same controllers back, in the
    // same top-first order.
    presented->m_coveredControllers.assign(covered.begin(), covered.end());
    presented->m_beingPresented = true;

    for (auto& controller : covered)
        controller->beginAppearanceTransition(false, animated);
    presented->beginAppearanceTransition(true, animated);

    Rect finalFrame = presentedFrame(*presented, *window);
    // A sheet keeps its size and floats centred through its margins, while other styles stretch
    // with the container.
    view->setAutoresizingMask(presented->modalPresentationStyle() == ModalPresentationStyle::FormSheet
            ? FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin
            : FlexibleWidth | FlexibleHeight);
    ViewControllerSystem::updateStatusBar();
    if (!animated) {
        view->setFrame(finalFrame);
        window->addSubview(view);
        finishPresentation(presented, covered, window, true, completion);
        return;
    }

    std::shared_ptr<TransitionAnimator> animator;
    if (auto delegate = presented->transitioningDelegate())
        animator = delegate->animatorForPresentation(*presented, *presenter, source);
    // A missing delegate and a delegate that returns no animator both end up with the built-in
    // animator.
    if (!animator)
        animator = std::make_shared<PresentationAnimator>(presented->modalTransitionStyle(), true);

    auto& presenterView = presenter->m_view;
    TransitionContext::Setup setup;
    setup.containerView = window;
    setup.fromViewController = presenter;
    setup.toViewController = presented;
    setup.fromView = fullScreen ? presenterView : nullptr;
    setup.toView = view;
    setup.fromInitialFrame = presenterView->frame();
    setup.fromFinalFrame = presenterView->frame();
    setup.toFinalFrame = finalFrame;
    // The callback keeps its own reference to the animator because finishPresentation drops the
    // one stored on the controller, and animationEnded is still called after that.
    auto context = TransitionContext::create(
        setup, [presented, covered, window, animator, completion](bool didComplete) {
            finishPresentation(presented, covered, window, didComplete, completion);
            animator->animationEnded(didComplete);
        });
    // Stored before the animation starts: an animator that completes inside animateTransition has
    // the finish step clear these fields, and storing them afterwards would leave the controller
    // in transition for good.
    presented->m_presentationContext = context;
    presented->m_presentationAnimator = animator;
    animator->animateTransition(*context);
}

// Shared end of the immediate and the animated path. Controllers that wait on the presented one
// are released whether the transition completed or was cancelled, but the completion runs only on
// success.
void PresentationTransition::finishPresentation(const std::shared_ptr<ViewController>& presented,
    const ControllerList& covered, const std::shared_ptr<Window>& window, bool didComplete,
    const std::function<void()>& completion)
{
    presented->m_presentationContext.reset();
    presented->m_presentationAnimator.reset();
    presented->m_beingPresented = false;
    auto& view = presented->m_view;
    if (didComplete) {
        // The immediate path has added the view already; an animator may have left that undone.
        if (view->superview() != window)
            window->addSubview(view);
        // Computed afresh, since the window's bounds or the preferred size may have changed while
        // the animation ran.
        view->setFrame(presentedFrame(*presented, *window));
        for (auto& controller : covered) {
            if (controller->m_view && controller->m_view->superview() == window)
                controller->m_view->removeFromSuperview();
        }
        presented->endAppearanceTransition();
        for (auto& controller : covered)
            controller->endAppearanceTransition();
    } else {
        // A cancelled presentation leaves everything as it was.
        view->removeFromSuperview();
        if (auto presenter = presented->m_presenting.lock())
            presenter->m_presented.reset();
        presented->m_presenting.reset();
        presented->m_coveredControllers.clear();
        // The appearance changes begun in present() are turned round and ended without animation,
        // so the presented controller ends as gone and the covered ones as visible.
        presented->beginAppearanceTransition(false, false);
        presented->endAppearanceTransition();
        for (auto& controller : covered) {
            controller->beginAppearanceTransition(true, false);
            controller->endAppearanceTransition();
        }
    }
    ViewControllerSystem::updateStatusBar();
    if (didComplete && completion)
        completion();
    // Comes after the completion on purpose: if the completion starts dismissing this controller,
    // the queue sees the new transition and keeps waiting.
    presented->transitionDidEnd();
}

// Whatever the source or a parent of it presents goes first; only if there is nothing does the
// source's own presentation end. With A presenting B and B presenting C, a call on A removes B and
// C, a call on B removes C, and a call on C removes C.
void PresentationTransition::dismiss(ViewController& source, bool animated, std::function<void()> completion)
{
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<ViewController> dismissed = source.presentedViewController();
    if (dismissed) {
        presenter = dismissed->m_presenting.lock();
    } else if ((presenter = source.presentingViewController())) {
        dismissed = presenter->m_presented;
    }
    // With nothing to dismiss the request counts as done, so the completion still runs, at once.
    if (!presenter || !dismissed) {
        if (completion)
            completion();
        return;
    }

    // Runs from the dismissed controller up to the top-most one, so it holds at least one entry
    // and back() is valid. These strong references also keep the controllers alive once the links
    // between them are cut.
    ControllerList chain;
    for (auto controller = dismissed; controller && chain.size() < 64; controller = controller->m_presented)
        chain.push_back(controller);
    // Wait for a presentation or dismissal of the chain that is still running.
    for (auto& controller : chain) {
        if (controller->isInTransition()) {
            controller->runAfterTransition(
                [sourceRef = source.sharedAs<ViewController>(), animated, completion] {
                    if (sourceRef)
                        dismiss(*sourceRef, animated, completion);
                });
            return;
        }
    }
    auto top = chain.back();
    ControllerList reappearing;
    // The references are weak, so a covered controller destroyed in the meantime simply drops out
    // of the list.
    for (auto& weak : dismissed->m_coveredControllers) {
        if (auto controller = weak.lock())
            reappearing.push_back(controller);
    }
    auto window = top->m_view ? top->m_view->windowRef() : nullptr;

    // Marks the whole chain, not just the top, so that a new presentation from any of these
    // controllers is refused until the dismissal ends.
    for (auto& controller : chain)
        controller->m_beingDismissed = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->beginAppearanceTransition(false, animated);
    for (auto& controller : reappearing)
        controller->beginAppearanceTransition(true, animated);
    // The covered views go back below the top view (the lowest first); the controllers between
    // the dismissed one and the top leave at once.
    if (window && top->m_view->superview() == window) {
        // Each insertion lands directly beneath the top view, pushing earlier ones further down.
        // For a list of B, A this inserts A and then B, giving A, B, top from back to front.
        for (auto it = reappearing.rbegin(); it != reappearing.rend(); ++it) {
            if ((*it)->m_view)
                window->insertSubviewBelow((*it)->m_view, top->m_view.get());
        }
    }
    for (auto& controller : chain) {
        if (controller != top && controller->m_view)
            controller->m_view->removeFromSuperview();
    }

    // Without a window there is nothing to animate in, so even an animated request finishes
    // immediately.
    if (!animated || !window) {
        finishDismissal(presenter, chain, reappearing, true, completion);
        return;
    }
    std::shared_ptr<TransitionAnimator> animator;
    // The top controller chooses the animation, as its view is the one that leaves the screen.
    if (auto delegate = top->transitioningDelegate())
        animator = delegate->animatorForDismissal(*top);
    if (!animator)
        animator = std::make_shared<PresentationAnimator>(top->modalTransitionStyle(), false);

    auto below = reappearing.empty() ? presenter : reappearing.front();
    TransitionContext::Setup setup;
    setup.containerView = window;
    setup.fromViewController = top;
    setup.toViewController = below;
    setup.fromView = top->m_view;
    setup.toView = reappearing.empty() ? nullptr : below->m_view;
    setup.fromInitialFrame = top->m_view->frame();
    setup.toFinalFrame = below->m_view ? below->m_view->frame() : window->bounds();
    auto context = TransitionContext::create(
        setup, [presenter, chain, reappearing, animator, completion](bool didComplete) {
            finishDismissal(presenter, chain, reappearing, didComplete, completion);
            animator->animationEnded(didComplete);
        });
    // The context lives on the top controller of the chain, and finishDismissal clears it there
    // through chain.back().
    top->m_presentationContext = context;
    top->m_presentationAnimator = animator;
    animator->animateTransition(*context);
}

void PresentationTransition::finishDismissal(const std::shared_ptr<ViewController>& presenter,
    const ControllerList& chain, const ControllerList& reappearing, bool didComplete,
    const std::function<void()>& completion)
{
    auto& top = chain.back();
    top->m_presentationContext.reset();
    top->m_presentationAnimator.reset();
    for (auto& controller : chain)
        controller->m_beingDismissed = false;

    if (didComplete) {
        if (top->m_view)
            top->m_view->removeFromSuperview();
        // Cuts every link of the chain, so each controller in it becomes free to be presented
        // again, separately from the others.
        presenter->m_presented.reset();
        for (auto& controller : chain) {
            controller->m_presenting.reset();
            controller->m_presented.reset();
            controller->m_coveredControllers.clear();
        }
        for (auto& controller : reappearing)
            controller->endAppearanceTransition();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->endAppearanceTransition();
    } else {
        // Only the top-most controller was still shown; it stays, the rest is gone already.
        for (auto& controller : reappearing) {
            // Reverses the appearance begun in dismiss() and takes the views put back below the
            // top out again. The presenting links and covered lists stay intact, so a later
            // dismissal can find the same chain.
            controller->beginAppearanceTransition(false, false);
            controller->endAppearanceTransition();
            if (controller->m_view && controller->m_view->superview())
                controller->m_view->removeFromSuperview();
        }
        top->beginAppearanceTransition(true, false);
        top->endAppearanceTransition();
    }
    ViewControllerSystem::updateStatusBar();
    if (didComplete && completion)
        completion();
    for (auto& controller : chain)
        controller->transitionDidEnd();
}

void ViewController::presentViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion)
{
    // Runs ahead of all checks, so it also sees requests that are then refused, including a null
    // controller. A queued retry bypasses it, giving one call per request.
    presentViewControllerHook()(*this, controller, animated);
    PresentationTransition::present(*this, controller, animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    PresentationTransition::dismiss(*this, animated, std::move(completion));
}

// Looks at the controller itself and then at its parents, nearest first, because present() stores
// the link on the root ancestor.
std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    if (m_presented)
        return m_presented;
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        if (ancestor->m_presented)
            return ancestor->m_presented;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    if (auto presenter = m_presenting.lock())
        return presenter;
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        if (auto presenter = ancestor->m_presenting.lock())
            return presenter;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::topPresentedViewController()
{
    auto top = sharedAs<ViewController>();
    // Each step may be answered by a parent's link, so the walk stops if it gets the same
    // controller back, and after 64 steps in case of a longer loop.
    for (int step = 0; top && step < 64; ++step) {
        auto next = top->presentedViewController();
        if (!next || next == top)
            break;
        top = next;
    }
    return top;
}

// The context alone is not enough: immediate transitions have none, and in a dismissal only the
// top controller holds one.
bool ViewController::isInTransition() const
{
    return m_presentationContext || m_beingPresented || m_beingDismissed;
}

void ViewController::runAfterTransition(std::function<void()> work)
{
    m_afterTransition.push_back(std::move(work));
}

void ViewController::transitionDidEnd()
{
    // The completion may already have started another transition on this controller; the queue
    // then stays untouched until that one ends.
    if (isInTransition())
        return;
    // Work may queue itself again while it runs, for instance when an earlier item has started a
    // new transition. Emptying the member first keeps such additions for the next round and leaves
    // the loop's vector unchanged.
    auto pending = std::move(m_afterTransition);
    m_afterTransition.clear();
    for (auto& work : pending)
        work();
}

} // namespace ui
