#include "XQEngine/bridge/XQModuleMethod.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"

std::shared_ptr<XQModuleMethod> XQModuleMethod::moduleMethodWithInfo(const base::Value& info)
{
    return std::make_shared<XQModuleMethod>(fromInfo(info));
}

XQModuleMethod XQModuleMethod::fromInfo(const base::Value& info)
{
    XQModuleMethod method;
    // Texts: a number stands for its decimal text, as the typed getters read it.
    method.m_className = stringValueForKey(info, "className", {});
    method.m_moduleName = stringValueForKey(info, "moduleName", {});
    method.m_moduleMethodName = stringValueForKey(info, "moduleMethodName", {});
    method.m_param = dictValueForKey(info, "param", base::Value::object());
    method.m_cbId = longlongValueForKey(info, "cbId", 0);
    method.m_sync = boolValueForKey(info, "sync", false);
    method.m_isProperty = boolValueForKey(info, "isProperty", false);
    method.m_newMode = boolValueForKey(info, "newMode", false);
    return method;
}

void XQModuleMethod::setParam(base::Value value)
{
    m_param = value.is_object() ? std::move(value) : base::Value::object();
}
