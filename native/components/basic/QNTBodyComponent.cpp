/*
 * Hands the body's calculated frame to the page view after each layout pass, once the base class
 * has finished, and does nothing without a page.
 */
#include "native/components/basic/QNTBodyComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"

XQ_REGISTER_CLASS(QNTBodyComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("body", QNTBodyComponent);

void QNTBodyComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (auto page = pageContext() ? pageContext()->page() : nullptr)
        page->_rootViewFrameDidCalculated(calculatedFrame());
}
