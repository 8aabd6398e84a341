#include "native/components/basic/QNTUIModuleComponent.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTUIModuleComponent, QNTComponent)
{
}

void QNTUIModuleComponent::setupWithAttributes(const base::Value&, const std::shared_ptr<QNTPageContext>&)
{
    if (auto info = QNTComponentRegistry::shared().infoForType(type())) {
        const XQClass* registered = info->cls();
        if (registered && registered->isSubclassOfClass("XQModule"))
            m_moduleClass = registered;
    }
}

void QNTUIModuleComponent::dispose()
{
    if (auto module = std::move(m_module))
        module->dispose();
}
