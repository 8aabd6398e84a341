/*
 * Turns a cache switch into a call on a class looked up by name at run time, so it links without
 * that class.
 */
#include "XQEngine/bridge/XQWebCache.h"

#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(XQWebCache, XQObject)
{
    cls.classMethod("setDisabled:", [](const base::Value& flag) {
        XQWebCache::setDisabled(
            flag.is_boolean() ? flag.get<bool>() : (flag.is_number() && flag.get<double>() != 0));
    });
}

void XQWebCache::setDisabled(bool disabled)
{
    std::string name = XQRuntime::getClassString(XQRuntime::getClass("XQWebCache"));
    // Keeps erase from leaving an empty name to look up.
    if (name.size() <= 2)
        return;
    name.erase(0, 2);
    const XQClass* cache = XQRuntime::getClass(name);
    if (!cache)
        return;
    XQRuntime::invokeNoReturnMethod(*cache, "setDisabled:", XQValue(base::Value(disabled)));
}
