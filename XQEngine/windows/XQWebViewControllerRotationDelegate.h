#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Screen.h"

// What an object registered with a window's setViewControllerRotationDelegate hears of the
// window's rotations (a module adopts it beside XQObject). Every method is optional.
class XQWebViewControllerRotationDelegate {
public:
    virtual ~XQWebViewControllerRotationDelegate() = default;
    virtual void willRotateToInterfaceOrientation(
        ui::InterfaceOrientation /*orientation*/, double /*duration*/)
    {
    }
    virtual void didRotateFromInterfaceOrientation(ui::InterfaceOrientation /*fromOrientation*/) { }
    virtual void viewWillTransitionToSize(const ui::Size& /*size*/, double /*duration*/) { }
};
