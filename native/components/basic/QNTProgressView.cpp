/*
 * Draws a fraction as the width of a child bar. setProgress stores the fraction and the animation
 * choice, then forces a layout pass, and layoutSubviews sets the bar's frame from them.
 */
#include "native/components/basic/QNTProgressView.h"

QNTProgressView::QNTProgressView(const ui::Rect& frame)
    : ui::View(frame)
    , m_bar(std::make_shared<ui::View>())
{
    addSubview(m_bar);
}

void QNTProgressView::setProgress(float progress, bool animated)
{
    if (progress == static_cast<float>(m_progress))
        return;
    m_progress = progress;
    m_animated = animated;
    // Laying out within the call lets an unanimated 0 take effect before an animated change that
    // follows it directly.
    setNeedsLayout();
    layoutIfNeeded();
}

void QNTProgressView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect frame = m_bar->frame();
    frame.size.height = bounds().size.height;
    // A fraction of 0.25 in a view 200 wide gives a bar 50 wide.
    frame.size.width = m_progress * bounds().size.width;
    if (!m_animated) {
        m_bar->setFrame(frame);
        return;
    }
    auto bar = m_bar;
    ui::View::animate(m_animateDuration, [bar, frame] { bar->setFrame(frame); });
}

void QNTProgressView::setTrackTintColor(const ui::Color& color)
{
    if (backgroundColor() != color)
        setBackgroundColor(color);
}

void QNTProgressView::setProgressTintColor(const ui::Color& color)
{
    if (m_bar->backgroundColor() != color)
        m_bar->setBackgroundColor(color);
}
