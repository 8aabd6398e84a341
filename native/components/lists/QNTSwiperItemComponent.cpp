/*
 * Binds and lays out one page of a swiper, and takes the page out of its swiper on dispose.
 */
#include "native/components/lists/QNTSwiperItemComponent.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTSwiperComponent.h"
#include "native/core/QNTComponentRegistry.h"

XQ_REGISTER_CLASS(QNTSwiperItemComponent, QNTTemplateComponent)
{
}

QNT_REGISTER_COMPONENT("swiper-item", QNTSwiperItemComponent);

void QNTSwiperItemComponent::bindData(
    const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize)
{
    QNTTemplateComponent::bindData(item, indexPath);
    // After binding, so that the layout measures the new content.
    applyLayoutWithSize(layoutSize, 0);
}

void QNTSwiperItemComponent::dispose()
{
    QNTTemplateComponent::dispose();
    // The link is weak, so nothing happens when the swiper went first.
    if (auto owner = swiper())
        owner->removeSwiperItem(std::static_pointer_cast<QNTSwiperItemComponent>(sharedComponent()));
}
