#pragma once

#include "XQEngine/app/XQAppDelegateMessages.h"
#include "XQEngine/app/XQAppDelegateProxy.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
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
class View;
class ViewController;
class Window;
}
class XQInvocation;
class XQLaunchWindow;
class XQWKWebView;
class XQWidgetController;

// The engine's application delegate: one per process (the first one made), found with
// appDelegate(). Making it prepares the process (engine directories, temporary files, local
// storage, cookies, the engine's URL schemes, the network monitor, the web engine, the main
// widget, the user agent, the module registry); launching shows the launch window, passes the
// privacy-consent gate and runs the launch work up to the main window whose first widget
// container loads the start page (stand-alone; an embedding host places containers itself). It
// also removes and restores the launch window, lays the sign-in and advert pages over the root
// container and restarts the engine in place. It receives the platform's application events (opening URLs and
// universal links, remote-notification registration and background pushes, local notifications and the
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

    // Preparing the process (made by init, public for the restart and for tests) -----------------
    // The seven engine directories under Documents and Library, with their parents; the
    // Library's "Tessaryn/SaveFile" is excluded from backup. Failures are ignored.
    void createDir();
    // Deletes the temporary directory with everything in it and makes it again, empty.
    void removeTmpPath();
    // Library/WebKit/WebsiteData/LocalStorage becomes the web engine's local storage (user
    // defaults "WebDatabaseDirectory", "WebKitLocalStorageDatabasePathPreferenceKey"); the
    // ".localstorage" files of Documents/Tessaryn/SaveFile and Library/Caches move there
    // unless a file of that name is there already.
    void setAndBackupLocalStorage();
    // Marks the path as excluded from backup; false (logged with the log switch on) when the
    // mark cannot be set.
    bool addSkipBackupAttributeToItemAtPath(const std::string& path);
    // Finds what the engine needs of the web engine once per process: its own user agent and
    // navigator.language; embedded, a probe view warms the web engine up on "about:blank".
    void initWebView();

    // Launch -------------------------------------------------------------------------------------
    // The platform's application:didFinishLaunchingWithOptions:: shows the launch window
    // (stand-alone), passes the privacy-consent gate, runs the launch work and starts the
    // services; always true.
    bool didFinishLaunchingWithOptions(const base::Value& launchOptions) override;
    // The launch work, in order: the module classes' launch hooks, the launch URL, the main
    // window with the first widget container (stand-alone), the IDE sync service, the launch
    // notification (as clicked), every registered handler's
    // application:didFinishLaunchingWithOptions:, then the delegate proxy.
    void xqApplication(const base::Value& launchOptions);
    // Statistics, then (stand-alone) the enterprise authorisation check.
    void startCloudService();
    // Stand-alone: hides and shows the status bar once unless "UIStatusBarHidden" is true.
    void fixLandscapeStatusBar();
    // Stand-alone, while no launch window exists: the launch window, key and visible.
    void initLaunchView();
    // Stand-alone: a new main window whose root is the main widget's container, key and
    // visible, its first page loading; the launch window goes 3 s later unless "autoLaunch" is
    // false. The old main window is detached and hidden.
    void initMainView();
    // The frames-per-second label on the main window when the main widget's "showFpsInfo" is
    // true (and the label is available).
    void showFpsInfo();
    // Keeps the frames-per-second label above a widget that opened or closed.
    void didCurrentWidgetChanged();
    // The IDE sync service 1.5 s later, in a developer-preview build or with enableWifiSync.
    void startIDEService();

    // Launch window, sign-in and advert pages --------------------------------------------------------
    void removeLaunchViewIfAutoLaunch();
    void removeLaunchView();
    // {"type", "subType", "duration"}, or anything else for none. Refused (and forgotten) while
    // the consent page shows, without a launch window and while an advert counts down.
    void removeLaunchViewWithAnimation(const base::Value& animation);
    // A new launch window, only when a launch advert would show on it.
    void showLaunchView();
    void addCustomLaunchView(const std::shared_ptr<ui::View>& view);
    // The answer of the enterprise check: a sign-in page URL is pushed over the root container,
    // which starts loading when that page closes; none or "" starts the root container now. The
    // launch window is asked to go in both cases.
    void showAuthView(const std::optional<std::string>& url);
    // The landing page of a tapped launch advert, pushed over the root container.
    void showAdView(const std::string& url);

    // Restart in place ------------------------------------------------------------------------------
    // "willRebootApp" to observers, cached windows and global data dropped, the launch URL and
    // clicked notification forgotten, the widgets chosen again; stand-alone, a new launch window
    // and main window (none when no main widget is left); then the IDE service and statistics.
    void rebootApp();
    // Forgets the widget controllers and the root, and chooses the main widget again.
    void cleanAndRefreshWidget();
    void disableCache();
    void rebootAppForSmart() { }

    // Windows -------------------------------------------------------------------------------------
    // The main window (stand-alone), else none.
    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    // The main window, else the application's key window.
    std::shared_ptr<ui::Window> keyWindow() const;
    // The launch window while it exists, else keyWindow.
    std::shared_ptr<ui::Window> topWindow() const;
    std::shared_ptr<XQLaunchWindow> launchWindow() const;
    bool isShowLaunchWindow() const;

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

    // Open sub-widget containers, the front-most last.
    std::vector<std::shared_ptr<XQWidgetController>>& widgetControllers() { return m_widgetControllers; }
    const std::shared_ptr<ui::ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ui::ViewController> controller)
    {
        m_rootViewController = std::move(controller);
    }
    // The application-wide blur overlay of the bridge.
    const std::shared_ptr<ui::View>& blurEffectView() const { return m_blurEffectView; }
    void setBlurEffectView(std::shared_ptr<ui::View> view) { m_blurEffectView = std::move(view); }
    const std::shared_ptr<ui::View>& fpsLabel() const { return m_fpsLabel; }
    // The fixed 20-letter text from which the widget-file key is derived.
    const std::string& hashValue() const { return m_hashValue; }
    // The web engine's navigator.language.
    const std::optional<std::string>& language() const { return m_language; }
    // The web engine's private classes and selector of the platform's engine; this web engine has
    // none of them, so they stay empty and their users do nothing.
    const std::string& webViewClass() const { return m_webViewClass; }
    const std::string& uiClass() const { return m_uiClass; }
    const std::string& wkClass() const { return m_wkClass; }
    const std::string& wBClass() const { return m_wBClass; }
    const std::string& wBSelector() const { return m_wBSelector; }
    // A host object that supplies files missing from the widget; the engine never sets it.
    const std::shared_ptr<XQObject>& fileLoader() const { return m_fileLoader; }
    void setFileLoader(std::shared_ptr<XQObject> loader) { m_fileLoader = std::move(loader); }

    // The seven engine directories, as {parent is Documents, relative path}, in creation order.
    struct EngineDirectory {
        bool inDocuments;
        const char* path;
    };
    static const std::vector<EngineDirectory>& engineDirectories();

    // The device's system version as a number ("15.0" is 15).
    static double systemVersion();

    // Tests: forgets the singleton and the proxy, so that the next create() prepares again.
    static void resetForTesting();

private:
    void init();
    void prepareProcess();
    void connectEngineServices();
    void observeWindowVisibility();
    void observeWidgetChanges();
    void buildMainContainer(const std::shared_ptr<ui::Window>& window);
    void showCustomLoaderMessage(const std::shared_ptr<ui::Window>& window);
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

    std::shared_ptr<ui::Window> m_window;
    std::vector<std::shared_ptr<XQWidgetController>> m_widgetControllers;
    std::shared_ptr<ui::ViewController> m_rootViewController;
    std::shared_ptr<ui::View> m_blurEffectView;
    std::shared_ptr<ui::View> m_fpsLabel;
    std::string m_hashValue;
    std::optional<std::string> m_language;
    std::string m_webViewClass;
    std::string m_uiClass;
    std::string m_wkClass;
    std::string m_wBClass;
    std::string m_wBSelector;
    std::shared_ptr<XQObject> m_fileLoader;
};
