#pragma once

// Hook points a later layer uses to add behaviour to every view controller and every push, as
// the platform's implementation exchange would: each runs before the platform's own step (an
// empty hook point does nothing). Installed at start-up, on the main thread.

#include "platform/base/HookPoint.h"

#include <memory>

namespace ui {

class NavigationController;
class ViewController;

// Before every controller's viewDidAppear / viewDidDisappear (the controller, animated).
base::HookPoint<void(ViewController&, bool)>& viewDidAppearHook();
base::HookPoint<void(ViewController&, bool)>& viewDidDisappearHook();
// Before every presentation (presenting controller, presented controller, animated).
base::HookPoint<void(ViewController&, const std::shared_ptr<ViewController>&, bool)>&
presentViewControllerHook();
// Before every push that goes ahead (navigation controller, pushed controller, animated).
base::HookPoint<void(NavigationController&, const std::shared_ptr<ViewController>&, bool)>&
pushViewControllerHook();

} // namespace ui
