/*
 * Draws a progress bar as two flat colours: the view's own background is the track, and a subview
 * on top is the fill. Setters store their value, then push it out through applyColors or
 * progressRect. Layout recomputes the fill from the stored progress, so it keeps its share when
 * the bounds change.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

namespace ui {

namespace {

    const Color defaultTrackColor { 0.47, 0.47, 0.5, 0.2 };

} // namespace

ProgressView::ProgressView(ProgressViewStyle style)
    : View({ 0, 0, 0, barHeight })
    , m_style(style)
    , m_fill(View::create())
{
    setOpaque(false);
    setClipsToBounds(true);
    addSubview(m_fill);
    applyColors();
}

ProgressView::~ProgressView() = default;

void ProgressView::setProgressViewStyle(ProgressViewStyle style)
{
    m_style = style;
    applyColors();
}

void ProgressView::setProgress(float progress, bool animated)
{
    progress = std::clamp(progress, 0.0f, 1.0f);
    // Compared after clamping: 1.5 on a full bar becomes 1 and starts no animation.
    if (progress == m_progress)
        return;
    // Stored first, because progressRect reads it for the new frame.
    m_progress = progress;
    if (animated)
        View::animate(barAnimationDuration, [this] { m_fill->setFrame(progressRect()); });
    else
        View::performWithoutAnimation([this] { m_fill->setFrame(progressRect()); });
}

void ProgressView::setProgressTintColor(std::optional<Color> color)
{
    m_progressTint = std::move(color);
    applyColors();
}

void ProgressView::setTrackTintColor(std::optional<Color> color)
{
    m_trackTint = std::move(color);
    applyColors();
}

void ProgressView::tintColorDidChange()
{
    applyColors();
}

void ProgressView::applyColors()
{
    // An inherited tint is copied here, so tintColorDidChange has to run this again.
    m_fill->setBackgroundColor(m_progressTint.value_or(tintColor()));
    // The bar style shows no track of its own.
    if (m_trackTint)
        setBackgroundColor(*m_trackTint);
    else
        setBackgroundColor(
            m_style == ProgressViewStyle::Bar ? std::nullopt : std::optional<Color>(defaultTrackColor));
}

Rect ProgressView::progressRect() const
{
    Rect b = bounds();
    // At progress 0.25, bounds 200 wide give a fill 50 wide.
    return { b.x(), b.y(), b.width() * m_progress, b.height() };
}

Size ProgressView::sizeThatFits(const Size& size) const
{
    // Without a proposed width the current one is kept; the proposed height is ignored.
    return { size.width > 0 ? size.width : bounds().width(), barHeight };
}

void ProgressView::layoutSubviews()
{
    View::layoutSubviews();
    m_fill->setFrame(progressRect());
}

} // namespace ui
