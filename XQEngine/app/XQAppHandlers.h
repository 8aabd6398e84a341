#pragma once

#include "XQEngine/app/XQAppDelegateProxy.h"

#include <memory>
#include <string_view>

class XQAppDelegate;
class XQObject;

// The application handlers registered with the engine delegate and the delegate proxy made
// around the platform application's delegate. The list is shared with the proxy, so handlers
// registered later are seen by it; the proxy is one per process. Main thread.
class XQAppHandlers {
public:
    // The engine delegate the proxy hands messages to last.
    explicit XQAppHandlers(XQAppDelegate& engineDelegate);
    XQAppHandlers(const XQAppHandlers&) = delete;
    XQAppHandlers& operator=(const XQAppHandlers&) = delete;

    // Registers an object once (null ignored); handlers are called in registration order.
    void addAppHandle(const std::shared_ptr<XQObject>& handler);
    void removeAppHandle(const std::shared_ptr<XQObject>& handler);
    // A snapshot of the registered handlers.
    XQAppHandleArray appHandleArray() const { return *m_appHandleArray; }

    // The proxy, made on first use around the platform application's delegate; null while the
    // application has none.
    std::shared_ptr<XQAppDelegateProxy> appDelegateProxy();
    // With the configuration's enableAppDelegateProxy on, makes the proxy the platform
    // application's delegate (for good).
    void changeAppDelegateProxy();
    // The proxy's host delegate (the engine delegate itself in stand-alone mode), or none.
    std::shared_ptr<XQObject> hostDelegate();
    // A host delegate other than the engine delegate that has the message.
    bool otherHostResponds(std::string_view selector);

    // Tests: forgets the proxy of the process.
    static void resetForTesting();

private:
    XQAppDelegate& m_engineDelegate;
    std::shared_ptr<XQAppHandleArray> m_appHandleArray = std::make_shared<XQAppHandleArray>();
};
