/*
 * Holds each hook point in a function-local static, built together with its fallback on the first
 * call and returned by reference, so start-up code and later callers reach the same object
 * whatever order global objects are initialised in.
 */
#include "XQEngine/foundation/XQAppDelegateServices.h"

#include "XQEngine/foundation/XQNotification.h"
#include "platform/base/Log.h"

#include <cstdlib>

base::HookPoint<XQAppDelegateServices::ShowNotification>& XQAppDelegateServices::showNotification()
{
    static base::HookPoint<ShowNotification> hook(
        "XQAppDelegate.showNotification", [](const std::shared_ptr<XQNotification>& notification) {
            // A null notification is skipped without a log line, and one with no content is logged
            // with empty quotes.
            if (notification)
                base::Log::line("In-app notices are not available; the notice \""
                    + notification->content().value_or("") + "\" is not shown");
        });
    return hook;
}

base::HookPoint<XQAppDelegateServices::ShowAlert>& XQAppDelegateServices::showAlert()
{
    static base::HookPoint<ShowAlert> hook("XQAppDelegate.showAlert",
        [](const std::optional<std::string>&, const std::string& message, const std::vector<std::string>&,
            std::function<void(size_t)>) {
            base::Log::line("Engine alerts are not available; the alert \"" + message + "\" is not shown");
            // Returns without touching the handler, so a caller must act on false itself.
            return false;
        });
    return hook;
}

base::HookPoint<XQAppDelegateServices::ExitProcess>& XQAppDelegateServices::exitProcess()
{
    static base::HookPoint<ExitProcess> hook(
        "XQAppDelegate.exitProcess", [](int status) { std::exit(status); });
    return hook;
}
