/*
 * Carries the answer of a component method back to the script function that asked for it. An
 * answer is first recorded as given, then moved to the main thread if needed, and there turned
 * into script arguments for the call. A final answer releases the function, which ends the
 * exchange.
 */
#include "native/core/QNTMethodContext.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTRunOnMainThread.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"

XQ_REGISTER_CLASS(QNTMethodContext, XQObject)
{
}

QNTMethodContext::QNTMethodContext(
    std::string method, std::optional<base::Value> param, const js::ValueRef& callback)
    : m_method(std::move(method))
    , m_param(std::move(param))
{
    // Goes through the setter so that a null or undefined callback is stored as none.
    setCallback(callback);
}

std::shared_ptr<QNTMethodContext> QNTMethodContext::initWithMethod(
    std::string method, std::optional<base::Value> param, const js::ValueRef& callback)
{
    // Shared ownership from the start is what lets callbackWithRet keep the context alive for an
    // answer given off the main thread.
    return std::make_shared<QNTMethodContext>(std::move(method), std::move(param), callback);
}

void QNTMethodContext::setCallback(const js::ValueRef& callback)
{
    if (callback.isNullOrUndefined())
        m_callback.reset();
    else
        m_callback = js::ProtectedValue(callback);
}

void QNTMethodContext::callbackWithRet(const std::optional<base::Value>& ret,
    const std::optional<base::Value>& err, bool del, CompletionHandler completion)
{
    // Set before delivery, so answered() is true even when there is no callback to receive the
    // answer.
    m_answered.store(true);
    if (base::isMainThread()) {
        deliver(ret, err, del, completion);
        return;
    }
    // The context's script values belong to the main thread: everything happens there. A context
    // not held by a shared pointer cannot be kept for the later turn: its answer is dropped.
    std::shared_ptr<QNTMethodContext> self = weak_from_this().lock();
    if (!self)
        return;
    QNTRunOnMainThread([self, ret, err, del, completion] { self->deliver(ret, err, del, completion); });
}

void QNTMethodContext::deliver(const std::optional<base::Value>& ret, const std::optional<base::Value>& err,
    bool del, const CompletionHandler& completion)
{
    // Without a callback the completion is not run either.
    if (m_callback.isEmpty())
        return;
    js::ValueRef function = m_callback.get();
    js::Context* context = function.context();
    if (!context)
        return;
    std::vector<js::ValueRef> args;
    // A value that is present but null counts as absent, so a null result with a null error is
    // delivered as one empty object.
    bool haveRet = ret && !ret->is_null();
    bool haveErr = err && !err->is_null();
    if (haveRet && haveErr)
        args = { context->makeValue(*ret), context->makeValue(*err) };
    else if (haveRet)
        args = { context->makeValue(*ret) };
    else if (haveErr)
        args = { context->makeNull(), context->makeValue(*err) };
    else
        args = { context->makeObject() };
    // Dropped before the call, so that an answer given from inside the callback goes nowhere.
    js::ProtectedValue keep = m_callback;
    // The copy above still holds the function, so this reset does not release it before the call.
    // When del is false the callback stays for further answers.
    if (del)
        m_callback.reset();
    js::ValueRef answer = function.call(args);
    if (completion)
        completion(answer.toValue());
}
