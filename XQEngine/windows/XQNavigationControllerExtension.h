#pragma once

#include "platform/base/Value.h"

#include <memory>

namespace ui {
class NavigationBar;
class NavigationController;
class NavigationItem;
class ViewController;
}
class XQWebViewController;

// The engine's additions to every navigation controller: the visible window decides the status
// bar, the home indicator and the deferred edge gestures; windows are found by name in a stack;
// the top controller may refuse the bar's back button. install() puts the first and the last into
// the toolkit's hook points, once for the process. Main thread only.
class XQNavigationControllerExtension {
public:
    static void install();

    // The controller that answers the screen questions: the visible one.
    static std::shared_ptr<ui::ViewController> childViewControllerForStatusBarHidden(
        const ui::NavigationController& controller);
    static std::shared_ptr<ui::ViewController> childViewControllerForStatusBarStyle(
        const ui::NavigationController& controller);
    static std::shared_ptr<ui::ViewController> childViewControllerForHomeIndicatorAutoHidden(
        const ui::NavigationController& controller);
    static std::shared_ptr<ui::ViewController> childViewControllerForScreenEdgesDeferringSystemGestures(
        const ui::NavigationController& controller);

    // The window of that name: a window of the stack (lowest first), else the pane of that name of
    // the highest layout window holding one; none for a name that is not a non-empty text.
    static std::shared_ptr<XQWebViewController> getWindow(
        const ui::NavigationController& controller, const base::Value& name);

    // The bar's back button was pressed: the top controller may refuse the pop (the dimmed back
    // button then returns to full opacity). True only when the stack already holds fewer
    // controllers than the bar holds items.
    static bool navigationBarShouldPopItem(
        ui::NavigationController& controller, ui::NavigationBar& bar, ui::NavigationItem& item);

    static constexpr double backButtonRestoreDuration = 0.25;
};
