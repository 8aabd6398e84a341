/*
 * Combines the device's notification permission with its privacy details into one bit mask and
 * sends that to the page straight away. judge gets the mask from the static
 * allowedNotificationTypes and keeps nothing between calls.
 */
#include "modules/device/privacy/judgeNotification.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

XQ_REGISTER_CLASS(judgeNotification, XQModule)
{
    cls.instanceMethod("judge:", &judgeNotification::judge);
}

unsigned judgeNotification::allowedNotificationTypes()
{
    auto& device = device::SimulatedDevice::shared();
    return device.privacyDetails().allowedNotificationTypes(
        device.permissions().state(device::Resource::Notifications));
}

void judgeNotification::judge(const base::Value& param)
{
    // Read once so that both fields agree: a mask of 5 answers true and 5, a mask of 0 answers
    // false and 0.
    unsigned types = allowedNotificationTypes();
    sendResultEventWithCallbackId(integerValueForKey(param, "cbId", -1),
        base::Value { { "status", types != 0 }, { "mold", types } }, std::nullopt, false);
}
