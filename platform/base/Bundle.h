#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace base {

// An application or resource bundle: a directory whose information keys are in "Info.json" (a
// JSON object). The main bundle holds widget/, module.json and Engine.bundle/ besides; it is the
// program's directory until setMainBundlePath() names another (at start-up, or in tests).
class Bundle {
public:
    static Bundle& main();
    // Reads the new bundle's Info.json. References taken from main() earlier stay valid, but
    // strings they returned by reference change: set the bundle before anyone reads it.
    static void setMainBundlePath(const std::string& path);

    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return m_path; }

    // The information keys: an object, empty when Info.json is missing or not a JSON object.
    const Value& infoDictionary() const { return m_info; }
    Value infoValue(std::string_view key) const; // null when absent
    // "CFBundleIdentifier"; empty when absent or not text.
    std::string bundleIdentifier() const;

    // The path of `name` (+ "." + `type`) in `directory` of the bundle, when it exists. Names
    // and directories that would lead out of the bundle find nothing.
    std::optional<std::string> pathForResource(
        std::string_view name, std::string_view type = {}, std::string_view directory = {}) const;

private:
    std::string m_path;
    Value m_info;
};

} // namespace base
