#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Window;

// The process-wide side of view controllers: puts root controllers into their windows, tells
// them when their windows show and hide, rotate or run short of memory, and turns the deciding
// controllers' preferences into the application's status bar. Installed by the first controller
// made. Main thread only.
class ViewControllerSystem {
public:
    struct State {
        bool controllerBased = true;
        bool homeIndicatorAutoHidden = false;
        unsigned deferredEdges = RectEdgeNone;
        StatusBarAnimation lastAnimation = StatusBarAnimation::Fade;
    };
    static State& state();

    static void ensureInstalled();
    static void updateStatusBar();
    static void attemptRotationToDeviceOrientation();

    // The window whose controllers decide the screen: the key window when it has a root
    // controller, else the top-most shown window that has one.
    static std::shared_ptr<Window> decidingWindow();
    // From a root controller, the last controller of its presented chain that covers the full
    // screen (or captures the status bar).
    static std::shared_ptr<ViewController> decidingController(const std::shared_ptr<ViewController>& root);

private:
    static void rootViewControllerChanged(Window& window, ViewController* previous, ViewController* current);
    static void windowVisibilityChanged(const void* object, bool visible);
    static void interfaceDidRotate(InterfaceOrientation orientation);
    static void memoryWarning();
    static std::vector<std::shared_ptr<Window>> windowsWithControllers();
};

} // namespace ui
