#pragma once

// What the native page benchmarks share: a throw-away sandbox and bundle holding the engine
// scripts of the build tree (the framework script and the default sheet) and a widget whose start
// page is "index.qnt".

#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"

#include <cstdlib>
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
        char pattern[] = "/tmp/xq-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return nullptr;
        std::string root = pattern;
        base::Sandbox::setRoot(root + "/sandbox");
        std::string bundle = root + "/bundle";
        base::FileUtils::createDirectory(bundle + "/widget");
        base::FileUtils::writeAtomically(
            bundle + "/Info.json", std::string_view(R"({"CFBundleIdentifier": "com.xq.bench"})"));
        base::FileUtils::writeAtomically(bundle + "/widget/config.xml",
            std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A0000000000044\" "
                             "version=\"1.0\"><name>Bench</name><content src=\"index.qnt\"/></widget>\n"));
        std::filesystem::create_directory_symlink(scriptsFolder, bundle + "/Engine.bundle");
        base::Bundle::setMainBundlePath(bundle);
        XQEngineResource::resetForTesting();
        return XQWidget::initWithConfigPath(bundle + "/widget/config.xml");
    }();
    return widget;
}

} // namespace bench
