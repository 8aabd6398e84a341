#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPreference.h"

XQ_REGISTER_CLASS(XQKIV, XQModule)
{
    cls.instanceMethod("jsmethod_sync_setPrefs:", &XQKIV::jsmethod_sync_setPrefs);
    cls.instanceMethod("jsmethod_sync_getPrefs:", &XQKIV::jsmethod_sync_getPrefs);
    cls.instanceMethod("jsmethod_sync_removePrefs:", &XQKIV::jsmethod_sync_removePrefs);
    cls.instanceMethod("jsmethod_sync_callMethodSync:", &XQKIV::jsmethod_sync_callMethodSync);
    cls.instanceMethod("jsmethod_addEventListener:", &XQKIV::jsmethod_addEventListener);
    cls.instanceMethod("jsmethod_removeEventListener:", &XQKIV::jsmethod_removeEventListener);
    cls.instanceMethod("jsmethod_sendEvent:", &XQKIV::jsmethod_sendEvent);
    cls.instanceMethod("jsmethod_callMethod:", &XQKIV::jsmethod_callMethod);
    cls.instanceMethod("jsmethod_rebootApp:", &XQKIV::jsmethod_rebootApp);
    cls.instanceMethod("jsmethod_showLaunchView:", &XQKIV::jsmethod_showLaunchView);
    cls.instanceMethod("jsmethod_removeLaunchView:", &XQKIV::jsmethod_removeLaunchView);
    cls.instanceMethod("jsmethod_agreedPrivacy:", &XQKIV::jsmethod_agreedPrivacy);
    cls.instanceMethod("jsmethod_openWin:", &XQKIV::jsmethod_openWin);
    cls.instanceMethod("jsmethod_closeWin:", &XQKIV::jsmethod_closeWin);
}

namespace {

// The class-load registration of the bridge module, after the class itself.
[[maybe_unused]] const bool registeredKivModule
    = (XQRegisterModule("kiv", XQRuntime::getClass("XQKIV")), true);

bool isSync(const XQModuleMethodContext& context)
{
    return boolValueForKey(context.param(), "sync", false);
}

// The key, when it is a text (or a number's text) that is not empty.
std::optional<std::string> keyOf(const XQModuleMethodContext& context)
{
    auto key = stringValueForKey(context.param(), "key");
    if (key && key->empty())
        return std::nullopt;
    return key;
}

// The page's event listener; none when the page is gone or has none.
std::shared_ptr<XQEventListener> eventListenerOf(const XQModule& module)
{
    auto page = module.xqWebView();
    return page ? std::dynamic_pointer_cast<XQEventListener>(page->eventListener()) : nullptr;
}

} // namespace

base::Value XQKIV::jsmethod_sync_setPrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return true;
    auto key = keyOf(*context);
    const base::Value* value = objectForKey(context->param(), "value");
    if (!key || !value || value->is_null())
        return true;
    base::Value stored = *value;
    if (value->is_object() || value->is_array())
        stored = xq_JSONString(*value).value_or(std::string());
    XQPreference::preference()->setObject(std::move(stored), *key);
    if (!isSync(*context))
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    return true;
}

base::Value XQKIV::jsmethod_sync_getPrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return "";
    base::Value value;
    if (auto key = keyOf(*context))
        value = XQPreference::preference()->objectForKey(*key);
    if (value.is_null())
        value = "";
    if (!isSync(*context))
        context->callbackWithRet(base::Value { { "value", value } }, std::nullopt, true);
    return value;
}

base::Value XQKIV::jsmethod_sync_removePrefs(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return true;
    if (auto key = keyOf(*context))
        XQPreference::preference()->removeObjectForKey(*key);
    if (!isSync(*context))
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    return true;
}

XQValue XQKIV::jsmethod_sync_callMethodSync(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return {};
    std::string methodName = stringValueForKey(context->param(), "methodName", {});
    if (methodName == "getModuleInfo") {
        auto name = stringValueForKey(context->param(), "name");
        if (!name)
            return {};
        auto description = XQModuleManager::sharedManager()->getModuleInfo(*name);
        return description ? XQValue(std::move(*description)) : XQValue();
    }
    return {};
}

void XQKIV::showParamMissError(const std::string& param, const std::string& method)
{
    showErrorMessage("kiv." + method + " require param " + param);
}

void XQKIV::jsmethod_addEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->addEventListener(context);
}

void XQKIV::jsmethod_removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->removeEventListener(context);
}

void XQKIV::jsmethod_sendEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto listener = eventListenerOf(*this))
        listener->sendEvent(context);
}
