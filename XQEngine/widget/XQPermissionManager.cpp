#include "XQEngine/widget/XQPermissionManager.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SimulatedDevice.h"

#include <algorithm>

using device::PermissionState;
using device::Resource;

XQ_REGISTER_CLASS(XQPermissionManager, XQObject)
{
}

namespace {

device::Permissions& permissions()
{
    return device::SimulatedDevice::shared().permissions();
}

// Allowed unless restricted or denied; `undetermined` when not asked yet.
bool allowedState(Resource resource, bool* undetermined)
{
    PermissionState state = permissions().state(resource);
    if (undetermined)
        *undetermined = state == PermissionState::NotDetermined;
    return state != PermissionState::Restricted && state != PermissionState::Denied;
}

bool granted(PermissionState state)
{
    return state == PermissionState::Authorized || state == PermissionState::Limited;
}

// A resource not allowed answers "refused" at once (the state the completion sees is Denied);
// otherwise the device asks when needed and answers on a later turn.
void requestIfAllowed(Resource resource, bool allowed, std::function<void(PermissionState)> answer)
{
    if (!allowed) {
        answer(PermissionState::Denied);
        return;
    }
    permissions().request(resource, std::move(answer));
}

std::function<void(PermissionState)> limitedAnswer(XQPermissionManager::LimitedCompletion completion)
{
    return [completion = std::move(completion)](PermissionState state) {
        if (completion)
            completion(granted(state), state == PermissionState::Limited);
    };
}

bool arrayContains(const base::Value& array, std::string_view text)
{
    return array.is_array() && std::any_of(array.begin(), array.end(), [text](const base::Value& v) {
        return v.is_string() && v == text;
    });
}

} // namespace

const std::shared_ptr<XQPermissionManager>& XQPermissionManager::sharedManager()
{
    static const std::shared_ptr<XQPermissionManager> shared = std::make_shared<XQPermissionManager>();
    return shared;
}

bool XQPermissionManager::cameraAllowed(bool* undetermined)
{
    return allowedState(Resource::Camera, undetermined);
}

bool XQPermissionManager::photosAllowed(bool* undetermined, bool* limited)
{
    if (limited)
        *limited = permissions().state(Resource::Photos) == PermissionState::Limited;
    return allowedState(Resource::Photos, undetermined);
}

bool XQPermissionManager::photosAddAllowed(bool* undetermined)
{
    return allowedState(Resource::PhotosAdd, undetermined);
}

bool XQPermissionManager::microphoneAllowed(bool* undetermined)
{
    // The record permission knows no restriction: only a refusal forbids it.
    PermissionState state = permissions().state(Resource::Microphone);
    if (undetermined)
        *undetermined = state == PermissionState::NotDetermined;
    return state != PermissionState::Denied;
}

bool XQPermissionManager::contactsAllowed(bool* undetermined)
{
    return allowedState(Resource::Contacts, undetermined);
}

bool XQPermissionManager::locationAllowed(bool* undetermined, bool* reducedAccuracy)
{
    if (reducedAccuracy)
        *reducedAccuracy = permissions().reducedAccuracy();
    return allowedState(Resource::Location, undetermined);
}

bool XQPermissionManager::locationServicesEnabled()
{
    return device::SimulatedDevice::shared().location().servicesEnabled();
}

bool XQPermissionManager::notificationAllowed()
{
    return granted(permissions().state(Resource::Notifications));
}

// The simulated settings grant alert, badge and sound together.
bool XQPermissionManager::notificationAlertAllowed()
{
    return notificationAllowed();
}

bool XQPermissionManager::notificationBadgeAllowed()
{
    return notificationAllowed();
}

bool XQPermissionManager::notificationSoundAllowed()
{
    return notificationAllowed();
}

void XQPermissionManager::notificationAllowed(std::function<void(bool granted, bool undetermined)> completion)
{
    if (!completion)
        return;
    PermissionState state = permissions().state(Resource::Notifications);
    base::post([completion = std::move(completion), state] {
        completion(state != PermissionState::Denied, state == PermissionState::NotDetermined);
    });
}

void XQPermissionManager::requestCameraPermission(GrantedCompletion completion)
{
    requestIfAllowed(Resource::Camera, cameraAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state));
    });
}

void XQPermissionManager::requestPhotosPermission(LimitedCompletion completion)
{
    requestIfAllowed(Resource::Photos, photosAllowed(), limitedAnswer(std::move(completion)));
}

void XQPermissionManager::requestPhotosAddPermission(LimitedCompletion completion)
{
    requestIfAllowed(Resource::PhotosAdd, photosAddAllowed(), limitedAnswer(std::move(completion)));
}

void XQPermissionManager::requestMicrophonePermission(GrantedCompletion completion)
{
    requestIfAllowed(Resource::Microphone, microphoneAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state));
    });
}

void XQPermissionManager::requestContactsPermission(ErrorCompletion completion)
{
    requestIfAllowed(Resource::Contacts, contactsAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state), std::nullopt);
    });
}

void XQPermissionManager::requestLocationPermission(LocationCompletion completion)
{
    const auto& bundle = base::Bundle::main();
    bool always;
    if (arrayContains(bundle.infoValue("UIBackgroundModes"), "location"))
        always = !bundle.infoValue("NSLocationAlwaysUsageDescription").is_null()
            || !bundle.infoValue("NSLocationAlwaysAndWhenInUseUsageDescription").is_null();
    else
        always = bundle.infoValue("NSLocationWhenInUseUsageDescription").is_null();
    requestLocationPermission(std::move(completion), always);
}

void XQPermissionManager::requestLocationPermission(LocationCompletion completion, bool /*always*/)
{
    // The simulated device keeps one location authorization: always and when-in-use ask alike.
    if (!completion)
        completion = [](bool, bool) {};
    bool undetermined = false;
    bool reduced = false;
    if (!locationAllowed(&undetermined, &reduced)) {
        completion(false, false);
        return;
    }
    if (!undetermined) {
        completion(true, reduced);
        return;
    }
    auto& waiting = sharedManager()->m_locationCompletions;
    waiting.push_back(std::move(completion));
    if (waiting.size() > 1)
        return; // the user is being asked already: this request gets the same answer
    // The shared manager is the one that asks (it lives for the whole process).
    permissions().request(
        Resource::Location, [](PermissionState) { sharedManager()->locationAuthorizationChanged(); });
}

void XQPermissionManager::locationAuthorizationChanged()
{
    bool undetermined = false;
    bool reduced = false;
    bool allowed = locationAllowed(&undetermined, &reduced);
    if (undetermined || m_locationCompletions.empty())
        return;
    auto waiting = std::exchange(m_locationCompletions, {});
    for (auto& completion : waiting)
        completion(allowed, reduced);
}

void XQPermissionManager::requestLocationFullAccuracyPermission(
    LocationCompletion completion, const std::string& /*purposeKey*/)
{
    if (!completion)
        return;
    permissions().requestFullAccuracy([completion](bool full) {
        completion(locationAllowed() && !permissions().reducedAccuracy(), !full);
    });
}

void XQPermissionManager::requestNotificationPermission(ErrorCompletion completion)
{
    if (!completion)
        completion = [](bool, std::optional<std::string>) {};
    if (notificationAllowed()) {
        completion(true, std::nullopt);
        return;
    }
    permissions().request(Resource::Notifications,
        [completion](PermissionState state) { completion(granted(state), std::nullopt); });
}
