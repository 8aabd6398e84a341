#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

// One named event of the event centre: a name and an optional user info (a dictionary, array,
// text or number), both copied in.
class KIVEvent : public XQObject {
public:
    // A name that is not a text is left unset; such an event reaches nobody.
    static std::shared_ptr<KIVEvent> eventWithName(
        const base::Value& name, std::optional<base::Value> userInfo);
    static std::shared_ptr<KIVEvent> eventWithName(std::string name, std::optional<base::Value> userInfo);

    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { m_name = std::move(name); }
    const std::optional<base::Value>& userInfo() const { return m_userInfo; }
    void setUserInfo(std::optional<base::Value> userInfo) { m_userInfo = std::move(userInfo); }

private:
    std::optional<std::string> m_name;
    std::optional<base::Value> m_userInfo;
};
