#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

// A read-only text: one font and colour, aligned in the bounds' width and centred in their height,
// in up to numberOfLines lines (1 by default, 0 for any number) broken by lineBreakMode. Measured
// and drawn with TextLayout. It takes no touches.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});
    ~Label() override;
    static std::shared_ptr<Label> create(const Rect& frame = {}) { return std::make_shared<Label>(frame); }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // Null stands for the system font of 17 points.
    const std::shared_ptr<Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<Font> font);
    // The label colour by default (black, white in the dark appearance).
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // A disabled label draws its text faded.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // The width the intrinsic size wraps in (0: none, the text's own width).
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);

    // The text's size within `size` (a width of 0 or less: no wrapping; a single-line label never
    // wraps), rounded up to whole pixels of the screen; no text takes no room.
    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override;
    // Where the text draws within `bounds`: full width, the text's height centred vertically.
    Rect textRectForBounds(const Rect& bounds) const;

    void draw(cairo_t* cr, const Rect& rect) override;

private:
    void textDidChange();
    Size measure(const Size& constraint) const;

    std::string m_text;
    std::shared_ptr<Font> m_font;
    Color m_textColor;
    std::optional<Color> m_highlightedTextColor;
    TextAlignment m_alignment = TextAlignment::natural;
    LineBreakMode m_lineBreakMode = LineBreakMode::truncateTail;
    int m_numberOfLines = 1;
    double m_preferredMaxLayoutWidth = 0;
    bool m_highlighted = false;
    bool m_enabled = true;
    std::unique_ptr<TextLayout> m_layout;
};

} // namespace ui
