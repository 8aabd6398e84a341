/*
 * Component setup that ignores its attributes and page context and switches on independent layout.
 */
#include "native/core/QNTContainerComponent.h"

#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(QNTContainerComponent, QNTComponent)
{
}

void QNTContainerComponent::setupWithAttributes(const base::Value&, const std::shared_ptr<QNTPageContext>&)
{
    setIsIndependentLayout(true);
}
