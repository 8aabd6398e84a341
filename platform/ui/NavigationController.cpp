/*
 * Keeps a stack of view controllers and shows the top one under a navigation bar. Pushes, pops and
 * whole-stack replacements end in changeStack, which computes the new stack, updates children, bar
 * items and insets at once, and then either finishes immediately or starts a transition.
 * finishChange closes a change on both paths, committing it or restoring the old stack. One
 * Transition record carries the data between the two, and m_transition holds it while an animation
 * runs. The interactive pop is the same change driven by a gesture. A new change first settles the
 * running one, so two never overlap.
 */
#include "platform/ui/NavigationController.h"

#include "platform/base/Log.h"
#include "platform/ui/ControllerHooks.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationTransitionAnimator.h"
#include "platform/ui/PercentDrivenInteractiveTransition.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/ViewControllerSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The navigation controller's view: the content view (the container of the children's views
// and of transitions) under the bar, laid out by the controller.
class NavigationControllerView : public ViewControllerRootView {
public:
    // Holds the controller weakly, because the controller owns this view and a strong reference
    // back would keep both alive.
    NavigationControllerView(const Rect& frame, const std::shared_ptr<NavigationController>& controller)
        : ViewControllerRootView(frame, controller)
        , m_navigation(controller)
    {
    }

protected:
    void layoutContent() override
    {
        // The qualified call runs View's own layout, not an override further down. The controller
        // then places the content view, the bar and the top view.
        View::layoutSubviews();
        if (auto navigation = m_navigation.lock())
            navigation->layoutContainer();
    }

private:
    std::weak_ptr<NavigationController> m_navigation;
};

// The record of one stack change, made for immediate changes too. Context, animator and
// interaction are filled in only when the change animates. The context's completion callback
// shares ownership, so the record outlives m_transition being cleared.
struct NavigationController::Transition {
    std::shared_ptr<TransitionContext> context;
    std::shared_ptr<TransitionAnimator> animator;
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    // The stack before the change, put back when an interactive transition is cancelled.
    ControllerList oldStack;
    ControllerList added;
    ControllerList removed;
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    Completion completion;
    bool animated = false;
    // Set when the navigation controller was appearing or had appeared at the start. finishChange
    // reads this flag instead of the current state, so that it closes only appearance calls that
    // changeStack opened.
    bool tellsAppearance = false;
};

namespace {

    bool contains(const NavigationController::ControllerList& list, const std::shared_ptr<ViewController>& c)
    {
        return std::find(list.begin(), list.end(), c) != list.end();
    }

    class BarDelegate : public NavigationBarDelegate {
    public:
        explicit BarDelegate(NavigationController& navigation)
            : m_navigation(navigation.sharedAs<NavigationController>())
        {
        }
        bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override
        {
            auto navigation = m_navigation.lock();
            // With the controller gone the bar may pop its item itself; otherwise the hook
            // decides.
            return !navigation || NavigationController::shouldPopItemOnBackButton()(*navigation, bar, item);
        }

    private:
        std::weak_ptr<NavigationController> m_navigation;
    };

    class PopRecognizerDelegate : public GestureRecognizerDelegate {
    public:
        explicit PopRecognizerDelegate(const std::shared_ptr<NavigationController>& navigation)
            : m_navigation(navigation)
        {
        }
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override
        {
            auto navigation = m_navigation.lock();
            // Refuses the pan on a root controller, which has nothing beneath it, and during a
            // transition. beginInteractivePop checks this again, because other pans may call the
            // handler without this delegate.
            return navigation && navigation->viewControllers().size() > 1 && !navigation->isTransitioning();
        }

    private:
        std::weak_ptr<NavigationController> m_navigation;
    };

} // namespace

NavigationController::NavigationController() = default;

NavigationController::~NavigationController() = default;

std::shared_ptr<NavigationController> NavigationController::create(
    const std::shared_ptr<ViewController>& root)
{
    auto navigation = std::make_shared<NavigationController>();
    // No view is loaded yet, so this change finishes before create returns.
    if (root)
        navigation->setViewControllers({ root });
    return navigation;
}

base::HookPoint<std::shared_ptr<ViewController>(const NavigationController&)>&
NavigationController::childForScreenPreferences()
{
    // A function-local static: built on the first call and shared by all navigation controllers in
    // the process.
    static base::HookPoint<std::shared_ptr<ViewController>(const NavigationController&)> hook(
        "NavigationController.childForScreenPreferences");
    return hook;
}

base::HookPoint<bool(NavigationController&, NavigationBar&, NavigationItem&)>&
NavigationController::shouldPopItemOnBackButton()
{
    static base::HookPoint<bool(NavigationController&, NavigationBar&, NavigationItem&)> hook(
        "NavigationController.shouldPopItemOnBackButton",
        [](NavigationController& navigation, NavigationBar& bar, NavigationItem&) {
            // With controllers A and B and two bar items, 2 >= 2, so the controller is popped.
            // changeStack already gives the bar its shorter item list, and answering false keeps
            // the bar from popping a second item. With one controller and two items the answer is
            // true, and the bar drops the extra item itself.
            if (navigation.viewControllers().size() >= bar.items().size()) {
                navigation.popViewController(true);
                return false;
            }
            return true;
        });
    return hook;
}

void NavigationController::loadView()
{
    auto view = std::make_shared<NavigationControllerView>(
        Screen::main().bounds(), sharedAs<NavigationController>());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The content view is added before the bar, so the children's views and transitions are drawn
    // beneath it.
    m_contentView = View::create(view->bounds());
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->addSubview(m_contentView);
    view->addSubview(navigationBar());
    // setNavigationBarHidden only records the wish while no view is loaded; it takes effect here.
    // The navigationBar() call above guarantees that m_bar exists.
    m_bar->setHidden(m_barHidden);
    // Must come before the frames below are computed: childFrame and barFrame fall back to the
    // screen's size until the view is set.
    setView(view);

    auto recognizer = interactivePopGestureRecognizer();
    view->addGestureRecognizer(recognizer);
    // Changes made before loading finish without touching views, so the current top controller's
    // view is inserted here.
    if (auto top = topViewController()) {
        top->view()->setFrame(childFrame());
        m_contentView->addSubview(top->view());
    }
    updateChildInsets();
    layoutContainer();
}

// Creates the bar on first use, which may be before the view loads.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar()
{
    if (!m_bar) {
        m_bar
            = NavigationBar::create({ 0, 0, Screen::main().bounds().width(), NavigationBar::defaultHeight });
        m_bar->setAutoresizingMask(FlexibleWidth);
        // The bar holds its delegate weakly; the member is what keeps the delegate alive.
        m_barDelegate = std::make_shared<BarDelegate>(*this);
        m_bar->setDelegate(m_barDelegate);
        // updateBarItems does nothing without a bar, so a stack set earlier reaches the new bar
        // through this call.
        updateBarItems();
    }
    return m_bar;
}

const std::shared_ptr<ScreenEdgePanGestureRecognizer>& NavigationController::interactivePopGestureRecognizer()
{
    if (!m_popRecognizer) {
        // The controller owns the recognizer, so its callback captures the controller weakly to
        // avoid an ownership cycle.
        std::weak_ptr<NavigationController> weakSelf = sharedAs<NavigationController>();
        m_popRecognizer
            = ScreenEdgePanGestureRecognizer::create([weakSelf](ScreenEdgePanGestureRecognizer& r) {
                  if (auto self = weakSelf.lock())
                      self->handleInteractivePopGesture(r);
              });
        m_popRecognizer->setEdges(RectEdgeLeft);
        m_popRecognizerDelegate = std::make_shared<PopRecognizerDelegate>(sharedAs<NavigationController>());
        m_popRecognizer->setDelegate(m_popRecognizerDelegate);
    }
    return m_popRecognizer;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

// Only the top controller is listed; those below stay children but are not shown. Automatic
// forwarding is off, so changeStack and finishChange send the appearance calls for stack changes
// themselves.
std::vector<std::shared_ptr<ViewController>> NavigationController::childViewControllersForAppearance() const
{
    auto top = topViewController();
    if (!top)
        return {};
    return { top };
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarStyle() const
{
    return childForScreenPreferences()(*this);
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarHidden() const
{
    return childForScreenPreferences()(*this);
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForHomeIndicatorAutoHidden() const
{
    return childForScreenPreferences()(*this);
}

std::shared_ptr<ViewController>
NavigationController::childViewControllerForScreenEdgesDeferringSystemGestures() const
{
    return childForScreenPreferences()(*this);
}

// Stack changes.

void NavigationController::setViewControllers(
    ControllerList controllers, bool animated, Completion completion)
{
    changeStack(std::move(controllers), animated, std::move(completion));
}

// pushViewController runs this hook for a push it accepts, before the stack changes.
// setViewControllers does not go through it.
base::HookPoint<void(NavigationController&, const std::shared_ptr<ViewController>&, bool)>&
pushViewControllerHook()
{
    static base::HookPoint<void(NavigationController&, const std::shared_ptr<ViewController>&, bool)> hook(
        "NavigationController.pushViewController");
    return hook;
}

void NavigationController::pushViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, Completion completion)
{
    // A refused push is logged and returns here, without running the hook or the completion.
    if (!controller || contains(m_stack, controller)
        || std::dynamic_pointer_cast<NavigationController>(controller)) {
        base::Log::line("NavigationController: cannot push this controller");
        return;
    }
    pushViewControllerHook()(*this, controller, animated);
    auto stack = m_stack;
    stack.push_back(controller);
    changeStack(std::move(stack), animated, std::move(completion));
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated, Completion completion)
{
    // The root is never popped. The completion is not called in that case.
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = m_stack.back();
    auto stack = m_stack;
    stack.pop_back();
    changeStack(std::move(stack), animated, std::move(completion));
    return popped;
}

// With the stack A, B, C, D and B asked for, C and D are returned and A, B becomes the new stack.
// A null or unknown controller, or the one already on top, gives an empty list and no completion
// call.
NavigationController::ControllerList NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated, Completion completion)
{
    auto found = std::find(m_stack.begin(), m_stack.end(), controller);
    if (!controller || found == m_stack.end() || found + 1 == m_stack.end())
        return {};
    // Copied before changeStack replaces m_stack, which invalidates the iterator.
    ControllerList popped(found + 1, m_stack.end());
    changeStack(ControllerList(m_stack.begin(), found + 1), animated, std::move(completion));
    return popped;
}

NavigationController::ControllerList NavigationController::popToRootViewController(
    bool animated, Completion completion)
{
    if (m_stack.empty())
        return {};
    // Passes a reference into m_stack. That holds because popToViewController reads it only before
    // changeStack replaces the stack. With a single controller the root is already on top, so
    // nothing is popped.
    return popToViewController(m_stack.front(), animated, std::move(completion));
}

// Stricter than being loaded: the view must be in a window and the appearance finished. While the
// controller is still appearing, changes do not animate and an interactive pop cannot begin.
bool NavigationController::isShown() const
{
    auto view = viewIfLoaded();
    return view && view->window() && appearanceState() == AppearanceState::Appeared;
}

// Takes the complete new stack and works out the difference from the current one. The stack,
// children, bar items and insets change before any animation starts, so callers see the new stack
// at once. Leaving controllers are released from the parent in finishChange.
void NavigationController::changeStack(
    ControllerList stack, bool animated, Completion completion, bool interactive)
{
    // Settles the running change first, because its end rewrites m_stack and m_children and would
    // otherwise overwrite this change.
    settleTransition();

    // A clean stack: no nulls, no repeats, no navigation controllers, nothing of our own ancestry.
    ControllerList clean;
    // The first occurrence of a repeat wins: A, B, A becomes A, B, with B on top.
    for (auto& controller : stack) {
        if (!controller || contains(clean, controller)
            || std::dynamic_pointer_cast<NavigationController>(controller) || controller.get() == this)
            continue;
        clean.push_back(controller);
    }

    auto change = std::make_shared<Transition>();
    change->oldStack = m_stack;
    change->from = topViewController();
    change->to = clean.empty() ? nullptr : clean.back();
    change->completion = std::move(completion);
    // Membership alone counts here, not position. Going from A, B to A, C adds C and removes B;
    // merely reordering the stack adds and removes nothing.
    for (auto& controller : clean) {
        if (!contains(m_stack, controller))
            change->added.push_back(controller);
    }
    for (auto& controller : m_stack) {
        if (!contains(clean, controller))
            change->removed.push_back(controller);
    }
    // The new top decides, and m_stack must still be the old stack here. From A, B, C to A, B is a
    // Pop because B was already there; from A, B to A, C is a Push. From A, B to C, B is None: the
    // stack differs but the same controller stays on top.
    NavigationOperation operation = change->to == change->from ? NavigationOperation::None
        : contains(m_stack, change->to)                        ? NavigationOperation::Pop
                                                               : NavigationOperation::Push;

    for (auto& controller : change->added) {
        addChildViewController(controller);
        controller->m_movingToParent = true;
    }
    // Announces the removal now; the matching removeFromParentViewController follows in
    // finishChange, once the view has left.
    for (auto& controller : change->removed) {
        controller->willMoveToParentViewController(nullptr);
        controller->m_movingFromParent = true;
    }
    m_stack = std::move(clean);
    // Children in stack order; those on their way out stay children until the change ends.
    ControllerList children = m_stack;
    children.insert(children.end(), change->removed.begin(), change->removed.end());
    // Popping B from A, B leaves the children A, B until finishChange reduces them to the stack.
    m_children = children;
    updateBarItems();
    updateChildInsets();

    // With no view or an unchanged top there is nothing to show, so only the parent bookkeeping
    // and the completion remain.
    if (!isViewLoaded() || operation == NavigationOperation::None) {
        finishChange(change, true);
        return;
    }

    auto state = appearanceState();
    change->tellsAppearance = state == AppearanceState::Appeared || state == AppearanceState::Appearing;
    // An animated change has both a from and a to controller; the code below dereferences both
    // without checking, relying on this.
    change->animated = animated && isShown() && change->from && change->to;
    if (change->tellsAppearance) {
        if (change->from)
            change->from->beginAppearanceTransition(false, change->animated);
        if (change->to)
            change->to->beginAppearanceTransition(true, change->animated);
    }
    if (auto owner = delegate(); owner && change->to)
        owner->willShowViewController(*this, *change->to, change->animated);

    if (change->to) {
        auto& toView = change->to->view();
        toView->setFrame(childFrame());
        // On a pop the incoming view goes beneath the outgoing one, which stays in front until it
        // is removed. Otherwise the new view goes on top.
        if (operation == NavigationOperation::Pop && change->from && change->from->viewIfLoaded())
            m_contentView->insertSubviewBelow(toView, change->from->viewIfLoaded().get());
        else
            m_contentView->addSubview(toView);
    }
    ViewControllerSystem::updateStatusBar();
    if (!change->animated) {
        finishChange(change, true);
        return;
    }

    auto owner = delegate();
    std::shared_ptr<TransitionAnimator> animator;
    if (owner)
        animator = owner->animationControllerForOperation(*this, operation, *change->from, *change->to);
    if (!animator)
        animator = std::make_shared<NavigationTransitionAnimator>(operation);
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    // An object from the delegate makes the transition interactive even if the caller did not ask
    // for it. The built-in driver is created only for an interactive pop without one.
    if (owner)
        interaction = owner->interactionControllerForAnimationController(*this, *animator);
    if (!interaction && interactive)
        interaction = std::make_shared<PercentDrivenInteractiveTransition>();

    TransitionContext::Setup setup;
    setup.containerView = m_contentView;
    setup.fromViewController = change->from;
    setup.toViewController = change->to;
    setup.fromView = change->from->view();
    setup.toView = change->to->view();
    setup.fromInitialFrame = change->from->view()->frame();
    setup.toFinalFrame = childFrame();
    setup.animated = true;
    setup.interactive = static_cast<bool>(interaction);
    std::weak_ptr<NavigationController> weakSelf = sharedAs<NavigationController>();
    // The callback owns the change but not the controller. If the controller is gone, finishChange
    // is skipped, yet the animator is still told that the animation ended.
    change->context = TransitionContext::create(setup, [weakSelf, change](bool didComplete) {
        if (auto self = weakSelf.lock())
            self->finishChange(change, didComplete);
        change->animator->animationEnded(didComplete);
    });
    // The record must be complete and stored in m_transition before anything starts: the
    // completion callback uses change->animator, and finishChange clears m_transition only if it
    // holds this change.
    change->animator = animator;
    change->interaction = interaction;
    m_transition = change;
    if (interaction)
        interaction->startInteractiveTransition(change->context, animator);
    else
        animator->animateTransition(*change->context);
}

// Ends a change, called directly by changeStack when nothing animates or by the transition context
// when an animation ends. didComplete false takes the cancel path, which undoes what changeStack
// did up front.
void NavigationController::finishChange(const std::shared_ptr<Transition>& change, bool didComplete)
{
    // Cleared first, so that delegate calls and the completion below see no running transition and
    // can start a new change.
    if (m_transition == change)
        m_transition.reset();
    auto& from = change->from;
    auto& to = change->to;
    // False when the top stayed the same or no view is loaded; views are then left alone and the
    // delegate is not told of a shown controller.
    bool showsChange = from != to && isViewLoaded();

    if (didComplete) {
        // Removes the view only while it is still in the content view, so one that has moved to
        // another parent stays where it is.
        if (showsChange && from && from->viewIfLoaded() && from->viewIfLoaded()->superview() == m_contentView)
            from->viewIfLoaded()->removeFromSuperview();
        if (showsChange && to) {
            auto& toView = to->view();
            // Ensures the final state whatever the animator did: the new top's view is in the
            // content view and has its full frame.
            if (toView->superview() != m_contentView)
                m_contentView->addSubview(toView);
            toView->setFrame(childFrame());
        }
        // Closes the appearance calls begun in changeStack, the leaving controller before the
        // arriving one. The parent moves and the delegate's didShow come after them.
        if (change->tellsAppearance) {
            if (from)
                from->endAppearanceTransition();
            // While the navigation controller itself still appears, its top appears with it.
            if (to && appearanceState() == AppearanceState::Appeared)
                to->endAppearanceTransition();
        }
        for (auto& controller : change->added) {
            controller->m_movingToParent = false;
            controller->didMoveToParentViewController(this);
        }
        for (auto& controller : change->removed) {
            controller->removeFromParentViewController();
            controller->m_movingFromParent = false;
        }
        if (showsChange && to)
            if (auto owner = delegate())
                owner->didShowViewController(*this, *to, change->animated);
    } else {
        // Cancelled (an interactive pop let go): the old stack and the old top come back.
        m_stack = change->oldStack;
        // Takes out the view that changeStack inserted for the controller that did not become the
        // top.
        if (to && to->viewIfLoaded() && to->viewIfLoaded()->superview() == m_contentView)
            to->viewIfLoaded()->removeFromSuperview();
        if (from)
            from->view()->setFrame(childFrame());
        // Both controllers are midway through an appearance change in the wrong direction. Each is
        // turned round with a new begin call and then ended, the returning top last.
        if (change->tellsAppearance) {
            if (from)
                from->beginAppearanceTransition(true, change->animated);
            if (to) {
                to->beginAppearanceTransition(false, change->animated);
                to->endAppearanceTransition();
            }
            if (from)
                from->endAppearanceTransition();
        }
        // These were told they would leave; being told they moved to this parent again cancels
        // that announcement.
        for (auto& controller : change->removed) {
            controller->m_movingFromParent = false;
            controller->didMoveToParentViewController(this);
        }
        for (auto& controller : change->added) {
            controller->m_movingToParent = false;
            controller->removeFromParentViewController();
        }
        m_children = m_stack;
        // The bar has shown the new stack's items since the change began, so the old ones are put
        // back.
        updateBarItems();
    }
    // Drops the removed controllers that were kept as children while the change ran.
    m_children = m_stack;
    updateChildInsets();
    if (auto tabs = tabBarController())
        tabs->updateTabBarVisibility();
    ViewControllerSystem::updateStatusBar();
    // Runs last, when the stack, children and bar agree, and for cancelled changes too. It is
    // moved out of the record before the call, so it cannot run twice.
    if (change->completion) {
        auto completion = std::move(change->completion);
        change->completion = nullptr;
        completion();
    }
}

// Returns a snapshot of the running transition: percentComplete and cancelled are those at the
// time of the call and do not update afterwards.
std::optional<TransitionCoordinator> NavigationController::transitionCoordinator() const
{
    if (!m_transition || !m_transition->context || !m_transition->animator)
        return std::nullopt;
    const TransitionContext& context = *m_transition->context;
    TransitionCoordinator coordinator;
    coordinator.animated = context.isAnimated();
    coordinator.interactive = context.isInteractive();
    coordinator.cancelled = context.transitionWasCancelled();
    coordinator.percentComplete = context.percentComplete();
    double duration = m_transition->animator->transitionDuration(context);
    // The duration may come from a delegate's animator, so NaN, infinite or negative values are
    // reported as 0.
    coordinator.transitionDuration = std::isfinite(duration) && duration > 0 ? duration : 0;
    coordinator.fromViewController = context.fromViewController();
    coordinator.toViewController = context.toViewController();
    return coordinator;
}

// Brings a running transition to its end at once so that a new change can start from a settled
// stack. A transition still being driven is cancelled; another ends the way its context says.
void NavigationController::settleTransition()
{
    if (!m_transition)
        return;
    // finishChange clears m_transition, so this local reference keeps the record alive through the
    // calls below.
    auto change = m_transition;
    auto& context = change->context;
    if (change->interaction && change->interaction->isDriving())
        change->interaction->cancelInteractiveTransition();
    if (context->isCompleted())
        return;
    bool complete = !context->transitionWasCancelled();
    // An animator that works by progress is stopped and moved to its end position, 1 when
    // completing and 0 when cancelled, before the context completes. For another kind of animator
    // only the context is completed.
    if (auto progress = std::dynamic_pointer_cast<ProgressTransitionAnimator>(change->animator)) {
        progress->stop();
        progress->setProgress(*context, complete ? 1 : 0);
        progress->endTransition(*context, complete);
    }
    context->completeTransition(complete);
}

// Interactive pop.

void NavigationController::handleInteractivePopGesture(PanGestureRecognizer& recognizer)
{
    auto view = viewIfLoaded();
    double width = view ? view->bounds().width() : 0;
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        beginInteractivePop();
        break;
    case GestureRecognizerState::Changed:
        // Guards the division when the view is missing or has no width. A drag of 100 across a
        // width of 400 gives 0.25.
        if (width > 0)
            updateInteractivePop(recognizer.translationInView(view.get()).x / width);
        break;
    case GestureRecognizerState::Ended: {
        // The pop may never have started, or another stack change may have settled it during the
        // drag; lifting the finger then does nothing.
        if (!isInteractivelyPopping())
            break;
        double velocity = recognizer.velocityInView(view.get()).x;
        double percent = width > 0 ? recognizer.translationInView(view.get()).x / width : 0;
        // At 0.6 of the width and a velocity of -100 the pop finishes; at 0.6 and -500 the flick
        // back cancels it. At 0.1 it finishes only if faster than 300.
        bool finish = velocity > 300 || (percent > 0.5 && velocity > -300);
        if (finish)
            finishInteractivePop();
        else
            cancelInteractivePop();
        break;
    }
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed:
        cancelInteractivePop();
        break;
    default:
        break;
    }
}

bool NavigationController::beginInteractivePop()
{
    if (m_stack.size() < 2 || m_transition || !isShown())
        return false;
    // The popped controller is off m_stack from the first moment of the drag; cancelling brings it
    // back from oldStack.
    auto stack = m_stack;
    stack.pop_back();
    changeStack(std::move(stack), true, {}, true);
    // Asks for the actual state instead of answering true, because the delegate may have supplied
    // the interaction object and it need not be driving.
    return isInteractivelyPopping();
}

bool NavigationController::isInteractivelyPopping() const
{
    return m_transition && m_transition->interaction && m_transition->interaction->isDriving();
}

void NavigationController::updateInteractivePop(double percentComplete)
{
    // Without a driven transition this step does nothing, so callers need not check first.
    // Finishing and cancelling follow the same rule.
    if (isInteractivelyPopping())
        m_transition->interaction->updateInteractiveTransition(percentComplete);
}

void NavigationController::finishInteractivePop()
{
    if (isInteractivelyPopping())
        m_transition->interaction->finishInteractiveTransition();
}

void NavigationController::cancelInteractivePop()
{
    if (isInteractivelyPopping())
        m_transition->interaction->cancelInteractiveTransition();
}

// Bar and layout.

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (m_barHidden == hidden)
        return;
    // The wish and the children's insets are recorded even without a view; loadView applies them
    // to the bar later.
    m_barHidden = hidden;
    updateChildInsets();
    if (!isViewLoaded() || !m_bar)
        return;
    Rect shown = barFrame();
    // Moves the bar up by its own bottom edge. At y 20 and height 44 that edge is 64, so the bar
    // goes to y -44 and ends just above the view.
    Rect away = shown.offsetBy(0, -shown.maxY());
    if (!animated || !isShown()) {
        m_bar->setFrame(shown);
        m_bar->setHidden(hidden);
        return;
    }
    // The bar must be visible in both directions, since hiding slides it out before it disappears.
    // When showing, it first jumps to the place above the view.
    m_bar->setHidden(false);
    if (!hidden)
        m_bar->setFrame(away);
    std::weak_ptr<NavigationController> weakSelf = sharedAs<NavigationController>();
    View::animate(
        barHideShowDuration, [bar = m_bar, target = hidden ? away : shown] { bar->setFrame(target); },
        [weakSelf](bool) {
            auto self = weakSelf.lock();
            if (!self || !self->m_bar)
                return;
            // The latest wish wins when calls overlap.
            self->m_bar->setHidden(self->m_barHidden);
            // A hidden bar also returns to its normal frame, so showing it later without animation
            // finds it in place.
            self->m_bar->setFrame(self->barFrame());
        });
}

// Before loading, the bar is taken to lie at the top of the screen. With a safe area top of 70, of
// which 30 come from the container and 20 are additional, it sits at y 20. The result is never
// negative.
Rect NavigationController::barFrame() const
{
    auto view = viewIfLoaded();
    if (!view)
        return { 0, 0, Screen::main().bounds().width(), NavigationBar::defaultHeight };
    // The bar sits under the status bar (the top of the view's own safe area, without what a
    // container adds below it).
    double top = std::max(
        0.0, view->safeAreaInsets().top - containerSafeAreaInsets().top - additionalSafeAreaInsets().top);
    return { 0, top, view->bounds().width(), NavigationBar::defaultHeight };
}

// Children fill the whole view and extend under the bar; updateChildInsets tells them about the
// covered part through the safe area.
Rect NavigationController::childFrame() const
{
    auto view = viewIfLoaded();
    return view ? view->bounds() : Screen::main().bounds();
}

void NavigationController::updateBarItems()
{
    if (!m_bar)
        return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& controller : m_stack)
        items.push_back(controller->navigationItem());
    // setItems replaces the items without asking the delegate, so synchronising the bar does not
    // trigger the back button's pop.
    m_bar->setItems(std::move(items));
}

// Gives each controller on the stack the bar's height as its top inset, or none when the bar is
// hidden. The status bar's height is not included.
void NavigationController::updateChildInsets()
{
    EdgeInsets insets;
    if (!m_barHidden)
        insets.top = NavigationBar::defaultHeight;
    for (auto& controller : m_stack)
        controller->setContainerSafeAreaInsets(insets);
}

void NavigationController::layoutContainer()
{
    auto view = viewIfLoaded();
    if (!view)
        return;
    if (m_contentView)
        m_contentView->setFrame(view->bounds());
    if (m_bar && !m_barHidden) {
        Rect frame = barFrame();
        // Leaves the bar alone while its layer is animating, so a layout pass does not interrupt
        // the hide or show slide.
        if (!(m_bar->frame() == frame) && !m_bar->layer()->hasAnimations())
            m_bar->setFrame(frame);
        // The bar's y is the gap above it: at y 20 the background reaches 20 upward, to the view's
        // top edge.
        m_bar->setTopBackgroundExtension(frame.y());
    }
    // During a transition the animator positions the views, so a layout pass must not reset the
    // top one. finishChange sets the final frame.
    if (!m_transition) {
        if (auto top = topViewController(); top && top->viewIfLoaded())
            top->viewIfLoaded()->setFrame(childFrame());
    }
}

} // namespace ui
