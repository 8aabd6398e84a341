#pragma once

#include "platform/base/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// The protected resources of the simulated device.
enum class Resource { Camera, Photos, PhotosAdd, Microphone, Contacts, Location, Notifications };

// What the device reports for a resource: the user was not asked yet, a policy forbids it, the
// user refused, the user allowed it, or allowed a part (a limited photo library).
enum class PermissionState { NotDetermined, Restricted, Denied, Authorized, Limited };

// How the simulated user answers when asked: grant, refuse, grant a part, or not yet (the request
// waits until answerPending()).
enum class ScriptedAnswer { Grant, Deny, Limit, Hold };

std::optional<Resource> resourceNamed(std::string_view name);
const char* resourceName(Resource resource);
std::optional<PermissionState> permissionStateNamed(std::string_view name);
const char* permissionStateName(PermissionState state);
std::optional<ScriptedAnswer> scriptedAnswerNamed(std::string_view name);

// Permission states per resource with the answers the simulated user gives. A request of a
// resource not determined yet asks the user (the scripted answer, default Grant) and records the
// outcome; any other request answers the current state. Answers always arrive on a later turn of
// the main run loop, never inside request(). Main thread.
class Permissions {
public:
    using Completion = std::function<void(PermissionState)>;

    PermissionState state(Resource resource) const;
    void setState(Resource resource, PermissionState state);
    // The location's accuracy authorization: reduced ("approximate") or full.
    bool reducedAccuracy() const { return m_reducedAccuracy; }
    void setReducedAccuracy(bool reduced) { m_reducedAccuracy = reduced; }

    void setScriptedAnswer(Resource resource, ScriptedAnswer answer);
    ScriptedAnswer scriptedAnswer(Resource resource) const;
    // The answer to a temporary full-accuracy request: whether the user allows it (default true).
    void setFullAccuracyAnswer(ScriptedAnswer answer) { m_fullAccuracyAnswer = answer; }

    void request(Resource resource, Completion completion);
    // Temporary full accuracy for location; answers whether accuracy is now full.
    void requestFullAccuracy(std::function<void(bool full)> completion);

    // Requests that wait for the user (ScriptedAnswer::Hold), per resource.
    size_t pendingCount(Resource resource) const;
    // The user answers every waiting request of `resource`.
    void answerPending(Resource resource, ScriptedAnswer answer);
    // How often each resource asked the user (tests).
    int askedCount(Resource resource) const;

    // {"camera": "denied", ...} states, {"answers": {...}} and "reducedAccuracy"; unknown names
    // and values are skipped.
    void load(const base::Value& json);
    void reset();

private:
    PermissionState resolve(Resource resource, ScriptedAnswer answer);

    std::map<Resource, PermissionState> m_states;
    std::map<Resource, ScriptedAnswer> m_answers;
    std::map<Resource, std::vector<Completion>> m_pending;
    std::map<Resource, int> m_asked;
    bool m_reducedAccuracy = false;
    ScriptedAnswer m_fullAccuracyAnswer = ScriptedAnswer::Grant;
};

} // namespace device
