/*
 * Answers which interface orientations the application accepts and which one it starts in. The
 * support test asks a mask first, from the application delegate or else the toolkit, and then the
 * bundle's information lists, so either source can grant an orientation. Names from the lists are
 * read through XQOrientationController. Nothing is cached here: each call asks its sources again.
 */
#include "XQEngine/widget/XQOrientation.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQOrientationMask.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace {

std::optional<ui::InterfaceOrientation> orientationOf(const base::Value& name)
{
    if (!name.is_string())
        return std::nullopt;
    return XQOrientationController::orientationFromName(name.get_ref<const std::string&>());
}

// A safe-area inset of more than 40 points at the top or a side marks a screen with a sensor
// housing, where upside down is refused.
constexpr double sensorHousingInset = 40;

bool listHolds(const base::Value& list, ui::InterfaceOrientation orientation)
{
    if (!list.is_array())
        return false;
    for (const auto& entry : list) {
        // An entry that is not text or names no orientation gives none, which never equals a real
        // orientation, so it is passed over.
        if (orientationOf(entry) == orientation)
            return true;
    }
    return false;
}

} // namespace

bool XQOrientation::supportInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    if (orientation == ui::InterfaceOrientation::PortraitUpsideDown) {
        ui::EdgeInsets insets = ui::Screen::main().safeAreaInsets();
        // The bottom inset is not looked at, and the limit itself still passes: a top inset of 47
        // refuses upside down, 40 does not.
        if (insets.top > sensorHousingInset || insets.left > sensorHousingInset
            || insets.right > sensorHousingInset)
            return false;
    }
    // The application delegate's orientations for the key window; without a delegate that
    // answers, the application's own.
    unsigned bit = XQOrientationMask::maskOf(static_cast<int>(orientation));
    std::optional<unsigned> delegateMask = XQOrientationMask::applicationMask()();
    // Both masks must be in the platform's numbering before the bit test: landscape right is bit 8
    // here but 4 in the toolkit, and fromToolkit shifts it. A delegate's answer of 0 counts as an
    // answer and does not fall back to the toolkit.
    unsigned mask = delegateMask.value_or(
        XQOrientationMask::fromToolkit(ui::Application::shared().supportedInterfaceOrientations()));
    if (mask & bit)
        return true;
    const base::Bundle& bundle = base::Bundle::main();
    if (XQAppUtils::popoverSupported()
        && listHolds(bundle.infoValue("UISupportedInterfaceOrientations~ipad"), orientation))
        return true;
    // Also reached on tablets when the "~ipad" list lacks the orientation.
    return listHolds(bundle.infoValue("UISupportedInterfaceOrientations"), orientation);
}

std::optional<ui::InterfaceOrientation> XQOrientation::initialInterfaceOrientation()
{
    const auto& bundle = base::Bundle::main();
    if (XQAppUtils::popoverSupported()) {
        base::Value pad = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
        // Only the first entry counts: an unknown name there gives none, and the later keys are
        // not tried.
        if (pad.is_array() && !pad.empty())
            return orientationOf(pad[0]);
    }
    base::Value supported = bundle.infoValue("UISupportedInterfaceOrientations");
    if (supported.is_array() && !supported.empty())
        return orientationOf(supported[0]);
    base::Value single = bundle.infoValue("UIInterfaceOrientation");
    // A missing key leads to portrait, but a value that is present and unreadable gives none.
    if (!single.is_null())
        return orientationOf(single);
    return ui::InterfaceOrientation::Portrait;
}

bool XQOrientation::initialInterfaceOrientationIsPortrait()
{
    auto orientation = initialInterfaceOrientation();
    return orientation && !ui::isLandscape(*orientation);
}

bool XQOrientation::initialSupportAutorotate()
{
    auto widget = XQWidget::mainWidget();
    return widget && boolValueForKey(widget->preference(), "autorotate", false);
}
