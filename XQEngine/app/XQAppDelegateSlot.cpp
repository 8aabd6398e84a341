/*
 * Registers the application delegate protocol with the runtime and keeps the one slot through
 * which messages reach the current delegate. Making the slot subscribes it to six state
 * notifications of the application, and each of them goes through the same send as a direct call.
 * send asks the delegate about the selector first, so a missing delegate or an unanswered message
 * ends in a null result.
 */
#include "XQEngine/app/XQAppDelegateSlot.h"

#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Application.h"

#include <array>
#include <utility>

// The optional methods of the application-delegate protocol that the platform sends.
XQ_REGISTER_PROTOCOL(UIApplicationDelegate, "applicationDidFinishLaunching:",
    "application:willFinishLaunchingWithOptions:", "application:didFinishLaunchingWithOptions:",
    "applicationDidBecomeActive:", "applicationWillResignActive:", "application:handleOpenURL:",
    "application:openURL:sourceApplication:annotation:", "application:openURL:options:",
    "applicationDidReceiveMemoryWarning:", "applicationWillTerminate:", "applicationSignificantTimeChange:",
    "application:didRegisterForRemoteNotificationsWithDeviceToken:",
    "application:didFailToRegisterForRemoteNotificationsWithError:",
    "application:didRegisterUserNotificationSettings:", "application:didReceiveRemoteNotification:",
    "application:didReceiveLocalNotification:",
    "application:didReceiveRemoteNotification:fetchCompletionHandler:",
    "application:performFetchWithCompletionHandler:",
    "application:handleEventsForBackgroundURLSession:completionHandler:", "applicationDidEnterBackground:",
    "applicationWillEnterForeground:", "application:supportedInterfaceOrientationsForWindow:",
    "application:shouldAllowExtensionPointIdentifier:", "application:willContinueUserActivityWithType:",
    "application:continueUserActivity:restorationHandler:",
    "application:didFailToContinueUserActivityWithType:error:", "window", "setWindow:");

XQAppDelegateSlot& XQAppDelegateSlot::shared()
{
    // Never destroyed: the delegate lives as long as the process.
    static XQAppDelegateSlot* const slot = new XQAppDelegateSlot;
    return *slot;
}

XQAppDelegateSlot::XQAppDelegateSlot()
{
    // Subscribing here ties the start to the first call of shared(): a notification posted before
    // that call reaches no delegate.
    followApplicationState();
}

void XQAppDelegateSlot::followApplicationState()
{
    static constexpr std::array<std::pair<const char*, const char*>, 6> messages = { {
        { ui::ApplicationDidBecomeActiveNotification, "applicationDidBecomeActive:" },
        { ui::ApplicationWillResignActiveNotification, "applicationWillResignActive:" },
        { ui::ApplicationDidEnterBackgroundNotification, "applicationDidEnterBackground:" },
        { ui::ApplicationWillEnterForegroundNotification, "applicationWillEnterForeground:" },
        { ui::ApplicationWillTerminateNotification, "applicationWillTerminate:" },
        { ui::ApplicationDidReceiveMemoryWarningNotification, "applicationDidReceiveMemoryWarning:" },
    } };
    for (const auto& [notification, selector] : messages) {
        // The closure owns its copy of the selector, and send takes its argument by value, so the
        // text stays intact for the next notification.
        std::string message = selector;
        // Capturing the bare this pointer holds because the slot is never destroyed. The delegate
        // is read when the notification arrives, so one set later still gets the message.
        base::NotificationCenter::defaultCenter().addObserver(
            this, notification, [this, message](const base::Notification&) { send(message, { XQValue() }); },
            &ui::Application::shared());
    }
}

bool XQAppDelegateSlot::delegateRespondsToSelector(std::string_view selector) const
{
    return m_delegate && XQRespondsToSelector(*m_delegate, selector);
}

std::shared_ptr<XQInvocation> XQAppDelegateSlot::send(std::string selector, std::vector<XQValue> arguments)
{
    // The delegate stays alive for the message even when a target replaces it meanwhile.
    auto delegate = m_delegate;
    // The check must come before the selector is moved into the invocation below. Null means
    // nothing was sent, which callers can tell from an invocation whose answer is empty.
    if (!delegate || !XQRespondsToSelector(*delegate, selector))
        return nullptr;
    auto invocation = XQInvocation::invocationWithSelector(std::move(selector), std::move(arguments));
    XQSendInvocation(*delegate, invocation);
    return invocation;
}
