#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class GestureRecognizerDelegate;
class NavigationBar;
class NavigationBarDelegate;
class NavigationController;
class NavigationItem;
class PanGestureRecognizer;
class PercentDrivenInteractiveTransition;
class ScreenEdgePanGestureRecognizer;
class TransitionAnimator;
class TransitionContext;

enum class NavigationOperation { None, Push, Pop };

// Told about the navigation controller's transitions; may supply their animator and an object
// that drives them interactively. Held weakly.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // After the controllers' viewWillAppear / before the transition, and after viewDidAppear.
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) { }
    // Null: the built-in slide.
    virtual std::shared_ptr<TransitionAnimator> animationControllerForOperation(
        NavigationController&, NavigationOperation, ViewController& /*from*/, ViewController& /*to*/)
    {
        return nullptr;
    }
    // Non-null makes the transition interactive: the object's startInteractiveTransition runs
    // instead of the animator, and the caller drives it.
    virtual std::shared_ptr<PercentDrivenInteractiveTransition> interactionControllerForAnimationController(
        NavigationController&, TransitionAnimator&)
    {
        return nullptr;
    }
};

// A stack of controllers of which the top one is shown, under a navigation bar that shows the top
// controller's navigation item. The stack changes at once; a change of the top controller while
// the navigation controller is shown and asked to animate plays a transition
// (transitionDuration for the built-in slide) on the run loop's display link, and its completion
// and the controllers' viewDid... calls come at its end. Not animated, or not shown, a change
// completes before the call returns. A change asked for during a transition first completes the
// running one at once (an interactive one is cancelled).
class NavigationController : public ViewController {
public:
    using Completion = std::function<void()>;
    using ControllerList = std::vector<std::shared_ptr<ViewController>>;

    static constexpr double transitionDuration = 0.35;
    static constexpr double barHideShowDuration = 0.2;

    NavigationController();
    ~NavigationController() override;
    static std::shared_ptr<NavigationController> create(
        const std::shared_ptr<ViewController>& root = nullptr);

    const ControllerList& viewControllers() const { return m_stack; }
    // Nulls, repeats and navigation controllers are left out of a stack.
    void setViewControllers(ControllerList controllers, bool animated = false, Completion completion = {});
    // Pushing a controller that is already on the stack (or a navigation controller) does nothing.
    virtual void pushViewController(
        const std::shared_ptr<ViewController>& controller, bool animated, Completion completion = {});
    // The popped controller; null (and nothing happens) with one controller or none.
    virtual std::shared_ptr<ViewController> popViewController(bool animated, Completion completion = {});
    // The popped controllers, bottom first; none when the controller is not on the stack or on top.
    virtual ControllerList popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated, Completion completion = {});
    virtual ControllerList popToRootViewController(bool animated, Completion completion = {});
    std::shared_ptr<ViewController> topViewController() const;
    // What shows: a controller presented from the navigation controller, else the top controller.
    std::shared_ptr<ViewController> visibleViewController() const;
    bool isTransitioning() const { return static_cast<bool>(m_transition); }
    // The running transition (its duration the one its animator gives); none while none runs.
    std::optional<TransitionCoordinator> transitionCoordinator() const;

    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    // Animated, the bar slides up out of view (down into view) in barHideShowDuration.
    void setNavigationBarHidden(bool hidden, bool animated = false);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& delegate) { m_delegate = delegate; }

    // The pan from the left screen edge that pops the top controller interactively; it may
    // begin with two controllers or more and no transition running.
    const std::shared_ptr<ScreenEdgePanGestureRecognizer>& interactivePopGestureRecognizer();
    // The interactive pop's gesture handler, for any pan that should drive it: Began begins the
    // pop, Changed moves it by the horizontal translation over the view's width, Ended finishes
    // it when the finger moves on to the right fast enough or has passed half the width (and is
    // not flicked back), otherwise (and on Cancelled or Failed) cancels it.
    void handleInteractivePopGesture(PanGestureRecognizer& recognizer);
    // The same steps without a gesture: begin answers whether an interactive pop started (it
    // needs two controllers or more, the navigation controller shown, no transition running);
    // update takes 0 to 1 of the way.
    bool beginInteractivePop();
    void updateInteractivePop(double percentComplete);
    void finishInteractivePop();
    void cancelInteractivePop();
    bool isInteractivelyPopping() const;

    // Where the engine adapts the platform's navigation controller. Which child decides the
    // status bar, home indicator and deferred edge gestures (empty: the navigation controller
    // itself decides).
    static base::HookPoint<std::shared_ptr<ViewController>(const NavigationController&)>&
    childForScreenPreferences();
    // What a press of the bar's back button does; answers whether the bar pops its item itself.
    // The platform's behaviour: when the stack has as many controllers as the bar has items, pop
    // the top controller (animated) and answer false; otherwise true.
    static base::HookPoint<bool(NavigationController&, NavigationBar&, NavigationItem&)>&
    shouldPopItemOnBackButton();

    void loadView() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<ViewController> childViewControllerForHomeIndicatorAutoHidden() const override;
    std::shared_ptr<ViewController> childViewControllerForScreenEdgesDeferringSystemGestures() const override;

private:
    friend class NavigationControllerView;
    struct Transition;

    void changeStack(ControllerList stack, bool animated, Completion completion, bool interactive = false);
    void finishChange(const std::shared_ptr<Transition>& transition, bool didComplete);
    void settleTransition();
    void layoutContainer();
    void updateBarItems();
    void updateChildInsets();
    Rect childFrame() const;
    Rect barFrame() const;
    bool isShown() const;

    ControllerList m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<NavigationBarDelegate> m_barDelegate;
    std::shared_ptr<View> m_contentView;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> m_popRecognizer;
    std::shared_ptr<GestureRecognizerDelegate> m_popRecognizerDelegate;
    std::shared_ptr<Transition> m_transition;
    bool m_barHidden = false;
};

} // namespace ui
