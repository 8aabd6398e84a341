#pragma once

#include "platform/ui/CollectionViewFlowLayout.h"

#include <memory>

// Chooses where a drag of a swiper's collection view comes to rest.
class QNTSwiperLayoutDelegate {
public:
    virtual ~QNTSwiperLayoutDelegate() = default;
    // The rest for a drag that would stop at `proposed`, released at `velocity` (points per
    // millisecond of the content offset).
    virtual ui::Point targetContentOffsetForProposedContentOffset(
        const ui::Point& proposed, const ui::Point& velocity)
        = 0;
};

// The flow layout of a swiper view: a plain flow layout whose drag rest its delegate chooses
// (the proposed rest without a delegate). Main thread.
class QNTSwiperLayout : public ui::CollectionViewFlowLayout {
public:
    static std::shared_ptr<QNTSwiperLayout> create() { return std::make_shared<QNTSwiperLayout>(); }

    std::shared_ptr<QNTSwiperLayoutDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QNTSwiperLayoutDelegate> delegate) { m_delegate = std::move(delegate); }

    ui::Point targetContentOffsetForProposedContentOffset(
        const ui::Point& proposed, const ui::Point& velocity) override;

private:
    std::weak_ptr<QNTSwiperLayoutDelegate> m_delegate;
};
