/*
 * Carries the answers of one module call back to the page, either through the module by numeric id
 * or by calling a stored script function. callbackWithRet() chooses the route: an id of 1 or more
 * wins, and the function is tried only without one. The two atomics settle on the answering thread
 * whether an answer is still due, while callFunction() uses the function itself after the hop to
 * the main thread.
 */
#include "XQEngine/bridge/XQModuleMethodContext.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"

XQ_REGISTER_CLASS(XQModuleMethodContext, XQObject)
{
}

std::shared_ptr<XQModuleMethodContext> XQModuleMethodContext::initWithModule(
    const std::shared_ptr<XQModule>& module, std::string method, base::Value param, int64_t callbackId)
{
    auto context = std::make_shared<XQModuleMethodContext>(module, std::move(method), std::move(param));
    context->m_cbId.store(callbackId);
    return context;
}

std::shared_ptr<XQModuleMethodContext> XQModuleMethodContext::initWithModule(
    const std::shared_ptr<XQModule>& module, std::string method, base::Value param,
    const js::ValueRef& callback)
{
    auto context = std::make_shared<XQModuleMethodContext>(module, std::move(method), std::move(param));
    context->setCallback(callback);
    return context;
}

// A parameter that is no dictionary is replaced by an empty one, so param() can be read by key
// without a check.
XQModuleMethodContext::XQModuleMethodContext(
    const std::shared_ptr<XQModule>& module, std::string method, base::Value param)
    : m_module(module)
    , m_method(std::move(method))
    , m_param(param.is_object() ? std::move(param) : base::Value::object())
{
}

// Off the main thread the pointer moves into the posted task, so this context's reference is
// dropped there and not here.
XQModuleMethodContext::~XQModuleMethodContext()
{
    // The script function must be released on its context's thread.
    if (m_callback && !base::isMainThread())
        base::post([callback = std::move(m_callback)] {});
}

bool XQModuleMethodContext::callbackEnabled() const
{
    return m_hasCallback.load() || m_cbId.load() >= 1;
}

js::ValueRef XQModuleMethodContext::callback() const
{
    return m_callback ? m_callback->get() : js::ValueRef();
}

// The function is stored before the flag is raised, so an answer that sees the flag finds a
// function to call.
void XQModuleMethodContext::setCallback(const js::ValueRef& callback)
{
    if (callback.isEmpty() || callback.isNullOrUndefined()) {
        m_callback.reset();
        m_hasCallback.store(false);
        return;
    }
    m_callback = std::make_shared<js::ProtectedValue>(callback);
    m_hasCallback.store(true);
}

void XQModuleMethodContext::callbackWithRet(
    std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
{
    callbackWithRet(std::move(ret), std::move(err), doDelete, {});
}

void XQModuleMethodContext::callbackWithRet(std::optional<base::Value> ret, std::optional<base::Value> err,
    bool doDelete, CompletionHandler completionHandler)
{
    // The exchange reads and clears the id in one step: of two final answers racing with id 7, one
    // gets 7 and the other 0. A non-final answer leaves the id in place for the next.
    int64_t cbId = doDelete ? m_cbId.exchange(0) : m_cbId.load();
    if (cbId >= 1) {
        if (auto module = m_module.lock())
            module->sendResultEventWithCallbackId(cbId, std::move(ret), std::move(err), doDelete);
        // This route has no script return value, so the handler gets nullopt, even when the module
        // is gone and nothing was sent.
        if (completionHandler)
            completionHandler(std::nullopt);
        return;
    }
    // A final answer clears the function at once, so that an answer racing it from another
    // thread finds none.
    bool hasCallback = doDelete ? m_hasCallback.exchange(false) : m_hasCallback.load();
    if (!hasCallback)
        return;
    // Holding shared_from_this() keeps the context alive until the task runs; it requires a
    // context owned by a shared_ptr, as initWithModule() makes it.
    XQRunOnMainThread([self = shared_from_this(), ret = std::move(ret), err = std::move(err), doDelete,
                          completionHandler = std::move(completionHandler)]() mutable {
        self->callFunction(std::move(ret), std::move(err), doDelete, std::move(completionHandler));
    });
}

void XQModuleMethodContext::callFunction(std::optional<base::Value> ret, std::optional<base::Value> err,
    bool doDelete, CompletionHandler completionHandler)
{
    // The local copy keeps the function alive through the call after a final answer has reset the
    // member.
    std::shared_ptr<js::ProtectedValue> function = m_callback;
    if (doDelete)
        m_callback.reset();
    js::Context* context = function ? function->context() : nullptr;
    js::ValueRef callable = function ? function->get() : js::ValueRef();
    if (!context || callable.isEmpty())
        return;
    std::vector<js::ValueRef> arguments;
    // The null holds the first place so that the error stays the second argument: a result 5 alone
    // gives [5], an error "x" alone [null, "x"].
    if (ret)
        arguments.push_back(context->makeValue(*ret));
    else if (err)
        arguments.push_back(context->makeNull());
    else
        arguments.push_back(context->makeObject());
    if (err)
        arguments.push_back(context->makeValue(*err));
    js::ValueRef returned = callable.call(arguments);
    if (completionHandler)
        completionHandler(returned.toValue());
}
