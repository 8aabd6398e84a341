#pragma once

// What the tab layout suites share: an engine bundle holding both the build's page scripts and
// the engine's images (the back arrow, the close button).

#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "tests/support/SandboxScope.h"

#include <filesystem>
#include <string>

namespace tabstest {

// The sandbox bundle's Engine.bundle: links to every file of the source bundle and of the build's
// scripts. Answers whether it was made.
inline bool installEngineBundle(const xqtest::SandboxScope& sandbox)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path bundle = fs::path(sandbox.bundlePath()) / "Engine.bundle";
    fs::create_directories(bundle, error);
    for (const std::string& source : { std::string(XQ_SOURCE_DIR) + "/resources/Engine.bundle",
             std::string(XQ_BINARY_DIR) + "/Engine.bundle" }) {
        if (!fs::is_directory(source))
            continue;
        for (const auto& entry : fs::directory_iterator(source)) {
            fs::path link = bundle / entry.path().filename();
            fs::remove(link, error);
            fs::create_symlink(entry.path(), link, error);
        }
    }
    XQEngineResource::resetForTesting();
    return fs::exists(bundle / "back.png");
}

} // namespace tabstest
