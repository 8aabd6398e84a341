#include "XQEngine/bridge/XQModuleMethod.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"

std::shared_ptr<XQModuleMethod> XQModuleMethod::moduleMethodWithInfo(const base::Value& info)
{
    return std::make_shared<XQModuleMethod>(fromInfo(info));
}

namespace {

// Every field but the parameters.
XQModuleMethod withFields(const base::Value& info)
{
    XQModuleMethod method;
    // Texts: a number stands for its decimal text, as the typed getters read it.
    method.setClassName(stringValueForKey(info, "className", {}));
    method.setModuleName(stringValueForKey(info, "moduleName", {}));
    method.setModuleMethodName(stringValueForKey(info, "moduleMethodName", {}));
    method.setCbId(longlongValueForKey(info, "cbId", 0));
    method.setSync(boolValueForKey(info, "sync", false));
    method.setIsProperty(boolValueForKey(info, "isProperty", false));
    method.setNewMode(boolValueForKey(info, "newMode", false));
    return method;
}

} // namespace

XQModuleMethod XQModuleMethod::fromInfo(const base::Value& info)
{
    XQModuleMethod method = withFields(info);
    method.m_param = dictValueForKey(info, "param", base::Value::object());
    return method;
}

XQModuleMethod XQModuleMethod::fromInfo(base::Value&& info)
{
    XQModuleMethod method = withFields(info);
    if (info.is_object()) {
        auto entry = info.find("param");
        if (entry != info.end() && entry->is_object())
            method.m_param = std::move(*entry);
    }
    return method;
}

void XQModuleMethod::setParam(base::Value value)
{
    m_param = value.is_object() ? std::move(value) : base::Value::object();
}
