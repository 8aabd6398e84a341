/*
 * Answers whether the application may turn to a given interface orientation. Out-of-range values,
 * and upside down on a notched screen, are refused first. Then the running application's mask is
 * asked, and the information lists only when the mask lacks the orientation.
 */
#include "XQEngine/operations/XQOrientation.h"

#include "XQEngine/foundation/XQAppUtils.h"
#include "XQEngine/operations/XQOrientationController.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace {

// A top safe-area inset beyond the status bar's 20 points marks a screen with a notch.
constexpr double largeTopInset = 20;

// A tablet list that is an array settles the answer, even when empty; the general list is read
// only when there is no such array. Entries that are not texts are passed over.
bool infoListHolds(int orientation)
{
    const base::Bundle& bundle = base::Bundle::main();
    base::Value list;
    if (XQAppUtils::popoverSupported())
        list = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
    if (!list.is_array())
        list = bundle.infoValue("UISupportedInterfaceOrientations");
    if (!list.is_array())
        return false;
    for (const auto& entry : list) {
        if (entry.is_string()
            && XQOrientationController::orientationFromName(entry.get<std::string>()) == orientation)
            return true;
    }
    return false;
}

} // namespace

bool XQOrientation::supportInterfaceOrientation(int orientation)
{
    if (orientation < 1 || orientation > 4)
        return false;
    if (orientation == 2 && ui::Screen::main().safeAreaInsets().top > largeTopInset)
        return false;
    auto mask = ui::interfaceOrientationMask(static_cast<ui::InterfaceOrientation>(orientation));
    if (ui::Application::shared().supportedInterfaceOrientations() & mask)
        return true;
    return infoListHolds(orientation);
}
