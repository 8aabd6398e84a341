#include "XQEngine/widget/XQOrientationController.h"

#include "XQEngine/widget/XQAppUtils.h"
#include "platform/base/Bundle.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace {

// The first text of an information-key list, or none.
std::optional<std::string> firstEntry(const base::Value& list)
{
    if (!list.is_array() || list.empty() || !list[0].is_string())
        return std::nullopt;
    return list[0].get<std::string>();
}

} // namespace

std::shared_ptr<XQOrientationController> XQOrientationController::init()
{
    return std::make_shared<XQOrientationController>();
}

XQOrientationController::XQOrientationController()
    : m_interfaceOrientation(initialInterfaceOrientation())
{
    m_autorotateLandscape = m_interfaceOrientation == 3 || m_interfaceOrientation == 4;
}

int XQOrientationController::orientationFromName(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortrait")
        return 1;
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
        return 2;
    if (name == "UIInterfaceOrientationLandscapeRight")
        return 3;
    if (name == "UIInterfaceOrientationLandscapeLeft")
        return 4;
    return 0;
}

int XQOrientationController::initialInterfaceOrientation()
{
    const base::Bundle& bundle = base::Bundle::main();
    std::optional<std::string> name;
    if (XQAppUtils::popoverSupported())
        name = firstEntry(bundle.infoValue("UISupportedInterfaceOrientations~ipad"));
    if (!name)
        name = firstEntry(bundle.infoValue("UISupportedInterfaceOrientations"));
    if (!name) {
        base::Value single = bundle.infoValue("UIInterfaceOrientation");
        if (single.is_string())
            name = single.get<std::string>();
    }
    int orientation = name ? orientationFromName(*name) : 0;
    return orientation ? orientation : 1;
}

unsigned XQOrientationController::supportedInterfaceOrientations() const
{
    bool tablet = XQAppUtils::popoverSupported();
    if (!m_autorotate && m_interfaceOrientation >= 1 && m_interfaceOrientation <= 4) {
        if (m_autorotatePortrait)
            return tablet
                ? ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskPortraitUpsideDown
                : ui::InterfaceOrientationMaskPortrait;
        if (m_autorotateLandscape)
            return ui::InterfaceOrientationMaskLandscape;
        return ui::interfaceOrientationMask(static_cast<ui::InterfaceOrientation>(m_interfaceOrientation));
    }
    return tablet ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskAllButUpsideDown;
}
