/*
 * Shows styled single-line text, with a separate label as its placeholder. The text attribute
 * holder turns a CSS style into font, alignment and text style, and applyTextAttributes copies
 * these onto the toolkit field. Style changes and edits both run that copy. Changes to the text or
 * the placeholder, from code or by typing, also recompute whether the label shows.
 */
#include "native/components/lists/QNTTextField.h"

#include "native/components/lists/QNTEditingPlaceholder.h"
#include "native/core/QNTPageContext.h"
#include "native/core/text/QNTLabel.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextEditing.h"

QNTTextField::QNTTextField(const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext)
    : ui::TextField(frame)
    , m_pageContext(pageContext)
    , m_textAttribute(pageContext)
{
    m_textAttribute.setDelegate(this);
    m_defaultPlaceholderFont = ui::Font::systemFont(16);
    // This class's setFont writes to both the field and the holder, so the two agree before a
    // style arrives.
    setFont(m_defaultPlaceholderFont);
    setBackgroundColor(ui::Color::clear());
}

std::shared_ptr<QNTTextField> QNTTextField::create(
    const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext)
{
    auto field = std::make_shared<QNTTextField>(frame, pageContext);
    // Setup runs only from here: a field built by the constructor alone has no placeholder label
    // and does not observe its edits.
    field->setup();
    return field;
}

void QNTTextField::setup()
{
    m_placeholder.create(
        *this, m_pageContext.lock(), true, 1, defaultPlaceholderColor(), m_defaultPlaceholderFont);
    invalidatePlaceholderVisibility();
    // Names this field as the sender to listen to, so that edits in other fields do not refresh
    // this placeholder.
    const ui::TextField* identity = this;
    base::NotificationCenter::defaultCenter().addObserver(
        this, ui::TextFieldTextDidChangeNotification,
        [this](const base::Notification&) { invalidatePlaceholderVisibility(); }, identity);
}

QNTTextField::~QNTTextField()
{
    // The observer captures a raw this, so it must be gone before the field is.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void QNTTextField::setPlaceholder(std::string placeholder)
{
    m_placeholder.setText(std::move(placeholder));
    invalidatePlaceholderVisibility();
}

void QNTTextField::setPlaceholderStyle(const QNTStyleDictionary& style)
{
    m_placeholder.addStyle(style);
}

void QNTTextField::_setStyle(const QNTStyleDictionary& style)
{
    m_textAttribute.setStyle(style);
    applyTextAttributes();
    if (m_placeholder.setViewStyle(style))
        setNeedsLayout();
}

void QNTTextField::didTextChanged()
{
    applyTextAttributes();
}

void QNTTextField::applyTextAttributes()
{
    // Without a font in the holder the field keeps its current one. The calls name the base class
    // because this class's own setters would write the values back into the holder.
    if (m_textAttribute.font())
        ui::TextField::setFont(m_textAttribute.font());
    ui::TextField::setTextAlignment(m_textAttribute.textAlignment());
    ui::TextField::setTextStyle(editingStyleOfTextAttribute(m_textAttribute));
    if (m_placeholder.view())
        m_placeholder.view()->setTextAlignment(m_textAttribute.textAlignment());
}

void QNTTextField::setFont(std::shared_ptr<ui::Font> font)
{
    ui::TextField::setFont(font);
    m_textAttribute.setFont(std::move(font));
}

void QNTTextField::setTextAlignment(ui::TextAlignment alignment)
{
    ui::TextField::setTextAlignment(alignment);
    m_textAttribute.setTextAlignment(alignment);
    if (m_placeholder.view())
        m_placeholder.view()->setTextAlignment(alignment);
}

void QNTTextField::setText(const std::string& text)
{
    ui::TextField::setText(text);
    // Refreshed here directly, so text set from code does not depend on the edit notification.
    invalidatePlaceholderVisibility();
}

void QNTTextField::setTextColor(const std::optional<ui::Color>& color)
{
    if (color)
        ui::TextField::setTextColor(*color);
}

bool QNTTextField::isPlaceholderVisible() const
{
    return m_placeholder.isVisible();
}

void QNTTextField::invalidatePlaceholderVisibility()
{
    m_placeholder.updateVisibility(text());
}

void QNTTextField::layoutSubviews()
{
    ui::TextField::layoutSubviews();
    if (m_placeholder.view()) {
        m_placeholder.view()->setNumberOfLines(1);
        // The label covers the whole field, so its frame has to follow the bounds on each layout
        // pass.
        m_placeholder.view()->setFrame(bounds());
    }
}
