/*
 * Reads the alternate icon names from the bundle's information and records which one is selected.
 * The names are read afresh for each change, and the selection changes before the call returns;
 * only the report to the caller is posted to the main run loop.
 */
#include "platform/device/AppIcon.h"

#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"

#include <algorithm>

namespace device {

std::vector<std::string> AppIcon::alternateIconNames()
{
    std::vector<std::string> names;
    base::Value icons = base::Bundle::main().infoValue("CFBundleIcons");
    if (!icons.is_object())
        return names;
    auto alternates = icons.find("CFBundleAlternateIcons");
    if (alternates == icons.end() || !alternates->is_object())
        return names;
    for (const auto& [name, description] : alternates->items())
        names.push_back(name);
    return names;
}

void AppIcon::setAlternateIconName(
    std::optional<std::string> name, std::function<void(std::optional<std::string> error)> completion)
{
    std::optional<std::string> error;
    if (name) {
        auto names = alternateIconNames();
        if (std::find(names.begin(), names.end(), *name) == names.end())
            error = "The bundle declares no alternate icon named " + *name;
    }
    // None skips the name check, so going back to the primary icon cannot fail.
    if (!error)
        m_alternate = std::move(name);
    if (completion)
        base::RunLoop::main().post([completion = std::move(completion), error] { completion(error); });
}

} // namespace device
