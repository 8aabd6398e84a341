/*
 * Builds the native-module registry in one pass and then answers lookups from it. Registrations
 * collect in a process-wide list; the constructor copies that list, appends the entries of the
 * module list file, derives a description per page name by inspecting each class's methods, and
 * finally assembles the framework script, which embeds the "kiv" description. Each step reads what
 * the one before it stored, so their order matters. After construction only the injected scripts
 * change, and they have their own mutex; the other members are read without a lock.
 */
#include "XQEngine/bridge/XQModuleManager.h"

#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"

#include <algorithm>

namespace {

// The class-load list: made on first use, so registrations from static initialisers of any
// translation unit find it.
struct ClassLoadList {
    std::mutex mutex;
    std::vector<base::Value> entries;
};

ClassLoadList& classLoadList()
{
    // Allocated once and never deleted, so code that runs during static destruction can still
    // reach the list.
    static ClassLoadList* list = new ClassLoadList;
    return *list;
}

std::mutex& sharedManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<XQModuleManager>& sharedManagerSlot()
{
    static std::shared_ptr<XQModuleManager>* manager = new std::shared_ptr<XQModuleManager>;
    return *manager;
}

// Only the left double quotation mark is repaired; the right one stays and spoils the parse.
std::string repairQuotationMarks(std::string text)
{
    // The UTF-8 bytes of U+201C. Three bytes become one, and the search resumes just after the
    // inserted quote.
    static constexpr std::string_view leftMark = "\xE2\x80\x9C";
    size_t position = 0;
    while ((position = text.find(leftMark, position)) != std::string::npos) {
        text.replace(position, leftMark.size(), "\"");
        ++position;
    }
    return text;
}

void logLine(const std::string& text)
{
    if (base::Log::enabled())
        base::Log::line(text);
}

struct MethodPrefix {
    std::string_view prefix;
    bool endsWithColon;
    const char* key;
};

// In order: the first match wins, so a synchronous method never lands among the asynchronous
// ones with "sync_" in front of its name.
constexpr MethodPrefix methodPrefixes[] = {
    { "jsmethod_sync_", true, "newModeSyncMethods" },
    { "jsmethod_", true, "newModeMethods" },
    { "jsproperty_", false, "properties" },
};

// Sorts the class's own selectors into lists by prefix and trailing colon:
// "jsmethod_sync_getPrefs:" adds "getPrefs" to "newModeSyncMethods", and "jsmethod_openApp:" adds
// "openApp" to "newModeMethods". A selector whose colon doesn't fit the form, such as
// "jsproperty_x:", is left out.
void collectMethodNames(const XQClass& cls, base::Value& description)
{
    base::Value lists = base::Value::object();
    for (const std::string& selector : cls.ownInstanceMethodNames()) {
        std::string_view name(selector);
        bool hasColon = !name.empty() && name.back() == ':';
        for (const auto& form : methodPrefixes) {
            if (!name.starts_with(form.prefix) || hasColon != form.endsWithColon)
                continue;
            std::string_view bare = name.substr(form.prefix.size());
            if (hasColon)
                bare.remove_suffix(1);
            if (!bare.empty())
                lists[form.key].push_back(std::string(bare));
            // Leaves the loop even when the bare name is empty; otherwise "jsmethod_sync_:" would
            // go on to match "jsmethod_" and be listed as "sync_".
            break;
        }
    }
    // A list exists only once a name was added to it, so empty ones never appear. A list found
    // here replaces an entry's own value under the same key.
    for (auto list = lists.begin(); list != lists.end(); ++list)
        description[list.key()] = list.value();
}

const XQClass* classForLaunchHooks(const std::string& className)
{
    // The name as written wins; only when the runtime doesn't know it is the name qualified with
    // the bundle name tried.
    if (const XQClass* cls = XQRuntime::getClass(className))
        return cls;
    std::string bundleName = stringValueForKey(base::Bundle::main().infoDictionary(), "CFBundleName", {});
    return XQRuntime::getClass(XQModuleManager::qualifiedClassName(bundleName, className));
}

} // namespace

void XQRegisterModule(std::string_view moduleName, const XQClass* moduleClass)
{
    if (moduleName.empty() || !moduleClass)
        return;
    auto& list = classLoadList();
    std::lock_guard lock(list.mutex);
    // Only the class's name is stored; the registry looks the class up again by that name.
    list.entries.push_back({ { "name", std::string(moduleName) }, { "class", moduleClass->name() } });
}

std::shared_ptr<XQModuleManager> XQModuleManager::sharedManager()
{
    // Held while the registry is constructed, so two threads can't each make one. The mutex isn't
    // recursive: nothing the constructor runs may call sharedManager().
    std::lock_guard lock(sharedManagerMutex());
    auto& manager = sharedManagerSlot();
    if (!manager)
        manager = std::make_shared<XQModuleManager>();
    return manager;
}

void XQModuleManager::resetSharedManagerForTesting()
{
    // Drops only the shared reference; whoever still holds the old registry keeps it alive.
    std::lock_guard lock(sharedManagerMutex());
    sharedManagerSlot().reset();
}

XQModuleManager::XQModuleManager()
    : m_kivSyncMethods { "openApp", "appInstalled", "setPrefs", "getPrefs", "removePrefs", "loadSecureValue",
        "readFile", "writeFile", "getCacheSize", "getFreeDiskSpace", "getTotalSpace", "getPhoneNumber" }
{
    {
        auto& list = classLoadList();
        std::lock_guard lock(list.mutex);
        // A copy, not a move: a registry made later starts from the same registrations, while a
        // class registered after this point is missing from this one.
        m_modules = list.entries;
    }
    readModuleList();
    describeModules();
    initJsFramework();
}

void XQModuleManager::readModuleList()
{
    // Without a file, or with an empty one, the registry works from the class-load entries alone.
    auto text = base::FileUtils::readText(XQEngineResource::moduleJsonPath());
    if (!text || text->empty())
        return;
    auto parsed = xq_JSONObject(repairQuotationMarks(std::move(*text)));
    if (!parsed) {
        logLine("module.json parse error!");
        return;
    }
    if (!parsed->is_array())
        return;
    for (auto& element : *parsed) {
        if (element.is_object()) {
            m_modules.push_back(std::move(element));
        } else if (element.is_array()) {
            // One level of nesting is flattened in order: [[a, b], c] gives a, b, c. Arrays nested
            // deeper, and scalars, are dropped.
            for (auto& nested : element) {
                if (nested.is_object())
                    m_modules.push_back(std::move(nested));
            }
        }
    }
}

void XQModuleManager::describeModules()
{
    for (const auto& entry : m_modules) {
        auto name = stringValueForKey(entry, "name");
        auto className = stringValueForKey(entry, "class");
        if (!name || !className)
            continue;
        // Recorded even if the runtime can't find the class, and kept even if a later entry takes
        // over the same module name.
        m_moduleClasses.insert(*className);
        base::Value description = entry;
        if (const XQClass* cls = XQRuntime::getClass(*className))
            collectMethodNames(*cls, description);
        // The last entry for a name wins, so one from the module list file replaces a class-load
        // registration of that name, while both stay in the module list.
        m_moduleMap[*name] = std::move(description);
    }
}

void XQModuleManager::initJsFramework()
{
    if (auto base = XQEngineResource::frameworkScriptAtPath(XQEngineResource::baseJsPath()))
        m_coreJsFramework += *base;

    // With no "kiv" module, or a description that can't be serialised, the bridge is still
    // initialised, with an empty object.
    std::string kivInfo = "{}";
    if (auto description = getModuleInfo("kiv")) {
        if (auto json = xq_JSONString(*description))
            kivInfo = std::move(*json);
    }
    // Placed between the two scripts: the call needs kiv$bridge to exist already, and kiv.js then
    // runs after the module information has been handed over.
    m_coreJsFramework += "kiv$bridge.initKIV(JSON.parse(" + escapedJsonString(kivInfo) + "));";

    if (auto kiv = XQEngineResource::frameworkScriptAtPath(XQEngineResource::kivJsPath()))
        m_coreJsFramework += *kiv;
    m_tapmodeJs = XQEngineResource::frameworkScriptAtPath(XQEngineResource::tapmodeJsPath());
}

std::vector<base::Value> XQModuleManager::modules() const
{
    return m_modules;
}

std::optional<base::Value> XQModuleManager::getModuleInfo(std::string_view moduleName) const
{
    auto found = m_moduleMap.find(moduleName);
    if (found == m_moduleMap.end())
        return std::nullopt;
    return *found;
}

bool XQModuleManager::isModuleClass(std::string_view className) const
{
    return !className.empty() && m_moduleClasses.contains(std::string(className));
}

bool XQModuleManager::syncMethodShouldBaseOnParam(const XQModuleMethod& method) const
{
    if (method.moduleName() != "kiv")
        return false;
    return std::find(m_kivSyncMethods.begin(), m_kivSyncMethods.end(), method.moduleMethodName())
        != m_kivSyncMethods.end();
}

void XQModuleManager::excuteLaunchClassMethod(const base::Value& launchOptions) const
{
    // Walks the list rather than the name map, so entries replaced in the map still get their
    // hooks, and a class listed twice gets them twice.
    for (const auto& entry : m_modules) {
        if (!entry.is_object())
            continue;
        auto className = stringValueForKey(entry, "class");
        if (!className)
            continue;
        const XQClass* cls = classForLaunchHooks(*className);
        if (!cls)
            continue;
        if (cls->xq_respondsSelector("onAppLaunch:"))
            cls->xq_invokeNoReturnMethod("onAppLaunch:", launchOptions);
        auto launchMethod = stringValueForKey(entry, "launchClassMethod");
        if (launchMethod && !launchMethod->empty() && cls->xq_respondsSelector(*launchMethod))
            cls->xq_invokeNoReturnMethod(*launchMethod);
    }
}

void XQModuleManager::addInjectedScript(std::string_view script, bool ovz)
{
    if (script.empty())
        return;
    std::lock_guard lock(m_scriptMutex);
    // Scripts are joined in registration order with no separator, so each must end in a way that
    // lets another follow it directly.
    auto append = [&](std::optional<std::string>& collection) {
        if (collection)
            collection->append(script);
        else
            collection = std::string(script);
    };
    // A script with `ovz` goes into both collections: adding "a;" without it and "b;" with it
    // leaves "a;b;" for web pages and "b;" for native ones.
    if (ovz)
        append(m_injectedScriptOvz);
    append(m_injectedScript);
}

std::optional<std::string> XQModuleManager::allInjectedScript(bool ovz) const
{
    // The result is copied while the lock is held, so later additions don't affect it.
    std::lock_guard lock(m_scriptMutex);
    return ovz ? m_injectedScriptOvz : m_injectedScript;
}

std::string XQModuleManager::qualifiedClassName(std::string_view moduleName, std::string_view className)
{
    // Module "App" and class "Home" give "_TtC3App4Home"; the lengths count bytes, not characters.
    return "_TtC" + std::to_string(moduleName.size()) + std::string(moduleName)
        + std::to_string(className.size()) + std::string(className);
}
