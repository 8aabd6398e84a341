/*
 * Registers the "list-header" element as a plain container, recognised by its type when added to a
 * list.
 */
#include "native/components/lists/QNTListHeaderComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTListHeaderComponent, QNTContainerComponent)
{
}

QNT_REGISTER_COMPONENT("list-header", QNTListHeaderComponent);
