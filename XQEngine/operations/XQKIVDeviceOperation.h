#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class XQLocation;
class XQModuleMethodContext;
class XQSensor;

namespace base {
class Notification;
}
namespace device {
struct LocationFix;
}

// The device methods of the kiv object: permissions ("hasPermission", "requestPermission"),
// location ("startLocation", "stopLocation", "getLocation") and sensors ("startSensor",
// "stopSensor"), against the simulated device through the process-wide
// services (XQPermissionManager, XQBattery, XQVibrate). Made by class name on the kiv object's
// first device call and kept for the page's life; dispose stops what it started. Main thread.
class XQKIVDeviceOperation : public XQObject {
public:
    XQKIVDeviceOperation();
    ~XQKIVDeviceOperation() override;

    // Parameter "list" (permission names). One {"name", "granted", "undetermined"} per name, in
    // the list's order, plus "limited" for "photos" and "reducedAccuracy" for "location" and
    // "locationAlways"; names it does not know are granted.
    base::Value hasPermission(const std::shared_ptr<XQModuleMethodContext>& context);
    // Asks for each name of "list"; one final answer {"list": entries in the order their
    // requests finished} once every name has its entry (an empty list answers an empty one). A
    // name found denied or restricted opens the application's settings page after the answer.
    void requestPermission(const std::shared_ptr<XQModuleMethodContext>& context);

    // Asks for location authorization, then starts this page's XQLocation. Parameters "accuracy"
    // ("10m", "100m", "1km", "3km", any case; default and otherwise "100m"), "filter" (metres, 1),
    // "autoStop" (true), "background" (true). Each position answers {"status": true,
    // "latitude", "longitude" (GCJ-02 inside China), "timestamp" (ms)}, not final; a refusal
    // ({"code": 4, ...}) and a failure answer {"status": false} with the error, final.
    void startLocation(const std::shared_ptr<XQModuleMethodContext>& context);
    // Ends the updates without an answer.
    void stopLocation(const std::shared_ptr<XQModuleMethodContext>& context);
    // The last position at once when there is one, else as startLocation.
    void getLocation(const std::shared_ptr<XQModuleMethodContext>& context);
    void callbackLocation(
        const device::LocationFix& fix, const std::shared_ptr<XQModuleMethodContext>& context);

    // "type": "accelerometer", "gyroscope", "magnetic_field", "orientation", "proximity" (any case).
    void startSensor(const std::shared_ptr<XQModuleMethodContext>& context);
    void stopSensor(const std::shared_ptr<XQModuleMethodContext>& context);

    // Calls, messages, mail, contacts. "call": "number" (required), "type" ("tel", "facetime",
    // else a prompted call) opens the telephone address; answers {} at once.
    void call(const std::shared_ptr<XQModuleMethodContext>& context);
    // "text", "numbers" (entries that are not texts become their JSON text); {"status": sent}.
    void sms(const std::shared_ptr<XQModuleMethodContext>& context);
    // "recipients", "subject", "body" (HTML), "attachments" (engine paths; unreadable ones are
    // skipped); {"status": sent}.
    void mail(const std::shared_ptr<XQModuleMethodContext>& context);
    // A phone number from the contact picker: {"name": last name then first name, "phone",
    // "status": true}; refused access answers {"code": 4, "msg": "contact permission denied"}.
    void openContacts(const std::shared_ptr<XQModuleMethodContext>& context);

    void checkIsOpenAccessibility(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"isCharging": only while charging, "level": percent, -100 when unknown}; switches battery
    // monitoring on when it is off.
    void getBatteryInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value getBatteryInfoSync(const std::shared_ptr<XQModuleMethodContext>& context);
    void setClipboardData(const std::shared_ptr<XQModuleMethodContext>& context);
    void getClipboardData(const std::shared_ptr<XQModuleMethodContext>& context);
    void setScreenBrightness(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value getScreenBrightness(const std::shared_ptr<XQModuleMethodContext>& context);
    void getScreenRecordingState(const std::shared_ptr<XQModuleMethodContext>& context);
    void hideKeyboard(const std::shared_ptr<XQModuleMethodContext>& context);
    void getSelectedTextRange(const std::shared_ptr<XQModuleMethodContext>&) { }
    // Event streams: a second "on" while one is registered is ignored (the first context keeps
    // the answers); "off" removes it.
    void onScreenRecordingStateChanged(const std::shared_ptr<XQModuleMethodContext>& context);
    void offScreenRecordingStateChanged(const std::shared_ptr<XQModuleMethodContext>& context);
    void onKeyboardHeightChange(const std::shared_ptr<XQModuleMethodContext>& context);
    void offKeyboardHeightChange(const std::shared_ptr<XQModuleMethodContext>& context);
    void onMemoryWarning(const std::shared_ptr<XQModuleMethodContext>& context);
    void offMemoryWarning(const std::shared_ptr<XQModuleMethodContext>& context);
    // "type": "light", "heavy", else medium.
    void vibrateShort(const std::shared_ptr<XQModuleMethodContext>& context);
    void vibrateLong(const std::shared_ptr<XQModuleMethodContext>& context);

    void dispose();

    // The address that shows the application's page of the system settings.
    static constexpr const char* settingsURL = "app-settings:";

private:
    struct PermissionRequest;
    void observeEvent(uint64_t& observer, const char* name,
        const std::shared_ptr<XQModuleMethodContext>& context,
        std::function<base::Value(const base::Notification&)> answer);
    static void stopObserving(uint64_t& observer);
    static void addPermissionEntry(const std::shared_ptr<PermissionRequest>& request, const std::string& name,
        bool granted, base::Value extra = base::Value::object());

    std::shared_ptr<XQSensor> m_sensor;
    std::shared_ptr<XQLocation> m_location;
    std::shared_ptr<XQModuleMethodContext> m_smsContext;
    std::shared_ptr<XQModuleMethodContext> m_mailContext;
    std::shared_ptr<XQModuleMethodContext> m_openContactsContext;
    uint64_t m_screenCapturedDidChangeObserver = 0;
    uint64_t m_keyboardWillChangeFrameObserver = 0;
    uint64_t m_memoryWarningObserver = 0;
    // Closures that outlive a call hold this weakly: the operation may be gone when they run.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
