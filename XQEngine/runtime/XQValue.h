#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

class XQObject;

// The argument or the result of a method called by name (XQRuntime): nothing, a value (a
// dictionary, array, text, number, boolean or null) or an object. Bridge calls pass a parameter
// dictionary or a call context and answer a value, so both kinds travel without conversion; pass
// it by moving so that neither the dictionary nor the object reference is copied on the way.
class XQValue {
public:
    XQValue() = default;
    XQValue(base::Value value)
        : m_storage(std::move(value))
    {
    }
    // A null object reference is nothing.
    template <class T>
    requires std::is_convertible_v<T*, XQObject*> XQValue(std::shared_ptr<T> object)
    {
        if (object)
            m_storage.template emplace<Object>(std::move(object));
    }

    bool isNone() const { return std::holds_alternative<std::monostate>(m_storage); }
    bool isValue() const { return std::holds_alternative<base::Value>(m_storage); }
    bool isObject() const { return std::holds_alternative<Object>(m_storage); }

    // The value held, or null when this is nothing or an object.
    const base::Value* value() const { return std::get_if<base::Value>(&m_storage); }
    base::Value* value() { return std::get_if<base::Value>(&m_storage); }
    // Moves the value out (a null value when there is none); this becomes nothing.
    base::Value takeValue()
    {
        base::Value result;
        if (auto* held = value())
            result = std::move(*held);
        m_storage = std::monostate {};
        return result;
    }

    // The object held when it is a T, else null.
    template <class T = XQObject> std::shared_ptr<T> object() const
    {
        if (auto* held = std::get_if<Object>(&m_storage))
            return std::dynamic_pointer_cast<T>(*held);
        return nullptr;
    }
    // Moves the object out when it is a T (else null); this becomes nothing either way.
    template <class T = XQObject> std::shared_ptr<T> takeObject()
    {
        std::shared_ptr<T> result;
        if (auto* held = std::get_if<Object>(&m_storage))
            result = std::dynamic_pointer_cast<T>(std::move(*held));
        m_storage = std::monostate {};
        return result;
    }

private:
    using Object = std::shared_ptr<XQObject>;
    std::variant<std::monostate, base::Value, Object> m_storage;
};
