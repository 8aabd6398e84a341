#pragma once

#include "XQEngine/foundation/XQAppDelegateBase.h"
#include "XQEngine/foundation/XQAppDelegateMessages.h"
#include "XQEngine/foundation/XQAppDelegateProxy.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Notification;
}
namespace ui {
class Window;
}
class XQInvocation;
class XQWKWebView;

// The engine's application delegate: one per process (the first one made), found with
// appDelegate(). It receives the platform's application events (opening URLs and universal
// links, remote-notification registration and background pushes, local notifications and the
// user-notification centre's callbacks, the return to the foreground, orientation and keyboard
// extension questions), keeps what pages read of them (the opening URL, the clicked
// notification) and posts the notifications that the page event listener turns into page events
// ("kEventsAppIntentNotification" for "appintent", "kEventsNoticeClickedNotification" for
// "noticeclicked"). It keeps the registered application handlers and installs the delegate
// proxy, which hands later application events to the host delegate, the handlers and this
// delegate. It owns the application-wide user agent of the web views.
//
// The platform's messages reach it by selector (XQAppDelegateSlot, XQAppDelegateProxy); each is
// also a C++ method below, named after the keyword that tells it apart (the shared first keyword
// "application:" is left out). Main thread.
class XQAppDelegate : public XQAppDelegateBase, public std::enable_shared_from_this<XQAppDelegate> {
public:
    static constexpr const char* appIntentNotification = "kEventsAppIntentNotification";
    static constexpr const char* noticeClickedNotification = "kEventsNoticeClickedNotification";
    static constexpr const char* userAgentDefaultsKey = "UserAgent";

    // The singleton: the first delegate made in the process, or null before there is one.
    static std::shared_ptr<XQAppDelegate> appDelegate();
    // Makes a delegate (the class's factory, so XQEngine and the process entry make it by
    // name). The first one becomes the singleton and prepares the process; a later one does
    // none of that and leaves the singleton alone.
    static std::shared_ptr<XQAppDelegate> create();
    XQAppDelegate();
    ~XQAppDelegate() override;

    // Launch -------------------------------------------------------------------------------------
    // The platform's application:didFinishLaunchingWithOptions:: runs the launch work; always true.
    bool didFinishLaunchingWithOptions(const base::Value& launchOptions) override;
    // The launch work, in order: the module classes' launch hooks, the launch URL, the launch
    // notification (as clicked), every registered handler's application:didFinishLaunchingWithOptions:,
    // then the delegate proxy.
    void xqApplication(const base::Value& launchOptions);

    // Application handlers and the delegate proxy ----------------------------------------------------
    // Registers an object once (null ignored); handlers are called in registration order.
    void addAppHandle(const std::shared_ptr<XQObject>& handler);
    void removeAppHandle(const std::shared_ptr<XQObject>& handler);
    // A snapshot of the registered handlers.
    XQAppHandleArray appHandleArray() const { return *m_appHandleArray; }
    // The proxy, made on first use around the platform application's delegate; null while the
    // application has none.
    std::shared_ptr<XQAppDelegateProxy> appDelegateProxy();
    void initAppDelegateProxy();
    // With the configuration's enableAppDelegateProxy on, makes the proxy the platform
    // application's delegate (for good).
    void changeAppDelegateProxy();

    // Opening URLs ---------------------------------------------------------------------------------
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

    // Remote notifications -----------------------------------------------------------------------------
    void didRegisterForRemoteNotificationsWithDeviceToken(
        const std::optional<std::vector<uint8_t>>& deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    // Each handler with the message gets it with a completion that does nothing; the fetch is
    // completed (new data) once, here, unless a host delegate that has the message completes it.
    void didReceiveRemoteNotification(
        const base::Value& userInfo, std::function<void(XQBackgroundFetchResult)> completionHandler);

    // Local notifications --------------------------------------------------------------------------------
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
    // userNotificationCenter:openSettingsForNotification:: nothing.
    void openSettingsForNotification(const std::shared_ptr<XQUserNotification>& notification);
    // Keeps {"type": type, "value": value} ("value" left out for none) as the clicked
    // notification and posts "kEventsNoticeClickedNotification" with it.
    void sendNoticeClickedEventWithType(int64_t type, const std::optional<base::Value>& value);

    // In-app notices and the close alert --------------------------------------------------------------
    void showMsgOnStatusBar(
        const std::optional<std::string>& message, const base::Value& extra, double duration);
    void notificationWithTitle(const std::optional<std::string>& title,
        const std::optional<std::string>& subtitle, const std::optional<std::string>& content,
        const base::Value& extra, double duration);
    // An alert with one button, "退出", that ends the process with status 0.
    void showCloseAlertWithTitle(const std::optional<std::string>& title, const std::string& message);

    // Foreground, orientations, extensions, status bar ---------------------------------------------
    // applicationWillEnterForeground:: a restart that fell due in the background runs now
    // (stand-alone mode; embedded mode only forgets it).
    void applicationWillEnterForeground();
    // application:supportedInterfaceOrientationsForWindow:: all orientations in stand-alone
    // mode; else the host delegate's answer, else the information keys'.
    unsigned supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>& window);
    // application:shouldAllowExtensionPointIdentifier:: keyboards follow the main widget's
    // preference "allowKeyboardExtension" (default true); everything else is allowed.
    bool shouldAllowExtensionPointIdentifier(const std::string& extensionPointIdentifier);
    // The window notifications: the status bar comes back as it was once a full-screen player's
    // window is hidden.
    void handleWindowDidBecomeVisible(const base::Notification& notification);
    void handleWindowDidBecomeHidden(const base::Notification& notification);

    // User agent ---------------------------------------------------------------------------------
    // The registered user agent (else the web engine's own) with the custom parts appended and
    // the forbidden parts removed; none when neither is known.
    std::optional<std::string> userAgent() const;
    // A text (anything else is ignored) replaces the user agent (overwrite) or is appended to the
    // web engine's own.
    void setUserAgent(const base::Value& userAgent, bool overwrite);
    void addForbiddenUserAgent(const base::Value& part);
    // Registers the text as the user agent for the life of the process (none is ignored).
    void saveNewUserAgent(const std::optional<std::string>& userAgent);
    // The main widget's preference "userAgent": "widget://" names a file whose text replaces the
    // user agent, any other text is appended; without one the web engine's own is registered.
    void customUserAgent();

    // Main widget ---------------------------------------------------------------------------------
    base::Value features() const;
    std::optional<base::Value> getFeatureByName(const base::Value& featureName) const;
    std::optional<std::string> securityValueForKey(std::string_view name) const;

    // State ---------------------------------------------------------------------------------------
    // The URL (or file path) that opened the application, the parameters of its query and the
    // source application.
    const std::optional<std::string>& openUrlString() const { return m_openUrlString; }
    void setOpenUrlString(std::optional<std::string> url) { m_openUrlString = std::move(url); }
    const std::optional<base::Value>& appParam() const { return m_appParam; }
    void setAppParam(std::optional<base::Value> param) { m_appParam = std::move(param); }
    const std::optional<std::string>& sourceAppId() const { return m_sourceAppId; }
    void setSourceAppId(std::optional<std::string> source) { m_sourceAppId = std::move(source); }
    // The last clicked notification, {"type", "value"}.
    const std::optional<base::Value>& noticeClickedUserInfo() const { return m_noticeClickedUserInfo; }
    void setNoticeClickedUserInfo(std::optional<base::Value> info)
    {
        m_noticeClickedUserInfo = std::move(info);
    }
    bool statusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    // A restart is due at the next return to the foreground.
    bool needRebootApp() const { return m_needRebootApp; }
    void setNeedRebootApp() { m_needRebootApp = true; }
    // The web engine's own user agent.
    const std::optional<std::string>& defaultUserAgent() const { return m_defaultUserAgent; }
    void setDefaultUserAgent(std::optional<std::string> userAgent)
    {
        m_defaultUserAgent = std::move(userAgent);
    }
    const std::vector<std::string>& customUserAgents() const { return m_customUserAgents; }
    const std::vector<std::string>& forbiddenUserAgents() const { return m_forbiddenUserAgents; }
    // A web view asked for the default user agent while it is unknown; none unless set.
    const std::shared_ptr<XQWKWebView>& preloadWKWebView() const { return m_preloadWKWebView; }
    void setPreloadWKWebView(std::shared_ptr<XQWKWebView> webView)
    {
        m_preloadWKWebView = std::move(webView);
    }

    // The device's system version as a number ("15.0" is 15).
    static double systemVersion();

    // Tests: forgets the singleton and the proxy, so that the next create() prepares again.
    static void resetForTesting();

private:
    void init();
    void observeWindowVisibility();
    void askPreloadedWebViewForUserAgent(std::optional<std::string> suffix);
    // The proxy's host delegate (this delegate in stand-alone mode), or none.
    std::shared_ptr<XQObject> hostDelegate();
    XQAppHandleArray handlerSnapshot() const { return *m_appHandleArray; }

    std::shared_ptr<XQAppHandleArray> m_appHandleArray = std::make_shared<XQAppHandleArray>();
    std::optional<base::Value> m_appParam;
    std::optional<std::string> m_openUrlString;
    std::optional<std::string> m_sourceAppId;
    std::optional<base::Value> m_noticeClickedUserInfo;
    bool m_statusBarHidden = false;
    bool m_needRebootApp = false;
    std::optional<std::string> m_defaultUserAgent;
    std::vector<std::string> m_customUserAgents;
    std::vector<std::string> m_forbiddenUserAgents;
    std::shared_ptr<XQWKWebView> m_preloadWKWebView;
};
