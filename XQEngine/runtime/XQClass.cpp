/*
 * Gives classes a run-time method table, so a method can be found by its selector text and called
 * with a single value. A look-up starts at the class's own table and climbs the superclasses, the
 * nearest definition winning. Public look-ups take the registry's lock shared, while the helpers
 * ending in Locked expect it to be held already, so they can call one another without locking
 * again. The class-side invoke helpers look up first, then run the body.
 */
#include "XQEngine/runtime/XQClass.h"

#include "XQEngine/runtime/XQClassRegistry.h"
#include "XQEngine/runtime/XQObject.h"

#include <mutex>

namespace {
// A chain longer than this is a registration loop (a class named as its own ancestor).
constexpr int maximumClassDepth = 64;
} // namespace

XQValue XQMethod::invoke(XQObject* self, XQValue argument) const
{
    if (!imp)
        return {};
    // With a count of 0 or 2 the body gets an empty value, and the caller's argument is dropped.
    XQValue result = imp(self, signature.argumentCount == 1 ? std::move(argument) : XQValue {});
    if (!signature.returnsValue)
        return {};
    return result;
}

XQMethod* XQClass::MethodTable::find(std::string_view selector)
{
    auto found = methods.find(selector);
    return found == methods.end() ? nullptr : &found->second;
}

const XQMethod* XQClass::MethodTable::find(std::string_view selector) const
{
    auto found = methods.find(selector);
    return found == methods.end() ? nullptr : &found->second;
}

void XQClass::MethodTable::set(std::string_view selector, XQMethod method)
{
    // Overwriting in place keeps pointers to the entry valid and its position in `order`, so a
    // selector set twice is listed once, with the later body.
    if (auto* existing = find(selector)) {
        *existing = std::move(method);
        return;
    }
    methods.emplace(std::string(selector), std::move(method));
    order.emplace_back(selector);
}

XQClass::XQClass(XQClassDescription description)
    : m_name(std::move(description.name))
    , m_superclassName(std::move(description.superclassName))
    , m_factory(std::move(description.factory))
{
    // No lock is taken here: XQClassRegistry::add constructs the class while already holding it
    // exclusively.
    for (auto& [selector, method] : description.instanceMethods)
        m_instanceMethods.set(selector, std::move(method));
    for (auto& [selector, method] : description.classMethods)
        m_classMethods.set(selector, std::move(method));
}

const XQClass* XQClass::superclassLocked() const
{
    // A class naming itself as superclass counts as a root.
    if (m_superclassName.empty() || m_superclassName == m_name)
        return nullptr;
    return XQClassRegistry::shared().classNamedLocked(m_superclassName);
}

const XQClass* XQClass::superclass() const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return superclassLocked();
}

bool XQClass::isSubclassOfClass(std::string_view className) const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    const XQClass* cls = this;
    // Visits at most 64 classes, this one included. If A names B and B names A, the walk ends
    // there and answers false instead of spinning with the lock held.
    for (int depth = 0; cls && depth < maximumClassDepth; ++depth, cls = cls->superclassLocked()) {
        if (cls->m_name == className)
            return true;
    }
    return false;
}

std::shared_ptr<XQObject> XQClass::createInstance() const
{
    // The factory runs without the registry's lock, so it may look classes up itself.
    return m_factory ? m_factory() : nullptr;
}

const XQMethod* XQClass::findMethodLocked(bool classSide, std::string_view selector) const
{
    const XQClass* cls = this;
    for (int depth = 0; cls && depth < maximumClassDepth; ++depth, cls = cls->superclassLocked()) {
        if (auto* method = cls->table(classSide).find(selector))
            return method;
    }
    return nullptr;
}

const XQMethod* XQClass::instanceMethod(std::string_view selector) const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return findMethodLocked(false, selector);
}

const XQMethod* XQClass::classMethod(std::string_view selector) const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return findMethodLocked(true, selector);
}

const XQMethod* XQClass::ownInstanceMethod(std::string_view selector) const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return m_instanceMethods.find(selector);
}

const XQMethod* XQClass::ownClassMethod(std::string_view selector) const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return m_classMethods.find(selector);
}

std::vector<std::string> XQClass::ownInstanceMethodNames() const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return m_instanceMethods.order;
}

std::vector<std::string> XQClass::ownClassMethodNames() const
{
    std::shared_lock lock(XQClassRegistry::shared().mutex());
    return m_classMethods.order;
}

XQValue XQClass::xq_invokeMethod(std::string_view selector, XQValue object) const
{
    // classMethod has released the lock by the time the body runs, so the body can make look-ups
    // of its own. An unknown selector gives an empty value, just like a method without a result.
    auto* method = classMethod(selector);
    return method ? method->invoke(nullptr, std::move(object)) : XQValue {};
}

void XQClass::xq_invokeNoReturnMethod(std::string_view selector, XQValue object) const
{
    if (auto* method = classMethod(selector))
        method->invoke(nullptr, std::move(object));
}
