#pragma once

#include "XQEngine/foundation/XQAnimation.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class NavigationController;
}
class XQWebViewController;
class XQWindowOperationManager;

// How the bridge's window operations open and close windows on a widget's stack, serialised by
// the window-operation manager and backed by the window cache. Each operation first queues itself
// when the manager is locked (it then runs later with the same arguments, and is dropped when the
// calling window is gone by then); otherwise it runs, locking the manager while its transition
// plays:
//   - opening the window that is on top reloads it with the new attributes, without a lock;
//   - opening another window locks, takes the window from the stack or the cache or makes it,
//     loads it and then unlocks at once ("hidden": not shown; "below": inserted under a window of
//     the stack; an open animation of type "none": pushed without animation), or pushes it after
//     "delay" milliseconds and stays locked for the open animation's duration (0.5 s for the
//     platform's own push);
//   - closing the top window or closing back to a window pops and stays locked for the close
//     animation's duration (0.5 s for the platform's pop; none for type "none"); closing a window
//     below the top takes it out of the stack without a lock.
// A stack that is not a widget controller plays the animations on its own view and pushes or
// pops without animation. Main thread only.
class XQWindowOpening {
public:
    enum class Result {
        Queued, // the manager was locked: the call runs later
        Reloaded, // the top window bore the name and loaded again
        Pushed, // pushed (or scheduled to push after "delay")
        Hidden, // loaded and cached, not shown
        InsertedBelow, // inserted below the "below" window
        Closed, // the top window was popped (or the stack popped back to the named window)
        Removed, // a window below the top was taken out of the stack
        SingleWindow, // the window is the only one of its stack: nothing closed
        Refused, // the root window, outside an embedded engine
        NotFound, // no window of that name, or nothing to close back to
        InvalidParameter, // no window name, no stack to act on
    };
    // Called when closing finds the window alone on its stack; the bridge then dismisses the
    // widget, runs its back handler or closes the widget.
    using SingleWindowHandler = std::function<void(const std::shared_ptr<XQWebViewController>& window)>;
    using WindowFactory = std::function<std::shared_ptr<XQWebViewController>()>;

    explicit XQWindowOpening(std::shared_ptr<XQWindowOperationManager> manager = nullptr);

    // Windows are KIVWindowContainer unless a factory says otherwise.
    void setWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }

    // openWin: {"name" (required), "url", "animation", "hidden", "singleInstance", "below",
    // "delay", page attributes}. `baseUrl` is the calling page's URL (default: the caller's main
    // page address).
    Result openWindow(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params,
        const std::optional<std::string>& baseUrl = std::nullopt);
    // closeWin: {"name" (default: the calling window; a pane closes its layout window),
    // "animation"}.
    Result closeWindow(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params,
        SingleWindowHandler singleWindow = {});
    // closeToWin: {"name" (required), "animation"}.
    Result closeToWindow(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);

    // For the other serialised operations (navigateTo, redirectTo, reLaunch): queues `operation`
    // for the target and answers true when the manager is locked; false (nothing queued) when the
    // caller may go on.
    bool queueIfLocked(const std::shared_ptr<void>& target, std::function<void()> operation) const;

    const std::shared_ptr<XQWindowOperationManager>& manager() const { return m_manager; }

    // Window operations end editing first: the keyboard goes down when it types into the window.
    static void endEditing(XQWebViewController& window);
    // The stack the window is on; a window on no stack (yet) acts on its widget controller's.
    static std::shared_ptr<ui::NavigationController> navigationOf(const XQWebViewController& window);

    // The lock of a platform push or pop, and of a window transition of unknown length.
    static constexpr double defaultTransitionSeconds = 0.5;

private:
    std::shared_ptr<XQWebViewController> takeOrMakeWindow(const std::shared_ptr<XQWebViewController>& caller,
        ui::NavigationController& navigation, const std::string& name, const base::Value& params) const;
    void pushWindow(const std::shared_ptr<ui::NavigationController>& navigation,
        const std::shared_ptr<XQWebViewController>& window) const;
    // Pops the top controller (to `target` when given) with the close animation and locks for it.
    void popWindow(ui::NavigationController& navigation, const std::optional<XQAnimation>& animation,
        const std::shared_ptr<XQWebViewController>& target) const;
    template <class Call> void queue(const std::shared_ptr<XQWebViewController>& caller, Call call) const;

    std::shared_ptr<XQWindowOperationManager> m_manager;
    WindowFactory m_windowFactory;
};
