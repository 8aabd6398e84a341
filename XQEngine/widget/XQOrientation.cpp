#include "XQEngine/widget/XQOrientation.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQOrientationController.h"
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

// A top safe-area inset beyond the status bar's 20 points marks a screen with a notch.
constexpr double largeTopInset = 20;

bool infoListHolds(ui::InterfaceOrientation orientation)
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
        if (orientationOf(entry) == orientation)
            return true;
    }
    return false;
}

} // namespace

bool XQOrientation::supportInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    if (orientation == ui::InterfaceOrientation::PortraitUpsideDown
        && ui::Screen::main().safeAreaInsets().top > largeTopInset)
        return false;
    auto mask = ui::interfaceOrientationMask(orientation);
    if (ui::Application::shared().supportedInterfaceOrientations() & mask)
        return true;
    return infoListHolds(orientation);
}

std::optional<ui::InterfaceOrientation> XQOrientation::initialInterfaceOrientation()
{
    const auto& bundle = base::Bundle::main();
    if (XQAppUtils::popoverSupported()) {
        base::Value pad = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
        if (pad.is_array() && !pad.empty())
            return orientationOf(pad[0]);
    }
    base::Value supported = bundle.infoValue("UISupportedInterfaceOrientations");
    if (supported.is_array() && !supported.empty())
        return orientationOf(supported[0]);
    base::Value single = bundle.infoValue("UIInterfaceOrientation");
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
