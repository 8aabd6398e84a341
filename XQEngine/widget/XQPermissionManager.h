#pragma once

#include "XQEngine/runtime/XQObject.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace device {
enum class Resource;
enum class PermissionState;
}

// The process-wide permission states of the device's protected resources (camera, photo library,
// microphone, contacts, location, notifications) and the requests that ask the user. "Allowed" is
// every state but restricted and denied, so a resource never asked about counts as allowed; the
// out flag `undetermined` tells that the user was not asked yet. Every completion runs on the main
// thread, on a later turn unless a request says "at once". Main thread.
class XQPermissionManager : public XQObject {
public:
    using GrantedCompletion = std::function<void(bool granted)>;
    using LimitedCompletion = std::function<void(bool granted, bool limited)>;
    using ErrorCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    using LocationCompletion = std::function<void(bool granted, bool reducedAccuracy)>;

    static const std::shared_ptr<XQPermissionManager>& sharedManager();

    static bool cameraAllowed(bool* undetermined = nullptr);
    static bool photosAllowed(bool* undetermined = nullptr, bool* limited = nullptr);
    static bool photosAddAllowed(bool* undetermined = nullptr);
    static bool microphoneAllowed(bool* undetermined = nullptr);
    static bool contactsAllowed(bool* undetermined = nullptr);
    static bool locationAllowed(bool* undetermined = nullptr, bool* reducedAccuracy = nullptr);
    static bool locationServicesEnabled();
    static bool notificationAllowed();
    static bool notificationAlertAllowed();
    static bool notificationBadgeAllowed();
    static bool notificationSoundAllowed();
    // (granted: not denied, undetermined: not asked yet), on the main thread.
    static void notificationAllowed(std::function<void(bool granted, bool undetermined)> completion);
    static bool bluetoothEnabled() { return false; }
    static bool wifiEnabled() { return false; }

    // A resource not allowed answers false at once; otherwise the user is asked when needed: once
    // per resource, however many requests arrive while the question is open; all of them get its
    // answer (a question that ends undecided answers not granted).
    static void requestCameraPermission(GrantedCompletion completion);
    static void requestPhotosPermission(LimitedCompletion completion);
    static void requestPhotosAddPermission(LimitedCompletion completion);
    static void requestMicrophonePermission(GrantedCompletion completion);
    static void requestContactsPermission(ErrorCompletion completion);

    // Always or when-in-use from the main bundle's information keys.
    void requestLocationPermission(
        LocationCompletion completion, const std::shared_ptr<const void>& owner = {});
    // Not allowed: (false, false) at once; allowed and asked before: (true, reduced) at once;
    // not asked yet: asks the user once and answers every request made meanwhile when the user
    // decided. When the question ends without a decision (dismissed, or dropped by the device),
    // the waiting requests are answered (false, reduced): not granted. A request with an owner is
    // dropped unanswered once its owner is gone or cancelLocationRequests names it.
    void requestLocationPermission(
        LocationCompletion completion, bool always, const std::shared_ptr<const void>& owner = {});
    // The waiting location requests of `owner` (a page's object going away) are dropped: their
    // completions are released, never called.
    void cancelLocationRequests(const std::shared_ptr<const void>& owner);
    // Temporary full accuracy; answers (granted, reduced accuracy) in every case, also when the
    // user refuses (reduced stays true).
    void requestLocationFullAccuracyPermission(LocationCompletion completion, const std::string& purposeKey);
    // Allowed already: (true, none) at once; otherwise asks for alert, badge and sound.
    void requestNotificationPermission(ErrorCompletion completion);

    // Location requests waiting for the user (tests).
    size_t pendingLocationRequests() const { return m_locationCompletions.size(); }
    // Requests of `resource` (not location) waiting for the open question (tests).
    size_t pendingRequests(device::Resource resource) const;

private:
    struct WaitingLocationRequest {
        LocationCompletion completion;
        std::weak_ptr<const void> owner;
        bool owned = false;
    };
    struct LocationQuestion;
    struct ResourceQuestion;
    using StateCompletion = std::function<void(device::PermissionState)>;

    static void requestShared(device::Resource resource, bool allowed, StateCompletion completion);
    void resourceQuestionEnded(device::Resource resource, device::PermissionState state);

    void locationQuestionEnded();
    void dropGoneLocationRequests();

    std::vector<WaitingLocationRequest> m_locationCompletions;
    // The user is being asked (one question serves every waiting request).
    bool m_askingLocation = false;
    // Per resource, the requests waiting for its open question (present while one is open).
    std::map<device::Resource, std::vector<StateCompletion>> m_waiting;
};
