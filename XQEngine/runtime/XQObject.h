#pragma once

#include "XQEngine/runtime/XQValue.h"

#include <string_view>

class XQClass;

// Root of the classes that the engine finds and calls by name. An object knows its class through
// the class registry (XQRuntime): the class registered for its C++ type. Objects of a type that
// was never registered have no class, answer no selector and have an empty class name.
class XQObject {
public:
    XQObject() = default;
    XQObject(const XQObject&) = default;
    XQObject& operator=(const XQObject&) = default;
    virtual ~XQObject();

    const XQClass* objectClass() const;
    std::string_view className() const;

    // Whether the object's class has an instance method of that selector, its own or inherited.
    bool xq_respondsSelector(std::string_view selector) const;
    // XQRuntime::invokeMethod / invokeNoReturnMethod with this object as the target.
    XQValue xq_invokeMethod(std::string_view selector, XQValue object = {});
    void xq_invokeNoReturnMethod(std::string_view selector, XQValue object = {});
};
