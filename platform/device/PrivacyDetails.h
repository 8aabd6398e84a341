#pragma once

#include "platform/base/Value.h"
#include "platform/device/Permissions.h"

#include <cstdint>
#include <string>

namespace device {

// The words in which pages read an authorisation state, and whether the state still lets the
// application go on (not asked yet, or authorised): "notDetermined", "restricted",
// "authorized", and "denied" for every other state.
struct AuthorizationWord {
    bool status;
    const char* details;
};
AuthorizationWord authorizationWord(PermissionState state);

// What the user allowed beyond the yes or no of Permissions: whether an authorised location is
// allowed always or only while the application is in use, and which kinds of notifications an
// authorised application may show. Main thread.
class PrivacyDetails {
public:
    enum class LocationScope { WhenInUse, Always };

    // Bits of the user-notification types.
    static constexpr unsigned NotificationBadge = 1;
    static constexpr unsigned NotificationSound = 2;
    static constexpr unsigned NotificationAlert = 4;

    LocationScope locationScope() const { return m_locationScope; }
    void setLocationScope(LocationScope scope) { m_locationScope = scope; }
    // The kinds allowed once notifications are authorised (all three by default).
    unsigned notificationTypes() const { return m_notificationTypes; }
    void setNotificationTypes(unsigned types) { m_notificationTypes = types & 7u; }
    // The kinds the application may show with its notifications in that state: none unless
    // authorised.
    unsigned allowedNotificationTypes(PermissionState notifications) const
    {
        return notifications == PermissionState::Authorized ? m_notificationTypes : 0;
    }

    // The device profile's "privacy" entry: {"locationScope": "whenInUse" | "always",
    // "notificationTypes": 0..7 (badge 1 + sound 2 + alert 4)}; absent keys keep their value, other
    // keys are skipped. False with a message in `error`, changing nothing, for a value out of these.
    bool load(const base::Value& json, std::string* error = nullptr);
    void reset();

private:
    LocationScope m_locationScope = LocationScope::WhenInUse;
    unsigned m_notificationTypes = NotificationBadge | NotificationSound | NotificationAlert;
};

} // namespace device
