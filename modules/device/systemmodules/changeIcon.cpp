/*
 * Hands the page's icon name to the device's icon service, with an optional that is empty for the
 * primary icon.
 */
#include "modules/device/systemmodules/changeIcon.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

XQ_REGISTER_CLASS(changeIcon, XQModule)
{
    cls.instanceMethod("jsmethod_change:", &changeIcon::jsmethod_change);
}

void changeIcon::jsmethod_change(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!device::AppIcon::supportsAlternateIcons())
        return;
    std::string name = stringValueForKey(context->param(), "name", "icon");
    // Stays empty only for an explicit "" from the page, since a missing name has already become
    // "icon" above.
    std::optional<std::string> alternate;
    if (!name.empty())
        alternate = name;
    device::SimulatedDevice::shared().appIcon().setAlternateIconName(std::move(alternate));
}
