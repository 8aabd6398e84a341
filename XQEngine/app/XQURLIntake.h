#pragma once

#include "XQEngine/app/XQAppDelegateMessages.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQAppHandlers;

// What opens the application: URLs and universal links. Keeps what pages read of the last one
// (the URL or file path, the parameters of its query, the source application) and posts
// "kEventsAppIntentNotification", which the page event listener turns into the page event
// "appintent". Main thread.
class XQURLIntake {
public:
    static constexpr const char* appIntentNotification = "kEventsAppIntentNotification";

    // The handlers that hear the older URL message.
    explicit XQURLIntake(XQAppHandlers& handlers);

    // application:openURL:options:: handlers that lack this message but have the older one get
    // the older one; then as below. Always true.
    bool openURL(const std::string& url, const base::Value& options);
    // application:openURL:sourceApplication:annotation: (not a first launch). Always true.
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
        const base::Value& annotation);
    // Records the URL (a file URL as its path; any other with its query as "appParam") and the
    // source application, and posts the app-intent notification. Always true.
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
        const base::Value& annotation, bool firstLaunch);
    // application:continueUserActivity:restorationHandler:: a universal link opens like a URL at
    // first launch. The restoration handler is never called. Always true.
    bool continueUserActivity(const std::shared_ptr<XQUserActivity>& activity);
    // Posts "kEventsAppIntentNotification" with the payload of the page event "appintent".
    void postAppIntentNotification();
    // {"iosUrl": openUrlString, "appParam": appParam or {}, "sourceAppId": sourceAppId or ""}.
    base::Value appIntentPayload() const;

    // The URL (or file path) that opened the application, the parameters of its query and the
    // source application.
    const std::optional<std::string>& openUrlString() const { return m_openUrlString; }
    void setOpenUrlString(std::optional<std::string> url) { m_openUrlString = std::move(url); }
    const std::optional<base::Value>& appParam() const { return m_appParam; }
    const std::optional<std::string>& sourceAppId() const { return m_sourceAppId; }
    // Forgets the URL and its parameters (the restart in place).
    void forget();

private:
    XQAppHandlers& m_handlers;
    std::optional<base::Value> m_appParam;
    std::optional<std::string> m_openUrlString;
    std::optional<std::string> m_sourceAppId;
};
