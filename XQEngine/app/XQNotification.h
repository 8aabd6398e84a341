#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One in-app notice: a message notice or a local notification shown while the application is in
// the foreground. `extra` is handed back when the notice is tapped.
class XQNotification : public XQObject {
public:
    enum class Type : int64_t { MessageNotice = 0, LocalNotification = 1 };

    static std::shared_ptr<XQNotification> notificationWithType(Type type);
    XQNotification() = default;

    Type type() const { return m_type; }
    void setType(Type type) { m_type = type; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::optional<std::string>& subtitle() const { return m_subtitle; }
    void setSubtitle(std::optional<std::string> subtitle) { m_subtitle = std::move(subtitle); }
    const std::optional<std::string>& content() const { return m_content; }
    void setContent(std::optional<std::string> content) { m_content = std::move(content); }
    // Any value; null when none.
    const base::Value& extra() const { return m_extra; }
    void setExtra(base::Value extra) { m_extra = std::move(extra); }
    // Seconds the notice stays on screen.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }

private:
    Type m_type = Type::MessageNotice;
    std::optional<std::string> m_title;
    std::optional<std::string> m_subtitle;
    std::optional<std::string> m_content;
    base::Value m_extra;
    double m_duration = 0;
};
