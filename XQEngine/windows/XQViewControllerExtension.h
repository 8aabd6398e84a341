#pragma once

#include <memory>

namespace ui {
class ViewController;
}
class XQNavigationBar;

// A controller that may refuse the navigation bar's back button (the tab layout window adopts
// it). Controllers that do not adopt it never refuse.
class XQBackButtonHandler {
public:
    virtual ~XQBackButtonHandler() = default;
    // False keeps the controller on the stack.
    virtual bool navigationShouldPopOnBackButton() = 0;
};

// The engine's additions to every view controller, the engine's own and those of a host
// application alike: the switches the widget controller's slide-back gesture reads, the rotation
// switch and the top of a presented chain. The values live beside the controller for as long as
// it does. Main thread only.
class XQViewControllerExtension {
public:
    // Slide back allowed (default false; windows set it at creation). Setting it also sets
    // slidBackDisabled to the opposite.
    static bool slidBackEnabled(const ui::ViewController& controller);
    static void setSlidBackEnabled(ui::ViewController& controller, bool enabled);
    // The widget controller's back gesture does not start on this controller (default false).
    static bool slidBackDisabled(const ui::ViewController& controller);
    static void setSlidBackDisabled(ui::ViewController& controller, bool disabled);
    // Where the back gesture may start: anywhere (the default), or only within 40 points of the
    // left edge ("slidBackType" "edge").
    enum class SlidBackType { Anywhere = 0, Edge = 1 };
    static SlidBackType slidBackType(const ui::ViewController& controller);
    static void setSlidBackType(ui::ViewController& controller, SlidBackType type);
    // As the top controller, the widget controller takes its rotation answers from this one.
    static bool supportRotate(const ui::ViewController& controller);
    static void setSupportRotate(ui::ViewController& controller, bool supported);

    // The controller shows the engine's navigation bar (XQCustomNavigationBarExtension) instead
    // of the platform's (default false; the tab layout window turns it on), and the storage of
    // that bar.
    static bool supportCustomNavigationBar(const ui::ViewController& controller);
    static void setSupportCustomNavigationBar(ui::ViewController& controller, bool supported);
    static std::shared_ptr<XQNavigationBar> customNavigationBar(const ui::ViewController& controller);
    static void setCustomNavigationBar(
        ui::ViewController& controller, std::shared_ptr<XQNavigationBar> bar);

    // The controller reached by following presentedViewController until there is none.
    static std::shared_ptr<ui::ViewController> xq_topPresentedViewController(ui::ViewController& controller);

    // Asks the controller whether the back button may pop it: true unless it adopts
    // XQBackButtonHandler and answers false.
    static bool navigationShouldPopOnBackButton(ui::ViewController& controller);
};
