#include "platform/device/PrivacyDetails.h"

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
    case PermissionState::Denied:
    case PermissionState::Limited:
        break;
    }
    return { false, "denied" };
}

void PrivacyDetails::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    if (auto scope = json.find("locationScope"); scope != json.end() && scope->is_string()) {
        if (*scope == "always")
            m_locationScope = LocationScope::Always;
        else if (*scope == "whenInUse")
            m_locationScope = LocationScope::WhenInUse;
    }
    if (auto types = json.find("notificationTypes"); types != json.end() && types->is_number_unsigned())
        setNotificationTypes(types->get<unsigned>());
}

void PrivacyDetails::reset()
{
    *this = PrivacyDetails();
}

} // namespace device
