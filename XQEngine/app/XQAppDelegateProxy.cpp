/*
 * Decides which targets hear a message sent to the application's delegate and hands them one
 * invocation in turn. Whether a message is answered, which signature it has and where it goes are
 * three separate decisions over the same sources: host, engine delegate and handlers. The host is
 * held strongly, the other two weakly, so either simply drops out once its owner is gone. The
 * URL-opening messages enter through openURL and join the common path there.
 */
#include "XQEngine/app/XQAppDelegateProxy.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/runtime/XQRuntime.h"

#include <algorithm>

XQ_REGISTER_CLASS(XQAppDelegateProxy, XQObject)
{
    cls.instanceMethod("application:openURL:options:", &XQAppDelegateProxy::openURL);
    cls.instanceMethod("application:openURL:sourceApplication:annotation:", &XQAppDelegateProxy::openURL);
}

namespace {

bool implements(const std::shared_ptr<XQObject>& object, std::string_view selector)
{
    return object && object->xq_respondsSelector(selector);
}

bool contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

XQAppDelegateProxy::XQAppDelegateProxy()
    : m_methods(XQRuntime::methodsForProtocol("UIApplicationDelegate"))
    , m_uncaughtMethods { "window", "setWindow:" }
{
}

bool XQAppDelegateProxy::methodIsAppDelegateMethod(std::string_view name) const
{
    return contains(m_methods, name);
}

bool XQAppDelegateProxy::shouldUncaughtMethod(std::string_view name) const
{
    return contains(m_uncaughtMethods, name);
}

// The uncaught list wins: "window" is refused here even when the protocol list names it.
bool XQAppDelegateProxy::isHandlerMessage(std::string_view name) const
{
    return methodIsAppDelegateMethod(name) && !shouldUncaughtMethod(name);
}

std::shared_ptr<XQObject> XQAppDelegateProxy::engineObject() const
{
    return xqAppDelegate();
}

// Returns a copy, so a handler may change the registered list during delivery without upsetting
// the walk; the change counts from the next message. A list already released reads as empty.
XQAppHandleArray XQAppDelegateProxy::handlerSnapshot() const
{
    auto handlers = appHandlers();
    return handlers ? *handlers : XQAppHandleArray {};
}

bool XQAppDelegateProxy::respondsToSelector(std::string_view selector) const
{
    if (implements(m_appDelegate, selector))
        return true;
    // Outside the handler messages only the host counts here, even where forwardInvocation would
    // pass the message to the engine delegate.
    if (!isHandlerMessage(selector))
        return false;
    if (implements(engineObject(), selector))
        return true;
    auto handlers = handlerSnapshot();
    return std::any_of(handlers.begin(), handlers.end(),
        [&](const std::shared_ptr<XQObject>& handler) { return implements(handler, selector); });
}

std::optional<XQMethodSignature> XQAppDelegateProxy::methodSignatureForSelector(
    std::string_view selector) const
{
    // The first signature found wins, in the order host, engine delegate, handlers. The engine
    // delegate is asked about any selector, the handlers only about protocol methods.
    if (m_appDelegate) {
        if (auto signature = XQMethodSignatureForSelector(*m_appDelegate, selector))
            return signature;
    }
    if (auto engine = engineObject()) {
        if (auto signature = XQMethodSignatureForSelector(*engine, selector))
            return signature;
    }
    if (!methodIsAppDelegateMethod(selector))
        return std::nullopt;
    for (const auto& handler : handlerSnapshot()) {
        if (!handler)
            continue;
        if (auto signature = XQMethodSignatureForSelector(*handler, selector))
            return signature;
    }
    return std::nullopt;
}

void XQAppDelegateProxy::forwardInvocation(const std::shared_ptr<XQInvocation>& invocation)
{
    if (!invocation)
        return;
    const std::string name = invocation->selector();
    // Both stay alive for the whole message, whatever a target changes.
    auto host = m_appDelegate;
    auto engine = engineObject();
    // Taken once before delivery, because the engine delegate's turn at the end depends on it and
    // a target may change things meanwhile.
    bool hostAnswers = implements(host, name);

    if (hostAnswers)
        invocation->invokeWithTarget(*host);

    // Returning from this branch also keeps the handlers from hearing the fetch twice, once
    // through the engine delegate and again in the loop below.
    if (name == fetchSelector) {
        // The engine delegate passes the fetch on to the handlers itself, with completions that
        // do nothing, so that only the host completes it.
        if (engine && engine != host)
            invocation->invokeWithTarget(*engine);
        return;
    }

    if (isHandlerMessage(name)) {
        for (const auto& handler : handlerSnapshot()) {
            if (implements(handler, name))
                invocation->invokeWithTarget(*handler);
        }
    }

    if (implements(engine, name) && engine != host && !shouldUncaughtMethod(name)
        && (methodIsAppDelegateMethod(name) || !hostAnswers))
        invocation->invokeWithTarget(*engine);
}

bool XQAppDelegateProxy::openURL(const std::shared_ptr<XQInvocation>& invocation)
{
    if (invocation && methodSignatureForSelector(invocation->selector())) {
        // The targets get a fresh invocation, so whatever they answer is written there and not
        // into the one the platform sent. Arguments that hold nothing are not copied.
        auto forwarded = XQInvocation::invocationWithSelector(invocation->selector());
        for (size_t index = 0; index < invocation->argumentCount(); ++index) {
            if (!invocation->argument(index).isNone())
                forwarded->setArgument(index, invocation->argument(index));
        }
        forwardInvocation(forwarded);
    }
    // The platform hears that the URL was taken, whatever the targets answered.
    return true;
}
