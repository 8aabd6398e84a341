#pragma once

#include "platform/base/HookPoint.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQNotification;

// The services of other engine layers that the application delegate calls but that are not
// part of the engine yet. Each is a hook point that its owner installs at start-up; until then a
// call takes the "not available" path written beside it, which logs (with the log switch on)
// and changes nothing. Main thread.
class XQAppDelegateServices {
public:
    // The in-app notice view (XQNotificationCenter defaultCenter, showNotification:): replaces a
    // notice still on screen with one for the notification. Not available: the notice is not
    // shown.
    using ShowNotification = void(const std::shared_ptr<XQNotification>& notification);
    static base::HookPoint<ShowNotification>& showNotification();

    // The engine's alert (XQAlertController alertWithTitle:message:buttons:actionHandler:, then
    // show): one button per title; the handler gets the pressed button's index. Answers whether
    // the alert was shown. Not available: false, nothing is shown and the handler never runs.
    using ShowAlert = bool(const std::optional<std::string>& title, const std::string& message,
        const std::vector<std::string>& buttons, std::function<void(size_t index)> actionHandler);
    static base::HookPoint<ShowAlert>& showAlert();

    // Ends the process with the status (the close alert's button). Replaced by tests.
    using ExitProcess = void(int status);
    static base::HookPoint<ExitProcess>& exitProcess();
};
