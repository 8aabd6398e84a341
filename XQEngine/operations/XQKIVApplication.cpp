// The kiv methods that reach beyond the page: the page-side script's service entry (callMethod),
// the console log, the restart in place, the launch window and the privacy consent.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQCallLog.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Application.h"

#include <cstdlib>

namespace {

// Carries out the kiv calls that act on the application rather than on the page's own content.
// Each method reads its arguments from the call context's parameters and either returns a value or
// answers with callbackWithRet, whose last argument ends the call. The restart, launch window and
// consent calls only pass on to the hooks held in the shared object of application(), which the
// application layer must have installed first. printLog serves both the page's "log" service and
// other callers, since it takes plain parameters and no context.
constexpr const char* scriptErrorTitle = "JavaScript Error";

// The log line's content: a dictionary or array as its JSON text, anything else as text.
std::string logContent(const base::Value& param)
{
    const base::Value* content = objectForKey(param, "content");
    // Only containers need turning into JSON here. One that cannot be serialised is logged as
    // empty text rather than dropping the line.
    if (content && (content->is_object() || content->is_array()))
        return xq_JSONString(*content).value_or(std::string());
    return stringValueForKey(param, "content", std::string());
}

} // namespace

void XQKIV::jsmethod_callMethod(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    std::string methodName = stringValueForKey(context->param(), "methodName", std::string());
    if (methodName == "setTimeoutSafely") {
        // The page's timer fires through this answer: its callback runs with no values.
        context->callbackWithRet(std::nullopt, std::nullopt, true);
    } else if (methodName == "showJSErrorView") {
        // The interface operation shows the overlay once it is in the engine; until then it is
        // shown here.
        auto interface = uiComponentOperation();
        // The operation's class may be registered without this method, so both are tested before
        // handing over. The whole context is passed because the operation reads the message,
        // address and line itself.
        if (interface && interface->xq_respondsSelector("showJSErrorView:"))
            interface->xq_invokeMethod("showJSErrorView:", XQValue(context));
        else
            showJSErrorView(*context);
    } else if (methodName == "log") {
        printLog(context->param());
    } else if (methodName == "pageLoadElapsed") {
        // A web view of another class has no load time to give; the page is then answered with 0
        // instead of being left waiting.
        auto page = std::dynamic_pointer_cast<XQWebView>(xqWebView());
        int64_t duration = page ? page->pageLoadTime() : 0;
        context->callbackWithRet(base::Value { { "duration", duration } }, std::nullopt, true);
    }
}

XQValue XQKIV::jsmethod_sync_callMethodSync(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return {};
    std::string methodName = stringValueForKey(context->param(), "methodName", {});
    if (methodName == "getModuleInfo") {
        auto name = stringValueForKey(context->param(), "name");
        if (!name)
            return {};
        // A module name the registry has no description for gives an empty value, the same result
        // as a call without "name".
        auto description = XQModuleManager::sharedManager()->getModuleInfo(*name);
        return description ? XQValue(std::move(*description)) : XQValue();
    }
    return {};
}

void XQKIV::showJSErrorView(const XQModuleMethodContext& context)
{
    const base::Value& param = context.param();
    auto message = stringValueForKey(param, "message");
    auto url = stringValueForKey(param, "url");
    // Without both the message and the address no overlay appears; a missing line number alone
    // does not prevent it and is shown as 1.
    if (!message || !url)
        return;
    int64_t line = integerValueForKey(param, "line", base::NumberKind::Index, 1);
    XQJSErrorView::showErrorMessage(
        XQJSErrorView::scriptErrorMessage(*message, *url, line), scriptErrorTitle);
}

XQKIV::ApplicationHooks& XQKIV::application()
{
    // Built on the first call, so code installing hooks while it loads does not depend on the
    // initialisation order of other source files. Every caller shares this one object.
    static ApplicationHooks hooks;
    return hooks;
}

void XQKIV::printLog(const base::Value& param)
{
    std::string name = stringValueForKey(param, "name", std::string("log"));
    std::string content = logContent(param);
    // Posted before the log switch is read, so observers receive the line even when nothing is
    // written. The object is a copy of the parameters, which an observer may keep after the call's
    // context is gone.
    base::NotificationCenter::defaultCenter().post(
        receivedLogNotification, std::make_shared<base::Value>(param), param);
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line("console." + name + "\n" + XQCallLog::shownText(content));
}

void XQKIV::jsmethod_rebootApp(const std::shared_ptr<XQModuleMethodContext>&)
{
    application().rebootApp();
}

void XQKIV::jsmethod_showLaunchView(const std::shared_ptr<XQModuleMethodContext>&)
{
    application().showLaunchView();
}

void XQKIV::jsmethod_removeLaunchView(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The hook runs even without an "animation" entry; it then receives a null value.
    const base::Value* animation = context ? objectForKey(context->param(), "animation") : nullptr;
    application().removeLaunchView(animation ? *animation : base::Value());
}

void XQKIV::jsmethod_agreedPrivacy(const std::shared_ptr<XQModuleMethodContext>&)
{
    application().agreePrivacyPolicy();
}

base::Value XQKIV::jsmethod_sync_getFsWidgetsSync(const std::shared_ptr<XQModuleMethodContext>&)
{
    // An absent list becomes an empty array, so callers always have a list to walk.
    return XQWgtManager::manager().getFsWidgets().value_or(base::Value::array());
}

void XQKIV::jsmethod_getFsWidgets(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    // An empty list counts as failure here: with no widgets installed the synchronous method
    // returns [], while this one answers {"status": false} without "data".
    base::Value list = jsmethod_sync_getFsWidgetsSync(context);
    if (list.is_array() && !list.empty())
        context->callbackWithRet(
            base::Value { { "status", true }, { "data", std::move(list) } }, std::nullopt, true);
    else
        context->callbackWithRet(base::Value { { "status", false } }, std::nullopt, true);
}

void XQKIV::jsmethod_setKeepScreenOn(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto keepOn = stringValueForKey(param, "keepOn");
    // "keepScreenOn" wins when both are given, and "keepOn" is its fallback: "keepOn" true with
    // "keepScreenOn" false lets the screen sleep. With neither, the idle timer keeps its current
    // state and the call is still answered.
    auto value = keepOn ? std::optional<std::string>(stringValueForKey(param, "keepScreenOn", *keepOn))
                        : stringValueForKey(param, "keepScreenOn");
    if (value)
        ui::Application::shared().setIdleTimerDisabled(boolValueOf(base::Value(*value), false));
    context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

void XQKIV::jsmethod_setAppIconBadge(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    // Leaving here keeps a call without "badge" from asking the user for permission.
    auto badge = stringValueForKey(context->param(), "badge");
    if (!badge)
        return;
    // The text's leading number as a whole count; a text without one clears the badge.
    int number = base::boundedInteger<int>(
        base::boundedNumber(std::string_view(*badge), base::NumberKind::Count).value_or(0));
    // The number is captured by value because the reply can come after this method has returned. A
    // refusal leaves the badge as it was.
    XQPermissionManager::sharedManager()->requestNotificationPermission(
        [number](bool granted, const std::optional<std::string>&) {
            if (granted)
                ui::Application::shared().setApplicationIconBadgeNumber(number);
        });
}

base::Value XQKIV::jsmethod_sync_getAppIconBadge(const std::shared_ptr<XQModuleMethodContext>&)
{
    return ui::Application::shared().applicationIconBadgeNumber();
}

base::Value XQKIV::jsmethod_sync_getPhoneNumber(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The platform never hands out the phone number.
    if (context && !boolValueForKey(context->param(), "sync", false))
        context->callbackWithRet(base::Value { { "value", "" } }, std::nullopt, true);
    return "";
}

void XQKIV::jsmethod_isNetworkConnected(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    context->callbackWithRet(
        base::Value { { "status", XQNetworkManager::shareManager().isNetworkConnected() } }, std::nullopt, true);
}

std::string XQKIV::openAppAddress(const std::string& iosUrl, const base::Value& appParam)
{
    // Only text that is no URL is escaped, since escaping a valid one again would turn "%20" into
    // "%2520". This comes before the query is added, whose parts are escaped one by one below.
    std::string address = isURLReference(iosUrl) ? iosUrl : encodeURI(iosUrl);
    // Covers a missing "appParam" too, which arrives as null. An empty object also leaves the
    // address unchanged, as "?" is added only with the first entry.
    if (!appParam.is_object())
        return address;
    bool first = true;
    for (const auto& [key, value] : appParam.items()) {
        if (first) {
            auto question = address.find('?');
            if (question == std::string::npos)
                address += "?";
            else if (question + 1 < address.size())
                address += "&";
            first = false;
        } else {
            address += "&";
        }
        std::string text;
        if (value.is_object() || value.is_array())
            text = xq_JSONString(value).value_or(std::string());
        else if (value.is_string())
            text = value.get<std::string>();
        else if (value.is_number())
            text = value.dump();
        // Escaping key and value separately keeps a "&" or "=" inside them from splitting the
        // query: key "q" with value "a&b" gives "q=a%26b".
        address += encodeURIComponent(key) + "=" + encodeURIComponent(text);
    }
    return address;
}

base::Value XQKIV::jsmethod_sync_openApp(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return false;
    const base::Value& param = context->param();
    bool sync = boolValueForKey(param, "sync", false);
    auto iosUrl = stringValueForKey(param, "iosUrl");
    // Checked before the query branch, so even asking whether an application is installed requires
    // an address.
    if (!iosUrl || iosUrl->empty()) {
        showParamMissError("iosUrl", "openApp");
        if (!sync)
            context->callbackWithRet(std::nullopt, base::Value { { "msg", "param error" } }, true);
        return false;
    }
    std::string address = openAppAddress(*iosUrl, param.value("appParam", base::Value()));
    auto& application = ui::Application::shared();
    // Tests the same address, query included, that would be opened, and returns without opening
    // it.
    if (boolValueForKey(param, "query", false)) {
        bool installed = application.canOpenURL(address);
        if (!sync)
            context->callbackWithRet(base::Value { { "installed", installed } }, std::nullopt, true);
        return installed;
    }
    // Success ends here without a callback, so an asynchronous caller hears back only when opening
    // fails.
    if (application.openURL(address))
        return true;
    if (!sync)
        context->callbackWithRet(std::nullopt, base::Value { { "msg", "Application not installed" } }, true);
    return false;
}
