/*
 * Finds the engine's bundled files and keeps what was read from them in one process-wide manager:
 * a single framework text and a map of parsed style sheets by path, both guarded by m_mutex.
 * defaultManager builds the manager on first use and subscribes it to the reboot event, which
 * empties the sheets but leaves the framework text.
 */
#include "native/core/QNTFileManager.h"

#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"

XQ_REGISTER_CLASS(QNTFileManager, XQObject)
{
    cls.instanceMethod("willRebootApp", [](QNTFileManager& self) { self.willRebootApp(); });
}

std::shared_ptr<QNTFileManager> QNTFileManager::defaultManager()
{
    static std::shared_ptr<QNTFileManager> manager = [] {
        auto made = std::make_shared<QNTFileManager>();
        KIVEventCenter::defaultCenter()->addEventListener(made, "willRebootApp", "willRebootApp");
        return made;
    }();
    return manager;
}

std::string QNTFileManager::filePathInResourceBundle(std::string_view name)
{
    return base::FileUtils::joinPath(XQEngineResource::nativeEngineBundlePath(), name);
}

std::string QNTFileManager::jsFrameworkPath()
{
    return filePathInResourceBundle("ovz.min.js");
}

std::optional<std::string> QNTFileManager::builtInFramework()
{
    std::lock_guard lock(m_mutex);
    if (m_framework)
        return m_framework;
    // Counts attempts, failed ones too: a read that gives no text leaves m_framework empty, so the
    // next call reads again.
    ++m_frameworkReads;
    m_framework = XQEngineResource::frameworkScriptAtPath(jsFrameworkPath());
    return m_framework;
}

std::optional<base::Value> QNTFileManager::cssFromFile(const std::string& path)
{
    {
        // Held for the lookup only, so a slow read does not block other callers; two that miss
        // together both parse, and the later store wins.
        std::lock_guard lock(m_mutex);
        if (auto found = m_cssStore.find(path); found != m_cssStore.end())
            return found->second;
    }
    auto text = base::FileUtils::readText(path);
    if (!text)
        return std::nullopt;
    auto parsed = xq_JSONObject(*text);
    if (!parsed)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    m_cssStore[path] = *parsed;
    return parsed;
}

void QNTFileManager::willRebootApp()
{
    std::lock_guard lock(m_mutex);
    m_cssStore.clear();
}

void QNTFileManager::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_cssStore.clear();
    m_framework.reset();
    m_frameworkReads = 0;
}
