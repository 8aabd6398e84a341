#pragma once

#include "platform/base/Value.h"

#include <memory>
#include <mutex>
#include <string>

class KIVConfiguration;
class XQAppDelegateBase;

// The process-wide engine object: the engine's version texts, whether it runs embedded in a host
// application, and the host configuration. In embedded mode it makes and keeps the engine's
// application delegate and starts it.
//
// Used on the main thread; the host's first call and the SDK start must be made there. Only the
// configuration may also be read from other threads (the log switch is read wherever the engine
// logs): it is guarded so that a host replacing it at SDK start is seen safely.
class XQEngine {
public:
    // The engine, made on the first call. Making it points the console log (base::Log) at the
    // log switch of the current configuration, also after a host's configuration replaces it.
    static XQEngine* engine();

    // A separate engine object; the process uses engine(). Nothing but the singleton drives
    // the log switch.
    XQEngine() = default;
    XQEngine(const XQEngine&) = delete;
    XQEngine& operator=(const XQEngine&) = delete;

    std::string version() const { return "3.0.60"; }
    std::string developVersion() const { return "1"; }

    // True after an SDK start, and from the beginning in a build made to run embedded.
    bool isNativeSDK() const;

    // The host's configuration, or the engine's default (made on first use, with the delegate
    // proxy on) while the host has given none.
    std::shared_ptr<KIVConfiguration> configuration();

    // The SDK start: marks the engine embedded (on every call); the first start that finds no
    // delegate takes the host's configuration when one is given, makes the "XQAppDelegate" class
    // by name and hands it the launch options (an empty dictionary unless a dictionary is
    // given). Later starts change nothing else. Without such a class it logs and skips the start.
    void setupNativeSDKWithLaunchOptions(
        const base::Value& launchOptions, std::shared_ptr<KIVConfiguration> configuration);

    const std::shared_ptr<XQAppDelegateBase>& xqAppDelegate() const { return m_xqAppDelegate; }
    void setXqAppDelegate(std::shared_ptr<XQAppDelegateBase> delegate)
    {
        m_xqAppDelegate = std::move(delegate);
    }

private:
    bool m_isNativeSDK = false;
    std::mutex m_configurationMutex;
    std::shared_ptr<KIVConfiguration> m_configuration;
    std::shared_ptr<XQAppDelegateBase> m_xqAppDelegate;
};
