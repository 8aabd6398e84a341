/*
 * Opens and closes windows on a navigation stack, one operation at a time. Each request first asks
 * the shared manager whether it is locked; if so it is queued and later run again from the start,
 * against the stack as it is then. Opening takes a window from the stack, the cache or the
 * factory, loads it, and then hides, inserts or pushes it. Closing removes a window below the top
 * silently and pops the top one with its animation. Pushes and animated pops end by passing the
 * transition's length to the manager, so that the next operation waits for it.
 */
#include "XQEngine/windows/XQWindowOpening.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace {

using ControllerList = ui::NavigationController::ControllerList;

// closeWindow refuses to close the window of this name except under the native SDK.
constexpr const char* rootWindowName = "root";

// A window of the stack itself (not a layout pane) bearing the name.
// The window of the stack with that name; with `holdingPane`, also the window of the stack that
// holds a pane of that name (a layout).
std::shared_ptr<XQWebViewController> windowInStack(
    const ui::NavigationController& navigation, const std::string& name, bool holdingPane = false)
{
    auto named = [&name](const std::shared_ptr<ui::ViewController>& controller) {
        auto window = std::dynamic_pointer_cast<XQWebViewController>(controller);
        return window && window->ctrlName() == name;
    };
    // Goes from the bottom of the stack upwards, so the lowest window wins if two share a name.
    for (const auto& controller : navigation.viewControllers()) {
        auto window = std::dynamic_pointer_cast<XQWebViewController>(controller);
        if (!window)
            continue;
        // Panes are looked for among the direct children only, and the answer is the window of the
        // stack that holds the pane, since a pane cannot itself be popped to.
        if (named(window)
            || (holdingPane && std::ranges::any_of(window->childViewControllers(), named)))
            return window;
    }
    return nullptr;
}

bool contains(const ControllerList& stack, const std::shared_ptr<ui::ViewController>& controller)
{
    return std::find(stack.begin(), stack.end(), controller) != stack.end();
}

ControllerList without(const ControllerList& stack, const std::shared_ptr<ui::ViewController>& controller)
{
    // Returns a copy, equal to the input when the controller is not in it.
    ControllerList result;
    std::copy_if(stack.begin(), stack.end(), std::back_inserter(result),
        [&](const auto& entry) { return entry != controller; });
    return result;
}

// The non-empty text under the key ("name", "below"); a number counts as its text.
std::optional<std::string> nameValue(const base::Value& params, std::string_view key)
{
    auto name = stringValueForKey(params, key);
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

std::optional<base::Value> animationParameter(const base::Value& params)
{
    // Anything but an object counts as no animation given.
    const base::Value* animation = objectForKey(params, "animation");
    if (!animation || !animation->is_object())
        return std::nullopt;
    return *animation;
}

bool isWidgetController(const ui::NavigationController& navigation)
{
    return dynamic_cast<const XQWidgetController*>(&navigation) != nullptr;
}

} // namespace

void XQWindowOpening::endEditing(XQWebViewController& window)
{
    // A window whose view has not loaded cannot contain the active input, and the check avoids
    // loading the view just to find that out.
    if (!window.isViewLoaded())
        return;
    auto& keyboard = ui::Keyboard::shared();
    auto input = std::dynamic_pointer_cast<ui::View>(keyboard.activeInput());
    if (input && input->isDescendantOf(window.view().get()))
        keyboard.dismiss();
}

XQWindowOpening::XQWindowOpening(std::shared_ptr<XQWindowOperationManager> manager)
    : m_manager(manager ? std::move(manager) : XQWindowOperationManager::defaultManager())
{
}

// Packs a request so that it can run after this object is gone: the call builds a new
// XQWindowOpening around the same manager with the same factory. If the calling window no longer
// exists by then, the request is dropped.
template <class Call>
void XQWindowOpening::queue(const std::shared_ptr<XQWebViewController>& caller, Call call) const
{
    // The queued call holds the manager weakly: the manager holds the call.
    std::weak_ptr<XQWindowOperationManager> weakManager = m_manager;
    std::weak_ptr<XQWebViewController> weakCaller = caller;
    m_manager->addOperationWithTarget(
        caller, [weakManager, weakCaller, factory = m_windowFactory, call = std::move(call)] {
            auto manager = weakManager.lock();
            auto window = weakCaller.lock();
            if (!manager || !window)
                return;
            XQWindowOpening opening(manager);
            opening.setWindowFactory(factory);
            call(opening, window);
        });
}

// On false nothing was queued and the caller must carry out the operation itself; on true it must
// not, or it would run twice.
bool XQWindowOpening::queueIfLocked(
    const std::shared_ptr<void>& target, std::function<void()> operation) const
{
    if (!m_manager->locked())
        return false;
    m_manager->addOperationWithTarget(target, std::move(operation));
    return true;
}

// Opening -------------------------------------------------------------------------------------------

XQWindowOpening::Result XQWindowOpening::openWindow(const std::shared_ptr<XQWebViewController>& caller,
    const base::Value& params, const std::optional<std::string>& baseUrl)
{
    if (!caller)
        return Result::InvalidParameter;
    if (m_manager->locked()) {
        // The parameters are captured by value because the call outlives this one. Its later
        // result goes nowhere; the opener only learns Queued.
        queue(caller,
            [params, baseUrl](XQWindowOpening& opening, const std::shared_ptr<XQWebViewController>& window) {
                opening.openWindow(window, params, baseUrl);
            });
        return Result::Queued;
    }
    auto name = nameValue(params, "name");
    auto navigation = navigationOf(*caller);
    if (!name || !navigation)
        return Result::InvalidParameter;
    endEditing(*caller);

    // Without a base address from the opener, the calling window's current page serves as base.
    std::optional<std::string> base = baseUrl;
    if (!base && caller->webView())
        base = caller->webView()->url();
    base::Value attributes = params.is_object() ? params : base::Value::object();

    // Opening the window already on top reloads it in place. Nothing moves on the stack, so the
    // lock is not taken and "hidden", "below" and "delay" are not read.
    auto top = std::dynamic_pointer_cast<XQWebViewController>(navigation->topViewController());
    if (top && top->ctrlName() == *name) {
        top->setOpenBaseUrl(base);
        top->setAttributeDict(std::move(attributes));
        top->startLoad();
        return Result::Reloaded;
    }

    // From here on each way out has to give the lock back: the hidden and "below" branches unlock
    // directly, while pushWindow does it for the rest. A new early return without that would leave
    // later requests queued.
    m_manager->lock();
    auto window = takeOrMakeWindow(caller, *navigation, *name, attributes);
    window->setOpenBaseUrl(base);
    window->setAttributeDict(attributes);
    window->startLoad();

    if (boolValueForKey(attributes, "hidden", false)) {
        // A hidden window taken from the cache and opened hidden again stays cached: nothing
        // else would hold it.
        if (!contains(navigation->viewControllers(), window))
            XQWindowCache::cacheWindow(window, caller->widget());
        m_manager->unlock();
        return Result::Hidden;
    }
    // With the stack root, a, b, opening c below b gives root, a, c, b. A window already on the
    // stack is taken out first, so it moves rather than appearing twice. If no window has the
    // "below" name, or it is the window's own, the normal push follows.
    if (auto belowName = nameValue(attributes, "below"); belowName && *belowName != *name) {
        if (auto below = windowInStack(*navigation, *belowName)) {
            ControllerList stack = without(navigation->viewControllers(), window);
            stack.insert(std::find(stack.begin(), stack.end(), below), window);
            navigation->setViewControllers(std::move(stack), false);
            m_manager->unlock();
            return Result::InsertedBelow;
        }
    }
    // The value is in milliseconds, so 300 waits 0.3 seconds; anything under 1 pushes at once.
    double delay = numberValueForKey(attributes, "delay", base::NumberKind::Milliseconds, 0);
    if (delay >= 1) {
        // The lock holds while the push waits; a stack gone by then still unlocks.
        std::weak_ptr<ui::NavigationController> weakNavigation = navigation;
        // The closure holds the window strongly, as a new one may have no other owner until it is
        // pushed. The stack is held weakly, so a widget that closes meanwhile is not kept alive.
        base::RunLoop::main().performAfter(
            delay / 1000.0,
            [opening = *this, weakNavigation, window] {
                if (auto stack = weakNavigation.lock())
                    opening.pushWindow(stack, window);
                else
                    opening.m_manager->unlock();
            },
            nullptr, base::RunLoopMode::Common);
        return Result::Pushed;
    }
    pushWindow(navigation, window);
    return Result::Pushed;
}

// Searches the stack first, then the cache, and only then makes a window. A window that was found
// keeps its own singleInstance setting; the parameters decide it for a new one only.
std::shared_ptr<XQWebViewController> XQWindowOpening::takeOrMakeWindow(
    const std::shared_ptr<XQWebViewController>& caller, ui::NavigationController& navigation,
    const std::string& name, const base::Value& params) const
{
    // A window of the stack below the top moves up when it is pushed.
    if (auto window = windowInStack(navigation, name))
        return window;
    const auto& widget = caller->widget();
    if (auto cached = XQWindowCache::getCachedWindow(name, widget)) {
        // A single-instance window stays cached while shown, so it can be found again after
        // closing. Another one leaves the cache, and the stack becomes its owner.
        if (!cached->singleInstance())
            XQWindowCache::removeCachedWindow(name, widget);
        return cached;
    }
    // A missing factory, or one that returns null, falls back to the standard container.
    std::shared_ptr<XQWebViewController> window = m_windowFactory ? m_windowFactory() : nullptr;
    if (!window)
        window = std::make_shared<KIVWindowContainer>();
    window->setCtrlType(XQWindowKind::Window);
    window->setWidget(widget);
    window->setWgtCtrl(caller->wgtCtrl());
    window->setCtrlName(name);
    bool singleInstance = boolValueForKey(params, "singleInstance", false);
    window->setSingleInstance(singleInstance);
    // Cached before it is shown: a hidden window is not on the stack, so the cache is what keeps
    // it alive.
    if (singleInstance || boolValueForKey(params, "hidden", false))
        XQWindowCache::cacheWindow(window, widget);
    return window;
}

void XQWindowOpening::pushWindow(const std::shared_ptr<ui::NavigationController>& navigation,
    const std::shared_ptr<XQWebViewController>& window) const
{
    // A controller may be on the stack only once. With root, a, b, opening a first leaves root, b
    // and then pushes a on top.
    if (contains(navigation->viewControllers(), window))
        navigation->setViewControllers(without(navigation->viewControllers(), window), false);
    const std::optional<XQAnimation>& animation = window->openAnimation();
    // Without a transition there is nothing to wait for, so the lock is released at once.
    if (animation && animation->type() == XQAnimation::Type::None) {
        navigation->pushViewController(window, false);
        m_manager->unlock();
        return;
    }
    if (!animation) {
        navigation->pushViewController(window, true);
        m_manager->lockBeforeTime(defaultTransitionSeconds);
        return;
    }
    // XQWidgetController plays the window's animation itself during an animated push. Another
    // navigation controller does not know it, so the animation is put on its view and the push
    // stays unanimated, or two transitions would run together.
    if (isWidgetController(*navigation)) {
        navigation->pushViewController(window, true);
    } else {
        animation->addToView(*navigation->view());
        navigation->pushViewController(window, false);
    }
    m_manager->lockBeforeTime(animation->duration());
}

// Closing -------------------------------------------------------------------------------------------

XQWindowOpening::Result XQWindowOpening::closeWindow(const std::shared_ptr<XQWebViewController>& caller,
    const base::Value& params, SingleWindowHandler singleWindow)
{
    if (!caller)
        return Result::InvalidParameter;
    if (m_manager->locked()) {
        queue(caller,
            [params, singleWindow](
                XQWindowOpening& opening, const std::shared_ptr<XQWebViewController>& window) {
                opening.closeWindow(window, params, singleWindow);
            });
        return Result::Queued;
    }
    std::shared_ptr<XQWebViewController> window = caller;
    // A given name decides which window closes. Without one it is the caller, or the layout around
    // it if the caller is a pane.
    if (auto name = nameValue(params, "name")) {
        // Only a window of the stack: a pane's name has no target.
        auto navigation = navigationOf(*caller);
        window = navigation ? windowInStack(*navigation, *name) : nullptr;
        if (!window)
            return Result::NotFound;
    } else if (window->ctrlType() == XQWindowKind::LayoutPane) {
        if (auto layout = std::dynamic_pointer_cast<XQWebViewController>(window->parentViewController()))
            window = layout;
    }
    auto navigation = window->navigationController();
    // Uses the window's own navigation controller, without the fallback of navigationOf: a hidden
    // window that is on no stack cannot be popped.
    if (!navigation || !contains(navigation->viewControllers(), window))
        return Result::NotFound;
    // Tested before the root rule, so a last remaining root window also reaches the handler.
    // Nothing is closed here; what happens next is up to the handler.
    if (navigation->viewControllers().size() == 1) {
        if (singleWindow)
            singleWindow(window);
        return Result::SingleWindow;
    }
    XQEngine* engine = XQEngine::engine();
    // Without an engine the root window counts as not running under the native SDK and stays.
    if (window->ctrlName() == rootWindowName && !(engine && engine->isNativeSDK()))
        return Result::Refused;

    // A window covered by others goes without animation, so the lock is not needed.
    if (navigation->topViewController() != window) {
        navigation->setViewControllers(without(navigation->viewControllers(), window), false);
        return Result::Removed;
    }
    // Must come before the pop, because the widget's controller reads the close animation from the
    // leaving window.
    window->setCloseAnimation(window->closeAnimationForAnimation(animationParameter(params)));
    popWindow(*navigation, window->closeAnimation(), nullptr);
    return Result::Closed;
}

XQWindowOpening::Result XQWindowOpening::closeToWindow(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    if (!caller)
        return Result::InvalidParameter;
    if (m_manager->locked()) {
        queue(caller, [params](XQWindowOpening& opening, const std::shared_ptr<XQWebViewController>& window) {
            opening.closeToWindow(window, params);
        });
        return Result::Queued;
    }
    auto name = nameValue(params, "name");
    auto navigation = navigationOf(*caller);
    if (!name || !navigation)
        return Result::InvalidParameter;
    // The name of a pane is accepted too and leads to the layout holding it. A target already on
    // top leaves nothing to close.
    auto target = windowInStack(*navigation, *name, true);
    if (!target || navigation->topViewController() == target)
        return Result::NotFound;
    // The target works out the animation, but the top window has to carry it, because that is the
    // one leaving when the transition asks for its animation.
    std::optional<XQAnimation> animation = target->closeAnimationForAnimation(animationParameter(params));
    if (auto top = std::dynamic_pointer_cast<XQWebViewController>(navigation->topViewController()))
        top->setCloseAnimation(animation);
    popWindow(*navigation, animation, target);
    return Result::Closed;
}

// Pops down to `target`, or just the top window when it is null. The callers checked that the
// manager was unlocked, so a pop without a transition has no lock to release.
void XQWindowOpening::popWindow(ui::NavigationController& navigation,
    const std::optional<XQAnimation>& animation, const std::shared_ptr<XQWebViewController>& target) const
{
    auto pop = [&](bool animated) {
        if (target)
            navigation.popToViewController(target, animated);
        else
            navigation.popViewController(animated);
    };
    if (animation && animation->type() == XQAnimation::Type::None) {
        pop(false);
        return;
    }
    if (!animation) {
        pop(true);
        m_manager->lockBeforeTime(defaultTransitionSeconds);
        return;
    }
    // The same split as in pushWindow: the widget's controller animates the pop itself, any other
    // gets the animation on its view and an unanimated pop.
    if (isWidgetController(navigation)) {
        pop(true);
    } else {
        animation->addToView(*navigation.view());
        pop(false);
    }
    m_manager->lockBeforeTime(animation->duration());
}

std::shared_ptr<ui::NavigationController> XQWindowOpening::navigationOf(const XQWebViewController& window)
{
    // A window that is on no stack, such as a hidden one, can still open others through its
    // widget's controller. The result is null if that is gone or is no navigation controller.
    if (auto navigation = window.navigationController())
        return navigation;
    return std::dynamic_pointer_cast<ui::NavigationController>(window.wgtCtrl());
}
