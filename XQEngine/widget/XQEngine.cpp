/*
 * Makes the process-wide engine, guards its configuration and performs the embedded start. The
 * start goes in a fixed order: embedded flag, host configuration, delegate, launch call, so that
 * the delegate finds the first three in place when it launches.
 */
#include "XQEngine/widget/XQEngine.h"

#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Log.h"

namespace {
constexpr const char* appDelegateClassName = "XQAppDelegate";
}

XQEngine* XQEngine::engine()
{
    // Never destroyed: the log switch may be read while static objects are torn down at exit.
    static XQEngine* const instance = [] {
        auto* made = new XQEngine;
        // The provider looks the configuration up on each call instead of capturing one, so a
        // replacement takes effect. It must not run before this initialiser returns, since it
        // calls engine() itself.
        base::Log::setEnabledProvider([] { return XQEngine::engine()->configuration()->enableLog(); });
        return made;
    }();
    return instance;
}

bool XQEngine::isNativeSDK() const
{
    return XQPrivacy::isNativeSDK() || m_isNativeSDK;
}

std::shared_ptr<KIVConfiguration> XQEngine::configuration()
{
    std::lock_guard lock(m_configurationMutex);
    if (!m_configuration) {
        m_configuration = std::make_shared<KIVConfiguration>();
        m_configuration->setEnableAppDelegateProxy(true);
    }
    return m_configuration;
}

void XQEngine::setupNativeSDKWithLaunchOptions(
    const base::Value& launchOptions, std::shared_ptr<KIVConfiguration> configuration)
{
    m_isNativeSDK = true;
    if (m_xqAppDelegate)
        return;

    // The lock ends with this block: configuration() takes the same non-recursive mutex, and would
    // deadlock if called from the launch below while it was held.
    if (configuration) {
        std::lock_guard lock(m_configurationMutex);
        m_configuration = std::move(configuration);
    }

    auto delegate
        = std::dynamic_pointer_cast<XQAppDelegateBase>(XQRuntime::createInstance(appDelegateClassName));
    if (!delegate) {
        base::Log::line(
            "XQEngine: no application delegate class \"XQAppDelegate\"; the SDK start is skipped");
        return;
    }
    // Kept before the launch call, so a nested start made from there returns at the delegate
    // check.
    m_xqAppDelegate = delegate;
    delegate->didFinishLaunchingWithOptions(
        launchOptions.is_object() ? launchOptions : base::Value::object());
}
