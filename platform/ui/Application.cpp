/*
 * Keeps the process-wide application state and tells the rest of the program about changes through
 * the default notification center. Windows report showing and hiding here, which maintains the
 * ordered list behind windows() and, when the key window disappears, picks a successor from it.
 * Setters return early when nothing changes; otherwise they store the new value before telling the
 * status bar or windows, so code called back reads the new state. Events take a separate path
 * through sendEvent, first to the observers and then to windows or a responder.
 */
#include "platform/ui/Application.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

Application& Application::shared()
{
    // Owned by a shared_ptr, as every responder is, and never destroyed.
    static std::shared_ptr<Application>* application = new std::shared_ptr<Application>(new Application);
    return **application;
}

void Application::post(const char* name, base::Value userInfo)
{
    base::NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    // The locked pointers keep each window alive through the sort and in the returned list, even
    // if its owner lets go meanwhile.
    std::vector<std::pair<std::shared_ptr<Window>, uint64_t>> live;
    for (const auto& entry : m_windows)
        if (auto window = entry.window.lock(); window && !window->isHidden())
            live.emplace_back(std::move(window), entry.order);
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
        // Level decides before age: with levels 0, 1, 0 shown in that order, the result is first,
        // third, second. The last element is therefore the topmost window.
        if (a.first->windowLevel() != b.first->windowLevel())
            return a.first->windowLevel() < b.first->windowLevel();
        return a.second < b.second;
    });
    std::vector<std::shared_ptr<Window>> result;
    result.reserve(live.size());
    for (auto& [window, order] : live)
        result.push_back(std::move(window));
    return result;
}

void Application::windowDidChangeVisibility(Window& window, bool visible)
{
    // Dropping the window's earlier entry keeps at most one per window, so showing it again gives
    // it a higher order number and puts it on top of its level. Entries of destroyed windows are
    // cleared in the same pass.
    std::erase_if(m_windows, [&](const WindowEntry& e) {
        auto w = e.window.lock();
        return !w || w.get() == &window;
    });
    auto shared = window.sharedAs<Window>();
    if (visible && shared)
        m_windows.push_back({ shared, m_nextOrder++ });
    base::NotificationCenter::defaultCenter().post(
        visible ? WindowDidBecomeVisibleNotification : WindowDidBecomeHiddenNotification, &window);
    // This runs after the entry is gone, so windows() cannot offer the hidden window as its own
    // successor.
    if (!visible && keyWindow().get() == &window)
        reconsiderKeyWindow();
}

void Application::makeKeyWindow(Window* window)
{
    // The strong reference keeps the old key window alive through its callback and notification.
    // During both, keyWindow() still answers the old window, because m_keyWindow changes only
    // afterwards.
    auto current = keyWindow();
    if (current.get() == window)
        return;
    if (current) {
        current->resignKeyWindow();
        base::NotificationCenter::defaultCenter().post(WindowDidResignKeyNotification, current.get());
    }
    // A null window leaves the application without a key window, and then no become-key
    // notification follows.
    m_keyWindow = window ? window->sharedAs<Window>() : nullptr;
    if (auto key = keyWindow()) {
        key->becomeKeyWindow();
        base::NotificationCenter::defaultCenter().post(WindowDidBecomeKeyNotification, key.get());
    }
}

void Application::reconsiderKeyWindow()
{
    // The key window went away: the topmost window of the normal level takes over, else the
    // topmost of any level.
    auto visible = windows();
    std::shared_ptr<Window> next;
    // The reverse walk starts at the topmost window, so a normal window wins even with a higher
    // level above it. If only higher or lower levels are visible, the last element is taken; if
    // none are, next stays null and the key window is cleared.
    for (auto it = visible.rbegin(); it != visible.rend() && !next; ++it)
        if ((*it)->windowLevel() == WindowLevelNormal)
            next = *it;
    if (!next && !visible.empty())
        next = visible.back();
    makeKeyWindow(next.get());
}

void Application::setApplicationState(ApplicationState state)
{
    if (state == m_state)
        return;
    // "Will" notifications go out while m_state still holds the old state, and "did" notifications
    // after it has changed. Going from Background to Active posts WillEnterForeground in
    // Background, passes through Inactive without a notification of its own, then posts
    // DidBecomeActive in Active.
    switch (state) {
    case ApplicationState::Active:
        if (m_state == ApplicationState::Background) {
            post(ApplicationWillEnterForegroundNotification);
            m_state = ApplicationState::Inactive;
        }
        m_state = ApplicationState::Active;
        post(ApplicationDidBecomeActiveNotification);
        break;
    case ApplicationState::Inactive:
        if (m_state == ApplicationState::Active) {
            post(ApplicationWillResignActiveNotification);
            m_state = ApplicationState::Inactive;
        } else {
            // Only Background can get here, since an unchanged state returned above and Active
            // took the other branch.
            post(ApplicationWillEnterForegroundNotification);
            m_state = ApplicationState::Inactive;
        }
        break;
    case ApplicationState::Background:
        if (m_state == ApplicationState::Active) {
            post(ApplicationWillResignActiveNotification);
            m_state = ApplicationState::Inactive;
        }
        m_state = ApplicationState::Background;
        post(ApplicationDidEnterBackgroundNotification);
        break;
    }
}

void Application::finishLaunching()
{
    post(ApplicationDidFinishLaunchingNotification);
    setApplicationState(ApplicationState::Active);
}

void Application::terminate()
{
    // Does nothing when already in the background, so only the terminate notification is posted
    // then.
    setApplicationState(ApplicationState::Background);
    post(ApplicationWillTerminateNotification);
}

void Application::simulateMemoryWarning()
{
    post(ApplicationDidReceiveMemoryWarningNotification);
}

namespace {

    // The screen, windows and their safe areas follow status-bar changes.
    void screenChanged(const Rect& oldBounds)
    {
        // Hidden windows are not in windows(), so they are not told about the change.
        for (const auto& window : Application::shared().windows())
            window->screenDidChange(oldBounds);
    }

} // namespace

void Application::setStatusBarHidden(bool hidden)
{
    if (hidden == m_statusBarHidden)
        return;
    // The flag is set before the status bar and windows are called, so statusBarFrame() already
    // gives the new answer if they ask for it.
    m_statusBarHidden = hidden;
    StatusBar::shared().hiddenDidChange(hidden);
    screenChanged(Screen::main().bounds());
}

void Application::setStatusBarStyle(StatusBarStyle style, bool animated)
{
    changeStatusBarStyle(style, animated ? StatusBar::animationDuration : 0);
}

void Application::changeStatusBarStyle(StatusBarStyle style, double duration)
{
    if (style == m_statusBarStyle)
        return;
    // The old style is kept because the status bar needs it as the starting point of the fade.
    StatusBarStyle previous = m_statusBarStyle;
    m_statusBarStyle = style;
    StatusBar::shared().styleDidChange(previous, duration);
}

InterfaceOrientation Application::statusBarOrientation() const
{
    return Screen::main().orientation();
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation)
{
    // The screen holds the orientation; the application keeps no copy that could drift from it.
    if (orientation == Screen::main().orientation())
        return;
    Screen::main().setOrientation(orientation);
    post(ApplicationDidChangeStatusBarOrientationNotification,
        { { "orientation", static_cast<int>(orientation) } });
}

Rect Application::statusBarFrame() const
{
    if (m_statusBarHidden)
        return {};
    const Screen& screen = Screen::main();
    double height = screen.statusBarHeight();
    if (height <= 0)
        return {};
    return { 0, 0, screen.bounds().width(), height };
}

bool Application::supportsOrientation(InterfaceOrientation orientation) const
{
    // With the default mask 1 | 4 | 8 = 13, orientation 3 tests 1 << 2 = 4, which is set, while
    // orientation 2 tests 1 << 1 = 2, which is not.
    return m_supportedOrientations & (1u << (static_cast<unsigned>(orientation) - 1));
}

InterfaceStyle Application::interfaceStyle() const
{
    return currentInterfaceStyle();
}

void Application::setInterfaceStyle(InterfaceStyle style)
{
    if (style == currentInterfaceStyle())
        return;
    // The style changes before windows are marked for redraw and observers run, so colours
    // resolved from here on use the new one.
    setCurrentInterfaceStyle(style);
    for (const auto& window : windows())
        window->setNeedsDisplay();
    post(ApplicationInterfaceStyleDidChangeNotification,
        { { "style", style == InterfaceStyle::Dark ? "dark" : "light" } });
}

bool Application::canOpenURL(const std::string& url) const
{
    if (url.empty())
        return false;
    return m_canOpenURLHandler ? m_canOpenURLHandler(url) : true;
}

bool Application::openURL(const std::string& url, std::function<void(bool)> completion)
{
    bool opened = false;
    if (!url.empty()) {
        // The URL is recorded before the handler decides, so refused URLs are listed too. An empty
        // URL is neither recorded nor handed to the handler, but the completion still runs, with
        // false.
        m_openedURLs.push_back(url);
        opened = m_openURLHandler ? m_openURLHandler(url) : true;
    }
    if (completion)
        completion(opened);
    return opened;
}

Application::EventObserverId Application::addEventObserver(std::function<void(const Event&)> observer)
{
    // Ids start at 1, so 0 marks a rejected empty observer, and removing 0 has no effect.
    if (!observer)
        return 0;
    EventObserverId id = m_nextObserverId++;
    m_eventObservers.emplace_back(id, std::move(observer));
    return id;
}

void Application::removeEventObserver(EventObserverId id)
{
    std::erase_if(m_eventObservers, [&](const auto& entry) { return entry.first == id; });
}

void Application::sendEvent(const Event& event)
{
    // Iterating over a copy lets an observer add or remove observers while it runs. The change
    // applies from the next event: one removed here is still called for this event.
    auto observers = m_eventObservers;
    for (const auto& [id, observer] : observers)
        observer(event);

    if (event.type() == EventType::Touches) {
        // Each window gets the event once, for the touches that belong to it (a new touch without
        // a window belongs to the key window).
        std::vector<std::shared_ptr<Window>> targets;
        for (const auto& touch : event.allTouches()) {
            if (!touch)
                continue;
            auto window = touch->window();
            if (!window)
                window = keyWindow();
            if (window && std::find(targets.begin(), targets.end(), window) == targets.end())
                targets.push_back(window);
        }
        // The targets were collected as strong references first, so one window's handling may
        // close another without leaving a dangling pointer in this loop.
        for (const auto& window : targets)
            window->sendEvent(event);
        return;
    }

    // Indexed by the phase's numeric value, so the order here must match MotionPhase.
    static constexpr const char* phaseNames[] = { "began", "ended", "cancelled" };
    if (event.motionType() == MotionType::Shake)
        post(ApplicationMotionNotification,
            { { "motion", "shake" }, { "phase", phaseNames[static_cast<int>(event.motionPhase())] } });
    std::shared_ptr<Responder> target = Responder::currentFirstResponder();
    if (!target)
        target = keyWindow();
    if (!target)
        return;
    switch (event.motionPhase()) {
    case MotionPhase::Began:
        target->motionBegan(event.motionType(), &event);
        break;
    case MotionPhase::Ended:
        target->motionEnded(event.motionType(), &event);
        break;
    case MotionPhase::Cancelled:
        target->motionCancelled(event.motionType(), &event);
        break;
    }
}

void Application::simulateShake()
{
    // Both events carry the same time, so the simulated shake has no duration.
    double now = base::RunLoop::main().now();
    sendEvent(Event::motion(MotionType::Shake, MotionPhase::Began, now));
    sendEvent(Event::motion(MotionType::Shake, MotionPhase::Ended, now));
}

void Application::resetForTesting()
{
    // Fields are reset directly, so the state change posts no life-cycle notifications. The order
    // and observer id counters keep counting, so an id from before the reset cannot remove an
    // observer added later.
    m_windows.clear();
    m_keyWindow.reset();
    m_state = ApplicationState::Inactive;
    m_statusBarHidden = false;
    m_statusBarStyle = StatusBarStyle::Default;
    m_supportedOrientations = 1 | 4 | 8;
    m_openedURLs.clear();
    m_openURLHandler = nullptr;
    m_canOpenURLHandler = nullptr;
    m_eventObservers.clear();
    m_idleTimerDisabled = false;
    m_badgeNumber = 0;
    setCurrentInterfaceStyle(InterfaceStyle::Light);
    Screen::main().setOrientation(InterfaceOrientation::Portrait);
    Screen::main().resetProfile();
}

} // namespace ui
