#pragma once

#include "XQEngine/app/XQAppDelegateMessages.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQAppHandlers;

// What a clicked notification was, the "type" of the page event "noticeclicked".
enum class XQNoticeClickedType : int64_t { LocalNotification = 1 };

// The notifications the application receives: remote-notification registration and background
// pushes, local notifications and the user-notification centre's callbacks. Keeps the last
// clicked notification, which pages read, and posts "kEventsNoticeClickedNotification", which
// the page event listener turns into the page event "noticeclicked". Main thread.
class XQNotificationIntake {
public:
    static constexpr const char* noticeClickedNotification = "kEventsNoticeClickedNotification";

    // The handlers that hear background pushes, and the host delegate that completes them.
    explicit XQNotificationIntake(XQAppHandlers& handlers);

    // Remote notifications ---------------------------------------------------------------------
    void didRegisterForRemoteNotificationsWithDeviceToken(
        const std::optional<std::vector<uint8_t>>& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    // Each handler with the message gets it with a completion that does nothing; the fetch is
    // completed (new data) once, here, unless a host delegate that has the message completes it.
    void didReceiveRemoteNotification(
        const base::Value& userInfo, std::function<void(XQBackgroundFetchResult)> completionHandler);

    // Local notifications ----------------------------------------------------------------------
    // application:didReceiveLocalNotification:: clicked when the application is inactive (the
    // user opened it), otherwise shown as an in-app notice.
    void didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification);
    // The notification (an XQLocalNotification or XQUserNotification) as clicked: the
    // "noticeclicked" event; else with a completion: the completion with the alert
    // presentation; else an in-app notice.
    void didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification, bool noticeClicked,
        std::function<void(unsigned presentationOptions)> completionHandler);
    // userNotificationCenter:willPresentNotification:withCompletionHandler:. The completion runs
    // exactly once: with the alert presentation for a local notification, with none for a push.
    void willPresentNotification(const std::shared_ptr<XQUserNotification>& notification,
        std::function<void(unsigned presentationOptions)> completionHandler);
    // userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:: a local
    // notification reaches pages as clicked. The completion runs exactly once.
    void didReceiveNotificationResponse(
        const std::shared_ptr<XQUserNotificationResponse>& response, std::function<void()> completionHandler);
    // Hands the simulated device's local notifications to the application delegate: one that
    // fires is "application:didReceiveLocalNotification:" (an in-app notice in the foreground;
    // in the background it waits in the notification list); one the user opens from the list
    // is the centre's response, so pages hear "noticeclicked". Called at launch.
    static void observeDeviceNotifications();
    // Keeps {"type": type, "value": value} ("value" left out for none) as the clicked
    // notification and posts "kEventsNoticeClickedNotification" with it.
    void sendNoticeClickedEventWithType(XQNoticeClickedType type, const std::optional<base::Value>& value);

    // The last clicked notification, {"type", "value"}.
    const std::optional<base::Value>& noticeClickedUserInfo() const { return m_noticeClickedUserInfo; }
    void setNoticeClickedUserInfo(std::optional<base::Value> info)
    {
        m_noticeClickedUserInfo = std::move(info);
    }

private:
    XQAppHandlers& m_handlers;
    std::optional<base::Value> m_noticeClickedUserInfo;
};

// The in-app notices and the close alert, shown through the engine's notice view and alert.
namespace XQInAppNotices {
void showMsgOnStatusBar(const std::optional<std::string>& message, const base::Value& extra, double duration);
void notificationWithTitle(const std::optional<std::string>& title,
    const std::optional<std::string>& subtitle, const std::optional<std::string>& content,
    const base::Value& extra, double duration);
// An alert with one button, "退出", that ends the process with status 0.
void showCloseAlertWithTitle(const std::optional<std::string>& title, const std::string& message);
} // namespace XQInAppNotices
