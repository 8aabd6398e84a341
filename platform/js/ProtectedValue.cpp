/*
 * Keeps a script value protected from the collector and its handle known to the context. A handle
 * is either empty, with both pointers null, or attached, protected once and listed in the
 * context's set under its own address. Copying attaches afresh, moving hands over the protection
 * and swaps the listed address, and reset() undoes an attachment.
 */
#include "platform/js/ProtectedValue.h"

#include "platform/js/Context.h"

#include <utility>

namespace js {

ProtectedValue::ProtectedValue(const ValueRef& value)
{
    attach(value.context(), value.raw());
}

ProtectedValue::ProtectedValue(const ProtectedValue& other)
{
    attach(other.m_context, other.m_value);
}

ProtectedValue::ProtectedValue(ProtectedValue&& other) noexcept
{
    takeFrom(other);
}

ProtectedValue& ProtectedValue::operator=(const ProtectedValue& other)
{
    if (this != &other) {
        Context* context = other.m_context;
        JSValueRef value = other.m_value;
        // Protections are counted, so if both handles hold the same value, the other handle's
        // protection keeps it alive between these two steps.
        reset();
        attach(context, value);
    }
    return *this;
}

ProtectedValue& ProtectedValue::operator=(ProtectedValue&& other) noexcept
{
    if (this != &other) {
        // Must come first: takeFrom() overwrites the pointers without releasing them, and returns
        // early for an empty source.
        reset();
        takeFrom(other);
    }
    return *this;
}

ProtectedValue::~ProtectedValue()
{
    reset();
}

ValueRef ProtectedValue::get() const
{
    return m_value ? ValueRef(*m_context, m_value) : ValueRef();
}

void ProtectedValue::attach(Context* context, JSValueRef value)
{
    if (!context || !value)
        return;
    JSValueProtect(context->raw(), value);
    m_context = context;
    m_value = value;
    m_context->registerProtected(this);
}

void ProtectedValue::takeFrom(ProtectedValue& other)
{
    // The protection moves with the value; only the context's record of the handle changes.
    if (!other.m_value)
        return;
    m_context = std::exchange(other.m_context, nullptr);
    m_value = std::exchange(other.m_value, nullptr);
    m_context->unregisterProtected(&other);
    m_context->registerProtected(this);
}

void ProtectedValue::reset()
{
    if (!m_value)
        return;
    m_context->unregisterProtected(this);
    JSValueUnprotect(m_context->raw(), m_value);
    m_context = nullptr;
    m_value = nullptr;
}

// Unlike reset(), this leaves the context's set untouched, so a caller walking that set keeps its
// iterator valid. The null value turns the later reset() in the destructor into a no-op.
void ProtectedValue::detachFromContext()
{
    if (m_value)
        JSValueUnprotect(m_context->raw(), m_value);
    m_context = nullptr;
    m_value = nullptr;
}

} // namespace js
