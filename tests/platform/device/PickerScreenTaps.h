#pragma once

// The user's hand on the simulated device's picker screen: waits for the screen the key window
// shows and taps its drawn rows and buttons through the window's event path (the mouse as a
// finger, host::PointerTouches), as a user of the program's window does.

#include "platform/base/RunLoop.h"
#include "platform/device/PickerScreen.h"
#include "platform/host/PointerTouches.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>

namespace pickertest {

// The application's key window of a suite without the engine: a screen-sized window whose root
// controller stands for the page's, over which the pickers show. Gone with the scope.
class PickerKeyWindow {
public:
    PickerKeyWindow()
        : m_window(ui::Window::create(ui::Screen::main().bounds()))
        , m_root(ui::ViewController::create())
    {
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
    }
    ~PickerKeyWindow()
    {
        m_window->setHidden(true);
        m_window->setRootViewController(nullptr);
    }
    PickerKeyWindow(const PickerKeyWindow&) = delete;
    PickerKeyWindow& operator=(const PickerKeyWindow&) = delete;

    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    const std::shared_ptr<ui::ViewController>& root() const { return m_root; }

private:
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::ViewController> m_root;
};

// The picker screen once it is up (null when none came within the limit).
inline std::shared_ptr<device::PickerScreen> waitForPickerScreen(double limitSeconds = 10)
{
    base::RunLoop::main().runUntil(
        [] { return device::PickerScreen::shownScreen() != nullptr; }, limitSeconds);
    return device::PickerScreen::shownScreen();
}

// Runs the loop until the picker screen has gone.
inline bool waitUntilPickerGone(double limitSeconds = 10)
{
    return base::RunLoop::main().runUntil(
        [] { return device::PickerScreen::shownScreen() == nullptr; }, limitSeconds);
}

// A press and release at the middle of the view, on the screen.
inline void tapPickerView(const ui::View& view)
{
    ui::Rect frame = view.convertRectToView(view.bounds(), nullptr);
    ui::Point middle { frame.midX(), frame.midY() };
    host::PointerTouches finger;
    finger.press(middle);
    finger.release(middle);
}

// Taps a row of the shown screen; false when there is no such row.
inline bool tapPickerRow(device::PickerScreen& screen, size_t section, size_t row)
{
    auto button = screen.rowButton({ section, row });
    if (!button)
        return false;
    tapPickerView(*button);
    return true;
}

} // namespace pickertest
