#pragma once

#include "platform/base/Value.h"

#include <memory>

class KIVConfiguration;
class KIVModuleMethodDelegate;
class KIVScriptMessageDelegate;
class KIVWebViewDelegate;

// The entry point of an embedding host: one SDK start, usually from the host's own
// application:didFinishLaunchingWithOptions:, and three delegates (held weakly) through which
// the host watches and steers the engine's pages. Main thread only.
class KIVManager {
public:
    static KIVManager* sharedManager();
    static KIVManager* manager() { return sharedManager(); }

    KIVManager(const KIVManager&) = delete;
    KIVManager& operator=(const KIVManager&) = delete;

    // initSDKWithLaunchOptions with an empty dictionary.
    void initSDK();
    // initSDKWithLaunchOptions without a configuration.
    void initSDKWithLaunchOptions(const base::Value& launchOptions);
    // XQEngine::engine()->setupNativeSDKWithLaunchOptions with the same arguments; a null
    // dictionary means none.
    void initSDKWithLaunchOptions(
        const base::Value& launchOptions, std::shared_ptr<KIVConfiguration> configuration);

    std::shared_ptr<KIVModuleMethodDelegate> moduleMethodDelegate() const
    {
        return m_moduleMethodDelegate.lock();
    }
    void setModuleMethodDelegate(const std::shared_ptr<KIVModuleMethodDelegate>& delegate)
    {
        m_moduleMethodDelegate = delegate;
    }

    std::shared_ptr<KIVWebViewDelegate> webViewDelegate() const { return m_webViewDelegate.lock(); }
    void setWebViewDelegate(const std::shared_ptr<KIVWebViewDelegate>& delegate)
    {
        m_webViewDelegate = delegate;
    }

    std::shared_ptr<KIVScriptMessageDelegate> scriptMessageDelegate() const
    {
        return m_scriptMessageDelegate.lock();
    }
    void setScriptMessageDelegate(const std::shared_ptr<KIVScriptMessageDelegate>& delegate)
    {
        m_scriptMessageDelegate = delegate;
    }

private:
    KIVManager() = default;

    std::weak_ptr<KIVModuleMethodDelegate> m_moduleMethodDelegate;
    std::weak_ptr<KIVWebViewDelegate> m_webViewDelegate;
    std::weak_ptr<KIVScriptMessageDelegate> m_scriptMessageDelegate;
};
