/*
 * Ties the two mask numberings together at compile time and owns the hook that supplies the
 * application delegate's mask.
 */
#include "XQEngine/widget/XQOrientationMask.h"

#include "platform/ui/ViewController.h"

// A mismatch with the toolkit's constants stops the build: all four, 30, must shift to 15.
static_assert(XQOrientationMask::toToolkit(XQOrientationMask::all) == ui::InterfaceOrientationMaskAll);
static_assert(XQOrientationMask::toToolkit(XQOrientationMask::allButUpsideDown)
    == ui::InterfaceOrientationMaskAllButUpsideDown);
static_assert(
    XQOrientationMask::toToolkit(XQOrientationMask::bothLandscapes) == ui::InterfaceOrientationMaskLandscape);
static_assert(
    XQOrientationMask::fromToolkit(ui::InterfaceOrientationMaskPortrait) == XQOrientationMask::portrait);

base::HookPoint<std::optional<unsigned>()>& XQOrientationMask::applicationMask()
{
    // Created on the first call; every caller shares this one hook.
    static base::HookPoint<std::optional<unsigned>()> hook { "XQOrientationMask.applicationMask" };
    return hook;
}
