/*
 * Applies a device profile's camera entry to the current settings, one key at a time, without
 * reporting bad entries.
 */
#include "platform/device/Camera.h"

namespace device {

void Camera::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    // The type check precedes get, so "front": 1 leaves the field as it was.
    auto flag = [&json](const char* key, bool& field) {
        if (auto found = json.find(key); found != json.end() && found->is_boolean())
            field = found->get<bool>();
    };
    auto text = [&json](const char* key, std::string& field) {
        if (auto found = json.find(key); found != json.end() && found->is_string())
            field = found->get<std::string>();
    };
    flag("available", m_available);
    flag("front", m_front);
    text("feed", m_feedFile);
    text("picture", m_pictureFile);
    text("movie", m_movieFile);
}

} // namespace device
