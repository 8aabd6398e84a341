/*
 * Pins a component below the top of its scroll area. Attributes turn into a sticky offset on the
 * flex layout and a weak link to a container; the first layout that finds a scroll component
 * registers this one with it.
 */
#include "native/components/lists/QNTStickyComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/css/QNTConvert.h"

XQ_REGISTER_CLASS(QNTStickyComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("sticky", QNTStickyComponent);

void QNTStickyComponent::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context)
{
    QNTComponent::setupWithAttributes(attributes, context);
    flexLayout().setStickyTop({ 0, QNTValue::Point });
    setAlwaysLayoutSubviews(true);
}

void QNTStickyComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto offset = stringValueForKey(changed, "offset-top")) {
        QNTValue top = QNTConvert::convertValue(*offset, pageContext().get());
        // The unit from the conversion is kept; a number outside the coordinate bounds becomes 0.
        top.value = base::boundedNumber(top.value, base::NumberKind::Coordinate).value_or(0);
        flexLayout().setStickyTop(top);
    }
    if (auto containerId = stringValueForKey(changed, "container-id")) {
        auto page = pageContext() ? pageContext()->page() : nullptr;
        // An id that matches no component leaves the earlier container in place.
        if (auto container = page ? page->componentManager()->_componentForId(*containerId) : nullptr)
            m_containerComponent = container;
    }
}

void QNTStickyComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    // Layout runs many times, so a live link ends the work here and registration is not repeated.
    // Once the scroll component is gone the weak link is empty and the search starts again.
    if (m_scrollView.lock())
        return;
    if (auto scroll = findScrollComponent()) {
        m_scrollView = scroll;
        scroll->addStickyComponent(sharedComponent());
    }
}

std::shared_ptr<QNTComponent> QNTStickyComponent::findScrollComponent() const
{
    return _findScrollComponent();
}
