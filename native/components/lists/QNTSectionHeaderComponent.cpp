/*
 * Registers the section header class for the "section-header" element, with no script methods
 * added.
 */
#include "native/components/lists/QNTSectionHeaderComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTSectionHeaderComponent, QNTTemplateComponent)
{
}

QNT_REGISTER_COMPONENT("section-header", QNTSectionHeaderComponent);
