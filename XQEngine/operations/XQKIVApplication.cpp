// The kiv methods that reach beyond the page: the page-side script's service entry (callMethod),
// the console log, the restart in place, the launch window and the privacy consent.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"

namespace {

constexpr const char* scriptErrorTitle = "JavaScript Error";

// The log line's content: a dictionary or array as its JSON text, anything else as text.
std::string logContent(const base::Value& param)
{
    const base::Value* content = objectForKey(param, "content");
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
        showJSErrorView(*context);
    } else if (methodName == "log") {
        printLog(context->param());
    } else if (methodName == "pageLoadElapsed") {
        auto page = std::dynamic_pointer_cast<XQWebView>(xqWebView());
        int64_t duration = page ? page->pageLoadTime() : 0;
        context->callbackWithRet(base::Value { { "duration", duration } }, std::nullopt, true);
    }
}

void XQKIV::showJSErrorView(const XQModuleMethodContext& context)
{
    const base::Value& param = context.param();
    auto message = stringValueForKey(param, "message");
    auto url = stringValueForKey(param, "url");
    if (!message || !url)
        return;
    int64_t line = integerValueForKey(param, "line", 1);
    XQJSErrorView::showErrorMessage(
        XQJSErrorView::scriptErrorMessage(*message, *url, line), scriptErrorTitle);
}

XQKIV::ApplicationHooks& XQKIV::application()
{
    static ApplicationHooks hooks;
    return hooks;
}

void XQKIV::printLog(const base::Value& param)
{
    std::string name = stringValueForKey(param, "name", std::string("log"));
    std::string content = logContent(param);
    base::NotificationCenter::defaultCenter().post(
        receivedLogNotification, std::make_shared<base::Value>(param), param);
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line("console." + name + "\n" + content);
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
    const base::Value* animation = context ? objectForKey(context->param(), "animation") : nullptr;
    application().removeLaunchView(animation ? *animation : base::Value());
}

void XQKIV::jsmethod_agreedPrivacy(const std::shared_ptr<XQModuleMethodContext>&)
{
    application().agreePrivacyPolicy();
}
