#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The application's home-screen icon: the primary one or an alternate icon that the bundle
// declares in Info.json ("CFBundleIcons": {"CFBundleAlternateIcons": {"<name>": {...}}}).
// Main thread.
class AppIcon {
public:
    // The alternate icon names of the main bundle.
    static std::vector<std::string> alternateIconNames();
    static bool supportsAlternateIcons() { return !alternateIconNames().empty(); }

    // None: the primary icon.
    const std::optional<std::string>& alternateIconName() const { return m_alternate; }
    // Changes the icon; the completion (on a later turn) gets an error text for a name the bundle
    // does not declare, which leaves the icon as it was.
    void setAlternateIconName(std::optional<std::string> name,
        std::function<void(std::optional<std::string> error)> completion = {});

    void reset() { m_alternate.reset(); }

private:
    std::optional<std::string> m_alternate;
};

} // namespace device
