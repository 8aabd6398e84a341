/*
 * Maps tags to runtime classes and derives each class's script methods from the names of its
 * instance methods. Registration stores only a class name under a tag; lookups resolve that name
 * through XQRuntime and answer null or a fallback while the class is unknown. Method lists and the
 * description for the script are built on first demand and then kept, so registration has to come
 * before the first question. One mutex guards both maps of the registry, while each entry builds
 * its lists under its own once flags.
 */
#include "native/core/QNTComponentRegistry.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTStringUtils.h"

namespace {

// This is also the beginning of syncPrefix, so a synchronous selector matches both prefixes and
// the longer one has to be tested first.
constexpr std::string_view asyncPrefix = "jsmethod_";
constexpr std::string_view syncPrefix = "jsmethod_sync_";

} // namespace

QNTComponentRegistedInfo::QNTComponentRegistedInfo(std::string className)
    : m_className(std::move(className))
{
}

std::shared_ptr<QNTComponentRegistedInfo> QNTComponentRegistedInfo::infoWithClass(std::string className)
{
    return std::make_shared<QNTComponentRegistedInfo>(std::move(className));
}

// Looked up anew on each call, so null now can become a class later.
const XQClass* QNTComponentRegistedInfo::cls() const
{
    return XQRuntime::getClass(m_className);
}

void QNTComponentRegistedInfo::collectMethods() const
{
    // Runs a single time even when cls() is null, which leaves both lists empty for good; the
    // class must therefore be known to the runtime before the first call. The walk stops below
    // XQObject.
    std::call_once(m_collected, [this] {
        for (const XQClass* current = cls(); current && current->name() != "XQObject";
             current = current->superclass()) {
            for (const std::string& selector : current->ownInstanceMethodNames()) {
                // Only selectors ending in a colon count, and that colon is cut off along with the
                // prefix: "jsmethod_sync_getRect:" has 22 characters, less 14 for the prefix and 1
                // for the colon leaves the 7 of "getRect".
                if (!selector.ends_with(':'))
                    continue;
                if (selector.starts_with(syncPrefix)) {
                    m_syncMethods.push_back(
                        selector.substr(syncPrefix.size(), selector.size() - syncPrefix.size() - 1));
                } else if (selector.starts_with(asyncPrefix)) {
                    m_methods.push_back(
                        selector.substr(asyncPrefix.size(), selector.size() - asyncPrefix.size() - 1));
                }
            }
        }
    });
}

const std::vector<std::string>& QNTComponentRegistedInfo::methods() const
{
    collectMethods();
    return m_methods;
}

const std::vector<std::string>& QNTComponentRegistedInfo::syncMethods() const
{
    collectMethods();
    return m_syncMethods;
}

void QNTComponentRegistedInfo::addProperty(const std::string& name, bool writable)
{
    // Stays unset until a first property arrives. A name added twice is listed twice.
    if (!m_properties)
        m_properties = base::Value::array();
    m_properties->push_back({ { "name", name }, { "writable", writable } });
}

const base::Value& QNTComponentRegistedInfo::bridgeObject() const
{
    collectMethods();
    // A snapshot: properties added after the first call don't appear in it.
    std::call_once(m_described, [this] {
        base::Value methods = base::Value::array();
        for (const auto& name : m_methods)
            methods.push_back({ { "name", name } });
        for (const auto& name : m_syncMethods)
            methods.push_back({ { "name", name } });
        m_bridgeObject = base::Value { { "methods", std::move(methods) },
            { "attrs", m_properties ? *m_properties : base::Value::array() } };
    });
    return *m_bridgeObject;
}

// A name present in both lists counts as synchronous. When the answer is false, `sync` keeps the
// caller's value.
bool QNTComponentRegistedInfo::canInvokeMethod(const std::string& name, bool& sync) const
{
    collectMethods();
    if (std::find(m_syncMethods.begin(), m_syncMethods.end(), name) != m_syncMethods.end()) {
        sync = true;
        return true;
    }
    if (std::find(m_methods.begin(), m_methods.end(), name) != m_methods.end()) {
        sync = false;
        return true;
    }
    return false;
}

// The reverse of the cutting in collectMethods: "focus" becomes "jsmethod_focus:".
std::string QNTComponentRegistedInfo::selectorForMethod(std::string_view name)
{
    return std::string(asyncPrefix) + std::string(name) + ":";
}

std::string QNTComponentRegistedInfo::selectorForSyncMethod(std::string_view name)
{
    return std::string(syncPrefix) + std::string(name) + ":";
}

QNTComponentRegistry& QNTComponentRegistry::shared()
{
    // Built on first use, so static initialisers in other source files can register in whatever
    // order they run.
    static QNTComponentRegistry registry;
    return registry;
}

void QNTComponentRegistry::registerComponent(std::string_view tag, std::string className)
{
    std::string trimmed = QNTString::trim(tag);
    if (trimmed.empty() || className.empty())
        return;
    std::lock_guard lock(m_mutex);
    // The new entry starts without properties, so those registered earlier under this tag go with
    // the old one.
    m_registedComponentInfo[trimmed] = QNTComponentRegistedInfo::infoWithClass(std::move(className));
    m_classOfTag.clear();
}

void QNTComponentRegistry::registerProperty(std::string_view tag, const std::string& name, bool writable)
{
    if (tag.empty() || name.empty())
        return;
    std::lock_guard lock(m_mutex);
    // A tag without an entry drops the property, so the component has to be registered first.
    auto found = m_registedComponentInfo.find(tag);
    if (found != m_registedComponentInfo.end())
        found->second->addProperty(name, writable);
}

std::shared_ptr<QNTComponentRegistedInfo> QNTComponentRegistry::infoForType(std::string_view tag) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_registedComponentInfo.find(tag);
    return found == m_registedComponentInfo.end() ? nullptr : found->second;
}

const XQClass* QNTComponentRegistry::classForType(std::string_view tag) const
{
    {
        // The lock ends with this block because infoForType takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (auto found = m_classOfTag.find(tag); found != m_classOfTag.end())
            return found->second;
    }
    if (auto info = infoForType(tag)) {
        if (const XQClass* cls = info->cls()) {
            const XQClass* answer
                = cls->isSubclassOfClass("XQModule") ? XQRuntime::getClass("QNTUIModuleComponent") : cls;
            // Only a class found for the tag itself is remembered. The fallbacks below are worked
            // out each time, so that a class registered later is picked up.
            if (answer) {
                std::lock_guard lock(m_mutex);
                m_classOfTag.emplace(std::string(tag), answer);
            }
            return answer;
        }
    }
    // Reached for an unregistered tag and also for a registered one whose class the runtime
    // doesn't know yet. "view" itself skips this step, having just failed the same lookup.
    if (tag != "view") {
        if (auto view = infoForType("view"); view && view->cls())
            return view->cls();
    }
    // Until the view component is part of the program, the base view component stands in.
    return XQRuntime::getClass("QNTComponent");
}

std::vector<std::string> QNTComponentRegistry::templateTags() const
{
    // Asked of the classes when wanted: a tag may register before its class does.
    std::vector<std::pair<std::string, std::shared_ptr<QNTComponentRegistedInfo>>> entries;
    {
        // The entries are copied so that the mutex isn't held while the runtime is asked about
        // classes; the shared pointers keep them alive if a registration replaces one meanwhile.
        std::lock_guard lock(m_mutex);
        entries.assign(m_registedComponentInfo.begin(), m_registedComponentInfo.end());
    }
    std::vector<std::string> tags;
    for (const auto& [tag, info] : entries) {
        if (const XQClass* cls = info->cls(); cls && cls->isSubclassOfClass("QNTTemplateComponent"))
            tags.push_back(tag);
    }
    return tags;
}

void QNTRegisterComponent(std::string_view tag, std::string className)
{
    QNTComponentRegistry::shared().registerComponent(tag, std::move(className));
}

void QNTRegisterComponentProperty(std::string_view tag, const std::string& name, bool writable)
{
    QNTComponentRegistry::shared().registerProperty(tag, name, writable);
}

const XQClass* QNTComponentClassForType(std::string_view tag)
{
    return QNTComponentRegistry::shared().classForType(tag);
}
