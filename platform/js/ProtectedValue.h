#pragma once

#include "platform/js/ValueRef.h"

namespace js {

class Context;

// A script value kept alive for as long as this handle lives (JSValueProtect), for values stored
// past the call that produced them: callbacks, hook objects. Copies protect again. When the context
// goes away first, it releases every handle still holding one of its values; the handle is then
// empty, and its destruction later is harmless. Use it on the context's thread only.
class ProtectedValue {
public:
    ProtectedValue() = default;
    explicit ProtectedValue(const ValueRef& value);
    ProtectedValue(const ProtectedValue& other);
    ProtectedValue(ProtectedValue&& other) noexcept;
    ProtectedValue& operator=(const ProtectedValue& other);
    ProtectedValue& operator=(ProtectedValue&& other) noexcept;
    ~ProtectedValue();

    // The value, or an empty ValueRef when released or never set.
    ValueRef get() const;
    bool isEmpty() const { return !m_value; }
    Context* context() const { return m_context; }
    void reset();

private:
    friend class Context;
    void attach(Context* context, JSValueRef value);
    void takeFrom(ProtectedValue& other);
    // Called by the context while it is destroyed: unprotects and forgets the value.
    void detachFromContext();

    Context* m_context { nullptr };
    JSValueRef m_value { nullptr };
};

} // namespace js
