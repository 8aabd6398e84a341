/*
 * Connects windows, controllers and the application through one hook and a set of notifications,
 * registered once by ensureInstalled. A root change records the window in a weak list, swaps the
 * controllers' views and sends the appearance calls. Later notices find their controllers through
 * that list and walk from the root up the presented chain. Root, visibility and key window changes
 * end in updateStatusBar, which picks the deciding window, then its deciding controller, and
 * applies the answers. The list, the last orientation and the state are static data without locks.
 */
#include "platform/ui/ViewControllerSystem.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/AnimationBlock.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

    // The windows that were given a root controller, held weakly.
    std::vector<std::weak_ptr<Window>>& knownWindows()
    {
        static std::vector<std::weak_ptr<Window>> windows;
        return windows;
    }

    // The orientation the controllers were last told about. It is kept because the notification
    // handler reads just the new one from the application, while didRotate needs the old one.
    InterfaceOrientation& lastOrientation()
    {
        static InterfaceOrientation orientation = InterfaceOrientation::Portrait;
        return orientation;
    }

    // Follows a chain of child answers to its end; a cycle stops after a bounded walk.
    std::shared_ptr<ViewController> follow(std::shared_ptr<ViewController> controller,
        const std::function<std::shared_ptr<ViewController>(const ViewController&)>& next)
    {
        // A missing child or a controller that names itself ends the walk there. With two
        // controllers naming each other, the 64 steps run out and the walk ends on the one it
        // started from. The result is null only when the starting controller is null.
        for (int step = 0; controller && step < 64; ++step) {
            auto child = next(*controller);
            if (!child || child == controller)
                break;
            controller = std::move(child);
        }
        return controller;
    }

    // The root and the controllers presented above it, bottom first.
    std::vector<std::shared_ptr<ViewController>> presentedChain(const std::shared_ptr<ViewController>& root)
    {
        // A null root gives an empty chain, and the size limit of 64 also ends a chain that loops
        // back on itself.
        std::vector<std::shared_ptr<ViewController>> chain;
        for (auto controller = root; controller && chain.size() < 64;
             controller = controller->presentedViewController())
            chain.push_back(controller);
        return chain;
    }

    void forEachController(ViewController& controller, const std::function<void(ViewController&)>& work)
    {
        work(controller);
        // The children are copied before the walk, so work may add or remove children without
        // upsetting the loop. A parent is handled before its children.
        auto children = controller.childViewControllers();
        for (auto& child : children)
            forEachController(*child, work);
    }

} // namespace

ViewControllerSystem::State& ViewControllerSystem::state()
{
    static State state;
    return state;
}

void ViewControllerSystem::ensureInstalled()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the registrations below, so that a nested call made while they run returns at
    // once instead of registering twice.
    installed = true;
    // Starts from the present orientation, so the first rotation reports a true old value and a
    // notice without a change is ignored.
    lastOrientation() = Application::shared().statusBarOrientation();

    // A handler the hook already had is kept and runs first; the controllers' own work follows it.
    Window::rootViewControllerChanged().wrap(
        [](const auto& previous, Window& window, ViewController* before, ViewController* after) {
            previous(window, before, after);
            rootViewControllerChanged(window, before, after);
        });

    // Just the address of owner is used, as the observer's identity. Being static, it stays valid
    // and unique as long as the process runs.
    static int owner;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(&owner, WindowDidBecomeVisibleNotification,
        [](const base::Notification& note) { windowVisibilityChanged(note.object(), true); });
    center.addObserver(&owner, WindowDidBecomeHiddenNotification,
        [](const base::Notification& note) { windowVisibilityChanged(note.object(), false); });
    center.addObserver(
        &owner, WindowDidBecomeKeyNotification, [](const base::Notification&) { updateStatusBar(); });
    center.addObserver(&owner, ApplicationDidChangeStatusBarOrientationNotification,
        [](const base::Notification&) { interfaceDidRotate(Application::shared().statusBarOrientation()); });
    center.addObserver(&owner, ApplicationDidReceiveMemoryWarningNotification,
        [](const base::Notification&) { memoryWarning(); });
}

std::vector<std::shared_ptr<Window>> ViewControllerSystem::windowsWithControllers()
{
    auto& known = knownWindows();
    // Windows are never taken off the list when they lose their root, so dead entries are dropped
    // here, on each use.
    std::erase_if(known, [](const auto& window) { return window.expired(); });
    std::vector<std::shared_ptr<Window>> windows;
    for (auto& weak : known) {
        auto window = weak.lock();
        // A window whose root was set to null stays known but is left out until it gets a new one.
        // The strong references returned keep the windows alive while their controllers are being
        // called.
        if (window && window->rootViewController())
            windows.push_back(window);
    }
    return windows;
}

void ViewControllerSystem::rootViewControllerChanged(
    Window& window, ViewController* previous, ViewController* current)
{
    if (previous == current)
        return;
    auto shared = window.sharedAs<Window>();
    auto& known = knownWindows();
    bool isKnown
        = std::any_of(known.begin(), known.end(), [&](const auto& w) { return w.lock().get() == &window; });
    // A window is recorded once, however often its root changes. If sharedAs gives nothing, the
    // window is not recorded, and later visibility, rotation and memory notices do not reach its
    // controllers.
    if (shared && !isKnown)
        known.push_back(shared);

    if (previous) {
        // The disappearance calls come while the old view is still in place; the view is taken out
        // afterwards.
        previous->beginAppearanceTransition(false, false);
        previous->endAppearanceTransition();
        auto view = previous->viewIfLoaded();
        // The view may have been moved to another parent meanwhile, in which case it is left
        // there. viewIfLoaded avoids creating a view just to remove it.
        if (view && view->superview().get() == &window)
            view->removeFromSuperview();
    }
    if (current) {
        auto& view = current->view();
        view->setFrame(window.bounds());
        view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Index 0 puts the root view beneath whatever subviews the window already has.
        window.insertSubview(view, 0);
        // In a hidden window the appearance calls wait; windowVisibilityChanged makes them when
        // the window is shown.
        if (!window.isHidden()) {
            current->beginAppearanceTransition(true, false);
            current->endAppearanceTransition();
        }
    }
    updateStatusBar();
}

void ViewControllerSystem::windowVisibilityChanged(const void* object, bool visible)
{
    std::shared_ptr<Window> window;
    for (auto& candidate : windowsWithControllers()) {
        // The notification carries an untyped pointer, and the Window and View addresses of one
        // object need not be equal, so both forms are compared.
        if (static_cast<const void*>(candidate.get()) == object
            || static_cast<const void*>(static_cast<View*>(candidate.get())) == object)
            window = candidate;
    }
    if (!window)
        return;
    auto chain = presentedChain(window->rootViewController());
    // Showing runs from the root upwards and hiding from the top down. With root A presenting B,
    // the order is A, B on show and B, A on hide.
    if (!visible)
        std::reverse(chain.begin(), chain.end());
    for (auto& controller : chain) {
        auto view = controller->viewIfLoaded();
        // Controllers without a loaded view, or with a view that is not in this window, get no
        // appearance calls.
        if (!view || view->window() != window.get())
            continue;
        controller->beginAppearanceTransition(visible, false);
        controller->endAppearanceTransition();
    }
    updateStatusBar();
}

void ViewControllerSystem::interfaceDidRotate(InterfaceOrientation orientation)
{
    InterfaceOrientation from = lastOrientation();
    lastOrientation() = orientation;
    if (from == orientation)
        return;
    for (auto& window : windowsWithControllers()) {
        Size size = window->bounds().size;
        for (auto& controller : presentedChain(window->rootViewController())) {
            // The application's orientation has already changed, so these calls follow one another
            // without a wait. Going from portrait to landscape, the will call gets landscape and
            // the did call gets portrait.
            controller->willRotateToInterfaceOrientation(orientation, 0);
            controller->viewWillTransitionToSize(size, 0);
            controller->didRotateFromInterfaceOrientation(from);
        }
    }
}

void ViewControllerSystem::memoryWarning()
{
    for (auto& window : windowsWithControllers()) {
        // The chain covers the presented controllers, and forEachController adds the children
        // below each of them.
        for (auto& controller : presentedChain(window->rootViewController()))
            forEachController(*controller, [](ViewController& c) { c.didReceiveMemoryWarning(); });
    }
}

std::shared_ptr<Window> ViewControllerSystem::decidingWindow()
{
    auto key = Application::shared().keyWindow();
    if (key && key->rootViewController())
        return key;
    auto windows = Application::shared().windows();
    // Walked from the back: with windows A, B in the list and a root controller in both, B is
    // chosen.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->rootViewController())
            return *it;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewControllerSystem::decidingController(
    const std::shared_ptr<ViewController>& root)
{
    std::shared_ptr<ViewController> deciding = root;
    auto chain = presentedChain(root);
    // The loop starts at 1 because the root is already the default. The last match wins: in root,
    // full screen F, sheet S, where S does not capture the bar, F decides; with root and S alone,
    // the root does.
    for (size_t i = 1; i < chain.size(); ++i) {
        auto& presented = chain[i];
        if (presented->modalPresentationStyle() == ModalPresentationStyle::FullScreen
            || presented->modalPresentationCapturesStatusBarAppearance())
            deciding = presented;
    }
    return deciding;
}

void ViewControllerSystem::updateStatusBar()
{
    auto window = decidingWindow();
    if (!window)
        return;
    auto top = decidingController(window->rootViewController());
    if (!top)
        return;
    // Each preference has its own chain of children, so the four answers may come from four
    // different controllers. As top is not null, follow returns a controller for each.
    auto styleController
        = follow(top, [](const ViewController& c) { return c.childViewControllerForStatusBarStyle(); });
    auto hiddenController
        = follow(top, [](const ViewController& c) { return c.childViewControllerForStatusBarHidden(); });
    auto homeController = follow(
        top, [](const ViewController& c) { return c.childViewControllerForHomeIndicatorAutoHidden(); });
    auto edgesController = follow(top,
        [](const ViewController& c) { return c.childViewControllerForScreenEdgesDeferringSystemGestures(); });

    auto& current = state();
    // These two are stored even when the status bar is not controller based; the early return
    // below protects just the bar's settings.
    current.homeIndicatorAutoHidden = homeController->prefersHomeIndicatorAutoHidden();
    current.deferredEdges = edgesController->preferredScreenEdgesDeferringSystemGestures();
    if (!current.controllerBased)
        return;
    current.lastAnimation = hiddenController->preferredStatusBarUpdateAnimation();
    auto& application = Application::shared();
    StatusBarStyle style = styleController->preferredStatusBarStyle();
    if (application.statusBarStyle() != style) {
        // Inside an animation block the bar's content fades with the block.
        AnimationBlock* block = AnimationBlock::current();
        application.changeStatusBarStyle(style, block ? block->parameters().duration : 0);
    }
    bool hidden = hiddenController->prefersStatusBarHidden();
    if (application.isStatusBarHidden() != hidden)
        application.setStatusBarHidden(hidden);
}

void ViewControllerSystem::attemptRotationToDeviceOrientation()
{
    // The first call gets the provider and the second asks it for the orientation, which may be
    // absent.
    auto device = ViewController::deviceOrientationProvider()();
    if (!device)
        return;
    auto& application = Application::shared();
    if (*device == application.statusBarOrientation() || !application.supportsOrientation(*device))
        return;
    auto window = decidingWindow();
    if (!window)
        return;
    auto top = decidingController(window->rootViewController());
    if (!top || !top->shouldAutorotate())
        return;
    // The device's orientation is turned into a bit and tested against the controller's mask. When
    // the application announces the change, interfaceDidRotate tells the controllers.
    if (top->supportedInterfaceOrientations() & interfaceOrientationMask(*device))
        application.setStatusBarOrientation(*device);
}

} // namespace ui
