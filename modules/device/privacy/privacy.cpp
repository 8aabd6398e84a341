/*
 * Reads one authorisation state from the simulated device per operation, turns it into a flag with
 * a word and sends the pair to the page. Apart from the microphone, an operation does this before
 * it returns: it stores the callback id, maps the state through answerFor or locationAnswerFor and
 * passes the result to answer. Bluetooth has a state type of its own and is converted first. The
 * microphone goes through a permission request instead, so its answer is sent from the request's
 * handler.
 */
#include "modules/device/privacy/privacy.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/device/SimulatedDevice.h"

XQ_REGISTER_CLASS(privacy, XQModule)
{
    cls.instanceMethod("location:", &privacy::location);
    cls.instanceMethod("contacts:", &privacy::contacts);
    cls.instanceMethod("calendars:", &privacy::calendars);
    cls.instanceMethod("reminders:", &privacy::reminders);
    cls.instanceMethod("photos:", &privacy::photos);
    cls.instanceMethod("bluetooth:", &privacy::bluetooth);
    cls.instanceMethod("camera:", &privacy::camera);
    cls.instanceMethod("microphone:", &privacy::microphone);
}

namespace {

using device::PermissionState;

device::SimulatedDevice& simulatedDevice()
{
    return device::SimulatedDevice::shared();
}

// A call without a "cbId" gets -1 as its id.
int64_t callbackIdOf(const base::Value& param)
{
    return integerValueForKey(param, "cbId", -1);
}

// Maps Bluetooth's own states onto the shared ones so that answerFor can word them. Denied leaves
// the switch and shares the last return with a value outside the enumerators. Without a default
// label, a compiler can warn when a new enumerator is not handled here.
PermissionState stateOf(device::BluetoothAuthorization authorization)
{
    switch (authorization) {
    case device::BluetoothAuthorization::NotDetermined:
        return PermissionState::NotDetermined;
    case device::BluetoothAuthorization::Restricted:
        return PermissionState::Restricted;
    case device::BluetoothAuthorization::Authorized:
        return PermissionState::Authorized;
    case device::BluetoothAuthorization::Denied:
        break;
    }
    return PermissionState::Denied;
}

} // namespace

// Answer holds only a pointer to the word, so the text must stay alive until answer has built its
// value from it.
privacy::Answer privacy::answerFor(PermissionState state)
{
    auto word = device::authorizationWord(state);
    return { word.status, word.details };
}

// The scope counts only once access is authorised; for another state, always is ignored and the
// plain word is used.
privacy::Answer privacy::locationAnswerFor(PermissionState state, bool always)
{
    if (state == PermissionState::Authorized)
        return always ? Answer { true, "authorizedAlways" } : Answer { true, "whenInUse" };
    return answerFor(state);
}

void privacy::answer(int64_t cbId, Answer answer)
{
    sendResultEventWithCallbackId(cbId,
        base::Value { { "status", answer.status }, { "details", answer.details } }, std::nullopt, false);
}

void privacy::location(const base::Value& param)
{
    m_locationId = callbackIdOf(param);
    auto& device = simulatedDevice();
    bool always = device.privacyDetails().locationScope() == device::PrivacyDetails::LocationScope::Always;
    answer(m_locationId, locationAnswerFor(device.permissions().state(device::Resource::Location), always));
}

void privacy::contacts(const base::Value& param)
{
    m_contactsId = callbackIdOf(param);
    answer(m_contactsId, answerFor(simulatedDevice().permissions().state(device::Resource::Contacts)));
}

void privacy::calendars(const base::Value& param)
{
    m_calendarsId = callbackIdOf(param);
    auto& calendar = simulatedDevice().calendar();
    // The calendar store is asked per entity, so events and reminders can have different states.
    answer(m_calendarsId, answerFor(calendar.authorizationStatus(device::CalendarStore::Entity::Event)));
}

void privacy::reminders(const base::Value& param)
{
    m_remindersId = callbackIdOf(param);
    auto& calendar = simulatedDevice().calendar();
    answer(m_remindersId, answerFor(calendar.authorizationStatus(device::CalendarStore::Entity::Reminder)));
}

void privacy::photos(const base::Value& param)
{
    m_photosId = callbackIdOf(param);
    answer(m_photosId, answerFor(simulatedDevice().permissions().state(device::Resource::Photos)));
}

void privacy::bluetooth(const base::Value& param)
{
    m_bluetoothId = callbackIdOf(param);
    answer(m_bluetoothId, answerFor(stateOf(simulatedDevice().bluetooth().authorization())));
}

void privacy::camera(const base::Value& param)
{
    m_cameraId = callbackIdOf(param);
    answer(m_cameraId, answerFor(simulatedDevice().permissions().state(device::Resource::Camera)));
}

void privacy::microphone(const base::Value& param)
{
    // Stored before the request is made, because the handler reads the member and not a captured
    // copy.
    m_microphoneId = callbackIdOf(param);
    // The handler holds the module weakly, so a request that is still open does not keep it alive.
    // If the module is gone when the decision comes, nothing is sent.
    std::weak_ptr<XQModule> weak = weak_from_this();
    simulatedDevice().permissions().request(device::Resource::Microphone, [weak](PermissionState state) {
        auto self = std::static_pointer_cast<privacy>(weak.lock());
        if (!self)
            return;
        // The id of the latest call when the answer comes: a second call made while the user
        // decides receives both answers.
        self->sendResultEventWithCallbackId(self->m_microphoneId,
            base::Value { { "status", state == PermissionState::Authorized } }, std::nullopt, false);
    });
}
