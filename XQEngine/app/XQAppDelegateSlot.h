#pragma once

#include "XQEngine/runtime/XQValue.h"
#include "platform/base/NotificationCenter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XQInvocation;
class XQObject;

// The platform application's delegate and the way the platform talks to it: one delegate
// object (any XQObject, a forwarding proxy included), asked with XQRespondsToSelector before
// every message as the platform does, and the application's life-cycle notifications turned
// into the delegate messages "applicationDidBecomeActive:", "applicationWillResignActive:",
// "applicationDidEnterBackground:", "applicationWillEnterForeground:",
// "applicationWillTerminate:" and "applicationDidReceiveMemoryWarning:". Also registers the
// protocol "UIApplicationDelegate" with its optional methods. The delegate is held strongly, for
// the life of the process. Main thread.
class XQAppDelegateSlot {
public:
    // The slot, made on the first call, which starts following the application's state.
    static XQAppDelegateSlot& shared();

    const std::shared_ptr<XQObject>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<XQObject> delegate) { m_delegate = std::move(delegate); }

    // Sends the message with its arguments (the application first, which travels as nothing)
    // when the delegate answers it; the invocation carries the answer. Null when it was not
    // sent.
    std::shared_ptr<XQInvocation> send(std::string selector, std::vector<XQValue> arguments);
    bool delegateRespondsToSelector(std::string_view selector) const;

    // Tests: no delegate.
    void resetForTesting() { m_delegate.reset(); }

private:
    XQAppDelegateSlot();
    void followApplicationState();

    std::shared_ptr<XQObject> m_delegate;
};
