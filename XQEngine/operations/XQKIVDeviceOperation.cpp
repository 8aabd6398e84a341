/*
 * Makes the device methods callable by selector, so that a call reaches its member function with
 * its context, and ends what those calls leave running. Parameters come from the context; answers
 * go back through it or as the return value. The sensor object, the location object and the
 * observer ids are members because a later call has to stop what an earlier one started. The
 * destructor runs dispose, which stops them together. m_lifetime is the token for work that
 * finishes later: callbacks test a weak copy before touching the object, and dispose uses it to
 * withdraw location requests.
 */
#include "XQEngine/operations/XQKIVDeviceOperation.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQSensor.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQLocation.h"
#include "XQEngine/widget/XQPermissionManager.h"

#include <initializer_list>

using Context = std::shared_ptr<XQModuleMethodContext>;

XQ_REGISTER_CLASS(XQKIVDeviceOperation, XQObject)
{
    cls.instanceMethod("hasPermission:", &XQKIVDeviceOperation::hasPermission);
    cls.instanceMethod("requestPermission:", &XQKIVDeviceOperation::requestPermission);
    cls.instanceMethod("startLocation:", &XQKIVDeviceOperation::startLocation);
    cls.instanceMethod("stopLocation:", &XQKIVDeviceOperation::stopLocation);
    cls.instanceMethod("getLocation:", &XQKIVDeviceOperation::getLocation);
    cls.instanceMethod("startSensor:", &XQKIVDeviceOperation::startSensor);
    cls.instanceMethod("stopSensor:", &XQKIVDeviceOperation::stopSensor);
    // One loop serves these entries because they share the signature void(const Context&); a
    // method that returns a value does not fit the table's pointer type and is registered by
    // itself.
    for (auto [name, method] :
        std::initializer_list<std::pair<const char*, void (XQKIVDeviceOperation::*)(const Context&)>> {
            { "call:", &XQKIVDeviceOperation::call },
            { "sms:", &XQKIVDeviceOperation::sms },
            { "mail:", &XQKIVDeviceOperation::mail },
            { "openContacts:", &XQKIVDeviceOperation::openContacts },
            { "checkIsOpenAccessibility:", &XQKIVDeviceOperation::checkIsOpenAccessibility },
            { "getBatteryInfo:", &XQKIVDeviceOperation::getBatteryInfo },
            { "setClipboardData:", &XQKIVDeviceOperation::setClipboardData },
            { "getClipboardData:", &XQKIVDeviceOperation::getClipboardData },
            { "setScreenBrightness:", &XQKIVDeviceOperation::setScreenBrightness },
            { "getScreenRecordingState:", &XQKIVDeviceOperation::getScreenRecordingState },
            { "hideKeyboard:", &XQKIVDeviceOperation::hideKeyboard },
            { "getSelectedTextRange:", &XQKIVDeviceOperation::getSelectedTextRange },
            { "onScreenRecordingStateChanged:", &XQKIVDeviceOperation::onScreenRecordingStateChanged },
            { "offScreenRecordingStateChanged:", &XQKIVDeviceOperation::offScreenRecordingStateChanged },
            { "onKeyboardHeightChange:", &XQKIVDeviceOperation::onKeyboardHeightChange },
            { "offKeyboardHeightChange:", &XQKIVDeviceOperation::offKeyboardHeightChange },
            { "onMemoryWarning:", &XQKIVDeviceOperation::onMemoryWarning },
            { "offMemoryWarning:", &XQKIVDeviceOperation::offMemoryWarning },
            { "vibrateShort:", &XQKIVDeviceOperation::vibrateShort },
            { "vibrateLong:", &XQKIVDeviceOperation::vibrateLong },
        })
        cls.instanceMethod(name, method);
    cls.instanceMethod("getBatteryInfoSync:", &XQKIVDeviceOperation::getBatteryInfoSync);
    cls.instanceMethod("getScreenBrightness:", &XQKIVDeviceOperation::getScreenBrightness);
    // Registered without a trailing colon because it takes no context.
    cls.instanceMethod("dispose", [](XQKIVDeviceOperation& self) { self.dispose(); });
}

XQKIVDeviceOperation::XQKIVDeviceOperation() = default;

XQKIVDeviceOperation::~XQKIVDeviceOperation()
{
    dispose();
}

void XQKIVDeviceOperation::startSensor(const Context& context)
{
    if (!context)
        return;
    // Created on the first start and then reused, so that stopSensor reaches the object that holds
    // the running sensors.
    if (!m_sensor)
        m_sensor = std::make_shared<XQSensor>();
    m_sensor->startSensor(context);
}

void XQKIVDeviceOperation::stopSensor(const Context& context)
{
    if (m_sensor && context)
        m_sensor->stopSensor(context);
}

// May run twice, once when called and again from the destructor. Stopped observers have id 0 and
// the location pointer is null, so a second pass skips them. The sensor object is kept, and a
// later startSensor reuses it.
void XQKIVDeviceOperation::dispose()
{
    stopObserving(m_screenCapturedDidChangeObserver);
    stopObserving(m_keyboardWillChangeFrameObserver);
    stopObserving(m_memoryWarningObserver);
    if (m_location) {
        m_location->stopLocation();
        m_location = nullptr;
    }
    if (m_sensor)
        m_sensor->stopAllSensor();
    // Location requests still waiting for the user are this page's no more.
    XQPermissionManager::sharedManager()->cancelLocationRequests(m_lifetime);
}
