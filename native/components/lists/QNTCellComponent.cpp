/*
 * Registers the "cell" component and switches on its per-pass layout before any layout can run.
 */
#include "native/components/lists/QNTCellComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTCellComponent, QNTTemplateComponent)
{
}

QNT_REGISTER_COMPONENT("cell", QNTCellComponent);

QNTCellComponent::QNTCellComponent()
{
    setAlwaysLayoutSubviews(true);
}
