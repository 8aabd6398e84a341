#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Event;
class Window;

enum class ApplicationState { Active, Inactive, Background };

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

// Life-cycle notifications, posted on base::NotificationCenter::defaultCenter() with the
// application as object.
inline constexpr const char* ApplicationDidFinishLaunchingNotification
    = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification
    = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillResignActiveNotification
    = "ApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification
    = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification
    = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification
    = "ApplicationDidReceiveMemoryWarningNotification";
// userInfo {"orientation": new InterfaceOrientation as a number}.
inline constexpr const char* ApplicationDidChangeStatusBarOrientationNotification
    = "ApplicationDidChangeStatusBarOrientationNotification";
// userInfo {"motion": "shake", "phase": "began" | "ended" | "cancelled"}.
inline constexpr const char* ApplicationMotionNotification = "ApplicationMotionNotification";
// userInfo {"style": "light" | "dark"}.
inline constexpr const char* ApplicationInterfaceStyleDidChangeNotification
    = "ApplicationInterfaceStyleDidChangeNotification";
// Object: the window.
inline constexpr const char* WindowDidBecomeVisibleNotification = "WindowDidBecomeVisibleNotification";
inline constexpr const char* WindowDidBecomeHiddenNotification = "WindowDidBecomeHiddenNotification";
inline constexpr const char* WindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
inline constexpr const char* WindowDidResignKeyNotification = "WindowDidResignKeyNotification";

// The running application: its windows, key window, state, status bar and URL opening.
// Application::shared() lives for the whole process. Main thread only.
class Application : public Responder {
public:
    static Application& shared();

    // Visible windows, lowest level first (windows of one level in the order they became
    // visible); windows are held weakly.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }

    ApplicationState applicationState() const { return m_state; }
    // Moves through the platform's transitions, posting their notifications: Inactive -> Active
    // posts DidBecomeActive; Active -> Inactive WillResignActive; to Background from Active first
    // resigns, then DidEnterBackground; from Background WillEnterForeground (then DidBecomeActive
    // when the target is Active). No change posts nothing.
    void setApplicationState(ApplicationState state);
    // Posts DidFinishLaunching and becomes active.
    void finishLaunching();
    // Resigns, enters the background when not there and posts WillTerminate.
    void terminate();
    void simulateMemoryWarning();

    // Status bar. Its frame is the screen's width by the status-bar height at the top, empty when
    // hidden.
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden);
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    // At once; animated, the bar's content fades from the old style's colour to the new one in
    // StatusBar::animationDuration.
    void setStatusBarStyle(StatusBarStyle style) { changeStatusBarStyle(style, 0); }
    void setStatusBarStyle(StatusBarStyle style, bool animated);
    // The same fade over `duration` seconds (0 or less: at once), as a controller's update inside
    // an animation block asks for.
    void changeStatusBarStyle(StatusBarStyle style, double duration);
    InterfaceOrientation statusBarOrientation() const;
    // Rotates the screen and the windows; posts DidChangeStatusBarOrientation on a change.
    void setStatusBarOrientation(InterfaceOrientation orientation);
    Rect statusBarFrame() const;
    // The orientations the application supports (bit n-1 for InterfaceOrientation n); all but
    // upside down by default (Info.json may narrow it later).
    unsigned supportedInterfaceOrientations() const { return m_supportedOrientations; }
    void setSupportedInterfaceOrientations(unsigned mask) { m_supportedOrientations = mask; }
    bool supportsOrientation(InterfaceOrientation orientation) const;

    // The appearance dynamic colours resolve for (ui::setCurrentInterfaceStyle); a change posts
    // ApplicationInterfaceStyleDidChangeNotification.
    InterfaceStyle interfaceStyle() const;
    void setInterfaceStyle(InterfaceStyle style);

    // URL opening: records the URL (tests read openedURLs()) and answers the handler's verdict,
    // true when there is no handler. The completion, when given, runs with that answer.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url, std::function<void(bool)> completion = {});
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    void setOpenURLHandler(std::function<bool(const std::string&)> handler)
    {
        m_openURLHandler = std::move(handler);
    }
    void setCanOpenURLHandler(std::function<bool(const std::string&)> handler)
    {
        m_canOpenURLHandler = std::move(handler);
    }

    // Event dispatch: every event goes to the observers first (idle detection), then touches go
    // to their windows (a touch without one to the key window) and motions to the first
    // responder, else the key window, up the responder chain. A shake also posts
    // ApplicationMotionNotification.
    void sendEvent(const Event& event);
    // A shake of the device: its began and ended motion events.
    void simulateShake();
    using EventObserverId = uint64_t;
    EventObserverId addEventObserver(std::function<void(const Event&)> observer);
    void removeEventObserver(EventObserverId id);

    // Idle timer switch (kept for the engine; nothing here dims).
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    int applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int number) { m_badgeNumber = number; }

    // Tests: forgets windows, opened URLs, handlers and observers; back to the launch state
    // (inactive, status bar shown, portrait, light style, default profile).
    void resetForTesting();

    // Used by Window.
    void windowDidChangeVisibility(Window& window, bool visible);
    void makeKeyWindow(Window* window);

private:
    Application() = default;
    void post(const char* name, base::Value userInfo = base::Value());
    void reconsiderKeyWindow();

    struct WindowEntry {
        std::weak_ptr<Window> window;
        uint64_t order;
    };
    std::vector<WindowEntry> m_windows;
    uint64_t m_nextOrder = 1;
    std::weak_ptr<Window> m_keyWindow;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_statusBarHidden = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    unsigned m_supportedOrientations = 1 | 4 | 8;
    std::vector<std::string> m_openedURLs;
    std::function<bool(const std::string&)> m_openURLHandler;
    std::function<bool(const std::string&)> m_canOpenURLHandler;
    std::vector<std::pair<EventObserverId, std::function<void(const Event&)>>> m_eventObservers;
    EventObserverId m_nextObserverId = 1;
    bool m_idleTimerDisabled = false;
    int m_badgeNumber = 0;
};

} // namespace ui
