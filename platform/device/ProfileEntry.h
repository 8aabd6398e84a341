#pragma once

#include <string>
#include <string_view>

namespace device {

// An entry of the device profile's "device" object as a store's load() reads it: a failure names
// the entry ("\"music\": song 2: no file ...").
class ProfileEntry {
public:
    ProfileEntry(std::string_view name, std::string* error)
        : m_name(name)
        , m_error(error)
    {
    }

    // Puts the message, after the entry's name, in the error; answers false.
    bool fail(std::string_view message) const
    {
        if (m_error)
            *m_error = "\"" + std::string(m_name) + "\": " + std::string(message);
        return false;
    }

private:
    std::string_view m_name;
    std::string* m_error;
};

} // namespace device
