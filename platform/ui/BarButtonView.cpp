/*
 * Turns touches into a tap and shows the button's state through its alpha. While disabled, the
 * touch handlers do nothing, so the dimmed look set by setEnabled stays.
 */
#include "platform/ui/BarButtonView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace ui {

BarButtonView::BarButtonView(const std::string& text)
    : CaptionView(text)
{
    setUserInteractionEnabled(true);
}

void BarButtonView::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setAlpha(enabled ? 1 : 0.35);
}

void BarButtonView::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    layer()->setContents(m_image);
    layer()->setContentsGravity(ContentsGravity::ResizeAspect);
    // Clearing the caption keeps it from showing with the image. Passing null later removes the
    // image but does not bring the text back.
    if (m_image)
        setText({});
}

Size BarButtonView::sizeThatFits(const Size& size) const
{
    if (m_image)
        return m_image->size();
    return CaptionView::sizeThatFits(size);
}

void BarButtonView::touchesBegan(const TouchSet&, const Event*)
{
    if (m_enabled)
        setAlpha(pressedAlpha);
}

void BarButtonView::touchesMoved(const TouchSet&, const Event*)
{
}

void BarButtonView::touchesEnded(const TouchSet& touches, const Event* event)
{
    if (!m_enabled)
        return;
    // Only the first touch of the set decides whether the finger lifted inside.
    bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), event);
    if (!inside || !m_staysDimmed)
        setAlpha(1);
    if (inside && m_tapHandler) {
        // The copy keeps the handler alive if it replaces itself through setTapHandler while
        // running.
        auto handler = m_tapHandler;
        handler();
    }
}

void BarButtonView::touchesCancelled(const TouchSet&, const Event*)
{
    if (m_enabled)
        setAlpha(1);
}

} // namespace ui
