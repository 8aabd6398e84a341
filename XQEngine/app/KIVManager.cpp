/*
 * Gives the process one shared manager and passes every form of the start-up call on to the
 * engine, filling in an empty options object and a null configuration where the caller names none.
 */
#include "XQEngine/public/KIVManager.h"

#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"

KIVManager* KIVManager::sharedManager()
{
    static KIVManager* const instance = new KIVManager;
    return instance;
}

void KIVManager::initSDK()
{
    initSDKWithLaunchOptions(base::Value::object());
}

void KIVManager::initSDKWithLaunchOptions(const base::Value& launchOptions)
{
    initSDKWithLaunchOptions(launchOptions, nullptr);
}

void KIVManager::initSDKWithLaunchOptions(
    const base::Value& launchOptions, std::shared_ptr<KIVConfiguration> configuration)
{
    XQEngine::engine()->setupNativeSDKWithLaunchOptions(launchOptions, std::move(configuration));
}
