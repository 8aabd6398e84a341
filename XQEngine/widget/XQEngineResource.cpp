/*
 * Finds the engine's files in the main bundle, deciphers its framework scripts and looks up its
 * localised messages. Paths are worked out per call, while the opened bundle and the parsed
 * message tables are kept, each behind its own mutex. A message lookup runs from the preferred
 * language to a table path in the kept bundle, then to the cached table and its entry.
 */
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex& bundleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Use only with bundleMutex() held. It is null until engineBundle() first opens the bundle, and
// again after resetForTesting().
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

std::string XQEngineResource::engineBundlePath()
{
    std::string nested = inMainBundle("xq/Engine.bundle");
    return base::FileUtils::isDirectory(nested) ? nested : inMainBundle("Engine.bundle");
}

const base::Bundle& XQEngineResource::engineBundle()
{
    std::lock_guard lock(bundleMutex());
    auto& bundle = keptBundle();
    if (!bundle)
        bundle = std::make_shared<const base::Bundle>(engineBundlePath());
    // The reference outlives the lock. It stays valid because a bundle replaced later is moved to
    // the retired list, not destroyed.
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

std::string XQEngineResource::localizedStringsTablePath(std::string_view language)
{
    // "en" gives "en.lproj/EngineLocalizable.json" under the kept bundle's path, which is not
    // decided anew as engineBundlePath() is.
    std::string table(language);
    table += ".lproj/EngineLocalizable.json";
    return base::FileUtils::joinPath(engineBundle().bundlePath(), table);
}

std::optional<std::string> XQEngineResource::frameworkScriptAtPath(const std::string& path)
{
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return std::nullopt;
    // Nothing is cached here: each call reads and deciphers the file again.
    return XQRC4::RC4(std::move(bytes), XQPrivacy::getFrameworkKey());
}

void XQEngineResource::resetForTesting()
{
    std::lock_guard lock(bundleMutex());
    // Bundles handed out stay alive: callers may still hold references to them.
    static std::vector<std::shared_ptr<const base::Bundle>> retired;
    // Moving from the shared pointer leaves it null, which is what makes the next engineBundle()
    // open a new one.
    if (keptBundle())
        retired.push_back(std::move(keptBundle()));
}

namespace {

// The language whose table the engine reads: its messages exist in Chinese and English.
std::string localizationLanguage()
{
    auto languages = base::Locale::preferredLanguages();
    // Only the first preferred language counts: "zh-Hant" first selects "zh-Hans", but "fr"
    // followed by "zh-Hans" selects "en".
    if (!languages.empty() && languages.front().starts_with("zh"))
        return "zh-Hans";
    return "en";
}

// Tables by file path, read once each; a missing or broken table is remembered as empty.
std::shared_ptr<const base::Value> localizationTable(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const base::Value>> tables;
    // Held through reading and parsing, so two threads asking for the same path cannot both load
    // it.
    std::lock_guard lock(mutex);
    // A new path gets a null pointer here. Null means not yet read, whereas a failed read leaves a
    // non-null empty object and is not tried again.
    auto& table = tables[path];
    if (!table) {
        base::Value parsed = base::Value::object();
        if (auto text = base::FileUtils::readText(path)) {
            base::Value value = base::parseJSON(*text);
            if (value.is_object())
                parsed = std::move(value);
        }
        table = std::make_shared<const base::Value>(std::move(parsed));
    }
    return table;
}

} // namespace

std::string engineLocalizedString(std::string_view key)
{
    // The table of the engine bundle that XQEngineResource keeps.
    auto table = localizationTable(XQEngineResource::localizedStringsTablePath(localizationLanguage()));
    auto entry = table->find(key);
    // An entry that is not text counts as missing, so the conversion below cannot fail on its
    // type.
    if (entry != table->end() && entry->is_string())
        return entry->get<std::string>();
    return std::string(key);
}
