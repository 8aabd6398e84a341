#pragma once

#include "XQEngine/runtime/XQDelegateProxy.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XQAppDelegate;

// The registered application handlers: one list, shared by the engine delegate (which owns it)
// and its proxy, so that handlers registered later are seen.
using XQAppHandleArray = std::vector<std::shared_ptr<XQObject>>;

// Stands in as the platform application's delegate and hands every application-delegate message
// to the host delegate (the one the application had when the proxy was made), the registered
// application handlers and the engine delegate, by fixed rules:
//
//   message                                  host              handlers                  engine
//   protocol method but "window"/"setWindow:" first, if it has it  next, each that has it  last, if it has it
//                                                                                           and is not the
//                                                                                           host
//   "window", "setWindow:"                   if it has it      never                     never
//   the background-push fetch                first, if it has it  only through the engine  when not the host
//   any other message                        if it has it      never                     if it has it, is not
//   the
//                                                                                           host and the host
//                                                                                           has not
//
// "Has it" is the class-level test (xq_respondsSelector); a target's own forwarding is not asked.
// Every target receives the same invocation, so the answer is the last target's. Main thread;
// handlers are walked on a snapshot.
class XQAppDelegateProxy : public XQObject,
                           public XQMessageForwarder,
                           public std::enable_shared_from_this<XQAppDelegateProxy> {
public:
    static constexpr const char* fetchSelector
        = "application:didReceiveRemoteNotification:fetchCompletionHandler:";

    // The optional methods of "UIApplicationDelegate" and the two that only the host receives.
    XQAppDelegateProxy();

    bool methodIsAppDelegateMethod(std::string_view name) const;
    bool shouldUncaughtMethod(std::string_view name) const;

    // XQMessageForwarder
    bool respondsToSelector(std::string_view selector) const override;
    std::optional<XQMethodSignature> methodSignatureForSelector(std::string_view selector) const override;
    void forwardInvocation(const std::shared_ptr<XQInvocation>& invocation) override;

    // The two URL-opening messages, which the proxy takes itself: forwarded like any other when
    // some target has a signature for them, and answered true in every case.
    bool openURL(const std::shared_ptr<XQInvocation>& invocation);

    const std::shared_ptr<XQObject>& appDelegate() const { return m_appDelegate; }
    void setAppDelegate(std::shared_ptr<XQObject> delegate) { m_appDelegate = std::move(delegate); }
    std::shared_ptr<XQAppDelegate> xqAppDelegate() const { return m_xqAppDelegate.lock(); }
    void setXqAppDelegate(const std::shared_ptr<XQAppDelegate>& delegate) { m_xqAppDelegate = delegate; }
    std::shared_ptr<XQAppHandleArray> appHandlers() const { return m_appHandlers.lock(); }
    void setAppHandlers(const std::shared_ptr<XQAppHandleArray>& handlers) { m_appHandlers = handlers; }
    const std::vector<std::string>& methods() const { return m_methods; }
    void setMethods(std::vector<std::string> methods) { m_methods = std::move(methods); }
    const std::vector<std::string>& uncaughtMethods() const { return m_uncaughtMethods; }
    void setUncaughtMethods(std::vector<std::string> methods) { m_uncaughtMethods = std::move(methods); }

private:
    std::shared_ptr<XQObject> engineObject() const;
    XQAppHandleArray handlerSnapshot() const;
    bool isHandlerMessage(std::string_view name) const;

    std::shared_ptr<XQObject> m_appDelegate;
    std::weak_ptr<XQAppDelegate> m_xqAppDelegate;
    std::weak_ptr<XQAppHandleArray> m_appHandlers;
    std::vector<std::string> m_methods;
    std::vector<std::string> m_uncaughtMethods;
};
