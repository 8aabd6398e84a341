/*
 * Lets a weakly held delegate choose where a drag comes to rest, keeping the proposed offset
 * without one.
 */
#include "native/components/lists/QNTSwiperLayout.h"

ui::Point QNTSwiperLayout::targetContentOffsetForProposedContentOffset(
    const ui::Point& proposed, const ui::Point& velocity)
{
    if (auto delegate = m_delegate.lock())
        return delegate->targetContentOffsetForProposedContentOffset(proposed, velocity);
    return proposed;
}
