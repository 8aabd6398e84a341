#include "XQEngine/runtime/XQClassRegistry.h"

#include <mutex>

XQClassRegistry& XQClassRegistry::shared()
{
    // Leaked on purpose: registrations run from static initialisers of any translation unit, and
    // look-ups may still run while static objects are destroyed at exit.
    static XQClassRegistry* registry = new XQClassRegistry;
    return *registry;
}

XQClass* XQClassRegistry::classNamedLocked(std::string_view name) const
{
    auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

const XQClass* XQClassRegistry::classForTypeLocked(std::type_index type) const
{
    auto found = m_byType.find(type);
    return found == m_byType.end() ? nullptr : found->second;
}

XQClass* XQClassRegistry::ownedLocked(const XQClass* cls) const
{
    for (auto& owned : m_classes) {
        if (owned.get() == cls)
            return owned.get();
    }
    return nullptr;
}

const XQClass* XQClassRegistry::add(XQClassDescription description)
{
    if (description.name.empty())
        return nullptr;
    std::unique_lock lock(m_mutex);
    // The first registration of a name stands; a second one is a mistake that must not replace
    // a class others may already hold (test doubles use setClassForName instead).
    if (m_byName.contains(description.name))
        return nullptr;
    auto type = description.type;
    auto& cls = m_classes.emplace_back(std::make_unique<XQClass>(std::move(description)));
    m_byName.emplace(cls->name(), cls.get());
    if (type)
        m_byType.try_emplace(*type, cls.get());
    return cls.get();
}

const XQClass* XQClassRegistry::setClassForName(std::string_view name, const XQClass* cls)
{
    std::unique_lock lock(m_mutex);
    XQClass* previous = classNamedLocked(name);
    XQClass* owned = cls ? ownedLocked(cls) : nullptr;
    if (cls && !owned)
        return previous; // not a class of this registry: nothing changes
    if (owned)
        m_byName.insert_or_assign(std::string(name), owned);
    else
        m_byName.erase(std::string(name));
    return previous;
}

void XQClassRegistry::addProtocol(std::string name, std::vector<std::string> optionalInstanceMethods)
{
    std::unique_lock lock(m_mutex);
    m_protocols.insert_or_assign(std::move(name), std::move(optionalInstanceMethods));
}

std::vector<std::string> XQClassRegistry::protocolMethods(std::string_view name)
{
    std::shared_lock lock(m_mutex);
    auto found = m_protocols.find(name);
    return found == m_protocols.end() ? std::vector<std::string> {} : found->second;
}

void XQClassRegistry::exchangeMethods(
    const XQClass* cls, std::string_view origin, std::string_view replacement)
{
    std::unique_lock lock(m_mutex);
    XQClass* owned = cls ? ownedLocked(cls) : nullptr;
    if (!owned)
        return;
    // The side is the instance side when the origin is an instance method, else the class side.
    bool classSide = false;
    const XQMethod* originMethod = owned->findMethodLocked(false, origin);
    if (!originMethod) {
        classSide = true;
        originMethod = owned->findMethodLocked(true, origin);
    }
    const XQMethod* replacementMethod
        = originMethod ? owned->findMethodLocked(classSide, replacement) : nullptr;
    if (!originMethod || !replacementMethod)
        return;
    // Copies first: the entries may belong to a superclass, and setting one may be the other.
    XQMethod originBody = *originMethod;
    XQMethod replacementBody = *replacementMethod;
    // Both land on the class itself: an inherited origin is added with the replacement's body
    // and a replacement the class only inherits is added with the origin's former body, so a
    // superclass is never changed. When the class defines both this is a plain swap.
    auto& table = owned->table(classSide);
    table.set(origin, std::move(replacementBody));
    table.set(replacement, std::move(originBody));
}
