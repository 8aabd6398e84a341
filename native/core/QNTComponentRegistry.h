#pragma once

#include "platform/base/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XQClass;

// What the registry knows of one tag: its class (by name, found in the class registry when first
// needed, so that classes may register in any order), the asynchronous ("jsmethod_name:") and
// synchronous ("jsmethod_sync_name:") script methods collected up the class chain (a subclass's
// before its superclass's, a name defined by several classes listed once for each), and the
// registered properties.
class QNTComponentRegistedInfo {
public:
    explicit QNTComponentRegistedInfo(std::string className);
    static std::shared_ptr<QNTComponentRegistedInfo> infoWithClass(std::string className);

    const std::string& className() const { return m_className; }
    const XQClass* cls() const;
    const std::vector<std::string>& methods() const;
    const std::vector<std::string>& syncMethods() const;
    const std::optional<base::Value>& properties() const { return m_properties; }

    void addProperty(const std::string& name, bool writable);
    // {"methods": [{"name"}...] (asynchronous first), "attrs": the properties or []}, built once.
    const base::Value& bridgeObject() const;
    // Whether the name is a script method; `sync` tells whether it is a synchronous one.
    bool canInvokeMethod(const std::string& name, bool& sync) const;

    static std::string selectorForMethod(std::string_view name);
    static std::string selectorForSyncMethod(std::string_view name);

private:
    void collectMethods() const;

    std::string m_className;
    std::optional<base::Value> m_properties;
    mutable std::once_flag m_collected;
    mutable std::once_flag m_described;
    mutable std::vector<std::string> m_methods;
    mutable std::vector<std::string> m_syncMethods;
    mutable std::optional<base::Value> m_bridgeObject;
};

// The process-wide table from tags ("view", "list-view") and script object names ("$timer") to
// classes. Filled from the classes' static initialisers (QNT_REGISTER_COMPONENT), read afterwards.
class QNTComponentRegistry {
public:
    static QNTComponentRegistry& shared();

    // The tag is trimmed; an empty tag or class name registers nothing. A later registration of a
    // tag replaces the earlier one.
    void registerComponent(std::string_view tag, std::string className);
    void registerProperty(std::string_view tag, const std::string& name, bool writable);
    std::shared_ptr<QNTComponentRegistedInfo> infoForType(std::string_view tag) const;
    // The class a component of the tag is made of: a module class gives the module component,
    // an unregistered tag the class of "view".
    const XQClass* classForType(std::string_view tag) const;
    // The tags whose class derives from QNTTemplateComponent (cell, section header, swiper item),
    // in tag order: the elements that data-driven components clone per item.
    std::vector<std::string> templateTags() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<QNTComponentRegistedInfo>, std::less<>> m_registedComponentInfo;
    // Answers of classForType for tags registered with a class the runtime knows (every component
    // of a page asks); a registration forgets them.
    mutable std::map<std::string, const XQClass*, std::less<>> m_classOfTag;
};

void QNTRegisterComponent(std::string_view tag, std::string className);
void QNTRegisterComponentProperty(std::string_view tag, const std::string& name, bool writable);
const XQClass* QNTComponentClassForType(std::string_view tag);

// Registers the class under a tag from a static initialiser.
#define QNT_REGISTER_COMPONENT(tag, Class) QNT_REGISTER_COMPONENT_AT(tag, Class, __COUNTER__)
#define QNT_REGISTER_COMPONENT_AT(tag, Class, counter) QNT_REGISTER_COMPONENT_NAMED(tag, Class, counter)
#define QNT_REGISTER_COMPONENT_NAMED(tag, Class, counter)                                                    \
    [[maybe_unused]] static const bool qntRegisteredComponent_##counter                                      \
        = (QNTRegisterComponent(tag, #Class), true)
