// The application delegate's application events: opening URLs and universal links, remote and
// local notifications, in-app notices, the return to the foreground, orientations, extension
// points and the status bar after a full-screen player.

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQNotification.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The query of a URL text as a dictionary: pairs split at "&", each at its first "=", names and
// values unescaped; pairs without "=" are skipped. None when the URL has no query.
std::optional<base::Value> parseURLQueryObject(const std::string& url)
{
    std::optional<std::string> query;
    if (auto reference = XQURLReference::parse(url)) {
        query = reference->query();
    } else if (size_t mark = url.find('?'); mark != std::string::npos) {
        // Loose text that is no URL reference: the query runs to the fragment.
        size_t fragment = url.find('#', mark);
        query = url.substr(mark + 1, fragment == std::string::npos ? std::string::npos : fragment - mark - 1);
    }
    if (!query)
        return std::nullopt;
    return queryParameters(*query);
}

// A completion handler that runs at most once, whoever calls it.
template <class... Args> std::function<void(Args...)> once(std::function<void(Args...)> completion)
{
    if (!completion)
        return {};
    auto pending = std::make_shared<std::function<void(Args...)>>(std::move(completion));
    return [pending](Args... args) {
        auto run = std::exchange(*pending, nullptr);
        if (run)
            run(std::forward<Args>(args)...);
    };
}

struct NotificationContent {
    std::optional<std::string> title;
    std::optional<std::string> body;
    base::Value userInfo;
};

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

// Opening URLs --------------------------------------------------------------------------------------

bool XQAppDelegate::openURL(const std::string& url, const base::Value& options)
{
    std::optional<std::string> source = stringValueForKey(options, XQOpenURLOptionsSourceApplicationKey);
    const base::Value* annotationEntry = objectForKey(options, XQOpenURLOptionsAnnotationKey);
    base::Value annotation = annotationEntry ? *annotationEntry : base::Value();

    // Handlers with the newer message receive it from the delegate proxy; the others get the
    // older one from here.
    for (const auto& handler : handlerSnapshot()) {
        if (handler->xq_respondsSelector("application:openURL:options:")
            || !handler->xq_respondsSelector("application:openURL:sourceApplication:annotation:"))
            continue;
        auto invocation = XQInvocation::invocationWithSelector(
            "application:openURL:sourceApplication:annotation:",
            { XQValue(), base::Value(url), source ? XQValue(base::Value(*source)) : XQValue(), annotation });
        invocation->invokeWithTarget(*handler);
    }
    return openURL(url, source, annotation);
}

bool XQAppDelegate::openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
    const base::Value& annotation)
{
    return openURL(url, sourceApplication, annotation, false);
}

bool XQAppDelegate::openURL(
    const std::string& url, const std::optional<std::string>& sourceApplication, const base::Value&, bool)
{
    m_appParam.reset();
    m_openUrlString.reset();
    m_sourceAppId = sourceApplication;

    auto reference = XQURLReference::parse(url);
    if (reference && reference->isFileURL()) {
        m_openUrlString = reference->path();
    } else {
        m_openUrlString = url;
        m_appParam = parseURLQueryObject(url);
    }
    postAppIntentNotification();
    return true;
}

bool XQAppDelegate::continueUserActivity(const std::shared_ptr<XQUserActivity>& activity)
{
    if (activity && activity->activityType == XQUserActivityTypeBrowsingWeb && activity->webpageURL)
        openURL(*activity->webpageURL, std::nullopt, base::Value(), true);
    return true;
}

base::Value XQAppDelegate::appIntentPayload() const
{
    return base::Value { { "iosUrl", m_openUrlString ? base::Value(*m_openUrlString) : base::Value() },
        { "appParam", m_appParam && m_appParam->is_object() ? *m_appParam : base::Value::object() },
        { "sourceAppId", m_sourceAppId.value_or("") } };
}

void XQAppDelegate::postAppIntentNotification()
{
    // The notification concerns no object; its user info carries what the page receives, so a
    // listener needs nothing of the delegate to answer.
    base::NotificationCenter::defaultCenter().post(appIntentNotification, nullptr, appIntentPayload());
}

// Remote notifications ---------------------------------------------------------------------------------

void XQAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(
    const std::optional<std::vector<uint8_t>>& deviceToken)
{
    if (deviceToken)
        XQAppUtils::setDeviceToken(*deviceToken);
}

void XQAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line("didFailToRegisterForRemoteNotificationsWithError: " + error);
}

void XQAppDelegate::didReceiveRemoteNotification(
    const base::Value& userInfo, std::function<void(XQBackgroundFetchResult)> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    for (const auto& handler : handlerSnapshot()) {
        if (!handler->xq_respondsSelector(XQAppDelegateProxy::fetchSelector))
            continue;
        // No handler may complete the fetch.
        auto invocation = XQInvocation::invocationWithSelector(XQAppDelegateProxy::fetchSelector,
            { XQValue(), userInfo, XQValue(XQInvocationBlock::blockWithFunction([](XQValue) {})) });
        invocation->invokeWithTarget(*handler);
    }
    // A host delegate that has the message received it first and completes the fetch; otherwise
    // nobody else will, so the engine does.
    auto host = hostDelegate();
    bool hostCompletes
        = host && host.get() != this && host->xq_respondsSelector(XQAppDelegateProxy::fetchSelector);
    if (!hostCompletes && completion)
        completion(XQBackgroundFetchResult::NewData);
}

// Local notifications ------------------------------------------------------------------------------------

void XQAppDelegate::didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification)
{
    bool clicked = ui::Application::shared().applicationState() == ui::ApplicationState::Inactive;
    didReceiveLocalNotification(notification, clicked, nullptr);
}

void XQAppDelegate::didReceiveLocalNotification(const std::shared_ptr<XQObject>& notification,
    bool noticeClicked, std::function<void(unsigned presentationOptions)> completionHandler)
{
    NotificationContent content = contentOf(notification);
    // Notifications the engine schedules for pages carry their id and the page's extra value.
    std::optional<base::Value> value;
    if (integerValueForKey(content.userInfo, "notificationId", 0) > 0) {
        if (const base::Value* extra = objectForKey(content.userInfo, "extra"); extra && !extra->is_null())
            value = *extra;
    } else if (!content.userInfo.is_null()) {
        value = content.userInfo;
    }

    if (noticeClicked) {
        sendNoticeClickedEventWithType(1, value);
        return;
    }
    if (completionHandler) {
        completionHandler(XQNotificationPresentationOptionAlert);
        return;
    }
    auto notice = XQNotification::notificationWithType(XQNotification::LocalNotification);
    notice->setTitle(content.title);
    notice->setContent(content.body);
    notice->setExtra(value.value_or(base::Value()));
    XQAppDelegateServices::showNotification()(notice);
}

void XQAppDelegate::willPresentNotification(const std::shared_ptr<XQUserNotification>& notification,
    std::function<void(unsigned presentationOptions)> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    if (notification && !notification->isPushTrigger) {
        didReceiveLocalNotification(notification, false, completion);
        return;
    }
    // A push is not presented by the engine, but the centre still hears the answer.
    if (completion)
        completion(XQNotificationPresentationOptionNone);
}

void XQAppDelegate::didReceiveNotificationResponse(
    const std::shared_ptr<XQUserNotificationResponse>& response, std::function<void()> completionHandler)
{
    auto completion = once(std::move(completionHandler));
    auto notification = response ? response->notification : nullptr;
    if (notification && !notification->isPushTrigger)
        didReceiveLocalNotification(notification, true, nullptr);
    // Also for a push: the centre waits for the completion whoever handles the response.
    if (completion)
        completion();
}

void XQAppDelegate::openSettingsForNotification(const std::shared_ptr<XQUserNotification>&)
{
}

void XQAppDelegate::sendNoticeClickedEventWithType(int64_t type, const std::optional<base::Value>& value)
{
    base::Value info { { "type", type } };
    if (value)
        info["value"] = *value;
    m_noticeClickedUserInfo = info;
    // The dictionary travels as the user info: notification objects are identities only.
    base::NotificationCenter::defaultCenter().post(noticeClickedNotification, nullptr, std::move(info));
}

// In-app notices and the close alert -------------------------------------------------------------------

void XQAppDelegate::notificationWithTitle(const std::optional<std::string>& title,
    const std::optional<std::string>& subtitle, const std::optional<std::string>& content,
    const base::Value& extra, double duration)
{
    auto notice = XQNotification::notificationWithType(XQNotification::MessageNotice);
    notice->setTitle(title);
    notice->setSubtitle(subtitle);
    notice->setContent(content);
    notice->setExtra(extra);
    notice->setDuration(duration);
    XQAppDelegateServices::showNotification()(notice);
}

void XQAppDelegate::showMsgOnStatusBar(
    const std::optional<std::string>& message, const base::Value& extra, double duration)
{
    notificationWithTitle(std::nullopt, std::nullopt, message, extra, duration);
}

void XQAppDelegate::showCloseAlertWithTitle(
    const std::optional<std::string>& title, const std::string& message)
{
    XQAppDelegateServices::showAlert()(title, message, { engineLocalizedString("退出") },
        [](size_t) { XQAppDelegateServices::exitProcess()(0); });
}

// Foreground, orientations, extension points, status bar ----------------------------------------------

void XQAppDelegate::applicationWillEnterForeground()
{
    if (!m_needRebootApp)
        return;
    m_needRebootApp = false;
    // The restart in place is the delegate's method "rebootApp"; embedded mode only forgets
    // the request.
    if (!XQEngine::engine()->isNativeSDK())
        XQRuntime::invokeNoReturnMethod(*this, "rebootApp");
}

unsigned XQAppDelegate::supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>&)
{
    static constexpr const char* selector = "application:supportedInterfaceOrientationsForWindow:";
    auto host = hostDelegate();
    if (host.get() == this)
        return XQInterfaceOrientationMaskAll;
    if (host && host->xq_respondsSelector(selector)) {
        auto invocation = XQInvocation::invocationWithSelector(selector, { XQValue(), XQValue() });
        invocation->invokeWithTarget(*host);
        const base::Value* answer = invocation->returnValue().value();
        if (answer && answer->is_number())
            return answer->get<unsigned>();
        return 0;
    }

    const base::Bundle& bundle = base::Bundle::main();
    base::Value orientations;
    if (ui::Screen::main().idiom() == ui::InterfaceIdiom::Pad)
        orientations = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
    if (orientations.is_null())
        orientations = bundle.infoValue("UISupportedInterfaceOrientations");
    unsigned mask = 0;
    if (orientations.is_array()) {
        for (const auto& entry : orientations) {
            if (!entry.is_string())
                continue;
            const auto& name = entry.get_ref<const std::string&>();
            if (name == "UIInterfaceOrientationPortrait")
                mask |= XQInterfaceOrientationMaskPortrait;
            else if (name == "UIInterfaceOrientationPortraitUpsideDown")
                mask |= XQInterfaceOrientationMaskPortraitUpsideDown;
            else if (name == "UIInterfaceOrientationLandscapeLeft")
                mask |= XQInterfaceOrientationMaskLandscapeLeft;
            else if (name == "UIInterfaceOrientationLandscapeRight")
                mask |= XQInterfaceOrientationMaskLandscapeRight;
        }
    }
    return mask ? mask : XQInterfaceOrientationMaskAllButUpsideDown;
}

bool XQAppDelegate::shouldAllowExtensionPointIdentifier(const std::string& extensionPointIdentifier)
{
    if (extensionPointIdentifier != XQKeyboardExtensionPointIdentifier)
        return true;
    auto widget = XQWidget::mainWidget();
    return widget ? boolValueForKey(widget->preference(), "allowKeyboardExtension", true) : true;
}

void XQAppDelegate::handleWindowDidBecomeVisible(const base::Notification&)
{
    m_statusBarHidden = ui::Application::shared().isStatusBarHidden();
}

void XQAppDelegate::handleWindowDidBecomeHidden(const base::Notification& notification)
{
    // Only a window whose root controller's first child is the platform's media player.
    const XQClass* playerClass = XQRuntime::getClass("AVPlayerViewController");
    auto* window = static_cast<const ui::Window*>(notification.object());
    if (!playerClass || !window || !window->rootViewController())
        return;
    const auto& children = window->rootViewController()->childViewControllers();
    if (children.empty())
        return;
    auto* child = dynamic_cast<const XQObject*>(children.front().get());
    const XQClass* childClass = child ? child->objectClass() : nullptr;
    if (!childClass || !childClass->isSubclassOfClass(playerClass->name()))
        return;
    ui::Application::shared().setStatusBarHidden(m_statusBarHidden);
}
