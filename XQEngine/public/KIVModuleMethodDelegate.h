#pragma once

#include <memory>
#include <optional>

class KIVModuleMethod;

// An embedding host's veto over bridge calls: asked, in embedded mode only, before every call
// that passed the widget's access check. The method is optional: the default answers none
// ("not implemented"), and only an answer of false drops the call.
class KIVModuleMethodDelegate {
public:
    virtual ~KIVModuleMethodDelegate() = default;

    virtual std::optional<bool> shouldInvokeModuleMethod(const std::shared_ptr<KIVModuleMethod>& method)
    {
        (void)method;
        return std::nullopt;
    }
};
