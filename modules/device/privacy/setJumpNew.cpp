/*
 * Opens the settings page through the application object, and reduces the device's notification
 * mask to a yes or no for the page. The two operations share no state.
 */
#include "modules/device/privacy/setJumpNew.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

XQ_REGISTER_CLASS(setJumpNew, XQModule)
{
    cls.instanceMethod("open:", &setJumpNew::open);
    cls.instanceMethod("isUserNotificationEnable:", &setJumpNew::isUserNotificationEnable);
}

void setJumpNew::open(const base::Value&)
{
    auto& application = ui::Application::shared();
    // Asked first, so the call ends silently when the address cannot be opened.
    if (application.canOpenURL(settingsURL))
        application.openURL(settingsURL);
}

void setJumpNew::isUserNotificationEnable(const base::Value& param)
{
    auto& device = device::SimulatedDevice::shared();
    // One set bit is enough: a mask of 1 gives true just as 7 does.
    bool enabled = device.privacyDetails().allowedNotificationTypes(
                       device.permissions().state(device::Resource::Notifications))
        != 0;
    sendResultEventWithCallbackId(
        integerValueForKey(param, "cbId", -1), base::Value { { "state", enabled } }, std::nullopt, false);
}
