#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}
class XQNotification;
class XQWebViewController;

// The services of other engine layers that the application delegate calls, each a hook point
// whose default is the engine's own service. Main thread.
class XQAppDelegateServices {
public:
    // The in-app notice banner (XQNotificationView): replaces a notice still on screen with one
    // for the notification.
    using ShowNotification = void(const std::shared_ptr<XQNotification>& notification);
    static base::HookPoint<ShowNotification>& showNotification();

    // The engine's alert (XQAlertController alertWithTitle:message:buttons:actionHandler:, then
    // show): one button per title; the handler gets the pressed button's index. Answers whether
    // the alert was shown (queued alerts are shown in turn).
    using ShowAlert = bool(const std::optional<std::string>& title, const std::string& message,
        const std::vector<std::string>& buttons, std::function<void(size_t index)> actionHandler);
    static base::HookPoint<ShowAlert>& showAlert();

    // Ends the process with the status: the close alert's button, the enterprise service's exit
    // and the application's "Exit" (kiv). By default std::exit; a program that owns the main loop
    // installs its own end, which leaves through its normal end (its temporary files removed).
    using ExitProcess = void(int status);
    static base::HookPoint<ExitProcess>& exitProcess();

    // Start-up ---------------------------------------------------------------------------------------
    // Crash capture of the statistics service (XQAManager setUncaughtExceptionHandler): keeps
    // the previous handlers and installs its own; the launch advert store (XQADManager) comes
    // with it.
    using InstallCrashCapture = void();
    static base::HookPoint<InstallCrashCapture>& installCrashCapture();
    // The shared URL cache (XQSharedURLCache), made with its memory and disk capacities in bytes
    // at the platform's default disk path.
    using InstallURLCache = void(uint64_t memoryCapacity, uint64_t diskCapacity);
    static base::HookPoint<InstallURLCache>& installURLCache();

    // Statistics (XQAManager): enableReport, and startStatistic (the start-up report, the
    // repeating statistics). Without a report key and IV in the build the reports are not
    // configured and nothing is sent.
    using EnableReport = bool();
    static base::HookPoint<EnableReport>& enableReport();
    using StartStatistic = void();
    static base::HookPoint<StartStatistic>& startStatistic();

    // The enterprise authorisation (XQMSMManager): enableMSMAuth, checkAuthStatusFinished and
    // checkAuthStatus, whose answer comes back as XQAppDelegate::showAuthView. Off unless the
    // build gives the service's command key, so the root container loads at once.
    using EnableMSMAuth = bool();
    static base::HookPoint<EnableMSMAuth>& enableMSMAuth();
    using CheckAuthStatusFinished = bool();
    static base::HookPoint<CheckAuthStatusFinished>& checkAuthStatusFinished();
    using CheckAuthStatus = void();
    static base::HookPoint<CheckAuthStatus>& checkAuthStatus();

    // The IDE sync service (XQIDESyncManager start), which stays off unless the build is the
    // developer-preview build or the host enables Wi-Fi sync.
    using StartIDESync = void();
    static base::HookPoint<StartIDESync>& startIDESync();

    // A new frames-per-second label (XQFPSLabel), counting from the start.
    using MakeFPSLabel = std::shared_ptr<ui::View>();
    static base::HookPoint<MakeFPSLabel>& makeFPSLabel();

    // The launch advert's landing page (XQAdViewController windowContainerWithAttribute) from
    // its window attributes.
    using MakeAdWindow = std::shared_ptr<XQWebViewController>(const base::Value& attributes);
    static base::HookPoint<MakeAdWindow>& makeAdWindow();
};
