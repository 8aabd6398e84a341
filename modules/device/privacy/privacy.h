#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/device/Permissions.h"

#include <cstdint>

// What the user has allowed the application: location, contacts, calendars, reminders, photos,
// Bluetooth, camera and microphone. Older call form: every operation reads the device's state
// without asking the user (the microphone asks when not yet decided) and answers
// {"status": boolean, "details": word} (the microphone {"status": granted}) to the latest call's
// callback id of that operation, keeping the callback open.
class privacy : public XQModule {
public:
    struct Answer {
        bool status;
        const char* details;
    };
    // The words of the authorisation states; every state outside the table is "denied".
    static Answer answerFor(device::PermissionState state);
    // Location: authorised is "authorizedAlways" or "whenInUse" by the allowed scope.
    static Answer locationAnswerFor(device::PermissionState state, bool always);

    void location(const base::Value& param);
    void contacts(const base::Value& param);
    void calendars(const base::Value& param);
    void reminders(const base::Value& param);
    void photos(const base::Value& param);
    void bluetooth(const base::Value& param);
    void camera(const base::Value& param);
    void microphone(const base::Value& param);

private:
    void answer(int64_t cbId, Answer answer);

    int64_t m_locationId = 0;
    int64_t m_contactsId = 0;
    int64_t m_calendarsId = 0;
    int64_t m_remindersId = 0;
    int64_t m_photosId = 0;
    int64_t m_bluetoothId = 0;
    int64_t m_microphoneId = 0;
    int64_t m_cameraId = 0;
};
