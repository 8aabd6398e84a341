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

// The one question to the user that the waiting requests of a resource share; like the location
// question, its end is reported exactly once, also when the device drops it unanswered.
struct XQPermissionManager::ResourceQuestion {
    Resource resource;
    bool ended = false;
    ~ResourceQuestion()
    {
        if (!ended) {
            base::post([resource = resource] {
                sharedManager()->resourceQuestionEnded(resource, PermissionState::NotDetermined);
            });
        }
    }
};

// A resource not allowed answers "refused" at once (the state the completion sees is Denied). One
// not asked yet is asked once: requests made while the question is open wait for its answer.
// Otherwise the device answers its state on a later turn.
void XQPermissionManager::requestShared(Resource resource, bool allowed, StateCompletion completion)
{
    if (!completion)
        completion = [](PermissionState) {};
    if (!allowed) {
        completion(PermissionState::Denied);
        return;
    }
    auto& manager = *sharedManager();
    auto open = manager.m_waiting.find(resource);
    if (open != manager.m_waiting.end()) {
        open->second.push_back(std::move(completion));
        return;
    }
    if (permissions().state(resource) != PermissionState::NotDetermined) {
        permissions().request(resource, std::move(completion));
        return;
    }
    manager.m_waiting[resource].push_back(std::move(completion));
    auto question = std::make_shared<ResourceQuestion>();
    question->resource = resource;
    permissions().request(resource, [question](PermissionState state) {
        question->ended = true;
        sharedManager()->resourceQuestionEnded(question->resource, state);
    });
}

void XQPermissionManager::resourceQuestionEnded(Resource resource, PermissionState state)
{
    auto open = m_waiting.find(resource);
    if (open == m_waiting.end())
        return;
    auto waiting = std::move(open->second);
    m_waiting.erase(open);
    for (auto& completion : waiting)
        completion(state);
}

size_t XQPermissionManager::pendingRequests(Resource resource) const
{
    auto open = m_waiting.find(resource);
    return open == m_waiting.end() ? 0 : open->second.size();
}

void XQPermissionManager::requestCameraPermission(GrantedCompletion completion)
{
    requestShared(Resource::Camera, cameraAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state));
    });
}

void XQPermissionManager::requestPhotosPermission(LimitedCompletion completion)
{
    requestShared(Resource::Photos, photosAllowed(), limitedAnswer(std::move(completion)));
}

void XQPermissionManager::requestPhotosAddPermission(LimitedCompletion completion)
{
    requestShared(Resource::PhotosAdd, photosAddAllowed(), limitedAnswer(std::move(completion)));
}

void XQPermissionManager::requestMicrophonePermission(GrantedCompletion completion)
{
    requestShared(Resource::Microphone, microphoneAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state));
    });
}

void XQPermissionManager::requestContactsPermission(ErrorCompletion completion)
{
    requestShared(Resource::Contacts, contactsAllowed(), [completion](PermissionState state) {
        if (completion)
            completion(granted(state), std::nullopt);
    });
}

void XQPermissionManager::requestLocationPermission(
    LocationCompletion completion, const std::shared_ptr<const void>& owner)
{
    const auto& bundle = base::Bundle::main();
    bool always;
    if (arrayContains(bundle.infoValue("UIBackgroundModes"), "location"))
        always = !bundle.infoValue("NSLocationAlwaysUsageDescription").is_null()
            || !bundle.infoValue("NSLocationAlwaysAndWhenInUseUsageDescription").is_null();
    else
        always = bundle.infoValue("NSLocationWhenInUseUsageDescription").is_null();
    requestLocationPermission(std::move(completion), always, owner);
}

// The one question to the user that the waiting location requests share. Its end is reported
// exactly once: when the device answers, or when the device drops the question unanswered (the
// last copy of the device's completion goes away without having run).
struct XQPermissionManager::LocationQuestion {
    bool ended = false;
    ~LocationQuestion()
    {
        if (!ended)
            base::post([] { sharedManager()->locationQuestionEnded(); });
    }
};

void XQPermissionManager::requestLocationPermission(
    LocationCompletion completion, bool /*always*/, const std::shared_ptr<const void>& owner)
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
    // The shared manager keeps the waiting requests and asks (it lives for the whole process).
    auto& manager = *sharedManager();
    manager.dropGoneLocationRequests();
    manager.m_locationCompletions.push_back({ std::move(completion), owner, owner != nullptr });
    if (manager.m_askingLocation)
        return; // the user is being asked already: this request gets the same answer
    manager.m_askingLocation = true;
    permissions().request(
        Resource::Location, [question = std::make_shared<LocationQuestion>()](PermissionState) {
            question->ended = true;
            sharedManager()->locationQuestionEnded();
        });
}

void XQPermissionManager::locationQuestionEnded()
{
    m_askingLocation = false;
    dropGoneLocationRequests();
    bool undetermined = false;
    bool reduced = false;
    bool allowed = locationAllowed(&undetermined, &reduced);
    // A question that ended without a decision grants nothing; a later request asks again.
    bool granted = allowed && !undetermined;
    auto waiting = std::exchange(m_locationCompletions, {});
    for (auto& request : waiting)
        request.completion(granted, reduced);
}

void XQPermissionManager::dropGoneLocationRequests()
{
    std::erase_if(m_locationCompletions,
        [](const WaitingLocationRequest& request) { return request.owned && request.owner.expired(); });
}

void XQPermissionManager::cancelLocationRequests(const std::shared_ptr<const void>& owner)
{
    if (!owner)
        return;
    // The dropped completions are released only once the list is whole again: their captures may
    // hold what other requests' owners are.
    std::vector<WaitingLocationRequest> kept;
    std::vector<WaitingLocationRequest> dropped;
    for (auto& request : std::exchange(m_locationCompletions, {})) {
        bool gone = request.owned && (request.owner.expired() || request.owner.lock() == owner);
        (gone ? dropped : kept).push_back(std::move(request));
    }
    m_locationCompletions = std::move(kept);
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
    requestShared(Resource::Notifications, true,
        [completion](PermissionState state) { completion(granted(state), std::nullopt); });
}
