/*
 * Holds one text in a TextLayout, passes its settings on to it and draws it vertically centred.
 * Setters ask for a redraw but not for a layout of the parent, even when the fitting size changes.
 */
#include "platform/ui/CaptionView.h"

#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

CaptionView::CaptionView(const std::string& text, const Rect& frame)
    : View(frame)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    m_layout.setText(text);
    m_layout.setNumberOfLines(1);
    m_layout.setLineBreakMode(LineBreakMode::truncateTail);
}

void CaptionView::setText(std::string text)
{
    m_layout.setText(std::move(text));
    setNeedsDisplay();
}

void CaptionView::setFont(std::shared_ptr<Font> font)
{
    m_layout.setFont(std::move(font));
    setNeedsDisplay();
}

void CaptionView::setTextColor(std::optional<Color> color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void CaptionView::setAlignment(TextAlignment alignment)
{
    m_layout.setAlignment(alignment);
    setNeedsDisplay();
}

void CaptionView::setNumberOfLines(int lines)
{
    m_layout.setNumberOfLines(lines);
    // Several lines wrap at words; one line ends with an ellipsis.
    m_layout.setLineBreakMode(lines == 1 ? LineBreakMode::truncateTail : LineBreakMode::wordWrap);
    setNeedsDisplay();
}

// A side of zero or less means no limit. Rounding up, as from 41.2 to 42, keeps a view of this
// size from being too narrow for its own text.
Size CaptionView::sizeThatFits(const Size& size) const
{
    double infinite = std::numeric_limits<double>::infinity();
    Size constraint { size.width > 0 ? size.width : infinite, size.height > 0 ? size.height : infinite };
    Size fitted = m_layout.sizeThatFits(constraint);
    return { std::ceil(fitted.width), std::ceil(fitted.height) };
}

Size CaptionView::intrinsicContentSize() const
{
    return sizeThatFits({ 0, 0 });
}

void CaptionView::draw(cairo_t* cr, const Rect& rect)
{
    // Settled at each draw, so a missing colour always ends up as the label colour.
    m_layout.setTextColor(m_textColor.value_or(Color::label()));
    Size used = m_layout.sizeThatFits(rect.size);
    // A text 16 high in a view of 40 starts 12 down; one taller than the view starts at the top.
    double y = rect.y() + std::max(0.0, (rect.height() - used.height) / 2);
    m_layout.draw(cr, Rect(rect.x(), y, rect.width(), used.height), effectiveInterfaceStyle());
}

} // namespace ui
