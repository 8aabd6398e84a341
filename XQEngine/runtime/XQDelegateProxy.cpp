/*
 * Delivers messages by selector to registered methods and fans a message out to several delegates.
 * XQSendInvocation first tries the target's own method through invokeWithTarget and turns to
 * forwardInvocation only when there is none; XQDelegateProxy then sends the message on to its
 * origin and its live extra delegates. They all receive the same XQInvocation, so arguments
 * changed and answers written by one are seen by those after it.
 */
#include "XQEngine/runtime/XQDelegateProxy.h"

#include "XQEngine/runtime/XQHandler.h"
#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(XQInvocationBlock, XQObject)
{
}

XQ_REGISTER_CLASS(XQInvocation, XQObject)
{
}

// The empty method table matters: a selector registered here would be taken by the proxy itself in
// XQSendInvocation and would not reach the delegates.
XQ_REGISTER_CLASS(XQDelegateProxy, XQObject)
{
}

// XQInvocationBlock ----------------------------------------------------------------------------------

std::shared_ptr<XQInvocationBlock> XQInvocationBlock::blockWithFunction(Function function)
{
    return std::make_shared<XQInvocationBlock>(std::move(function));
}

XQInvocationBlock::XQInvocationBlock(Function function)
    : m_function(std::move(function))
{
}

void XQInvocationBlock::call(XQValue argument) const
{
    // Calling an empty std::function throws, so a block made without a function does nothing.
    if (m_function)
        m_function(std::move(argument));
}

// XQInvocation ---------------------------------------------------------------------------------------

std::shared_ptr<XQInvocation> XQInvocation::invocationWithSelector(
    std::string selector, std::vector<XQValue> arguments)
{
    return std::make_shared<XQInvocation>(std::move(selector), std::move(arguments));
}

XQInvocation::XQInvocation(std::string selector, std::vector<XQValue> arguments)
    : m_selector(std::move(selector))
    , m_arguments(std::move(arguments))
{
}

const XQValue& XQInvocation::argument(size_t index) const
{
    // The result is a reference, so an index out of range needs an empty value that outlives the
    // call.
    static const XQValue none;
    return index < m_arguments.size() ? m_arguments[index] : none;
}

void XQInvocation::setArgument(size_t index, XQValue argument)
{
    // Gaps are filled with empty values: setting index 2 on a message with one argument leaves
    // argument 1 empty and makes the count 3.
    if (index >= m_arguments.size())
        m_arguments.resize(index + 1);
    m_arguments[index] = std::move(argument);
}

const base::Value& XQInvocation::valueArgument(size_t index) const
{
    static const base::Value null;
    const base::Value* value = argument(index).value();
    return value ? *value : null;
}

void XQInvocation::callBlockArgument(size_t index, XQValue blockArgument) const
{
    if (auto block = objectArgument<XQInvocationBlock>(index))
        block->call(std::move(blockArgument));
}

bool XQInvocation::invokeWithTarget(XQObject& target)
{
    const XQClass* cls = XQRuntime::classOf(target);
    const XQMethod* method = cls ? cls->instanceMethod(m_selector) : nullptr;
    if (!method)
        return false;
    // shared_from_this needs a shared owner: an invocation built on the stack would throw
    // std::bad_weak_ptr here.
    XQValue answer = method->invoke(&target, XQValue(shared_from_this()));
    // A body that returns nothing must not wipe an earlier answer: if the origin gives a value and
    // an extra delegate gives none, the origin's value stays.
    if (!answer.isNone())
        m_returnValue = std::move(answer);
    return true;
}

// Sending --------------------------------------------------------------------------------------------

bool XQRespondsToSelector(const XQObject& object, std::string_view selector)
{
    // XQMessageForwarder does not derive from XQObject, so only a dynamic_cast can get from one
    // base to the other.
    if (auto* forwarder = dynamic_cast<const XQMessageForwarder*>(&object))
        return forwarder->respondsToSelector(selector);
    return object.xq_respondsSelector(selector);
}

std::optional<XQMethodSignature> XQMethodSignatureForSelector(
    const XQObject& object, std::string_view selector)
{
    if (auto* forwarder = dynamic_cast<const XQMessageForwarder*>(&object))
        return forwarder->methodSignatureForSelector(selector);
    const XQClass* cls = object.objectClass();
    const XQMethod* method = cls ? cls->instanceMethod(selector) : nullptr;
    if (!method)
        return std::nullopt;
    return method->signature;
}

bool XQSendInvocation(XQObject& target, const std::shared_ptr<XQInvocation>& invocation)
{
    if (!invocation)
        return false;
    if (invocation->invokeWithTarget(target))
        return true;
    auto* forwarder = dynamic_cast<XQMessageForwarder*>(&target);
    if (!forwarder)
        return false;
    forwarder->forwardInvocation(invocation);
    // True means the message was handed over, even if the forwarder found nobody to take it, since
    // forwardInvocation reports nothing.
    return true;
}

// XQDelegateProxy ------------------------------------------------------------------------------------

void XQDelegateProxy::addDelegate(const std::shared_ptr<XQObject>& delegate)
{
    if (!delegate)
        return;
    for (const auto& handler : m_delegateHandlers) {
        // A handler whose object is gone gives null here and cannot match, as delegate is not
        // null.
        if (handler && handler->target() == delegate)
            return;
    }
    m_delegateHandlers.push_back(XQHandler::initWithTarget(delegate));
}

std::vector<std::shared_ptr<XQObject>> XQDelegateProxy::liveTargets() const
{
    // Strong references keep each target alive until the caller's loop ends, even if a delegate
    // called earlier drops the last outside owner.
    std::vector<std::shared_ptr<XQObject>> targets;
    for (const auto& handler : m_delegateHandlers) {
        if (auto target = handler ? handler->target() : nullptr)
            targets.push_back(std::move(target));
    }
    return targets;
}

bool XQDelegateProxy::respondsToSelector(std::string_view selector) const
{
    if (auto origin = originDelegate(); origin && XQRespondsToSelector(*origin, selector))
        return true;
    for (const auto& target : liveTargets()) {
        if (XQRespondsToSelector(*target, selector))
            return true;
    }
    return false;
}

std::optional<XQMethodSignature> XQDelegateProxy::methodSignatureForSelector(std::string_view selector) const
{
    if (auto origin = originDelegate()) {
        // An origin without a signature does not end the search; the first extra delegate that has
        // one decides.
        if (auto signature = XQMethodSignatureForSelector(*origin, selector))
            return signature;
    }
    for (const auto& target : liveTargets()) {
        if (auto signature = XQMethodSignatureForSelector(*target, selector))
            return signature;
    }
    return std::nullopt;
}

void XQDelegateProxy::forwardInvocation(const std::shared_ptr<XQInvocation>& invocation)
{
    if (!invocation)
        return;
    // The origin first, so that its state is up to date when the extra delegates look at it.
    if (auto origin = originDelegate(); origin && XQRespondsToSelector(*origin, invocation->selector()))
        XQSendInvocation(*origin, invocation);
    // The snapshot is taken after the origin has run: a delegate the origin adds during its call
    // still gets this message, while one added by an extra delegate waits for the next.
    for (const auto& target : liveTargets()) {
        if (XQRespondsToSelector(*target, invocation->selector()))
            XQSendInvocation(*target, invocation);
    }
}
