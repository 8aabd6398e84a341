#include "apps/xqshell/ShellStart.h"

#include "XQEngine/app/XQAppDelegateMessages.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQApplicationMain.h"
#include "XQEngine/app/XQNotificationIntake.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPreference.h"
#include "apps/xqshell/ShellContext.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Sandbox.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

// The delegate lives as long as the process, like the platform's application delegate.
std::shared_ptr<XQObject>& appDelegate()
{
    static std::shared_ptr<XQObject> delegate;
    return delegate;
}

// A remote notification's alert ("aps" "alert": a text, or "title", "subtitle" and "body"), which
// the platform does not show while the application is in the foreground. The program, the host of
// the engine here, shows it as a host message: an in-app notice whose tap hands the user info to
// pages ("noticeclicked").
void showRemoteAlertInApp(const base::Value& userInfo)
{
    auto aps = userInfo.find("aps");
    if (aps == userInfo.end() || !aps->is_object())
        return;
    auto alert = aps->find("alert");
    if (alert == aps->end())
        return;
    auto text = [](const base::Value& object, const char* key) -> std::optional<std::string> {
        auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    if (alert->is_string())
        XQInAppNotices::showMsgOnStatusBar(alert->get<std::string>(), userInfo, 0);
    else if (alert->is_object())
        XQInAppNotices::notificationWithTitle(
            text(*alert, "title"), text(*alert, "subtitle"), text(*alert, "body"), userInfo, 0);
}

// What the platform hands a running application, in the order it would: a universal link the
// user tapped, then a remote notification that arrived (its alert shown in the application while
// it is active).
void handOverAfterLaunch(const ShellOptions& options, const base::Value& remoteNotification)
{
    if (options.universalLink) {
        auto activity = std::make_shared<XQUserActivity>();
        activity->activityType = XQUserActivityTypeBrowsingWeb;
        activity->webpageURL = *options.universalLink;
        XQAppDelegateSlot::shared().send("application:continueUserActivity:restorationHandler:",
            { XQValue(), XQValue(activity), XQValue(XQInvocationBlock::blockWithFunction([](XQValue) {})) });
    }
    if (remoteNotification.is_object()) {
        auto fetched = XQInvocationBlock::blockWithFunction([](XQValue result) {
            const base::Value* answer = result.value();
            std::fprintf(stderr, "xqshell: the remote notification's fetch completed (%s)\n",
                answer ? base::toJSON(*answer).c_str() : "no result");
        });
        XQAppDelegateSlot::shared().send("application:didReceiveRemoteNotification:fetchCompletionHandler:",
            { XQValue(), remoteNotification, XQValue(fetched) });
        if (ui::Application::shared().applicationState() == ui::ApplicationState::Active)
            showRemoteAlertInApp(remoteNotification);
    }
}

// The user info of --remote-notification: the JSON object of the file; nothing (and a message)
// when the file cannot be read or holds no object.
std::optional<base::Value> readRemoteNotification(const std::string& path)
{
    auto text = base::FileUtils::readText(path);
    if (!text) {
        std::fprintf(stderr, "xqshell: cannot read the remote notification %s\n", path.c_str());
        return std::nullopt;
    }
    base::Value userInfo = base::parseJSON(*text);
    if (userInfo.is_discarded() || !userInfo.is_object()) {
        std::fprintf(stderr, "xqshell: the remote notification %s is not a JSON object\n", path.c_str());
        return std::nullopt;
    }
    return userInfo;
}

} // namespace

bool startEngine(const ShellContext& context, std::function<void(int status)> endRun)
{
    if (endRun)
        XQAppDelegateServices::exitProcess().install(std::move(endRun));
    if (base::Bundle::main().bundlePath() != context.bundlePath)
        base::Bundle::setMainBundlePath(context.bundlePath);
    if (!base::Sandbox::setRoot(context.sandboxPath)) {
        std::fprintf(stderr, "xqshell: cannot make the sandbox at %s\n", context.sandboxPath.c_str());
        return false;
    }
    XQEngine::engine()->configuration()->setEnableLog(context.options.log);
    if (context.options.ide) {
        // Development mode, as a host that enables Wi-Fi sync; the address is the one the user
        // would type in the link's address alert, kept where the link reads it when it starts.
        XQEngine::engine()->configuration()->setEnableWifiSync(true);
        auto preference = XQPreference::preference();
        preference->setObject(context.options.ide->host, "ideIP");
        preference->setObject(std::to_string(context.options.ide->port), "idePort");
    }

    auto delegate = XQApplicationMain::makeEngineDelegate();
    if (!delegate) {
        std::fprintf(stderr, "xqshell: the engine's start-up is not available in this build\n");
        return false;
    }
    base::Value remoteNotification;
    if (context.options.remoteNotification) {
        auto userInfo = readRemoteNotification(*context.options.remoteNotification);
        if (!userInfo)
            return false;
        remoteNotification = std::move(*userInfo);
    }
    base::Value launchOptions
        = context.launchOptions.is_object() ? context.launchOptions : base::Value::object();
    if (context.options.openURL)
        launchOptions[XQLaunchOptionsURLKey] = *context.options.openURL;
    appDelegate() = delegate;
    if (!XQApplicationMain::launch(delegate, launchOptions))
        return false;
    handOverAfterLaunch(context.options, remoteNotification);
    return true;
}
