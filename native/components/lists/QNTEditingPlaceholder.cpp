/*
 * Manages the label that stands in for missing text in an editing view, and turns text attributes
 * into the style the typed text takes. The text and style are stored apart from the label, so they
 * may arrive before it exists. Visibility is a separate step: setText leaves it alone, so a change
 * of text is followed by updateVisibility with what the user has typed.
 */
#include "native/components/lists/QNTEditingPlaceholder.h"

#include "native/core/QNTPageContext.h"
#include "native/core/text/QNTLabel.h"
#include "native/core/text/QNTTextAttribute.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextEditing.h"

ui::TextEditingStyle editingStyleOfTextAttribute(const QNTTextAttribute& attribute)
{
    ui::TextEditingStyle style;
    style.kern = attribute.kern();
    style.firstLineHeadIndent = attribute.firstLineHeadIndent();
    style.underline = attribute.underline();
    style.strikethrough = attribute.strikethrough();
    if (const auto& shadow = attribute.shadow())
        style.shadow = ui::TextEditingStyle::Shadow { shadow->offset, shadow->blurRadius, shadow->color };
    // The first entry alone decides, by its right-to-left bit; an empty list leaves the default
    // direction of the style.
    if (!attribute.writingDirection().empty())
        style.direction = attribute.writingDirection().front() & QNTTextAttribute::RightToLeft
            ? ui::TextEditingStyle::Direction::RightToLeft
            : ui::TextEditingStyle::Direction::LeftToRight;
    return style;
}

// Text and style kept from before are not applied here; they reach the label with the next setText
// and setViewStyle.
void QNTEditingPlaceholder::create(ui::View& host, const std::shared_ptr<QNTPageContext>& pageContext,
    bool drawDefault, int numberOfLines, const ui::Color& color, const std::shared_ptr<ui::Font>& font)
{
    m_view = std::make_shared<QNTLabel>(host.bounds(), pageContext);
    m_view->setDrawDefault(drawDefault);
    m_view->setNumberOfLines(numberOfLines);
    m_view->setTextColor(color);
    m_view->setFont(font);
    host.addSubview(m_view);
}

bool QNTEditingPlaceholder::setText(std::string text)
{
    m_text = std::move(text);
    if (!m_view)
        return false;
    m_view->setText(m_text);
    return true;
}

bool QNTEditingPlaceholder::addStyle(const QNTStyleDictionary& style)
{
    if (m_view)
        m_view->_setStyle(style);
    if (!m_storedStyle)
        m_storedStyle = style;
    else
        QNTStyle::merge(*m_storedStyle, style);
    return m_view != nullptr;
}

bool QNTEditingPlaceholder::setViewStyle(const QNTStyleDictionary& style)
{
    if (!m_view)
        return false;
    // Works on a copy. A view style of color red and font-size 16 with a stored font-size 14 gives
    // font-size 14 and no color. A color in the stored style survives, because the erase comes
    // before the merge.
    QNTStyleDictionary placeholderStyle = style;
    placeholderStyle.erase("color");
    if (m_storedStyle)
        QNTStyle::merge(placeholderStyle, *m_storedStyle);
    m_view->_setStyle(placeholderStyle);
    return true;
}

bool QNTEditingPlaceholder::isVisible() const
{
    return m_view && !m_view->isHidden();
}

bool QNTEditingPlaceholder::updateVisibility(const std::string& typed)
{
    if (!m_view)
        return false;
    bool shows = typed.empty() && !m_text.empty();
    m_view->setHidden(!shows);
    return shows;
}
