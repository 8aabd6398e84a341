#include "native/core/text/QNTLabel.h"

#include "platform/ui/Font.h"

#include <cairo.h>

#include <cfloat>
#include <cmath>

QNTLabel::QNTLabel(const ui::Rect& frame, std::weak_ptr<const QNTUnitContext> pageContext)
    : ui::View(frame)
    , m_attribute(std::move(pageContext))
    , m_textColor(ui::Color::label())
{
    m_attribute.setDelegate(this);
    setUserInteractionEnabled(false);
}

void QNTLabel::refreshLayout() const
{
    m_layout.setText(m_text);
    m_attribute.applyTo(m_layout);
    m_layout.setNumberOfLines(m_numberOfLines);
}

void QNTLabel::setText(std::string text)
{
    m_text = std::move(text);
    m_textHeight = 0;
    refreshLayout();
    setNeedsDisplay();
}

void QNTLabel::setFont(std::shared_ptr<ui::Font> font)
{
    m_attribute.setFont(std::move(font));
    m_textHeight = 0;
    refreshLayout();
    setNeedsDisplay();
}

void QNTLabel::setTextAlignment(ui::TextAlignment alignment)
{
    m_attribute.setTextAlignment(alignment);
    refreshLayout();
    setNeedsDisplay();
}

bool QNTLabel::_setStyle(const QNTStyleDictionary& style)
{
    bool needsLayout = false;
    m_attribute.setStyle(style, needsLayout);
    if (needsLayout)
        m_textHeight = 0;
    refreshLayout();
    setNeedsDisplay();
    return needsLayout;
}

void QNTLabel::setTextColor(const std::optional<ui::Color>& color)
{
    m_textColor = color.value_or(ui::Color::label());
    setNeedsDisplay();
}

void QNTLabel::setNumberOfLines(int lines)
{
    m_numberOfLines = lines;
    m_textHeight = 0;
    refreshLayout();
}

ui::Size QNTLabel::sizeThatFits(const ui::Size& size) const
{
    const ui::Font& font = *m_attribute.font();
    double spacing = pLineSpacing();
    double height = size.height;
    if (m_numberOfLines == 1 && height == DBL_MAX)
        height = font.lineHeight() + spacing;
    refreshLayout();
    ui::Size measured = m_layout.sizeThatFits({ size.width, height });
    // A single line measures with its line spacing below it (several lines only between them), so
    // that a one-line text is drawn centred in its line height plus spacing.
    if (!m_text.empty() && spacing > 0 && m_layout.lineCount({ size.width, height }) == 1)
        measured.height += spacing;
    m_drawAfterLineSpacing = std::fabs(font.lineHeight() + spacing - measured.height) < 1e-9;
    m_textHeight = std::ceil(measured.height + (m_drawAfterLineSpacing ? 0 : spacing));
    return { std::ceil(measured.width), m_textHeight };
}

double QNTLabel::actualTextHeight() const
{
    if (m_textHeight == 0)
        sizeThatFits(bounds().size);
    return m_textHeight;
}

void QNTLabel::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    drawTextInRect(cr, bounds());
}

void QNTLabel::drawTextInRect(cairo_t* cr, const ui::Rect& rect)
{
    if (m_text.empty())
        return;
    refreshLayout();
    ui::InterfaceStyle style = effectiveInterfaceStyle();
    ui::Rect textRect = rect;
    if (m_drawDefault) {
        // As a plain label: the text's height centred in the rectangle.
        ui::Size measured = m_layout.sizeThatFits(rect.size);
        textRect
            = { rect.x(), rect.y() + (rect.height() - measured.height) / 2, rect.width(), measured.height };
    } else {
        double height = actualTextHeight();
        double y = m_drawAfterLineSpacing ? pLineSpacing() * 0.5 : rect.y();
        textRect = { rect.x(), y, rect.width(), height };
    }
    if (const auto& shadow = m_attribute.shadow()) {
        m_layout.setTextColor(shadow->color.value_or(m_textColor));
        ui::Rect shadowRect = textRect;
        shadowRect.origin = shadowRect.origin + ui::Point { shadow->offset.width, shadow->offset.height };
        m_layout.draw(cr, shadowRect, style);
    }
    m_layout.setTextColor(m_textColor);
    m_layout.draw(cr, textRect, style);
}

std::optional<std::string> QNTLabel::copyText() const
{
    if (!m_userSelectEnabled || m_text.empty())
        return std::nullopt;
    return m_text;
}
