/*
 * Turns notification callbacks into one of three results: a page event for a click, a presentation
 * answer for the notification centre, or an in-app notice. Both local-notification routes meet in
 * the three-argument didReceiveLocalNotification, which tests the click first, then the
 * completion, and otherwise shows a notice. Device notifications do not call the intake directly:
 * the observers rebuild them as delegate messages and send those through the delegate slot.
 * Background pushes are passed to the application handlers instead. The last click is stored here
 * for pages that read it after the event.
 */
#include "XQEngine/app/XQNotificationIntake.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQAppHandlers.h"
#include "XQEngine/app/XQNotification.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"

#include <utility>

namespace {

// A completion handler that runs at most once, whoever calls it.
template <class... Args> std::function<void(Args...)> once(std::function<void(Args...)> completion)
{
    // An empty completion stays empty instead of being wrapped, so the callers' tests of the
    // result still tell whether there is anything to run.
    if (!completion)
        return {};
    // Copies of a std::function copy its captures, so the pending completion lives behind a shared
    // pointer: when one copy has run it, the other copies find it gone.
    auto pending = std::make_shared<std::function<void(Args...)>>(std::move(completion));
    return [pending](Args... args) {
        // Emptied before the call, so a completion that calls back into its own wrapper does not
        // run twice.
        auto run = std::exchange(*pending, nullptr);
        if (run)
            run(std::forward<Args>(args)...);
    };
}

// The common shape of the two notification classes, so that the code after contentOf need not know
// which one arrived.
struct NotificationContent {
    std::optional<std::string> title;
    std::optional<std::string> body;
    base::Value userInfo;
};

// Finds the class by dynamic cast. Null or an object of another class gives empty content with
// null user info, which later counts as a notification without a value.
NotificationContent contentOf(const std::shared_ptr<XQObject>& notification)
{
    if (auto local = std::dynamic_pointer_cast<XQLocalNotification>(notification)) {
        // The alert title exists from system version 8.2 on.
        return { XQAppDelegate::systemVersion() >= 8.2 ? local->alertTitle : std::nullopt, local->alertBody,
            local->userInfo };
    }
    if (auto centre = std::dynamic_pointer_cast<XQUserNotification>(notification))
        return { centre->title, centre->body, centre->userInfo };
    return {};
}

} // namespace

// Only a reference is kept, so the handlers must outlive the intake.
XQNotificationIntake::XQNotificationIntake(XQAppHandlers& handlers)
    : m_handlers(handlers)
{
}

// Remote notifications ---------------------------------------------------------------------------------

void XQNotificationIntake::didRegisterForRemoteNotificationsWithDeviceToken(
    const std::optional<std::vector<uint8_t>>& deviceToken)
{
    // Without a token nothing is written, and a token set earlier stays in place.
    if (deviceToken)
        XQAppUtils::setDeviceToken(*deviceToken);
}

void XQNotificationIntake::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line("didFailToRegisterForRemoteNotificationsWithError: " + error);
}

void XQNotificationIntake::didReceiveRemoteNotification(
    const base::Value& userInfo, std::function<void(XQBackgroundFetchResult)> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    for (const auto& handler : m_handlers.appHandleArray()) {
        // Handlers without the method are passed over; the others are called one after another in
        // array order.
        if (!handler->xq_respondsSelector(XQAppDelegateProxy::fetchSelector))
            continue;
        // No handler may complete the fetch.
        auto invocation = XQInvocation::invocationWithSelector(XQAppDelegateProxy::fetchSelector,
            { XQValue(), userInfo, XQValue(XQInvocationBlock::blockWithFunction([](XQValue) {})) });
        invocation->invokeWithTarget(*handler);
    }
    // A host delegate that has the message received it first and completes the fetch; otherwise
    // nobody else will, so the engine does.
    if (!m_handlers.otherHostResponds(XQAppDelegateProxy::fetchSelector) && completion)
        completion(XQBackgroundFetchResult::NewData);
}

// Local notifications ------------------------------------------------------------------------------------

void XQNotificationIntake::didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification)
{
    // Any state other than Inactive counts as not clicked; with no completion passed on, such a
    // notification ends as an in-app notice.
    bool clicked = ui::Application::shared().applicationState() == ui::ApplicationState::Inactive;
    didReceiveLocalNotification(notification, clicked, nullptr);
}

void XQNotificationIntake::didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification,
    bool noticeClicked, std::function<void(unsigned presentationOptions)> completionHandler)
{
    NotificationContent content = contentOf(notification);
    // Notifications the engine schedules for pages carry their id and the page's extra value.
    std::optional<base::Value> value;
    // For example, {"notificationId": 7, "extra": "a"} gives the value "a", and {"notificationId":
    // 7} alone gives none. {"k": "v"} has no id, which reads as 0, so the whole dictionary becomes
    // the value.
    if (integerValueForKey(content.userInfo, "notificationId", 0) > 0) {
        if (const base::Value* extra = objectForKey(content.userInfo, "extra"); extra && !extra->is_null())
            value = *extra;
    } else if (!content.userInfo.is_null()) {
        value = content.userInfo;
    }

    // A click wins over a completion and leaves it uncalled, so a caller that reports a click must
    // complete by itself, as didReceiveNotificationResponse does.
    if (noticeClicked) {
        sendNoticeClickedEventWithType(XQNoticeClickedType::LocalNotification, value);
        return;
    }
    // The alert answer leaves the display to the notification centre. Returning here keeps the
    // same notification from also appearing as an in-app notice.
    if (completionHandler) {
        completionHandler(XQNotificationPresentationOptionAlert);
        return;
    }
    auto notice = XQNotification::notificationWithType(XQNotification::Type::LocalNotification);
    notice->setTitle(content.title);
    notice->setContent(content.body);
    // The notice has no separate state for a missing value, so none becomes null. The duration is
    // not set and keeps its default of 0.
    notice->setExtra(value.value_or(base::Value()));
    XQAppDelegateServices::showNotification()(notice);
}

void XQNotificationIntake::willPresentNotification(const std::shared_ptr<XQUserNotification>& notification,
    std::function<void(unsigned presentationOptions)> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    // A null notification falls through to the same answer as a push, so the completion still
    // runs. The copy handed on shares its pending state with this one.
    if (notification && !notification->isPushTrigger) {
        didReceiveLocalNotification(notification, false, completion);
        return;
    }
    // A push is not presented by the engine, but the centre still hears the answer.
    if (completion)
        completion(XQNotificationPresentationOptionNone);
}

void XQNotificationIntake::didReceiveNotificationResponse(
    const std::shared_ptr<XQUserNotificationResponse>& response, std::function<void()> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    auto notification = response ? response->notification : nullptr;
    // The null completion sends the notification down the clicked path only; the centre's own
    // completion runs below, after the click event has been posted.
    if (notification && !notification->isPushTrigger)
        didReceiveLocalNotification(notification, true, nullptr);
    // Also for a push: the centre waits for the completion whoever handles the response.
    if (completion)
        completion();
}

void XQNotificationIntake::observeDeviceNotifications()
{
    auto& scheduler = device::SimulatedDevice::shared().notifications();
    // The observers capture nothing and reach the delegate through its shared slot when they run,
    // so they do not depend on the lifetime of any intake.
    scheduler.setObserver([](const device::LocalNotification& fired) {
        // In the background the system keeps it in its list until the user opens it.
        if (ui::Application::shared().applicationState() == ui::ApplicationState::Background)
            return;
        auto notification = std::make_shared<XQLocalNotification>();
        // The device gives an empty string for no title; leaving the field unset keeps "no title"
        // distinct from an empty one.
        if (!fired.title.empty())
            notification->alertTitle = fired.title;
        notification->alertBody = fired.body;
        notification->userInfo = fired.userInfo;
        XQAppDelegateSlot::shared().send(
            "application:didReceiveLocalNotification:", { XQValue(), XQValue(notification) });
    });
    // Opening from the list is sent as a notification-centre response rather than a local
    // notification, because a response counts as a click whatever state the application is in.
    scheduler.setOpenObserver([](const device::LocalNotification& opened) {
        auto notification = std::make_shared<XQUserNotification>();
        if (!opened.title.empty())
            notification->title = opened.title;
        notification->body = opened.body;
        notification->userInfo = opened.userInfo;
        auto response = std::make_shared<XQUserNotificationResponse>();
        response->notification = std::move(notification);
        XQAppDelegateSlot::shared().send(
            "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:",
            { XQValue(), XQValue(response), XQValue() });
    });
}

void XQNotificationIntake::sendNoticeClickedEventWithType(
    XQNoticeClickedType type, const std::optional<base::Value>& value)
{
    base::Value info { { "type", static_cast<int64_t>(type) } };
    // With no value the key is left out, so a reader can tell a missing value from a null one:
    // {"type": 1} against {"type": 1, "value": null}.
    if (value)
        info["value"] = *value;
    // Stored before the post, so an observer that reads noticeClickedUserInfo during the event
    // finds this click and not the previous one. It is a copy, because info is moved away next.
    m_noticeClickedUserInfo = info;
    // The dictionary travels as the user info: notification objects are identities only.
    base::NotificationCenter::defaultCenter().post(noticeClickedNotification, nullptr, std::move(info));
}

// In-app notices and the close alert -------------------------------------------------------------------

void XQInAppNotices::notificationWithTitle(const std::optional<std::string>& title,
    const std::optional<std::string>& subtitle, const std::optional<std::string>& content,
    const base::Value& extra, double duration)
{
    auto notice = XQNotification::notificationWithType(XQNotification::Type::MessageNotice);
    notice->setTitle(title);
    notice->setSubtitle(subtitle);
    notice->setContent(content);
    notice->setExtra(extra);
    notice->setDuration(duration);
    XQAppDelegateServices::showNotification()(notice);
}

void XQInAppNotices::showMsgOnStatusBar(
    const std::optional<std::string>& message, const base::Value& extra, double duration)
{
    // Takes the same route as a full notice; the message becomes the content, and title and
    // subtitle stay unset.
    notificationWithTitle(std::nullopt, std::nullopt, message, extra, duration);
}

void XQInAppNotices::showCloseAlertWithTitle(
    const std::optional<std::string>& title, const std::string& message)
{
    // There is only one button, so the handler ignores the index it is given.
    XQAppDelegateServices::showAlert()(title, message, { engineLocalizedString("退出") },
        [](size_t) { XQAppDelegateServices::exitProcess()(0); });
}
