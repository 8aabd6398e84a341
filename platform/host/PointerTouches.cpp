/*
 * Plays a single finger by sending one touch object through the application's dispatch. press()
 * picks a window and creates the touch, move() updates it, and release() or cancel() sends the
 * final phase and forgets both. The window stays the same from press to end, even when the pointer
 * crosses another one. m_touch being set is what marks the finger as down.
 */
#include "platform/host/PointerTouches.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace host {

namespace {

    // Only the origin is taken off: (10, 70) in a window at (0, 50) becomes (10, 20).
    ui::Point windowPoint(const ui::Window& window, const ui::Point& screenPoint)
    {
        ui::Rect frame = window.frame();
        return ui::Point { screenPoint.x - frame.x(), screenPoint.y - frame.y() };
    }

} // namespace

PointerTouches::~PointerTouches()
{
    // A finger still down is ended, so views and recognisers are not left waiting for the end of a
    // touch.
    cancel();
}

std::shared_ptr<ui::Window> PointerTouches::windowAt(const ui::Point& screenPoint)
{
    auto windows = ui::Application::shared().windows();
    // Walked from the end, where the front window is. One that takes no touch at the point lets
    // the search go on to those behind it.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& window = *it;
        if (window->isHidden())
            continue;
        if (window->hitTest(windowPoint(*window, screenPoint), nullptr))
            return window;
    }
    return nullptr;
}

std::shared_ptr<ui::View> PointerTouches::viewAt(const ui::Point& screenPoint)
{
    auto window = windowAt(screenPoint);
    return window ? window->hitTest(windowPoint(*window, screenPoint), nullptr) : nullptr;
}

ui::Point PointerTouches::inWindow(const ui::Point& screenPoint) const
{
    return m_window ? windowPoint(*m_window, screenPoint) : screenPoint;
}

void PointerTouches::press(const ui::Point& screenPoint)
{
    if (m_touch)
        return;
    // A press where no window takes touches still goes to the key window, as on the device.
    m_window = windowAt(screenPoint);
    if (!m_window)
        m_window = ui::Application::shared().keyWindow();
    if (!m_window)
        return;
    m_touch = std::make_shared<ui::Touch>(
        ui::TouchPhase::Began, inWindow(screenPoint), base::RunLoop::main().now());
    m_touch->setWindow(m_window);
    send();
}

void PointerTouches::move(const ui::Point& screenPoint)
{
    if (!m_touch)
        return;
    ui::Point point = inWindow(screenPoint);
    // A pointer event that does not change the position sends nothing.
    if (point == m_touch->locationInWindow())
        return;
    m_touch->setTimestamp(base::RunLoop::main().now());
    m_touch->moveTo(point);
    m_touch->setPhase(ui::TouchPhase::Moved);
    send();
}

void PointerTouches::release(const ui::Point& screenPoint)
{
    if (!m_touch)
        return;
    // A jump to the lifting point is sent as a move first: pressed at (10, 10) and released at
    // (60, 10), views see Moved and then Ended, both at 60. With no jump, only Ended is sent.
    move(screenPoint);
    m_touch->setTimestamp(base::RunLoop::main().now());
    m_touch->moveTo(m_touch->locationInWindow());
    m_touch->setPhase(ui::TouchPhase::Ended);
    send();
    // Forgotten after the dispatch, so touchedView() still answers while handlers see the end.
    m_touch = nullptr;
    m_window = nullptr;
}

void PointerTouches::cancel()
{
    if (!m_touch)
        return;
    m_touch->setTimestamp(base::RunLoop::main().now());
    // The touch keeps its last position; only its time and phase change.
    m_touch->setPhase(ui::TouchPhase::Cancelled);
    send();
    m_touch = nullptr;
    m_window = nullptr;
}

std::shared_ptr<ui::View> PointerTouches::touchedView() const
{
    return m_touch ? m_touch->view() : nullptr;
}

void PointerTouches::send()
{
    // Keep the touch alive through the dispatch: a view may end the window's life in a handler.
    auto touch = m_touch;
    ui::Application::shared().sendEvent(ui::Event::touches({ touch }, touch->timestamp()));
}

} // namespace host
