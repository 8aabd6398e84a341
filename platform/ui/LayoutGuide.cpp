/*
 * Supplies a guide's rectangle, computed by the provider on each request while an owner is
 * attached, else the stored frame; setting a frame drops the provider, which would otherwise win.
 */
#include "platform/ui/LayoutGuide.h"

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<LayoutGuide> LayoutGuide::create(View& owningView, FrameProvider provider)
{
    return std::shared_ptr<LayoutGuide>(new LayoutGuide(owningView, std::move(provider)));
}

Rect LayoutGuide::layoutFrame() const
{
    if (m_provider && m_owner)
        return m_provider(*m_owner);
    return m_frame;
}

void LayoutGuide::setLayoutFrame(const Rect& frame)
{
    m_frame = frame;
    m_provider = nullptr;
    if (m_owner)
        m_owner->setNeedsLayout();
}

} // namespace ui
