// The kiv methods that other objects carry out: the call's context goes unchanged to the target's
// method of the same name, which reads its own parameters and answers through the context.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Log.h"

std::string XQKIV::notAvailableMessage(std::string_view name)
{
    return "kiv." + std::string(name) + " is not available";
}

// The message goes to the log only when logging is enabled, but to the page as a final error
// whenever there is a context.
void XQKIV::answerNotAvailable(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string message = notAvailableMessage(name);
    if (XQEngine::engine()->configuration()->enableLog())
        base::Log::line(message);
    if (context)
        context->callbackWithRet(std::nullopt, base::Value { { "msg", message } }, true);
}

// Methods that take a context are registered with a trailing colon, so "getLocation" is looked up
// as "getLocation:". The lookup comes before the call so that a missing target or method is
// answered with an error and the page is not left waiting.
void XQKIV::forward(const std::shared_ptr<XQObject>& target, std::string_view name,
    const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string selector = std::string(name) + ":";
    if (!target || !target->xq_respondsSelector(selector)) {
        answerNotAvailable(name, context);
        return;
    }
    target->xq_invokeMethod(selector, XQValue(context));
}

// Differs from forward in handing back the target's return value. When the method is unavailable,
// the error goes through the context and the caller receives an empty value.
XQValue XQKIV::forwardSync(const std::shared_ptr<XQObject>& target, std::string_view name,
    const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string selector = std::string(name) + ":";
    if (!target || !target->xq_respondsSelector(selector)) {
        answerNotAvailable(name, context);
        return {};
    }
    return target->xq_invokeMethod(selector, XQValue(context));
}

// The page names the method in "kivMethodName". The facade's method receives this same context, so
// its own parameters must stand beside that key. A missing name ends the call without an answer.
void XQKIV::jsmethod_invokeKiv(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto name = stringValueForKey(context->param(), "kivMethodName");
    if (!name)
        return;
    auto facade = wxKiv();
    if (!facade) {
        answerNotAvailable("invokeKiv", context);
        return;
    }
    // A name the facade does not have answers nothing, as the facade itself would.
    std::string selector = *name + ":";
    if (facade->xq_respondsSelector(selector))
        facade->xq_invokeMethod(selector, XQValue(context));
}

// A missing facade is reported through the context, whereas a missing or unknown method name only
// returns an empty value.
XQValue XQKIV::jsmethod_sync_invokeKivSync(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return {};
    auto name = stringValueForKey(context->param(), "kivMethodName");
    if (!name)
        return {};
    auto facade = wxKiv();
    if (!facade) {
        answerNotAvailable("invokeKivSync", context);
        return {};
    }
    std::string selector = *name + ":";
    if (!facade->xq_respondsSelector(selector))
        return {};
    return facade->xq_invokeMethod(selector, XQValue(context));
}
