#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class Event;
class ViewController;

// Window levels: windows of a higher level lie above those of a lower one.
using WindowLevel = double;
inline constexpr WindowLevel WindowLevelNormal = 0;
inline constexpr WindowLevel WindowLevelStatusBar = 1000;
inline constexpr WindowLevel WindowLevelAlert = 2000;

// The root of a view tree shown on the screen. A window starts hidden; showing it (setHidden(false)
// or makeKeyAndVisible) enters it into the application's window list. Its safe-area insets are the
// screen's unsafe edges where the window covers them.
class Window : public View {
public:
    // The default frame is the screen's bounds.
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    static std::shared_ptr<Window> create() { return std::make_shared<Window>(); }
    static std::shared_ptr<Window> create(const Rect& frame) { return std::make_shared<Window>(frame); }
    Window* asWindow() override { return this; }

    WindowLevel windowLevel() const { return m_level; }
    void setWindowLevel(WindowLevel level);

    void setHidden(bool hidden) override;
    bool isKeyWindow() const;
    // Makes this the application's key window (the former key window resigns).
    void makeKeyWindow();
    void makeKeyAndVisible();
    virtual void becomeKeyWindow() { }
    virtual void resignKeyWindow() { }

    // The root view controller (defined with the controllers). Setting it runs the hook
    // rootViewControllerChanged, which the controllers' code installs to put the controller's view
    // into the window; the window itself only keeps the controller.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    static base::HookPoint<void(Window&, ViewController* previous, ViewController* current)>&
    rootViewControllerChanged();

    // Event delivery: the application hands the window every event for it. The dispatcher hook
    // (installed by the gesture code) may route touches through recognisers; without one, or when
    // it calls deliverTouches, each touch goes to its view's touchesBegan/Moved/Ended/Cancelled.
    virtual void sendEvent(const Event& event);
    static base::HookPoint<void(Window&, const Event&)>& eventDispatcher();
    // Plain delivery: touches without a view get the hit-tested view of their location when they
    // begin, then are grouped by view and delivered by phase.
    void deliverTouches(const Event& event);

    // The application is the window's next responder.
    std::shared_ptr<Responder> nextResponder() const override;

    // Called by the application when the screen's profile, orientation or status bar changes: a
    // window that covered the old screen bounds takes the new ones; the safe area is renewed.
    void screenDidChange(const Rect& oldScreenBounds);

protected:
    EdgeInsets computeSafeAreaInsets() const override;

private:
    WindowLevel m_level = WindowLevelNormal;
    std::shared_ptr<ViewController> m_rootViewController;
};

} // namespace ui
