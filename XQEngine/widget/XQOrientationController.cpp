/*
 * Keeps the rotation rules of one window or widget and turns them into the toolkit mask. A new
 * controller takes its starting orientation from the bundle, and the setters change the rules
 * later. The mask is worked out on every call, with XQOrientation deciding whether the fixed
 * orientation is supported; that class in turn uses orientationFromName here to read the bundle's
 * names.
 */
#include "XQEngine/widget/XQOrientationController.h"

#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQOrientation.h"
#include "platform/base/Bundle.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace {

// The first text of an information-key list, or none.
std::optional<std::string> firstEntry(const base::Value& list)
{
    // A first entry that is not text counts as no list, so the caller goes on to the next key.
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
    // The orientation is set at this point, because the initial one falls back to portrait. An
    // application starting in landscape may thus turn between both landscapes, while one starting
    // in portrait stays fixed until portrait rotation is turned on.
    m_autorotateLandscape = ui::isLandscape(*m_interfaceOrientation);
}

std::optional<ui::InterfaceOrientation> XQOrientationController::orientationFromName(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortrait")
        return ui::InterfaceOrientation::Portrait;
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
        return ui::InterfaceOrientation::PortraitUpsideDown;
    if (name == "UIInterfaceOrientationLandscapeRight")
        return ui::InterfaceOrientation::LandscapeRight;
    if (name == "UIInterfaceOrientationLandscapeLeft")
        return ui::InterfaceOrientation::LandscapeLeft;
    return std::nullopt;
}

ui::InterfaceOrientation XQOrientationController::initialInterfaceOrientation()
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
    // The first text found decides, even when it names no orientation: a list starting with an
    // unknown name gives portrait without trying its second entry or the other keys.
    // XQOrientation's function of the same name gives none there.
    std::optional<ui::InterfaceOrientation> orientation = name ? orientationFromName(*name) : std::nullopt;
    return orientation.value_or(ui::InterfaceOrientation::Portrait);
}

unsigned XQOrientationController::supportedInterfaceOrientations() const
{
    bool tablet = XQAppUtils::popoverSupported();
    // A fixed orientation the application does not support counts as none.
    if (!m_autorotate && m_interfaceOrientation
        && XQOrientation::supportInterfaceOrientation(*m_interfaceOrientation)) {
        bool portrait = *m_interfaceOrientation == ui::InterfaceOrientation::Portrait
            || *m_interfaceOrientation == ui::InterfaceOrientation::PortraitUpsideDown;
        // With portrait rotation on, a tablet gets 1 | 2 = 3 in the toolkit's numbering and a
        // phone gets 1.
        if (portrait && m_autorotatePortrait)
            return tablet
                ? ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskPortraitUpsideDown
                : ui::InterfaceOrientationMaskPortrait;
        if (!portrait && m_autorotateLandscape)
            return ui::InterfaceOrientationMaskLandscape;
        // The flag of the other direction has no effect: landscape rotation does not widen a fixed
        // portrait.
        return ui::interfaceOrientationMask(*m_interfaceOrientation);
    }
    return tablet ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskAllButUpsideDown;
}
