#pragma once

#include "XQEngine/runtime/XQClass.h"

#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The process-wide tables behind XQRuntime and XQClass: classes by name and by C++ type, and
// protocols by name. Created on first use (safe from static initialisers) and never destroyed,
// so classes stay valid while other static objects are torn down. Internal to the runtime.
class XQClassRegistry {
public:
    static XQClassRegistry& shared();

    // Readers take the lock shared, registration and method exchange exclusively. Methods are
    // called after the lock is released, so a body may look up and register freely.
    std::shared_mutex& mutex() { return m_mutex; }

    // The caller holds the lock.
    XQClass* classNamedLocked(std::string_view name) const;
    const XQClass* classForTypeLocked(std::type_index type) const;

    const XQClass* add(XQClassDescription description);
    const XQClass* setClassForName(std::string_view name, const XQClass* cls);
    void addProtocol(std::string name, std::vector<std::string> optionalInstanceMethods);
    std::vector<std::string> protocolMethods(std::string_view name);
    // XQRuntime::classReplaceMethod.
    void exchangeMethods(const XQClass* cls, std::string_view origin, std::string_view replacement);

    // The registry's own (mutable) object for a class it handed out, or null.
    XQClass* ownedLocked(const XQClass* cls) const;

private:
    XQClassRegistry() = default;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };

    std::shared_mutex m_mutex;
    std::deque<std::unique_ptr<XQClass>> m_classes;
    std::unordered_map<std::string, XQClass*, NameHash, std::equal_to<>> m_byName;
    std::unordered_map<std::type_index, const XQClass*> m_byType;
    std::unordered_map<std::string, std::vector<std::string>, NameHash, std::equal_to<>> m_protocols;
};
