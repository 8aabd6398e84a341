/*
 * Runs the life of a controller around one lazily loaded view: loading, appear and disappear
 * calls, parent and child links, safe-area insets and the responder chain. Appearance is a
 * four-state machine in m_appearance, moved by a begin call and a matching end call, each of which
 * then goes down to the shown children. Those calls come from containers, from the view's window
 * moves, or from the reconcile step once a child has been placed. Parents own their children while
 * children point back weakly, and the ancestor searches walk those back links. Screen-wide matters
 * such as the status bar are handed to ViewControllerSystem, whose shared state the static getters
 * read.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/ControllerHooks.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerRootView.h"
#include "platform/ui/ViewControllerSystem.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

    EdgeInsets sum(const EdgeInsets& a, const EdgeInsets& b)
    {
        // The braces fill EdgeInsets by position, so the order must stay top, left, bottom, right.
        return { a.top + b.top, a.left + b.left, a.bottom + b.bottom, a.right + b.right };
    }

} // namespace

ViewController::ViewController()
{
    ViewControllerSystem::ensureInstalled();
}

ViewController::~ViewController() = default;

// Unloading with setView(nullptr) makes the next call load again, and viewDidLoad then runs again
// for the new view. Code that must not trigger loading uses viewIfLoaded or m_view instead.
const std::shared_ptr<View>& ViewController::view()
{
    if (m_view)
        return m_view;
    if (m_loadingView) {
        // loadView asked for the view before making one: give it the default so that it has a
        // view to work on; what loadView sets afterwards still wins.
        ViewController::loadView();
        // viewDidLoad is left to the outer call still inside loadView, so it runs once, after
        // loadView has returned.
        return m_view;
    }
    m_loadingView = true;
    loadView();
    // An override may return without setting a view; the default then fills in, so viewDidLoad has
    // a view to work with.
    if (!m_view)
        ViewController::loadView();
    m_loadingView = false;
    viewDidLoad();
    return m_view;
}

void ViewController::loadView()
{
    auto view = std::make_shared<ViewControllerRootView>(Screen::main().bounds(), shared());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Going through setView, rather than assigning m_view, is what links the view to its owner and
    // applies insets stored earlier.
    setView(std::move(view));
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view == view)
        return;
    // The old view may already have been given to another controller, so its owner is cleared only
    // while it is still this one.
    if (m_view && m_view->owningController().get() == this)
        m_view->setOwningController(nullptr);
    m_view = std::move(view);
    // Both guides were created against the old view. Dropping them makes the accessors build new
    // ones on the new view, so callers should not keep a guide across a view change.
    m_topLayoutGuide.reset();
    m_bottomLayoutGuide.reset();
    if (!m_view)
        return;
    m_view->setOwningController(sharedAs<Responder>());
    // Insets set before the view was loaded were only stored; this is where they reach it.
    applySafeAreaInsets();
}

// Appearance.

base::HookPoint<void(ViewController&, bool)>& ViewController::viewWillAppearHook()
{
    // A function-local static is built on first use, so hooks can be installed during static
    // initialisation without depending on the order of source files.
    static base::HookPoint<void(ViewController&, bool)> hook("ViewController.viewWillAppear");
    return hook;
}

base::HookPoint<void(ViewController&, bool)>& viewDidAppearHook()
{
    static base::HookPoint<void(ViewController&, bool)> hook("ViewController.viewDidAppear");
    return hook;
}

base::HookPoint<void(ViewController&, bool)>& viewDidDisappearHook()
{
    static base::HookPoint<void(ViewController&, bool)> hook("ViewController.viewDidDisappear");
    return hook;
}

base::HookPoint<void(ViewController&, const std::shared_ptr<ViewController>&, bool)>&
presentViewControllerHook()
{
    static base::HookPoint<void(ViewController&, const std::shared_ptr<ViewController>&, bool)> hook(
        "ViewController.presentViewController");
    return hook;
}

// A transition can be reversed midway: begin(true), begin(false), end gives viewWillAppear,
// viewWillDisappear, viewDidDisappear, with no viewDidAppear. Repeating the current direction
// returns before the children are reached.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    if (isAppearing) {
        if (m_appearance == AppearanceState::Appeared || m_appearance == AppearanceState::Appearing)
            return;
        // Loading comes before the state change, so viewDidLoad runs ahead of viewWillAppear and
        // still sees the earlier appearance state.
        loadViewIfNeeded();
        // The state is set before the callbacks, so an override that begins the same transition
        // again gets a no-op instead of recursing.
        m_appearance = AppearanceState::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
        viewWillAppearHook()(*this, animated);
    } else {
        if (m_appearance == AppearanceState::Disappeared || m_appearance == AppearanceState::Disappearing)
            return;
        m_appearance = AppearanceState::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    // The list is a fresh vector holding shared pointers, so a callback may add or remove children
    // without upsetting this loop.
    for (auto& child : childViewControllersForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition()
{
    // Copied first because a callback below may begin another transition and overwrite the member.
    bool animated = m_appearanceAnimated;
    if (m_appearance == AppearanceState::Appearing) {
        m_appearance = AppearanceState::Appeared;
        // Here the hook runs before the virtual method, the reverse of viewWillAppear and its
        // hook.
        viewDidAppearHook()(*this, animated);
        viewDidAppear(animated);
    } else if (m_appearance == AppearanceState::Disappearing) {
        m_appearance = AppearanceState::Disappeared;
        viewDidDisappearHook()(*this, animated);
        viewDidDisappear(animated);
    } else {
        // An end without a begin does nothing, and the children are not told either.
        // viewDidMoveToWindow relies on this when the move began no transition.
        return;
    }
    for (auto& child : childViewControllersForAppearance())
        child->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> ViewController::childViewControllersForAppearance() const
{
    std::vector<std::shared_ptr<ViewController>> shown;
    if (!m_view)
        return shown;
    for (auto& child : m_children) {
        // Reads m_view directly, since calling view() would load the views of children that have
        // not been shown yet. Only direct children are listed; deeper ones are reached as each
        // child passes the call on.
        if (child->m_view && child->m_view->isDescendantOf(m_view.get()))
            shown.push_back(child);
    }
    return shown;
}

// The begin half for a child whose view enters or leaves a window. Entering counts only under a
// shown parent, otherwise the child waits for the parent's own begin; leaving counts whatever the
// parent's state. A controller without a parent is not driven from here.
void ViewController::viewWillMoveToWindow(Window* newWindow)
{
    auto parent = parentViewController();
    if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods())
        return;
    bool parentShown = parent->m_appearance == AppearanceState::Appeared
        || parent->m_appearance == AppearanceState::Appearing;
    if (newWindow && parentShown)
        beginAppearanceTransition(true, false);
    else if (!newWindow)
        beginAppearanceTransition(false, false);
}

void ViewController::viewDidMoveToWindow()
{
    auto parent = parentViewController();
    if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods())
        return;
    // A child moving with a parent that is itself appearing or disappearing ends with the parent.
    if (parent->m_appearance == AppearanceState::Appearing
        || parent->m_appearance == AppearanceState::Disappearing)
        return;
    // For a view added under an Appeared parent, the move has already given viewWillAppear(false),
    // and this gives viewDidAppear(false).
    endAppearanceTransition();
}

// Catches up a child whose view is already in the window but did not report the move. The state
// check makes it harmless for a child that did report it, so nothing is told twice.
void ViewController::reconcileAppearanceWithParent()
{
    auto parent = parentViewController();
    if (!parent || !parent->shouldAutomaticallyForwardAppearanceMethods() || !m_view || !parent->m_view)
        return;
    bool shown = m_view->window() && m_view->isDescendantOf(parent->m_view.get());
    if (!shown || m_appearance == AppearanceState::Appeared || m_appearance == AppearanceState::Appearing)
        return;
    if (parent->m_appearance == AppearanceState::Appeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (parent->m_appearance == AppearanceState::Appearing) {
        // Only the begin half: the child now counts among the parent's shown children, so the
        // parent's end call finishes it.
        beginAppearanceTransition(true, false);
    }
}

// Title and items.

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // Creates either item if it does not exist yet, and overwrites any title set directly on an
    // existing one.
    navigationItem()->setTitle(m_title);
    tabBarItem()->setTitle(m_title);
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = NavigationItem::create(m_title);
    return m_navigationItem;
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem()
{
    if (!m_tabBarItem)
        m_tabBarItem = TabBarItem::create(m_title);
    return m_tabBarItem;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item)
{
    // A null item is not kept as an empty one: the next tabBarItem() call creates a new item from
    // the title. The swap comes before the notice so that the tab-bar controller finds the new
    // item.
    m_tabBarItem = std::move(item);
    if (auto tabs = tabBarController())
        tabs->viewControllerTabBarItemDidChange(*this);
}

// Safe area.

void ViewController::setAdditionalSafeAreaInsets(const EdgeInsets& insets)
{
    m_additionalSafeAreaInsets = insets;
    applySafeAreaInsets();
}

void ViewController::setContainerSafeAreaInsets(const EdgeInsets& insets)
{
    m_containerSafeAreaInsets = insets;
    applySafeAreaInsets();
}

// The two insets are stored apart so that a container can change its bars without losing the
// controller's own values. With an additional top of 10 and container insets of 44 on top and 49
// at the bottom, the view gets 54 and 49.
void ViewController::applySafeAreaInsets()
{
    if (m_view)
        m_view->setAdditionalSafeAreaInsets(sum(m_additionalSafeAreaInsets, m_containerSafeAreaInsets));
}

const std::shared_ptr<LayoutGuide>& ViewController::topLayoutGuide()
{
    if (!m_topLayoutGuide) {
        // Asking for a guide loads the view. The function takes its sizes from the owner it is
        // passed and captures nothing, so it does not hold on to the controller.
        m_topLayoutGuide = LayoutGuide::create(*view(),
            [](const View& owner) { return Rect(0, 0, owner.bounds().width(), owner.safeAreaInsets().top); });
        m_topLayoutGuide->setIdentifier("TopLayoutGuide");
    }
    return m_topLayoutGuide;
}

const std::shared_ptr<LayoutGuide>& ViewController::bottomLayoutGuide()
{
    if (!m_bottomLayoutGuide) {
        m_bottomLayoutGuide = LayoutGuide::create(*view(), [](const View& owner) {
            double inset = owner.safeAreaInsets().bottom;
            // In a view 320 wide and 480 high with a bottom inset of 34, this gives a strip at y
            // 446, 320 wide and 34 high.
            return Rect(0, owner.bounds().height() - inset, owner.bounds().width(), inset);
        });
        m_bottomLayoutGuide->setIdentifier("BottomLayoutGuide");
    }
    return m_bottomLayoutGuide;
}

// Containment.

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this || child->parentViewController().get() == this)
        return;
    // A controller never becomes a child of its own descendant.
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        // A loop in the parent chain would make the ancestor searches run forever, and the
        // controllers would keep each other alive.
        if (ancestor == child)
            return;
    }
    // Leaving the old parent first keeps a child in one m_children list at a time, and lets a
    // shown child finish disappearing there.
    if (child->parentViewController())
        child->removeFromParentViewController();
    // Told before the link is made, so parentViewController() is still null inside this call.
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    // The parent holds the child strongly, so the link back is weak.
    child->m_parent = sharedAs<ViewController>();
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    // Done while the parent link still stands and without animation. If the view was taken out of
    // the window first, the child has normally disappeared already and this is skipped. The view
    // is not removed from its superview here.
    if (m_appearance == AppearanceState::Appeared || m_appearance == AppearanceState::Appearing) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    auto& siblings = parent->m_children;
    auto self
        = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // The parent's list may hold the last reference, so erasing it could destroy this object
    // before the lines below run.
    std::shared_ptr<ViewController> keep = self != siblings.end() ? *self : nullptr;
    if (self != siblings.end())
        siblings.erase(self);
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController*)
{
}

void ViewController::didMoveToParentViewController(ViewController* parent)
{
    // Null needs no work, because removeFromParentViewController has already made the child
    // disappear.
    if (parent)
        reconcileAppearanceWithParent();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller asking for its own gets an outer
    // one or null, not itself.
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(ancestor))
            return navigation;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    for (auto ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(ancestor))
            return tabs;
    }
    return nullptr;
}

// Returns this controller itself when it has no parent.
std::shared_ptr<ViewController> ViewController::rootAncestor()
{
    auto root = sharedAs<ViewController>();
    while (root) {
        auto parent = root->parentViewController();
        if (!parent)
            break;
        root = parent;
    }
    return root;
}

// Orientation.

InterfaceOrientation ViewController::preferredInterfaceOrientationForPresentation() const
{
    auto current = Application::shared().statusBarOrientation();
    unsigned mask = supportedInterfaceOrientations();
    if (mask & interfaceOrientationMask(current))
        return current;
    // Lowest value first. With the default mask 13 and the current orientation 2, whose bit is 2,
    // 13 & 2 is 0, so value 1 (portrait) is chosen. A mask with none of the four bits falls
    // through to the current orientation.
    for (int value = 1; value <= 4; ++value) {
        auto orientation = static_cast<InterfaceOrientation>(value);
        if (mask & interfaceOrientationMask(orientation))
            return orientation;
    }
    return current;
}

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration)
{
    // Goes to the children whether shown or not, unlike the appearance calls. An override that
    // skips the base method cuts off everything below it.
    for (auto child : m_children)
        child->willRotateToInterfaceOrientation(orientation, duration);
}

void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation)
{
    for (auto child : m_children)
        child->didRotateFromInterfaceOrientation(fromOrientation);
}

void ViewController::viewWillTransitionToSize(const Size& size, double duration)
{
    // Children receive the same size as this controller, not one worked out for their own views.
    for (auto child : m_children)
        child->viewWillTransitionToSize(size, duration);
}

void ViewController::attemptRotationToDeviceOrientation()
{
    ViewControllerSystem::attemptRotationToDeviceOrientation();
}

base::HookPoint<std::optional<InterfaceOrientation>()>& ViewController::deviceOrientationProvider()
{
    static base::HookPoint<std::optional<InterfaceOrientation>()> hook("ViewController.deviceOrientation");
    return hook;
}

// Status bar and the other screen-wide preferences.

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    ViewControllerSystem::updateStatusBar();
}

void ViewController::setNeedsUpdateOfHomeIndicatorAutoHidden()
{
    // The status bar, home indicator and deferred edges share one update, so asking for one
    // refreshes through the same call as the others.
    ViewControllerSystem::updateStatusBar();
}

void ViewController::setNeedsUpdateOfScreenEdgesDeferringSystemGestures()
{
    ViewControllerSystem::updateStatusBar();
}

bool ViewController::isHomeIndicatorAutoHidden()
{
    // Reads the stored result and asks no controller, so a changed preference needs an update
    // first.
    return ViewControllerSystem::state().homeIndicatorAutoHidden;
}

unsigned ViewController::screenEdgesDeferringSystemGestures()
{
    return ViewControllerSystem::state().deferredEdges;
}

StatusBarAnimation ViewController::lastStatusBarUpdateAnimation()
{
    return ViewControllerSystem::state().lastAnimation;
}

bool ViewController::viewControllerBasedStatusBarAppearance()
{
    return ViewControllerSystem::state().controllerBased;
}

void ViewController::setViewControllerBasedStatusBarAppearance(bool enabled)
{
    // Only stores the switch; no update is run from here.
    ViewControllerSystem::state().controllerBased = enabled;
}

void ViewController::updateStatusBarAppearance()
{
    ViewControllerSystem::updateStatusBar();
}

void ViewController::resetForTesting()
{
    ViewControllerSystem::state() = {};
    // Empties the orientation provider as well. The appearance and presentation hooks are left as
    // they are, so a test that installs one must remove it itself.
    deviceOrientationProvider().install({});
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // Checks m_view so that walking the responder chain does not load a view. A view without a
    // superview falls through to the parent, then to the presenting controller, which may be null.
    if (m_view) {
        if (auto superview = m_view->superview())
            return superview;
    }
    if (auto parent = parentViewController())
        return parent;
    return m_presenting.lock();
}

} // namespace ui
