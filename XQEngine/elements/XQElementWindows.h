#pragma once

#include "platform/base/HookPoint.h"

#include <memory>

namespace ui {
class Image;
class Window;
} // namespace ui

// The windows the interface elements show in, as the application delegate knows them: its own
// main window while it exists, else the application's key window. The application layer
// installs the delegate's answer; the default is the key window of the normal level (the first
// visible window of that level when the key window is an alert or banner window). Main thread.
class XQElementWindows {
public:
    static base::HookPoint<std::shared_ptr<ui::Window>()>& applicationWindow();
    // The last visible window of the application (above the keyboard).
    static std::shared_ptr<ui::Window> lastWindow();
    // The application's icon from the main bundle: "AppIcon76x76~ipad" on a tablet, else
    // "AppIcon60x60" (PNG files); the engine bundle's of that name when the main bundle has none;
    // null when neither has it.
    static std::shared_ptr<ui::Image> applicationIcon();
};
