/*
 * Looks the native page view class up by its registered name; create() also casts the instance, so
 * it can return null even when isAvailable() is true.
 */
#include "XQEngine/bridge/XQNativePageEngine.h"

#include "XQEngine/runtime/XQRuntime.h"

bool XQNativePageEngine::isAvailable()
{
    return XQRuntime::getClass(className) != nullptr;
}

std::shared_ptr<XQNativePageEngine> XQNativePageEngine::create(
    const ui::Rect& frame, const std::shared_ptr<XQPageContext>& pageContext)
{
    auto engine = std::dynamic_pointer_cast<XQNativePageEngine>(XQRuntime::createInstance(className));
    if (!engine)
        return nullptr;
    engine->initWithFrame(frame, pageContext);
    return engine;
}
