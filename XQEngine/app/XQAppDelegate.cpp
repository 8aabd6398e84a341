/*
 * Joins one process-wide delegate to the layers around it. Hooks for the lower layers are
 * installed during static initialisation, the class registration turns selector messages into
 * calls on the delegate and its collaborators, and init prepares the process and then connects
 * observers and engine services. Hooks that need the delegate look it up through appDelegate()
 * when they are called, so they can be installed before it exists. The singleton has to be set
 * before preparation starts, and preparation has to run before the steps that read the main
 * widget.
 */
#include "XQEngine/app/XQAppDelegate.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQOrientationMask.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

constexpr const char* widgetDidOpenNotification = "kEventsWidgetDidOpenNotification";
constexpr const char* widgetDidCloseNotification = "kEventsWidgetDidCloseNotification";

// Gives no value for an argument that is not text, so each caller picks its own fallback: the URL
// handlers turn a missing URL into "", while the source application is passed on as absent.
std::optional<std::string> textArgument(const XQInvocation& invocation, size_t index)
{
    const base::Value& value = invocation.valueArgument(index);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// kiv lies below the application and reaches it through these hooks.
const bool kivApplicationHooksInstalled = [] {
    // Runs while this namespace-scope constant is initialised, when no delegate has been made by
    // init yet. Installing only stores the functions; nothing may look up the delegate outside
    // their bodies.
    auto& hooks = XQKIV::application();
    hooks.rebootApp.install([] {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->rebootApp();
    });
    hooks.showLaunchView.install([] {
        // The launch window manager exists apart from the delegate, so this test is purely a gate:
        // without a delegate the request is dropped.
        if (XQAppDelegate::appDelegate())
            XQAppDelegate::launchWindows().showLaunchView();
    });
    hooks.removeLaunchView.install([](const base::Value& animation) {
        if (XQAppDelegate::appDelegate())
            XQAppDelegate::launchWindows().removeLaunchViewWithAnimation(animation);
    });
    hooks.agreePrivacyPolicy.install(
        [] { XQPrivacyPolicyManager::sharedManager().setDidAgreePrivacyPolicy(true); });
    hooks.language.install([]() -> std::optional<std::string> {
        auto delegate = XQAppDelegate::appDelegate();
        return delegate ? delegate->process().language() : std::nullopt;
    });
    hooks.appParam.install([] {
        auto delegate = XQAppDelegate::appDelegate();
        // The parameter is copied out. No delegate and no parameter look the same to the caller:
        // both give a null value.
        return delegate && delegate->urls().appParam() ? *delegate->urls().appParam() : base::Value();
    });
    hooks.widgetControllers.install([]() -> std::vector<std::shared_ptr<XQWidgetController>>* {
        auto delegate = XQAppDelegate::appDelegate();
        // Hands out the address of the delegate's own list, so changes made through it are changes
        // to the open containers themselves. The pointer is good only while the delegate lives and
        // must not be kept; null means there is no delegate.
        return delegate ? &delegate->widgetControllers() : nullptr;
    });
    hooks.window.install([] {
        auto delegate = XQAppDelegate::appDelegate();
        return delegate ? delegate->keyWindow() : nullptr;
    });
    hooks.savedRootViewController.install([] {
        auto delegate = XQAppDelegate::appDelegate();
        return delegate ? delegate->rootViewController() : nullptr;
    });
    hooks.setSavedRootViewController.install([](std::shared_ptr<ui::ViewController> controller) {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->setRootViewController(std::move(controller));
    });
    // The application's "Exit" ends the process the one way the engine ends it.
    hooks.exitApplication.install([](int status) { XQAppDelegateServices::exitProcess()(status); });
    // The global blur overlay of setBlurEffect is the delegate's while there is one.
    auto& interface = XQKIVUIComponentOperation::application();
    // Wrapping keeps the earlier getter as the fallback. The setter below tests the same
    // condition, so both use the same place for the overlay as long as the delegate's presence
    // does not change between them.
    interface.blurEffectView.wrap([](const auto& previous) {
        auto delegate = XQAppDelegate::appDelegate();
        return delegate ? delegate->blurEffectView() : previous();
    });
    interface.setBlurEffectView.wrap([](const auto& previous, std::shared_ptr<ui::View> view) {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->setBlurEffectView(std::move(view));
        else
            previous(std::move(view));
    });
    // The delegate's answer, in the platform's numbering, decides which orientations may be used.
    XQOrientationMask::applicationMask().install([]() -> std::optional<unsigned> {
        auto delegate = XQAppDelegate::appDelegate();
        // No value says that there is nobody to ask, which differs from a mask of 0, an answer
        // that allows no orientation.
        if (!delegate)
            return std::nullopt;
        return delegate->supportedInterfaceOrientationsForWindow(delegate->keyWindow());
    });
    return true;
}();

// The configuration alert's "退出" ends the application the one way the engine ends it; installed
// before the main widget is first read, whose alert may be the first thing the user sees.
void endApplicationFromConfigurationAlert()
{
    // Each wrap puts another layer around the previous function, so a second call, such as after
    // resetForTesting, would nest the same replacement once more. The flag keeps it to one layer
    // per process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    XQWgtManager::showConfigErrorAlert().wrap(
        [](const auto& previous, const std::string& message, const std::string& button,
            const std::function<void()>& action) {
            // Decided when the alert is shown, not when the wrapper is installed. Embedded in a
            // host application the caller's action is kept, so the button does not end the host;
            // otherwise the action is replaced by an exit with status 0.
            if (XQEngine::engine()->isNativeSDK())
                previous(message, button, action);
            else
                previous(message, button, [] { XQAppDelegateServices::exitProcess()(0); });
        });
}

} // namespace

// The messages the platform and the delegate proxy send by selector. Each takes the invocation
// and reads its arguments in the order of the selector's keywords (the application first).
XQ_REGISTER_CLASS(XQAppDelegate, XQAppDelegateBase)
{
    cls.factory([] { return std::static_pointer_cast<XQObject>(XQAppDelegate::create()); });
    cls.classMethod("appDelegate", [] { return XQAppDelegate::appDelegate(); });

    cls.instanceMethod("application:didFinishLaunchingWithOptions:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(self.didFinishLaunchingWithOptions(invocation->valueArgument(1)));
        });
    cls.instanceMethod("application:openURL:options:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(
                self.urls().openURL(textArgument(*invocation, 1).value_or(""), invocation->valueArgument(2)));
        });
    // The older form of the message. Source application and annotation come as two arguments here,
    // where the form above has a single options value, so a different overload of openURL takes
    // them.
    cls.instanceMethod("application:openURL:sourceApplication:annotation:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(self.urls().openURL(textArgument(*invocation, 1).value_or(""),
                textArgument(*invocation, 2), invocation->valueArgument(3)));
        });
    cls.instanceMethod("application:continueUserActivity:restorationHandler:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(
                self.urls().continueUserActivity(invocation->objectArgument<XQUserActivity>(1)));
        });
    cls.instanceMethod("application:didRegisterForRemoteNotificationsWithDeviceToken:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            const base::Value& token = invocation->valueArgument(1);
            std::optional<std::vector<uint8_t>> bytes;
            // A token that is not binary is passed on as no bytes at all, which the intake can
            // tell apart from an empty token.
            if (token.is_binary())
                bytes = std::vector<uint8_t>(token.get_binary().begin(), token.get_binary().end());
            self.notifications().didRegisterForRemoteNotificationsWithDeviceToken(bytes);
        });
    cls.instanceMethod("application:didFailToRegisterForRemoteNotificationsWithError:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            const base::Value& error = invocation->valueArgument(1);
            // Text is passed as it stands; an error of another type is turned into text by dump,
            // so the intake gets a string in both cases.
            self.notifications().didFailToRegisterForRemoteNotificationsWithError(
                error.is_string() ? error.get<std::string>() : error.dump());
        });
    // The selector is the constant of the delegate proxy, so both sides use one spelling of the
    // name. The completion block is captured by copy, which lets the intake report its result
    // after this handler has returned; the enumeration crosses the runtime as an int.
    cls.instanceMethod(XQAppDelegateProxy::fetchSelector,
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            auto block = invocation->objectArgument<XQInvocationBlock>(2);
            self.notifications().didReceiveRemoteNotification(
                invocation->valueArgument(1), [block](XQBackgroundFetchResult result) {
                    if (block)
                        block->call(base::Value(static_cast<int>(result)));
                });
        });
    cls.instanceMethod("application:didReceiveLocalNotification:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            self.notifications().didReceiveLocalNotification(invocation->objectArgument(1));
        });
    cls.instanceMethod(
        "applicationWillEnterForeground:", [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>&) {
            self.applicationWillEnterForeground();
        });
    cls.instanceMethod("application:supportedInterfaceOrientationsForWindow:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>&) {
            // The platform's windows are no objects of the runtime; the answer does not depend on
            // which window asks.
            return base::Value(self.supportedInterfaceOrientationsForWindow(nullptr));
        });
    cls.instanceMethod("application:shouldAllowExtensionPointIdentifier:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(
                self.shouldAllowExtensionPointIdentifier(textArgument(*invocation, 1).value_or("")));
        });

    // The user-notification centre's delegate messages (the centre first).
    cls.instanceMethod("userNotificationCenter:willPresentNotification:withCompletionHandler:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            auto block = invocation->objectArgument<XQInvocationBlock>(2);
            self.notifications().willPresentNotification(
                invocation->objectArgument<XQUserNotification>(1), [block](unsigned options) {
                    // The caller may have sent no block, so the test has to stay in front of the
                    // call; the options are then dropped.
                    if (block)
                        block->call(base::Value(options));
                });
        });
    // Unlike the message above, this completion carries no value: the block is called without
    // arguments once the intake is done.
    cls.instanceMethod("userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            auto block = invocation->objectArgument<XQInvocationBlock>(2);
            self.notifications().didReceiveNotificationResponse(
                invocation->objectArgument<XQUserNotificationResponse>(1), [block] {
                    if (block)
                        block->call();
                });
        });
    // Answered, with nothing to do: the engine has no notification settings of its own.
    cls.instanceMethod("userNotificationCenter:openSettingsForNotification:",
        [](XQAppDelegate&, const std::shared_ptr<XQInvocation>&) {});

    // What the page event listener reads and clears by name.
    cls.instanceMethod("openUrlString", [](XQAppDelegate& self) -> std::optional<base::Value> {
        const auto& url = self.urls().openUrlString();
        if (!url)
            return std::nullopt;
        return base::Value(*url);
    });
    // A value that is not text, null included, is stored as no URL. This is how a listener clears
    // the URL after reading it.
    cls.instanceMethod("setOpenUrlString:", [](XQAppDelegate& self, const base::Value& url) {
        self.urls().setOpenUrlString(
            url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt);
    });
    cls.instanceMethod(
        "appIntentPayload", [](XQAppDelegate& self) { return self.urls().appIntentPayload(); });
    cls.instanceMethod("noticeClickedUserInfo",
        [](XQAppDelegate& self) { return self.notifications().noticeClickedUserInfo(); });
    cls.instanceMethod("setNoticeClickedUserInfo:", [](XQAppDelegate& self, const base::Value& info) {
        // Only null clears the stored notification. An empty object is still a value and is stored
        // as one.
        self.notifications().setNoticeClickedUserInfo(
            info.is_null() ? std::nullopt : std::optional<base::Value>(info));
    });
    // This one only raises a flag and returns, while "rebootApp" below restarts at once.
    cls.instanceMethod("setNeedRebootApp", [](XQAppDelegate& self) { self.setNeedRebootApp(); });
    // The restart in place, which the return to the foreground runs when one fell due.
    cls.instanceMethod("rebootApp", [](XQAppDelegate& self) { self.rebootApp(); });
}

namespace {

// Kept for the life of the process, as the platform keeps its application delegate.
std::shared_ptr<XQAppDelegate>& singletonSlot()
{
    // Allocated and never deleted, so the delegate is not destroyed with the static objects at
    // process exit. Its destructor uses the notification centre and the main run loop, whose order
    // of destruction against this slot would otherwise matter.
    static auto* slot = new std::shared_ptr<XQAppDelegate>;
    return *slot;
}

} // namespace

double XQAppDelegate::systemVersion()
{
    // Text without a leading number counts as 0, so the comparison with 10 in init fails and the
    // window observers stay out.
    return base::leadingNumber(ui::Screen::main().profile().systemVersion).value_or(0);
}

std::shared_ptr<XQAppDelegate> XQAppDelegate::appDelegate()
{
    return singletonSlot();
}

std::shared_ptr<XQAppDelegate> XQAppDelegate::create()
{
    // Made in two steps because init calls shared_from_this, which works only once a shared_ptr
    // owns the object and so not in the constructor. A delegate constructed directly, without
    // create(), is never prepared and never becomes the singleton.
    auto delegate = std::make_shared<XQAppDelegate>();
    delegate->init();
    return delegate;
}

XQAppDelegate::XQAppDelegate() = default;

XQAppDelegate::~XQAppDelegate()
{
    // Observers and delayed calls are filed under this address. Both are withdrawn here so that
    // none stays filed under a delegate that is gone.
    base::NotificationCenter::defaultCenter().removeObservers(this);
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQAppDelegate::resetForTesting()
{
    // The observers go first because somebody else may still hold the delegate; its destructor
    // would then run later, and the old one would keep answering notifications beside its
    // successor. The once-only flags in this file are not reset: the hooks stay installed and find
    // the next singleton by lookup.
    if (auto delegate = singletonSlot())
        base::NotificationCenter::defaultCenter().removeObservers(delegate.get());
    singletonSlot().reset();
    XQAppHandlers::resetForTesting();
}

void XQAppDelegate::init()
{
    // Only the first delegate of the process prepares it.
    if (singletonSlot())
        return;
    // Set before any other step, so that hooks called during preparation already find the
    // delegate, and a create() made from inside it returns early instead of preparing the process
    // twice.
    singletonSlot() = shared_from_this();
    // Has to stand before prepare, which reads the main widget and may bring up the configuration
    // alert; installed later, the wrapper would miss that first alert.
    endApplicationFromConfigurationAlert();

    // Caches, directories, cookies, URL schemes, the network monitor, the web engine and the
    // main widget; then what reads the main widget.
    m_process.prepare(*m_userAgents);
    // Called for its effect, with the result unused. It reads the main widget and therefore
    // follows prepare.
    m_userAgents->customUserAgent();
    XQModuleManager::sharedManager();
    // The permission service hears the application's messages as a registered handler (the
    // registered notification settings among them).
    m_handlers.addAppHandle(XQPermissionManager::sharedManager());
    if (systemVersion() >= 10)
        observeWindowVisibility();
    observeWidgetChanges();
    connectEngineServices();
}

void XQAppDelegate::observeWindowVisibility()
{
    // The centre keeps the handlers, so a strong reference in them would keep the delegate alive
    // and its destructor, which removes them, would never run. The raw pointer given to
    // addObserver is the key for that removal; the handlers themselves go through the weak one.
    std::weak_ptr<XQAppDelegate> weakSelf = shared_from_this();
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(
        this, ui::WindowDidBecomeVisibleNotification, [weakSelf](const base::Notification& note) {
            if (auto self = weakSelf.lock())
                self->handleWindowDidBecomeVisible(note);
        });
    center.addObserver(
        this, ui::WindowDidBecomeHiddenNotification, [weakSelf](const base::Notification& note) {
            if (auto self = weakSelf.lock())
                self->handleWindowDidBecomeHidden(note);
        });
}

void XQAppDelegate::observeWidgetChanges()
{
    std::weak_ptr<XQAppDelegate> weakSelf = shared_from_this();
    auto& center = base::NotificationCenter::defaultCenter();
    // Opening and closing share one handler that ignores the notification: the launch sequence
    // learns that the current widget changed, not in which direction.
    for (const char* name : { widgetDidOpenNotification, widgetDidCloseNotification }) {
        center.addObserver(this, name, [weakSelf](const base::Notification&) {
            if (auto self = weakSelf.lock())
                self->m_launch.currentWidgetDidChange();
        });
    }
}

// What the rest of the engine asks of the delegate, installed once per process; each answer
// looks the delegate up when it is asked.
void XQAppDelegate::connectEngineServices()
{
    // Stands ahead of the once-only flag, so it is handed over on each call, again for a delegate
    // made after resetForTesting. The hooks below the flag are installed a single time and serve
    // later delegates too.
    XQLaunchWindowManager::sharedManager().setAdPageOpener([](const std::string& url) {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->showAdView(url);
    });
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    XQJSErrorView::keyWindow().install([]() -> std::shared_ptr<ui::Window> {
        if (auto delegate = XQAppDelegate::appDelegate())
            return delegate->keyWindow();
        return ui::Application::shared().keyWindow();
    });
    XQWgtManager::topWidgetControllerWidget().install([]() -> std::shared_ptr<XQWidget> {
        auto delegate = XQAppDelegate::appDelegate();
        // The empty test has to come before back(), which is undefined on an empty vector. The
        // last container is the front-most, so with A opened and then B the widget of B is the
        // answer.
        if (!delegate || delegate->m_widgetControllers.empty())
            return nullptr;
        return delegate->m_widgetControllers.back()->widget();
    });
    XQWebView::isShowLaunchWindow().install([] {
        // Without a delegate the answer is false and the manager is not asked.
        return XQAppDelegate::appDelegate() && XQLaunchWindowManager::sharedManager().isShowLaunchWindow();
    });
    XQWebView::applicationUserAgent().install([] {
        auto delegate = XQAppDelegate::appDelegate();
        // No delegate and no stored user agent both come out as "", so the web view cannot tell
        // the two apart.
        return delegate ? delegate->userAgents().userAgent().value_or("") : std::string();
    });
    XQWebView::setApplicationUserAgent().install([](const std::string& userAgent) {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->userAgents().setUserAgent(base::Value(userAgent), true);
    });
    XQWebView::rebootApp().install([] {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->rebootApp();
    });
    XQWebView::setNeedRebootApp().install([] {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->setNeedRebootApp();
    });
    // A factory that is already installed stays in force; this one only fills an empty place.
    if (!XQPrivacyPolicyManager::widgetContainerWithAttribute().isSet()) {
        XQPrivacyPolicyManager::widgetContainerWithAttribute().install(
            [](const base::Value& attributes) -> std::shared_ptr<ui::ViewController> {
                auto container = KIVWidgetContainer::widgetContainerWithAttribute(attributes);
                // Loading starts here, so the consent page receives a container that is already
                // under way and need not start it. A null container is passed back as null, which
                // the caller has to expect.
                if (container)
                    container->startLoad();
                return container;
            });
    }
}

bool XQAppDelegate::didFinishLaunchingWithOptions(const base::Value& launchOptions)
{
    // Comes before the launch sequence so that device notifications are already observed while the
    // launch work runs.
    XQNotificationIntake::observeDeviceNotifications();
    m_launch.didFinishLaunchingWithOptions(launchOptions);
    return true;
}

// Windows ---------------------------------------------------------------------------------------------

std::shared_ptr<ui::Window> XQAppDelegate::keyWindow() const
{
    // Worked out afresh on each call, here and in topWindow. Callers should ask again instead of
    // keeping the result: once the launch window is gone or a restart has replaced the main
    // window, the answer is a different window.
    if (window())
        return window();
    return ui::Application::shared().keyWindow();
}

std::shared_ptr<ui::Window> XQAppDelegate::topWindow() const
{
    if (auto launch = XQLaunchWindowManager::sharedManager().launchWindow())
        return launch;
    return keyWindow();
}
