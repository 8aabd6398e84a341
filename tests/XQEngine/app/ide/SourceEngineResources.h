#pragma once

#include "XQEngine/widget/XQEngineResource.h"
#include "tests/support/SandboxScope.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace idetest {

// The engine's resources of the source tree (the scan line's image) as the bundle's Engine.bundle.
inline bool linkEngineResources(const xqtest::SandboxScope& sandbox)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle",
        sandbox.bundlePath() + "/Engine.bundle", error);
    XQEngineResource::resetForTesting();
    return !error;
}

} // namespace idetest
