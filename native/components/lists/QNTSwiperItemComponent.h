#pragma once

#include "native/components/lists/QNTTemplateComponent.h"

#include <memory>

class QNTSwiperComponent;

// "swiper-item": one page of a swiper. Shown as it is (a static page), or, once the swiper has
// data, the template the swiper clones for every data item. With "reusable" true a lone item is
// only a template and the swiper waits for data. Leaves its swiper when it is disposed.
class QNTSwiperItemComponent : public QNTTemplateComponent {
public:
    std::shared_ptr<QNTSwiperComponent> swiper() const { return m_swiper.lock(); }
    void setSwiper(const std::shared_ptr<QNTSwiperComponent>& swiper) { m_swiper = swiper; }

    using QNTTemplateComponent::bindData;
    // Binds the item (nothing is evaluated without one), then lays the page out at exactly the
    // size.
    void bindData(
        const std::optional<base::Value>& item, const QNTIndexPath& indexPath, const ui::Size& layoutSize);

    void dispose() override;

private:
    std::weak_ptr<QNTSwiperComponent> m_swiper;
};
