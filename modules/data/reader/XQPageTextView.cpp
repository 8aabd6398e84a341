/*
 * Draws one page of book text through a text layout, with side margins that follow the font size.
 * Each setter updates the layout and asks for a redraw.
 */
#include "modules/data/reader/XQPageTextView.h"

#include "platform/ui/Font.h"

XQPageTextView::XQPageTextView(const ui::Rect& frame)
    : ui::View(frame)
{
    setUserInteractionEnabled(false);
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    m_layout.setLineBreakMode(ui::LineBreakMode::wordWrap);
}

void XQPageTextView::setText(std::string text)
{
    m_layout.setText(std::move(text));
    setNeedsDisplay();
}

void XQPageTextView::setFont(std::shared_ptr<ui::Font> font)
{
    m_layout.setFont(std::move(font));
    setNeedsDisplay();
}

void XQPageTextView::setTextColor(ui::Color color)
{
    m_layout.setTextColor(std::move(color));
    setNeedsDisplay();
}

void XQPageTextView::draw(cairo_t* cr, const ui::Rect&)
{
    ui::Rect area = bounds();
    if (m_layout.text().empty())
        return;
    // With a 20 point font in a view 400 wide, the text starts at x 10 and wraps at 380.
    double margin = m_layout.font() ? m_layout.font()->pointSize() : 17;
    ui::Rect textRect(area.origin.x + margin / 2, area.origin.y, area.size.width - margin, area.size.height);
    m_layout.draw(cr, textRect);
}
