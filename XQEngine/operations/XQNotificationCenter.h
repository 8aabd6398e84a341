#pragma once

#include "XQEngine/elements/XQNotificationView.h"
#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// The kiv methods "notification" and "cancelNotification": an alert now (sound, vibration, a
// torch flash and an in-app notice) or local notifications for a moment, the next time of day, or
// weekly on chosen weekdays, on the device's notification scheduler; and the in-app notice banner.
// Identifiers come from the user-defaults key "latestLocalNotificationId" (read, add 1, write),
// so they grow across launches. One shared centre; main thread.
class XQNotificationCenter : public XQObject {
public:
    static const std::shared_ptr<XQNotificationCenter>& defaultCenter();

    XQNotificationCenter();
    ~XQNotificationCenter() override;

    // Parameters "vibrate" (array), "sound" ("default" or an engine path), "light", "notify"
    // ({"title", "subtitle", "content", "extra"}), "alarm" ({"time": ms since 1970} or {"hour",
    // "minutes", "daysOfWeek": 1-7, Sunday 1}). With "notify", answers {"id"} final once shown or
    // scheduled; a local notification refused for want of permission answers the error
    // {"code": 4, "msg": "notification permission denied"} instead.
    void notification(const std::shared_ptr<XQModuleMethodContext>& context);
    // "id": -1 clears the badge; above 0 cancels that call's notifications. Stops a vibration series.
    void cancelNotification(const std::shared_ptr<XQModuleMethodContext>& context);

    // Replaces the banner on screen with a new one for `notice`.
    void showNotification(const XQNotificationView::Notice& notice);
    const std::shared_ptr<XQNotificationView>& notificationView() const { return m_notificationView; }

    // Asks for permission, then schedules (with a fire date) or presents one local notification;
    // `done` hears whether it was made. Repeat: 0 none, else seconds (a week for weekly ones).
    void notificationWithAlertTitle(const std::optional<std::string>& title, const std::string& body,
        const base::Value& soundName, std::optional<double> fireDate, double repeatInterval,
        const base::Value& userInfo, std::function<void(bool made)> done);

    // Seconds since 1970 of the next `weekday` (1-7, Sunday 1; today counts, even when the time
    // has passed) at `time` ("hour:minute"), second 0, local time.
    static double dateForAlarmWithWeekday(int weekday, const std::string& time);
    void turnTorchOn(bool on);

    static constexpr const char* idKey = "latestLocalNotificationId";
    static constexpr double torchFlashSeconds = 0.3;
    static constexpr double week = 7 * 86400;

private:
    std::shared_ptr<XQNotificationView> m_notificationView;
};
