#pragma once

#include "native/components/lists/QNTEditingPlaceholder.h"
#include "native/core/css/QNTStyle.h"
#include "native/core/text/QNTTextAttribute.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <optional>
#include <string>

class QNTLabel;
class QNTPageContext;

// What a text view's delegate answers when it follows the view's content height (the textarea
// with "auto-height").
class QNTTextViewAutoHeight {
public:
    virtual ~QNTTextViewAutoHeight() = default;
    virtual void handleAutoHeight() = 0;
};

// The multi-line editing view of "textarea": a text view that shows the component's CSS text
// style on the typed text, draws its placeholder with an engine label (which may wrap and take
// a CSS style of its own), sizes its content to whichever of text and placeholder reaches lower,
// so that an auto-height textarea follows either, and places its caret to match the CSS line
// spacing. Main thread.
class QNTTextView : public ui::TextView, public QNTTextAttributeDelegate {
public:
    QNTTextView(const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext);
    ~QNTTextView() override;
    static std::shared_ptr<QNTTextView> create(
        const ui::Rect& frame, const std::shared_ptr<QNTPageContext>& pageContext);

    const std::shared_ptr<QNTLabel>& placeholderView() const { return m_placeholder.view(); }
    QNTTextAttribute& textAttribute() { return m_textAttribute; }
    std::shared_ptr<QNTPageContext> pageContext() const { return m_pageContext.lock(); }
    static ui::Color defaultPlaceholderColor() { return ui::TextView::defaultPlaceholderColor(); }
    const std::shared_ptr<ui::Font>& defaultPlaceholderFont() const { return m_defaultPlaceholderFont; }
    const std::optional<QNTStyleDictionary>& storePlaceholderStyle() const { return m_placeholder.storedStyle(); }

    const std::string& placeholder() const { return m_placeholder.text(); }
    void setPlaceholder(std::string placeholder);
    const std::optional<ui::Color>& placeholderColor() const { return m_placeholderColor; }
    // None: the default placeholder colour.
    void setPlaceholderColor(std::optional<ui::Color> color);
    void setPlaceholderStyle(const QNTStyleDictionary& style);
    // The component's style onto the typed text; the label takes it without "color", with the
    // placeholder style over it.
    void _setStyle(const QNTStyleDictionary& style);
    void didTextChanged();

    void setFont(std::shared_ptr<ui::Font> font);
    void setText(const std::string& text);
    bool isPlaceholderVisible() const;

    // Content inset top + content height + content inset bottom.
    double actualHeight() const;
    // Asks the delegate to follow the content height, when it does.
    void handleAutoHeight();
    // The content height: the text's or the placeholder's, whichever reaches lower (not while
    // the user drags or the content glides); then the delegate's auto height. Also what the
    // toolkit view runs after each edit.
    void updateContentSize() override;
    // Never animated.
    void setContentOffset(const ui::Point& offset, bool animated);

    // QNTTextAttributeDelegate. A colour that is none leaves the colour as it is.
    void setTextColor(const std::optional<ui::Color>& color) override;
    int numberOfLines() const override { return m_numberOfLines; }
    void setNumberOfLines(int lines) override { m_numberOfLines = lines; }

    void layoutSubviews() override;
    // The caret one line high (plus 2), half the line spacing lower while the placeholder shows.
    ui::Rect caretRectForOffset(size_t offset) const override;

private:
    void setup();
    void invalidatePlaceholderVisibility();
    // The placeholder shows while the text is empty; the content inset's top and bottom are half
    // the line spacing while it does not.
    void updatePlaceholderAndInsets();
    void applyTextAttributes();

    int m_numberOfLines = 0;
    std::weak_ptr<QNTPageContext> m_pageContext;
    QNTTextAttribute m_textAttribute;
    std::shared_ptr<ui::Font> m_defaultPlaceholderFont;
    QNTEditingPlaceholder m_placeholder;
    std::optional<ui::Color> m_placeholderColor;
};
