#include "native/components/lists/QNTSwiperCell.h"

#include "native/core/QNTComponent.h"
#include "platform/ui/View.h"

void QNTSwiperCell::setComponent(std::shared_ptr<QNTComponent> component, Source source)
{
    if (m_component && m_component->isViewLoaded()) {
        const auto& shown = m_component->view();
        if (shown->superview() == contentView())
            shown->removeFromSuperview();
    }
    m_component = std::move(component);
    m_source = m_component ? source : Source::None;
    if (m_component)
        contentView()->addSubview(m_component->view());
}
