#pragma once

#include "platform/base/Value.h"

#include <any>
#include <memory>
#include <string>

namespace base {

// One notification: a name, the object it concerns and a user-info value. The object is an
// identity pointer (observers may filter by it); posted as a shared_ptr it is also kept alive for
// the delivery and can be read back with objectAs<T>() for that same T.
class Notification {
public:
    explicit Notification(std::string name, const void* object = nullptr, Value userInfo = Value())
        : m_name(std::move(name))
        , m_object(object)
        , m_userInfo(std::move(userInfo))
    {
    }

    template <typename T>
    Notification(std::string name, std::shared_ptr<T> object, Value userInfo = Value())
        : m_name(std::move(name))
        , m_object(object.get())
        , m_objectRef(std::move(object))
        , m_userInfo(std::move(userInfo))
    {
    }

    const std::string& name() const { return m_name; }
    const void* object() const { return m_object; }
    // Null when the notification carries no user info.
    const Value& userInfo() const { return m_userInfo; }

    // The object as posted; null when it was posted as another type or as a plain pointer.
    template <typename T> std::shared_ptr<T> objectAs() const
    {
        auto object = std::any_cast<std::shared_ptr<T>>(&m_objectRef);
        return object ? *object : nullptr;
    }

private:
    std::string m_name;
    const void* m_object;
    std::any m_objectRef;
    Value m_userInfo;
};

} // namespace base
