#pragma once

#include "platform/base/FileUtils.h"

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

    // A path of the entry: a relative one is in `folder` (the profile's).
    static std::string filePath(const std::string& folder, const std::string& path)
    {
        if (path.empty() || path.front() == '/' || folder.empty())
            return path;
        return base::FileUtils::joinPath(folder, path);
    }

private:
    std::string_view m_name;
    std::string* m_error;
};

} // namespace device
