/*
 * Fronts the shared XQClassRegistry with static functions. Look-ups hold its lock shared only
 * while they search and call methods or factories after releasing it; registration and method
 * exchange are handed to the registry.
 */
#include "XQEngine/runtime/XQRuntime.h"

#include "XQEngine/runtime/XQClassRegistry.h"

#include <mutex>

const XQClass* XQRuntime::getClass(std::string_view name)
{
    auto& registry = XQClassRegistry::shared();
    std::shared_lock lock(registry.mutex());
    return registry.classNamedLocked(name);
}

std::string XQRuntime::getClassString(const XQClass* cls)
{
    return cls ? cls->name() : std::string();
}

std::vector<std::string> XQRuntime::methodsForProtocol(std::string_view protocolName)
{
    return XQClassRegistry::shared().protocolMethods(protocolName);
}

void XQRuntime::classReplaceMethod(const XQClass* cls, std::string_view origin, std::string_view replacement)
{
    XQClassRegistry::shared().exchangeMethods(cls, origin, replacement);
}

XQValue XQRuntime::invokeMethod(XQObject& target, std::string_view selector, XQValue object)
{
    auto* cls = classOf(target);
    auto* method = cls ? cls->instanceMethod(selector) : nullptr;
    // An empty result does not tell a missing class or method from a body that returned nothing.
    return method ? method->invoke(&target, std::move(object)) : XQValue {};
}

XQValue XQRuntime::invokeMethod(const XQClass& target, std::string_view selector, XQValue object)
{
    return target.xq_invokeMethod(selector, std::move(object));
}

void XQRuntime::invokeNoReturnMethod(XQObject& target, std::string_view selector, XQValue object)
{
    invokeMethod(target, selector, std::move(object));
}

void XQRuntime::invokeNoReturnMethod(const XQClass& target, std::string_view selector, XQValue object)
{
    target.xq_invokeNoReturnMethod(selector, std::move(object));
}

const XQClass* XQRuntime::classOf(const XQObject& object)
{
    auto& registry = XQClassRegistry::shared();
    std::shared_lock lock(registry.mutex());
    // typeid gives the object's most derived type and the match is exact: an unregistered subclass
    // of a registered class gets null, not its base's class.
    return registry.classForTypeLocked(std::type_index(typeid(object)));
}

std::shared_ptr<XQObject> XQRuntime::createInstance(std::string_view className)
{
    // getClass has released the lock by the time the factory runs, so a constructor may use the
    // registry; locking a std::shared_mutex again on the same thread is undefined.
    auto* cls = getClass(className);
    return cls ? cls->createInstance() : nullptr;
}

const XQClass* XQRuntime::registerClass(XQClassDescription description)
{
    return XQClassRegistry::shared().add(std::move(description));
}

void XQRuntime::registerProtocol(std::string name, std::vector<std::string> optionalInstanceMethods)
{
    XQClassRegistry::shared().addProtocol(std::move(name), std::move(optionalInstanceMethods));
}

const XQClass* XQRuntime::setClassForName(std::string_view name, const XQClass* cls)
{
    return XQClassRegistry::shared().setClassForName(name, cls);
}
