#pragma once

// What the native page benchmarks share: a throw-away sandbox and bundle holding the engine
// scripts of the build tree (the framework script and the default sheet) and a widget whose start
// page is "index.qnt".

#include "bench/BenchSupport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace bench {

// Made once per process; none when the scripts folder (XQ_ENGINE_SCRIPTS_DIR) lacks the framework.
inline std::shared_ptr<XQWidget> nativeBenchWidget(const std::string& scriptsFolder)
{
    static std::shared_ptr<XQWidget> widget = [&]() -> std::shared_ptr<XQWidget> {
        if (!std::filesystem::exists(scriptsFolder + "/native/ovz.min.js"))
            return nullptr;
        return makeBenchWidget(scriptsFolder,
            { "com.xq.bench", "A0000000000044", "index.qnt", std::nullopt, std::nullopt, false });
    }();
    return widget;
}

} // namespace bench
