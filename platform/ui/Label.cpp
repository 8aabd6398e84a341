/*
 * Keeps a text with its style and hands both on to a TextLayout, which does the measuring and
 * drawing. Setters that can change the text's size go through textDidChange, which also asks the
 * superview for layout; those that change just its look ask for a redraw. Measuring rounds the
 * layout's answer up to pixels, while drawing centres the unrounded height in the given rectangle.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Screen.h"

#include <cmath>
#include <limits>

namespace ui {

namespace {

    constexpr double unlimited = std::numeric_limits<double>::infinity();
    // How much of its colour a disabled label's text keeps.
    constexpr double disabledAlpha = 0.44;

    // Rounds up so the text is not cut: at scale 2, 10.2 becomes 20.4, then 21, then 10.5. Taking
    // off 1e-9 keeps a product such as 20.0000000001 from gaining a whole pixel. Without a
    // positive scale it rounds to whole units.
    double ceilToPixel(double length)
    {
        double scale = Screen::main().scale();
        return scale > 0 ? std::ceil(length * scale - 1e-9) / scale : std::ceil(length);
    }

} // namespace

Label::Label(const Rect& frame)
    : View(frame)
    , m_textColor(Color::label())
    , m_layout(std::make_unique<TextLayout>())
{
    setUserInteractionEnabled(false);
    setOpaque(false);
    // The layout starts with the label's own defaults, so both agree before the first setter runs.
    m_layout->setLineBreakMode(m_lineBreakMode);
    m_layout->setNumberOfLines(m_numberOfLines);
}

Label::~Label() = default;

void Label::textDidChange()
{
    setNeedsDisplay();
    if (auto parent = superview())
        parent->setNeedsLayout();
}

void Label::setText(std::string text)
{
    if (m_text == text)
        return;
    m_text = std::move(text);
    m_layout->setText(m_text);
    textDidChange();
}

void Label::setFont(std::shared_ptr<Font> font)
{
    m_font = std::move(font);
    m_layout->setFont(m_font);
    textDidChange();
}

void Label::setTextColor(Color color)
{
    m_textColor = std::move(color);
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = std::move(color);
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    m_layout->setAlignment(alignment);
    // Alignment shifts the lines within the width and leaves the size alone, so the superview need
    // not lay out again.
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    m_numberOfLines = lines < 0 ? 0 : lines;
    m_layout->setNumberOfLines(m_numberOfLines);
    textDidChange();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    m_layout->setLineBreakMode(mode);
    textDidChange();
}

void Label::setPreferredMaxLayoutWidth(double width)
{
    m_preferredMaxLayoutWidth = width;
    textDidChange();
}

Size Label::measure(const Size& constraint) const
{
    if (m_text.empty())
        return {};
    Size size = m_layout->sizeThatFits(constraint);
    return { ceilToPixel(size.width), ceilToPixel(size.height) };
}

Size Label::sizeThatFits(const Size& size) const
{
    double width = (m_numberOfLines == 1 || size.width <= 0) ? unlimited : size.width;
    double height = size.height <= 0 ? unlimited : size.height;
    return measure({ width, height });
}

Size Label::intrinsicContentSize() const
{
    double width
        = (m_numberOfLines == 1 || m_preferredMaxLayoutWidth <= 0) ? unlimited : m_preferredMaxLayoutWidth;
    return measure({ width, unlimited });
}

Rect Label::textRectForBounds(const Rect& bounds) const
{
    if (m_text.empty())
        return { bounds.x(), bounds.y() + bounds.height() / 2, bounds.width(), 0 };
    Size size = m_layout->sizeThatFits(bounds.size);
    // Text of 16 in bounds of 40 starts 12 down; text taller than the bounds is held to their
    // height and starts at the top.
    double height = std::min(size.height, bounds.height());
    return { bounds.x(), bounds.y() + (bounds.height() - height) / 2, bounds.width(), height };
}

void Label::draw(cairo_t* cr, const Rect& rect)
{
    if (m_text.empty())
        return;
    InterfaceStyle style = effectiveInterfaceStyle();
    Color color = (m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor)
                      .resolvedFor(style);
    // Fades after the colour is resolved for the style, scaling its own alpha: 0.5 becomes 0.22.
    if (!m_enabled)
        color = Color(color.red(), color.green(), color.blue(), color.alpha() * disabledAlpha);
    m_layout->setTextColor(color);
    Rect textRect = textRectForBounds(rect);
    m_layout->draw(cr, textRect, style);
}

} // namespace ui
