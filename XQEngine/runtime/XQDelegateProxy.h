#pragma once

#include "XQEngine/runtime/XQClass.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XQHandler;

// A closure that travels as a message argument: the completion handlers of delegate messages.
class XQInvocationBlock : public XQObject {
public:
    using Function = std::function<void(XQValue)>;

    static std::shared_ptr<XQInvocationBlock> blockWithFunction(Function function);
    explicit XQInvocationBlock(Function function);

    void call(XQValue argument = {}) const;

private:
    Function m_function;
};

// One delegate message, sent by name: its selector ("application:openURL:options:"), its
// arguments in the order of the selector's keywords, and the answer written by the targets it
// reaches. A target takes the message when its class has an instance method of that selector
// taking one std::shared_ptr<XQInvocation>; a body that returns a value writes the answer, so
// the answer is the one of the last target that gave one. Main thread.
class XQInvocation : public XQObject, public std::enable_shared_from_this<XQInvocation> {
public:
    static std::shared_ptr<XQInvocation> invocationWithSelector(
        std::string selector, std::vector<XQValue> arguments = {});
    XQInvocation(std::string selector, std::vector<XQValue> arguments);

    const std::string& selector() const { return m_selector; }
    void setSelector(std::string selector) { m_selector = std::move(selector); }

    // Argument `index` (0 for the first keyword's); nothing when there is none.
    const XQValue& argument(size_t index) const;
    void setArgument(size_t index, XQValue argument);
    size_t argumentCount() const { return m_arguments.size(); }
    // The argument's value (the null value when it is none or an object), and its object.
    const base::Value& valueArgument(size_t index) const;
    template <class T = XQObject> std::shared_ptr<T> objectArgument(size_t index) const
    {
        return argument(index).object<T>();
    }
    // Runs the argument when it is a block; nothing otherwise.
    void callBlockArgument(size_t index, XQValue blockArgument = {}) const;

    const XQValue& returnValue() const { return m_returnValue; }
    void setReturnValue(XQValue value) { m_returnValue = std::move(value); }

    // Sends the message to the target's own method of the selector; false when its class has
    // none (a forwarder's forwarding is not consulted: see XQSendInvocation).
    bool invokeWithTarget(XQObject& target);

private:
    std::string m_selector;
    std::vector<XQValue> m_arguments;
    XQValue m_returnValue;
};

// An object that also answers messages it has no method for, by passing them on. respondsToSelector
// replaces the class-level test for senders that ask the object (XQRespondsToSelector);
// messages the object's class has no method for go to forwardInvocation.
class XQMessageForwarder {
public:
    virtual ~XQMessageForwarder() = default;

    virtual bool respondsToSelector(std::string_view selector) const = 0;
    virtual std::optional<XQMethodSignature> methodSignatureForSelector(std::string_view selector) const = 0;
    virtual void forwardInvocation(const std::shared_ptr<XQInvocation>& invocation) = 0;
};

// What a sender asks before sending: a forwarder's own answer, else whether the object's class
// has the method.
bool XQRespondsToSelector(const XQObject& object, std::string_view selector);
// The signature of the object's method for the selector (a forwarder's answer for a forwarder),
// or none.
std::optional<XQMethodSignature> XQMethodSignatureForSelector(
    const XQObject& object, std::string_view selector);
// Delivers the message as the platform does: the object's own method when its class has one,
// else forwardInvocation of a forwarder; false when neither takes it.
bool XQSendInvocation(XQObject& target, const std::shared_ptr<XQInvocation>& invocation);

// A delegate that multiplies another: every message goes first to the origin delegate and then
// to each extra delegate that answers it, in the order they were added. The origin and the extra
// delegates are held weakly; an extra delegate that is gone stays listed and receives nothing.
// Main thread; each delivery walks a snapshot of the list, so a delegate may add others while
// it is called.
class XQDelegateProxy : public XQObject,
                        public XQMessageForwarder,
                        public std::enable_shared_from_this<XQDelegateProxy> {
public:
    XQDelegateProxy() = default;

    // Adds the object once: nothing happens when a handler already holds it.
    void addDelegate(const std::shared_ptr<XQObject>& delegate);

    std::shared_ptr<XQObject> originDelegate() const { return m_originDelegate.lock(); }
    void setOriginDelegate(const std::shared_ptr<XQObject>& delegate) { m_originDelegate = delegate; }
    const std::vector<std::shared_ptr<XQHandler>>& delegateHandlers() const { return m_delegateHandlers; }
    void setDelegateHandlers(std::vector<std::shared_ptr<XQHandler>> handlers)
    {
        m_delegateHandlers = std::move(handlers);
    }

    // XQMessageForwarder
    bool respondsToSelector(std::string_view selector) const override;
    std::optional<XQMethodSignature> methodSignatureForSelector(std::string_view selector) const override;
    void forwardInvocation(const std::shared_ptr<XQInvocation>& invocation) override;

private:
    std::vector<std::shared_ptr<XQObject>> liveTargets() const;

    std::weak_ptr<XQObject> m_originDelegate;
    std::vector<std::shared_ptr<XQHandler>> m_delegateHandlers;
};
