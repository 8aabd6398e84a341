/*
 * Supplies the default work behind the services the application delegate calls: notices, alerts,
 * process exit, crash capture, URL cache, statistics, sign-in, IDE sync and two views. Each
 * accessor returns a reference to a hook point held in a function-local static, made on the first
 * call and shared by later ones. Callers therefore write two pairs of parentheses, the first to
 * get the hook and the second to run it. Most defaults only pass the call to a shared manager,
 * which is looked up when the hook runs and not when it is made.
 */
#include "XQEngine/app/XQAppDelegateServices.h"

#include "XQEngine/app/XQADManager.h"
#include "XQEngine/app/XQAManager.h"
#include "XQEngine/app/XQAdViewController.h"
#include "XQEngine/app/XQIDESyncManager.h"
#include "XQEngine/app/XQLaunchAdStore.h"
#include "XQEngine/app/XQMSMManager.h"
#include "XQEngine/app/XQNotification.h"
#include "XQEngine/app/XQSharedURLCache.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQFPSLabel.h"
#include "XQEngine/elements/XQNotificationView.h"
#include "XQEngine/operations/XQNotificationCenter.h"

#include <cstdlib>
#include <string>

base::HookPoint<XQAppDelegateServices::ShowNotification>& XQAppDelegateServices::showNotification()
{
    // The notification centre owns the one banner on screen: each notice replaces the one before,
    // the application's and the pages' alike.
    static base::HookPoint<ShowNotification> hook(
        "XQAppDelegate.showNotification", [](const std::shared_ptr<XQNotification>& notification) {
            // A null notification is dropped, and the banner on screen stays untouched.
            if (!notification)
                return;
            XQNotificationView::Notice notice;
            // The notice carries its type as a plain 64-bit integer, so the enum's numeric values
            // matter to whatever reads the notice.
            notice.type = static_cast<int64_t>(notification->type());
            notice.extra = notification->extra();
            notice.title = notification->title();
            notice.subtitle = notification->subtitle();
            notice.content = notification->content();
            notice.duration = notification->duration();
            XQNotificationCenter::defaultCenter()->showNotification(notice);
        });
    return hook;
}

base::HookPoint<XQAppDelegateServices::ShowAlert>& XQAppDelegateServices::showAlert()
{
    static base::HookPoint<ShowAlert> hook("XQAppDelegate.showAlert",
        [](const std::optional<std::string>& title, const std::string& message,
            const std::vector<std::string>& buttons, std::function<void(size_t)> actionHandler) {
            // The alert keeps the handler by moving it into its own callback, since the choice is
            // reported through that callback and not through this function's result.
            XQAlertController::alertWithTitle(title, message, buttons,
                [actionHandler = std::move(actionHandler)](XQAlertController&, size_t index) {
                    // Callers may pass no handler; calling an empty std::function would throw.
                    if (actionHandler)
                        actionHandler(index);
                })
                ->show();
            // True says only that the alert was put up, not which button was chosen.
            return true;
        });
    return hook;
}

base::HookPoint<XQAppDelegateServices::ExitProcess>& XQAppDelegateServices::exitProcess()
{
    // std::exit runs the exit handlers and destroys static objects but does not unwind the stack,
    // so locals of the calling functions are not destroyed. The default does not return to its
    // caller.
    static base::HookPoint<ExitProcess> hook(
        "XQAppDelegate.exitProcess", [](int status) { std::exit(status); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::InstallCrashCapture>& XQAppDelegateServices::installCrashCapture()
{
    // The statistics service is made here, first of the services; the launch advert store it
    // feeds is installed with it.
    static base::HookPoint<InstallCrashCapture> hook("XQAppDelegate.installCrashCapture", [] {
        XQAManager::sharedManager()->setUncaughtExceptionHandler();
        // Set only when there is none, so a store installed earlier is kept and running the hook
        // again does not replace it.
        if (!XQLaunchAdStore::sharedStore())
            XQLaunchAdStore::setSharedStore(XQADManager::sharedManager());
    });
    return hook;
}

base::HookPoint<XQAppDelegateServices::InstallURLCache>& XQAppDelegateServices::installURLCache()
{
    static base::HookPoint<InstallURLCache> hook(
        "XQAppDelegate.installURLCache", [](uint64_t memoryCapacity, uint64_t diskCapacity) {
            // Each run builds a new cache with the given capacities at the default disk path and
            // makes it the shared one.
            XQSharedURLCache::setSharedURLCache(std::make_shared<XQSharedURLCache>(
                memoryCapacity, diskCapacity, XQSharedURLCache::defaultDiskPath()));
        });
    return hook;
}

base::HookPoint<XQAppDelegateServices::EnableReport>& XQAppDelegateServices::enableReport()
{
    // The manager is asked on each call and nothing is remembered here. A restart in place reads
    // this answer before it runs startStatistic, which does not check it itself.
    static base::HookPoint<EnableReport> hook(
        "XQAppDelegate.enableReport", [] { return XQAManager::sharedManager()->enableReport(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::StartStatistic>& XQAppDelegateServices::startStatistic()
{
    static base::HookPoint<StartStatistic> hook(
        "XQAppDelegate.startStatistic", [] { XQAManager::sharedManager()->startStatistic(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::EnableMSMAuth>& XQAppDelegateServices::enableMSMAuth()
{
    // This and the two hooks below go to the same sign-in manager: this one and
    // checkAuthStatusFinished return its answers, while checkAuthStatus starts the check and
    // returns nothing.
    static base::HookPoint<EnableMSMAuth> hook(
        "XQAppDelegate.enableMSMAuth", [] { return XQMSMManager::sharedManager()->enableMSMAuth(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::CheckAuthStatusFinished>&
XQAppDelegateServices::checkAuthStatusFinished()
{
    static base::HookPoint<CheckAuthStatusFinished> hook("XQAppDelegate.checkAuthStatusFinished",
        [] { return XQMSMManager::sharedManager()->checkAuthStatusFinished(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::CheckAuthStatus>& XQAppDelegateServices::checkAuthStatus()
{
    static base::HookPoint<CheckAuthStatus> hook(
        "XQAppDelegate.checkAuthStatus", [] { XQMSMManager::sharedManager()->checkAuthStatus(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::StartIDESync>& XQAppDelegateServices::startIDESync()
{
    static base::HookPoint<StartIDESync> hook(
        "XQAppDelegate.startIDESync", [] { XQIDESyncManager::sharedManager()->start(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::MakeFPSLabel>& XQAppDelegateServices::makeFPSLabel()
{
    // The label is handed out as a plain view, so callers need not know its class.
    static base::HookPoint<MakeFPSLabel> hook(
        "XQAppDelegate.makeFPSLabel", []() -> std::shared_ptr<ui::View> { return XQFPSLabel::create(); });
    return hook;
}

base::HookPoint<XQAppDelegateServices::MakeAdWindow>& XQAppDelegateServices::makeAdWindow()
{
    // Only makes the page from its attributes. showAdView then sets its container, starts the load
    // and pushes it, and gives up quietly when the result is null.
    static base::HookPoint<MakeAdWindow> hook("XQAppDelegate.makeAdWindow",
        [](const base::Value& attributes) -> std::shared_ptr<XQWebViewController> {
            return XQAdViewController::windowContainerWithAttribute(attributes);
        });
    return hook;
}
