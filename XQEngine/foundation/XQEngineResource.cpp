/*
 * Finds the engine's resource files inside the main bundle and loads its framework scripts. Paths
 * are looked up on disk at each call, with a copy under "xq/" taking precedence, while the bundle
 * object is built once and kept. That object is shared by all callers behind one mutex, and the
 * localized tables are located through it.
 */
#include "XQEngine/foundation/XQEngineResource.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/foundation/XQPathResolver.h"
#include "XQEngine/foundation/XQPrivacy.h"
#include "platform/base/FileUtils.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex& bundleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The slot itself is returned by reference, so callers must hold bundleMutex while they use it.
std::shared_ptr<const base::Bundle>& keptBundle()
{
    static std::shared_ptr<const base::Bundle> bundle;
    return bundle;
}

std::string inMainBundle(std::string_view component)
{
    return XQPathResolver::filePathInBundle(component);
}

} // namespace

// The fallback path is returned without a check, so the result may name a directory that does not
// exist.
std::string XQEngineResource::engineBundlePath()
{
    std::string nested = inMainBundle("xq/Engine.bundle");
    return base::FileUtils::isDirectory(nested) ? nested : inMainBundle("Engine.bundle");
}

// The path is settled at the first call. The reference stays valid after the lock is released,
// because a reset retires the bundle and does not destroy it.
const base::Bundle& XQEngineResource::engineBundle()
{
    std::lock_guard lock(bundleMutex());
    auto& bundle = keptBundle();
    if (!bundle)
        bundle = std::make_shared<const base::Bundle>(engineBundlePath());
    return *bundle;
}

std::string XQEngineResource::filePathInEngineBundle(std::string_view fileName)
{
    return base::FileUtils::joinPath(engineBundlePath(), fileName);
}

std::string XQEngineResource::nativeEngineBundlePath()
{
    return filePathInEngineBundle("native");
}

std::string XQEngineResource::moduleJsonPath()
{
    std::string nested = inMainBundle("xq/module.json");
    return base::FileUtils::exists(nested) ? nested : inMainBundle("module.json");
}

// "en" gives "en.lproj/EngineLocalizable.json" in the kept bundle; the table's existence is not
// checked.
std::string XQEngineResource::localizedStringsTablePath(std::string_view language)
{
    std::string table(language);
    table += ".lproj/EngineLocalizable.json";
    return base::FileUtils::joinPath(engineBundle().bundlePath(), table);
}

// The file holds RC4 output, and running the same cipher again with the framework key restores the
// text. An unreadable file gives nothing.
std::optional<std::string> XQEngineResource::frameworkScriptAtPath(const std::string& path)
{
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return std::nullopt;
    return XQRC4::RC4(std::move(bytes), XQPrivacy::getFrameworkKey());
}

void XQEngineResource::resetForTesting()
{
    std::lock_guard lock(bundleMutex());
    // Bundles handed out stay alive: callers may still hold references to them.
    static std::vector<std::shared_ptr<const base::Bundle>> retired;
    // Moving out empties the slot, which makes the next engineBundle() build a new one.
    if (keptBundle())
        retired.push_back(std::move(keptBundle()));
}
