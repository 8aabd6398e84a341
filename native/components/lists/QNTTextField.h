#pragma once

#include "native/components/lists/QNTEditingPlaceholder.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/text/QNTTextAttribute.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

class QNTLabel;
class QNTPageContext;

// The single-line editing view of "input": a text field that shows the component's CSS text
// style on the typed text and draws its placeholder with an engine label, so that the placeholder
// takes a CSS style of its own ("placeholder-style", "placeholder-class"). The label shows exactly
// while the text is empty and the placeholder is not. Main thread.
class QNTTextField : public ui::TextField, public QNTTextAttributeDelegate {
public:
    QNTTextField(const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext);
    ~QNTTextField() override;
    static std::shared_ptr<QNTTextField> create(
        const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext);

    const std::shared_ptr<QNTLabel>& placeholderView() const { return m_placeholder.view(); }
    QNTTextAttribute& textAttribute() { return m_textAttribute; }
    std::shared_ptr<QNTPageContext> pageContext() const { return m_pageContext.lock(); }
    static ui::Color defaultPlaceholderColor() { return ui::TextField::defaultPlaceholderColor(); }
    const std::shared_ptr<ui::Font>& defaultPlaceholderFont() const { return m_defaultPlaceholderFont; }
    // The placeholder style received so far (later keys over earlier ones); none before the first.
    const std::optional<QNTStyleDictionary>& storePlaceholderStyle() const { return m_placeholder.storedStyle(); }

    // The placeholder text, shown on the label (the field's own placeholder stays empty).
    const std::string& placeholder() const { return m_placeholder.text(); }
    void setPlaceholder(std::string placeholder);
    void setPlaceholderStyle(const QNTStyleDictionary& style);
    // The component's style: the text attributes of the typed text; the label takes the same
    // style without "color", with the placeholder style over it.
    void _setStyle(const QNTStyleDictionary& style);
    // After each edit: the text attributes again.
    void didTextChanged();

    void setFont(std::shared_ptr<ui::Font> font);
    void setTextAlignment(ui::TextAlignment alignment);
    void setText(const std::string& text);
    bool isPlaceholderVisible() const;

    // QNTTextAttributeDelegate. A colour that is none leaves the colour as it is.
    void setTextColor(const std::optional<ui::Color>& color) override;
    int numberOfLines() const override { return m_numberOfLines; }
    void setNumberOfLines(int lines) override { m_numberOfLines = lines; }

    void layoutSubviews() override;

private:
    void setup();
    void invalidatePlaceholderVisibility();
    // The text attributes of the holder onto the field's text.
    void applyTextAttributes();

    int m_numberOfLines = 0;
    std::weak_ptr<QNTPageContext> m_pageContext;
    QNTTextAttribute m_textAttribute;
    std::shared_ptr<ui::Font> m_defaultPlaceholderFont;
    QNTEditingPlaceholder m_placeholder;
};
