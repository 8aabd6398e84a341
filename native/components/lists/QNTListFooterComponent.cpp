/*
 * Registers the "list-footer" element as a plain container, recognised by its type when added to a
 * list.
 */
#include "native/components/lists/QNTListFooterComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTListFooterComponent, QNTContainerComponent)
{
}

QNT_REGISTER_COMPONENT("list-footer", QNTListFooterComponent);
