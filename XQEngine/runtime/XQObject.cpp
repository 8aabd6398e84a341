/*
 * Answers an object's questions about its class by asking XQRuntime afresh on each call, as the
 * object stores no class pointer, and passes calls by selector on with itself as the target.
 */
#include "XQEngine/runtime/XQObject.h"

#include "XQEngine/runtime/XQClass.h"
#include "XQEngine/runtime/XQRuntime.h"

XQObject::~XQObject() = default;

const XQClass* XQObject::objectClass() const
{
    // During a base class's constructor or destructor the object's type is that base, so the class
    // found is the base's.
    return XQRuntime::classOf(*this);
}

std::string_view XQObject::className() const
{
    auto* cls = objectClass();
    return cls ? std::string_view(cls->name()) : std::string_view();
}

bool XQObject::xq_respondsSelector(std::string_view selector) const
{
    auto* cls = objectClass();
    return cls && cls->instancesRespondToSelector(selector);
}

XQValue XQObject::xq_invokeMethod(std::string_view selector, XQValue object)
{
    return XQRuntime::invokeMethod(*this, selector, std::move(object));
}

void XQObject::xq_invokeNoReturnMethod(std::string_view selector, XQValue object)
{
    XQRuntime::invokeNoReturnMethod(*this, selector, std::move(object));
}

// The root of every class chain.
[[maybe_unused]] static const XQClass* const xqRegisteredClass_XQObject
    = XQRuntime::registerClass<XQObject>("XQObject", "");
