#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h" // RectEdge

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class LayoutGuide;
class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class TransitionAnimator;
class TransitionContext;
class View;
class ViewControllerRootView;
class Window;

// The orientations a controller supports, a bit set in the application's numbering: bit n-1 for
// InterfaceOrientation n (Application::supportedInterfaceOrientations uses the same).
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1,
    InterfaceOrientationMaskPortraitUpsideDown = 2,
    InterfaceOrientationMaskLandscapeRight = 4,
    InterfaceOrientationMaskLandscapeLeft = 8,
    InterfaceOrientationMaskLandscape = 12,
    InterfaceOrientationMaskAll = 15,
    InterfaceOrientationMaskAllButUpsideDown = 13,
};
inline unsigned interfaceOrientationMask(InterfaceOrientation orientation)
{
    return 1u << (static_cast<int>(orientation) - 1);
}

// How a presented controller covers the screen: FullScreen takes the presenting views out of the
// window once it is shown (they disappear); OverFullScreen leaves them shown beneath; FormSheet
// leaves them shown too and puts the presented view, at its preferred content size (within the
// window less a margin), in the middle of the window.
enum class ModalPresentationStyle { FullScreen, OverFullScreen, FormSheet };
// The built-in presentation animations: slide up from the bottom edge, or fade in.
enum class ModalTransitionStyle { CoverVertical, CrossDissolve };
// The platform's status-bar animation values.
enum class StatusBarAnimation { None = 0, Fade = 1, Slide = 2 };
// Where a controller's view is in its appear/disappear life cycle.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController;

// Supplies the animators of a controller's presentation and dismissal (held weakly by the
// presented controller). Null answers give the built-in animation of the transition style.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<TransitionAnimator> animatorForPresentation(
        ViewController& /*presented*/, ViewController& /*presenting*/, ViewController& /*source*/)
    {
        return nullptr;
    }
    virtual std::shared_ptr<TransitionAnimator> animatorForDismissal(ViewController& /*dismissed*/)
    {
        return nullptr;
    }
};

// A controller of one view: loads it lazily, tells the appear/disappear life cycle, holds child
// controllers, presents and dismisses other controllers, and answers what the screen should do
// while it is shown (orientations, status bar, home indicator). Owned by shared_ptr (it is a
// Responder); main thread only.
//
// Life cycle, in the platform's order:
//   - view() loads the view on first use: loadView (a plain view of the screen's size unless
//     overridden), then viewDidLoad.
//   - viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear come in pairs and only
//     on a change (appearing twice tells nothing new); a parent tells its shown children after
//     itself (see childViewControllersForAppearance).
//   - push (navigation): from.viewWillDisappear, to.viewWillAppear, the transition,
//     from.viewDidDisappear, to.viewDidAppear; pop the same with the roles swapped.
//   - present (full screen): presenting.viewWillDisappear, presented.viewWillAppear, the
//     transition, presented.viewDidAppear, presenting.viewDidDisappear; dismissal mirrors it. An
//     over-full-screen presentation leaves the presenting controller's life cycle alone.
//   - a child added to a shown parent appears when its view enters the window (loadView's own
//     view reports that) or, for any view, at didMoveToParentViewController (overrides call the
//     base); removeFromParentViewController makes a shown child disappear.
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    static std::shared_ptr<ViewController> create() { return std::make_shared<ViewController>(); }
    std::shared_ptr<ViewController> shared() { return sharedAs<ViewController>(); }

    // The view, loaded on first use.
    const std::shared_ptr<View>& view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    void loadViewIfNeeded() { (void)view(); }
    // Replaces the view (null unloads it); the controller becomes the view's owning controller.
    void setView(std::shared_ptr<View> view);
    // Creates the view and sets it with setView; the default is a plain view of the screen's
    // bounds that reports layout and window moves to the controller.
    virtual void loadView();
    virtual void viewDidLoad() { }
    // Around the layout of the view made by the default loadView (and of the containers' views).
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

    virtual void viewWillAppear(bool /*animated*/) { }
    // Runs after every controller's viewWillAppear (the controller, animated): behaviour a later
    // layer adds to all controllers before they come on screen.
    static base::HookPoint<void(ViewController&, bool)>& viewWillAppearHook();
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    AppearanceState appearanceState() const { return m_appearance; }
    // Appearance transitions, for containers that manage their children's life cycle: begin
    // tells viewWill..., end the matching viewDid...; both pass on to the shown children.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Containers that call begin/end on their children themselves answer false.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // The children that share this controller's appearance: by default those whose views lie in
    // this controller's view; containers answer their shown child.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const;
    // True inside the life-cycle calls of the transition that causes them.
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }
    bool isMovingToParentViewController() const { return m_movingToParent; }
    bool isMovingFromParentViewController() const { return m_movingFromParent; }

    // Title: also the navigation item's and the tab-bar item's title.
    const std::string& title() const { return m_title; }
    virtual void setTitle(std::string title);
    // What a navigation bar shows for this controller, created on first use.
    const std::shared_ptr<NavigationItem>& navigationItem();
    // What a tab bar shows for this controller, created on first use.
    const std::shared_ptr<TabBarItem>& tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    // A tab-bar controller hides its bar while this controller is pushed on a navigation stack.
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }
    // The size this controller would like when shown in a container that asks.
    Size preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(const Size& size) { m_preferredContentSize = size; }
    // Kept for the callers that set it; nothing here adjusts scroll views on their own.
    bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsScrollViewInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { m_adjustsScrollViewInsets = adjusts; }

    // Safe area: the view's own insets come from the window; these are added to them. The
    // container's insets are those of the bars a container lays over the view (a navigation bar
    // on top, a tab bar at the bottom).
    EdgeInsets additionalSafeAreaInsets() const { return m_additionalSafeAreaInsets; }
    void setAdditionalSafeAreaInsets(const EdgeInsets& insets);
    EdgeInsets containerSafeAreaInsets() const { return m_containerSafeAreaInsets; }
    void setContainerSafeAreaInsets(const EdgeInsets& insets);
    // Guides for constraints: from the view's top to the top of its safe area (status bar and
    // navigation bar), and from the bottom of the safe area to the view's bottom.
    const std::shared_ptr<LayoutGuide>& topLayoutGuide();
    const std::shared_ptr<LayoutGuide>& bottomLayoutGuide();

    // Child controllers. Adding tells the child willMoveToParentViewController(this) (and takes
    // it from a former parent); removing tells didMoveToParentViewController(nullptr). The
    // caller places the child's view and tells didMoveToParentViewController(this) itself.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent);
    virtual void didMoveToParentViewController(ViewController* parent);
    // The nearest navigation (tab-bar) controller among the ancestors, or null.
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // Presentation. A controller presents from the root of its parent chain; one that already
    // presents, is being dismissed or is not in a window refuses (the completion is not called).
    // A request made while a presentation or dismissal involved runs is carried out when it ends.
    // Not animated, the presentation completes before the call returns; animated, after the
    // transition (defaultPresentationDuration unless an animator says otherwise).
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
        std::function<void()> completion = {});
    // Dismisses what this controller (or its presenting ancestor) presents, with everything
    // presented above it; sent to a presented controller that presents nothing, it dismisses
    // that controller. Only the top-most view animates; the completion runs at the end (at once
    // when there is nothing to dismiss).
    void dismissViewController(bool animated, std::function<void()> completion = {});
    // The controller presented by this one or by its nearest presenting ancestor, and the
    // controller that presented this one or its nearest presented ancestor.
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    // The last controller of the presented chain above this one (this one when it presents nothing).
    std::shared_ptr<ViewController> topPresentedViewController();
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    // An over-full-screen controller decides the status bar only when it captures it.
    bool modalPresentationCapturesStatusBarAppearance() const { return m_capturesStatusBar; }
    void setModalPresentationCapturesStatusBarAppearance(bool captures) { m_capturesStatusBar = captures; }
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const
    {
        return m_transitioningDelegate.lock();
    }
    void setTransitioningDelegate(const std::shared_ptr<ViewControllerTransitioningDelegate>& delegate)
    {
        m_transitioningDelegate = delegate;
    }
    static constexpr double defaultPresentationDuration = 0.3;

    // Orientation. The defaults: rotate, all orientations but upside down.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const
    {
        return InterfaceOrientationMaskAllButUpsideDown;
    }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    // Rotates the interface to the device's orientation (deviceOrientationProvider) when the
    // application, the top controller of the key window and its shouldAutorotate allow it.
    static void attemptRotationToDeviceOrientation();
    // The device's current orientation as an interface orientation (same physical position);
    // installed by the simulated device. Without it nothing rotates.
    static base::HookPoint<std::optional<InterfaceOrientation>()>& deviceOrientationProvider();
    // Told to the controllers of the shown windows after the interface rotated (to their
    // children too, by the defaults).
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation);
    virtual void viewWillTransitionToSize(const Size& size, double duration);

    // Status bar, home indicator and deferred edge gestures. The controller that decides is found
    // from the key window's root: along the presented chain (full-screen presentations, and those
    // that capture the status bar), then along childViewControllerFor... answers.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const { return StatusBarAnimation::Fade; }
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    // Asks the deciding controllers again and sets the application's status bar.
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    virtual std::shared_ptr<ViewController> childViewControllerForHomeIndicatorAutoHidden() const
    {
        return nullptr;
    }
    void setNeedsUpdateOfHomeIndicatorAutoHidden();
    virtual unsigned preferredScreenEdgesDeferringSystemGestures() const { return RectEdgeNone; }
    virtual std::shared_ptr<ViewController> childViewControllerForScreenEdgesDeferringSystemGestures() const
    {
        return nullptr;
    }
    void setNeedsUpdateOfScreenEdgesDeferringSystemGestures();
    // What the last update decided (there is no home indicator to hide here).
    static bool isHomeIndicatorAutoHidden();
    static unsigned screenEdgesDeferringSystemGestures();
    // The animation the deciding controller asked for at the last status-bar update.
    static StatusBarAnimation lastStatusBarUpdateAnimation();
    // Off: controllers do not set the status bar; the application's own calls do (the
    // platform's "view controller-based status bar appearance" switch; on by default).
    static bool viewControllerBasedStatusBarAppearance();
    static void setViewControllerBasedStatusBarAppearance(bool enabled);
    // Runs the update for the whole screen (transitions call it when they change what is shown).
    static void updateStatusBarAppearance();

    // Told to every controller of the shown windows when the application gets a memory warning.
    virtual void didReceiveMemoryWarning() { }

    // The view's superview, else the parent, else the presenting controller.
    std::shared_ptr<Responder> nextResponder() const override;

    // Tests: forgets the process-wide switches and decisions above.
    static void resetForTesting();

private:
    friend class ViewControllerRootView;
    friend class PresentationTransition;
    friend class NavigationController;
    friend class TabBarController;

    void viewWillMoveToWindow(Window* newWindow);
    void viewDidMoveToWindow();
    void applySafeAreaInsets();
    void reconcileAppearanceWithParent();
    std::shared_ptr<ViewController> rootAncestor();
    bool isInTransition() const;
    void runAfterTransition(std::function<void()> work);
    void transitionDidEnd();

    std::shared_ptr<View> m_view;
    std::string m_title;
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::shared_ptr<TabBarItem> m_tabBarItem;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<LayoutGuide> m_topLayoutGuide;
    std::shared_ptr<LayoutGuide> m_bottomLayoutGuide;

    // Presentation: the presenter holds what it presents.
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    // Controllers whose views a full-screen presentation of this controller took from the window.
    std::vector<std::weak_ptr<ViewController>> m_coveredControllers;
    std::shared_ptr<TransitionContext> m_presentationContext;
    std::shared_ptr<TransitionAnimator> m_presentationAnimator;
    std::vector<std::function<void()>> m_afterTransition;
    std::weak_ptr<ViewControllerTransitioningDelegate> m_transitioningDelegate;

    EdgeInsets m_additionalSafeAreaInsets;
    EdgeInsets m_containerSafeAreaInsets;
    Size m_preferredContentSize;
    AppearanceState m_appearance = AppearanceState::Disappeared;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_appearanceAnimated = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    bool m_movingToParent = false;
    bool m_movingFromParent = false;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_adjustsScrollViewInsets = true;
    bool m_capturesStatusBar = false;
    bool m_loadingView = false;
};

} // namespace ui
