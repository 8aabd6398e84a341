#include "native/components/basic/QNTRichTextView.h"

#include "platform/ui/Font.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>
#include <limits>

QNTRichTextView::QNTRichTextView()
{
    setBackgroundColor(std::nullopt);
    m_layout.setFont(ui::Font::systemFont(16));
    m_tap = ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer& tap) { handleTap(tap); });
    m_tap->setEnabled(false);
    m_tap->setCancelsTouchesInView(false);
    addGestureRecognizer(m_tap);
}

void QNTRichTextView::setContent(QNTRichTextContent content)
{
    m_content = std::move(content);
    m_layout.setText(m_content.text);
    m_layout.setAttributeRuns(m_content.runs);
    setNeedsDisplay();
}

void QNTRichTextView::setLinkColor(const ui::Color& color)
{
    bool changed = false;
    for (auto& run : m_content.runs) {
        const QNTRichTextLink* link = m_content.linkAt(run.start);
        if (link && run.end <= link->end) {
            run.color = color;
            changed = true;
        }
    }
    if (changed) {
        m_layout.setAttributeRuns(m_content.runs);
        setNeedsDisplay();
    }
}

void QNTRichTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    m_tap->setEnabled(selectable);
}

ui::Size QNTRichTextView::sizeThatFits(const ui::Size& size) const
{
    if (m_content.text.empty())
        return { size.width, 0 };
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : 0;
    ui::Size text = m_layout.sizeThatFits({ width, std::numeric_limits<double>::infinity() });
    return { width > 0 ? width : std::ceil(text.width), std::ceil(text.height) };
}

ui::Size QNTRichTextView::contentSize() const
{
    return sizeThatFits({ bounds().size.width, 0 });
}

const QNTRichTextLink* QNTRichTextView::linkAtPoint(const ui::Point& point) const
{
    auto offset
        = m_layout.byteOffsetAtPoint(point, { bounds().size.width, std::numeric_limits<double>::infinity() });
    if (!offset)
        return nullptr;
    return m_content.linkAt(*offset);
}

void QNTRichTextView::handleTap(ui::TapGestureRecognizer& tap)
{
    if (tap.state() != ui::GestureRecognizerState::Ended || !m_selectable)
        return;
    const QNTRichTextLink* link = linkAtPoint(tap.locationInView(this));
    if (link && m_onLink) {
        std::string url = link->url;
        auto onLink = m_onLink;
        onLink(url);
    }
}

void QNTRichTextView::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    if (m_content.text.empty())
        return;
    m_layout.draw(cr, ui::Rect(0, 0, bounds().size.width, std::numeric_limits<double>::infinity()));
}
