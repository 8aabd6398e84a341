#include "XQEngine/app/XQAppDelegate.h"

#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::optional<std::string> textArgument(const XQInvocation& invocation, size_t index)
{
    const base::Value& value = invocation.valueArgument(index);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// kiv lies below the application and reaches it through these hooks.
const bool kivApplicationHooksInstalled = [] {
    auto& hooks = XQKIV::application();
    hooks.rebootApp.install([] {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->rebootApp();
    });
    hooks.showLaunchView.install([] {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->showLaunchView();
    });
    hooks.removeLaunchView.install([](const base::Value& animation) {
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->removeLaunchViewWithAnimation(animation);
    });
    hooks.agreePrivacyPolicy.install(
        [] { XQPrivacyPolicyManager::sharedManager().setDidAgreePrivacyPolicy(true); });
    return true;
}();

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
                self.openURL(textArgument(*invocation, 1).value_or(""), invocation->valueArgument(2)));
        });
    cls.instanceMethod("application:openURL:sourceApplication:annotation:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(self.openURL(textArgument(*invocation, 1).value_or(""),
                textArgument(*invocation, 2), invocation->valueArgument(3)));
        });
    cls.instanceMethod("application:continueUserActivity:restorationHandler:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(self.continueUserActivity(invocation->objectArgument<XQUserActivity>(1)));
        });
    cls.instanceMethod("application:didRegisterForRemoteNotificationsWithDeviceToken:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            const base::Value& token = invocation->valueArgument(1);
            std::optional<std::vector<uint8_t>> bytes;
            if (token.is_binary())
                bytes = std::vector<uint8_t>(token.get_binary().begin(), token.get_binary().end());
            self.didRegisterForRemoteNotificationsWithDeviceToken(bytes);
        });
    cls.instanceMethod("application:didFailToRegisterForRemoteNotificationsWithError:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            const base::Value& error = invocation->valueArgument(1);
            self.didFailToRegisterForRemoteNotificationsWithError(
                error.is_string() ? error.get<std::string>() : error.dump());
        });
    cls.instanceMethod(XQAppDelegateProxy::fetchSelector,
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            auto block = invocation->objectArgument<XQInvocationBlock>(2);
            self.didReceiveRemoteNotification(
                invocation->valueArgument(1), [block](XQBackgroundFetchResult result) {
                    if (block)
                        block->call(base::Value(static_cast<int>(result)));
                });
        });
    cls.instanceMethod("application:didReceiveLocalNotification:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            self.didReceiveLocalNotification(invocation->objectArgument(1));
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
            self.willPresentNotification(
                invocation->objectArgument<XQUserNotification>(1), [block](unsigned options) {
                    if (block)
                        block->call(base::Value(options));
                });
        });
    cls.instanceMethod("userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            auto block = invocation->objectArgument<XQInvocationBlock>(2);
            self.didReceiveNotificationResponse(
                invocation->objectArgument<XQUserNotificationResponse>(1), [block] {
                    if (block)
                        block->call();
                });
        });
    cls.instanceMethod("userNotificationCenter:openSettingsForNotification:",
        [](XQAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            self.openSettingsForNotification(invocation->objectArgument<XQUserNotification>(1));
        });

    // What the page event listener reads and clears by name.
    cls.instanceMethod("openUrlString", [](XQAppDelegate& self) -> std::optional<base::Value> {
        if (!self.openUrlString())
            return std::nullopt;
        return base::Value(*self.openUrlString());
    });
    cls.instanceMethod("setOpenUrlString:", [](XQAppDelegate& self, const base::Value& url) {
        self.setOpenUrlString(
            url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt);
    });
    cls.instanceMethod("appIntentPayload", [](XQAppDelegate& self) { return self.appIntentPayload(); });
    cls.instanceMethod(
        "noticeClickedUserInfo", [](XQAppDelegate& self) { return self.noticeClickedUserInfo(); });
    cls.instanceMethod("setNoticeClickedUserInfo:", [](XQAppDelegate& self, const base::Value& info) {
        self.setNoticeClickedUserInfo(info.is_null() ? std::nullopt : std::optional<base::Value>(info));
    });
    cls.instanceMethod("setNeedRebootApp", [](XQAppDelegate& self) { self.setNeedRebootApp(); });
    // The restart in place, which the return to the foreground runs when one fell due.
    cls.instanceMethod("rebootApp", [](XQAppDelegate& self) { self.rebootApp(); });
}

namespace {

// Kept for the life of the process, as the platform keeps its application delegate.
std::shared_ptr<XQAppDelegate>& singletonSlot()
{
    static auto* slot = new std::shared_ptr<XQAppDelegate>;
    return *slot;
}

std::shared_ptr<XQAppDelegateProxy>& proxySlot()
{
    static auto* slot = new std::shared_ptr<XQAppDelegateProxy>;
    return *slot;
}

} // namespace

double XQAppDelegate::systemVersion()
{
    return std::strtod(ui::Screen::main().profile().systemVersion.c_str(), nullptr);
}

std::shared_ptr<XQAppDelegate> XQAppDelegate::appDelegate()
{
    return singletonSlot();
}

std::shared_ptr<XQAppDelegate> XQAppDelegate::create()
{
    auto delegate = std::make_shared<XQAppDelegate>();
    delegate->init();
    return delegate;
}

XQAppDelegate::XQAppDelegate() = default;

XQAppDelegate::~XQAppDelegate()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
    base::RunLoop::main().cancelDelayedCalls(this);
}

void XQAppDelegate::resetForTesting()
{
    if (auto delegate = singletonSlot())
        base::NotificationCenter::defaultCenter().removeObservers(delegate.get());
    singletonSlot().reset();
    proxySlot().reset();
}

void XQAppDelegate::init()
{
    // Only the first delegate of the process prepares it.
    if (singletonSlot())
        return;
    singletonSlot() = shared_from_this();

    // Caches, directories, cookies, URL schemes, the network monitor, the web engine and the
    // main widget; then what reads the main widget.
    prepareProcess();
    customUserAgent();
    XQModuleManager::sharedManager();
    if (systemVersion() >= 10)
        observeWindowVisibility();
    observeWidgetChanges();
    connectEngineServices();
}

void XQAppDelegate::observeWindowVisibility()
{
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

// Launch -------------------------------------------------------------------------------------------

void XQAppDelegate::xqApplication(const base::Value& launchOptions)
{
    XQModuleManager::sharedManager()->excuteLaunchClassMethod(launchOptions);

    if (auto url = stringValueForKey(launchOptions, XQLaunchOptionsURLKey)) {
        const base::Value* annotation = objectForKey(launchOptions, XQLaunchOptionsAnnotationKey);
        openURL(*url, stringValueForKey(launchOptions, XQLaunchOptionsSourceApplicationKey),
            annotation ? *annotation : base::Value(), true);
    }

    if (!XQEngine::engine()->isNativeSDK()) {
        initMainView();
        showFpsInfo();
    }
    startIDEService();

    if (const base::Value* notification = objectForKey(launchOptions, XQLaunchOptionsLocalNotificationKey))
        didReceiveLocalNotification(XQLocalNotification::fromDictionary(*notification), true, nullptr);

    for (const auto& handler : handlerSnapshot()) {
        if (!handler->xq_respondsSelector("application:didFinishLaunchingWithOptions:"))
            continue;
        auto invocation = XQInvocation::invocationWithSelector(
            "application:didFinishLaunchingWithOptions:", { XQValue(), launchOptions });
        invocation->invokeWithTarget(*handler);
    }

    changeAppDelegateProxy();
}

// Handlers and the proxy -------------------------------------------------------------------------------

void XQAppDelegate::addAppHandle(const std::shared_ptr<XQObject>& handler)
{
    if (!handler)
        return;
    if (std::find(m_appHandleArray->begin(), m_appHandleArray->end(), handler) != m_appHandleArray->end())
        return;
    m_appHandleArray->push_back(handler);
}

void XQAppDelegate::removeAppHandle(const std::shared_ptr<XQObject>& handler)
{
    if (!handler)
        return;
    std::erase(*m_appHandleArray, handler);
}

void XQAppDelegate::initAppDelegateProxy()
{
    auto applicationDelegate = XQAppDelegateSlot::shared().delegate();
    if (!applicationDelegate || proxySlot())
        return;
    auto proxy = std::make_shared<XQAppDelegateProxy>();
    proxy->setAppDelegate(applicationDelegate);
    proxy->setXqAppDelegate(shared_from_this());
    proxy->setAppHandlers(m_appHandleArray);
    proxySlot() = std::move(proxy);
}

std::shared_ptr<XQAppDelegateProxy> XQAppDelegate::appDelegateProxy()
{
    if (!proxySlot())
        initAppDelegateProxy();
    return proxySlot();
}

void XQAppDelegate::changeAppDelegateProxy()
{
    if (!XQEngine::engine()->configuration()->enableAppDelegateProxy())
        return;
    if (auto proxy = appDelegateProxy())
        XQAppDelegateSlot::shared().setDelegate(proxy);
}

std::shared_ptr<XQObject> XQAppDelegate::hostDelegate()
{
    auto proxy = appDelegateProxy();
    return proxy ? proxy->appDelegate() : nullptr;
}
