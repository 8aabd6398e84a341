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

int orientationNumber(const base::Value& name)
{
    if (!name.is_string())
        return 0;
    const std::string& text = name.get_ref<const std::string&>();
    if (text == "UIInterfaceOrientationPortrait")
        return 1;
    if (text == "UIInterfaceOrientationPortraitUpsideDown")
        return 2;
    if (text == "UIInterfaceOrientationLandscapeRight")
        return 3;
    if (text == "UIInterfaceOrientationLandscapeLeft")
        return 4;
    return 0;
}

// A top safe-area inset beyond the status bar's 20 points marks a screen with a notch.
constexpr double largeTopInset = 20;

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

int XQOrientation::initialInterfaceOrientation()
{
    const auto& bundle = base::Bundle::main();
    if (XQAppUtils::popoverSupported()) {
        base::Value pad = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
        if (pad.is_array() && !pad.empty())
            return orientationNumber(pad[0]);
    }
    base::Value supported = bundle.infoValue("UISupportedInterfaceOrientations");
    if (supported.is_array() && !supported.empty())
        return orientationNumber(supported[0]);
    base::Value single = bundle.infoValue("UIInterfaceOrientation");
    if (!single.is_null())
        return orientationNumber(single);
    return 1;
}

bool XQOrientation::initialSupportAutorotate()
{
    auto widget = XQWidget::mainWidget();
    return widget && boolValueForKey(widget->preference(), "autorotate", false);
}
