/*
 * Windows keep a level, a visibility and a root controller, and leave the wider effects to others:
 * the application is told of visibility and key changes, and two hooks let other code place
 * controller views and route events. Without a dispatcher, an event's touches are matched to
 * views, gathered into groups and then delivered. The safe area is derived from the screen's and
 * renewed when a window is shown or the screen changes.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"

#include <algorithm>

namespace ui {

Window::Window()
    : Window(Screen::main().bounds())
{
}

Window::Window(const Rect& frame)
    : View(frame)
{
    // Windows start hidden, like the platform's.
    layer()->setHidden(true);
}

Window::~Window() = default;

void Window::setWindowLevel(WindowLevel level)
{
    m_level = level;
}

void Window::setHidden(bool hidden)
{
    // Setting the present value again does nothing, so the application hears of real changes only.
    if (hidden == isHidden())
        return;
    View::setHidden(hidden);
    Application::shared().windowDidChangeVisibility(*this, !hidden);
    if (!hidden)
        updateSafeAreaInsets(true);
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::makeKeyWindow()
{
    Application::shared().makeKeyWindow(this);
}

void Window::makeKeyAndVisible()
{
    // Shown first, so the window is already visible when it becomes key.
    setHidden(false);
    makeKeyWindow();
}

base::HookPoint<void(Window&, ViewController*, ViewController*)>& Window::rootViewControllerChanged()
{
    static base::HookPoint<void(Window&, ViewController*, ViewController*)> hook(
        "Window.rootViewControllerChanged");
    return hook;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    // The new controller is stored before the hook runs, so handlers that ask the window see it.
    // previous keeps the old one alive during the hook, which gets plain pointers.
    auto previous = std::exchange(m_rootViewController, std::move(controller));
    rootViewControllerChanged()(*this, previous.get(), m_rootViewController.get());
}

base::HookPoint<void(Window&, const Event&)>& Window::eventDispatcher()
{
    static base::HookPoint<void(Window&, const Event&)> hook("Window.eventDispatcher");
    return hook;
}

void Window::sendEvent(const Event& event)
{
    if (eventDispatcher().isSet())
        eventDispatcher()(*this, event);
    else
        deliverTouches(event);
}

void Window::deliverTouches(const Event& event)
{
    if (event.type() != EventType::Touches)
        return;
    auto self = sharedAs<Window>();
    // Touches of this window, grouped by view and phase in the order they come.
    struct Group {
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    std::vector<Group> groups;
    for (const auto& touch : event.allTouches()) {
        if (!touch)
            continue;
        auto window = touch->window();
        if (window && window.get() != this)
            continue;
        if (!window && self)
            touch->setWindow(self);
        auto view = touch->view();
        // Views are looked up just when a touch begins. A touch that began where hitTest found
        // nothing stays without a view, and its later phases are dropped.
        if (!view && touch->phase() == TouchPhase::Began) {
            view = hitTest(touch->locationInWindow(), &event);
            touch->setView(view);
        }
        if (!view || touch->phase() == TouchPhase::Stationary)
            continue;
        // Two touches moving on view A and one ending on view B make two groups, hence two calls.
        auto group = std::find_if(groups.begin(), groups.end(),
            [&](const Group& g) { return g.view == view && g.phase == touch->phase(); });
        if (group == groups.end())
            groups.push_back({ view, touch->phase(), { touch } });
        else
            group->touches.push_back(touch);
    }
    // Delivery waits until grouping is complete. The groups hold strong references, so a view
    // removed by an earlier handler still exists when its turn comes.
    for (const auto& group : groups) {
        switch (group.phase) {
        case TouchPhase::Began:
            group.view->touchesBegan(group.touches, &event);
            break;
        case TouchPhase::Moved:
            group.view->touchesMoved(group.touches, &event);
            break;
        case TouchPhase::Ended:
            group.view->touchesEnded(group.touches, &event);
            break;
        case TouchPhase::Cancelled:
            group.view->touchesCancelled(group.touches, &event);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    return Application::shared().sharedAs<Responder>();
}

void Window::screenDidChange(const Rect& oldScreenBounds)
{
    if (frame() == oldScreenBounds)
        setFrame(Screen::main().bounds());
    updateSafeAreaInsets(true);
}

EdgeInsets Window::computeSafeAreaInsets() const
{
    const Screen& screen = Screen::main();
    EdgeInsets outer = screen.safeAreaInsets();
    if (outer.isZero())
        return {};
    // With a top inset of 40 and a window placed at y 20, the safe area's top lies at 20 in the
    // window's own coordinates.
    Rect safe = screen.bounds().inset(outer);
    // The window's frame is in screen coordinates.
    return insetsOutside(outer, layer()->model().toSuperlayer().inverted().apply(safe), bounds());
}

} // namespace ui
