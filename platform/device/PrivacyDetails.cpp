/*
 * Gives permission states the words pages read, and reads the user's finer privacy choices from
 * the device profile. load() works on local copies and stores them only after both keys have
 * passed, so a failure leaves the object as it was.
 */
#include "platform/device/PrivacyDetails.h"

#include "platform/base/Numbers.h"
#include "platform/device/ProfileEntry.h"

#include <cmath>

namespace device {

AuthorizationWord authorizationWord(PermissionState state)
{
    switch (state) {
    case PermissionState::NotDetermined:
        return { true, "notDetermined" };
    case PermissionState::Restricted:
        return { false, "restricted" };
    case PermissionState::Authorized:
        return { true, "authorized" };
    // Limited access reads as "denied" too, with a false status.
    case PermissionState::Denied:
    case PermissionState::Limited:
        break;
    }
    return { false, "denied" };
}

bool PrivacyDetails::load(const base::Value& json, std::string* error)
{
    ProfileEntry profileEntry("privacy", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    // A null entry counts as nothing to load, not as an error.
    if (json.is_null())
        return true;
    if (!json.is_object())
        return fail("not an object");
    // Starts from the present value, so an absent key stores it back unchanged.
    LocationScope scope = m_locationScope;
    if (auto found = json.find("locationScope"); found != json.end()) {
        if (*found == "always")
            scope = LocationScope::Always;
        else if (*found == "whenInUse")
            scope = LocationScope::WhenInUse;
        else
            return fail("\"locationScope\" is neither whenInUse nor always");
    }
    unsigned types = m_notificationTypes;
    if (auto found = json.find("notificationTypes"); found != json.end()) {
        auto number
            = found->is_number() ? base::boundedNumber(*found, base::NumberKind::Quantity) : std::nullopt;
        // 2.5 fails the floor test and 8 the range; 5 passes, as badge (1) plus alert (4).
        if (!number || *number != std::floor(*number) || *number < 0 || *number > 7)
            return fail("\"notificationTypes\" is not a whole number from 0 to 7");
        types = base::boundedInteger<unsigned>(*number, 0, 7);
    }
    m_locationScope = scope;
    setNotificationTypes(types);
    return true;
}

void PrivacyDetails::reset()
{
    *this = PrivacyDetails();
}

} // namespace device
