#pragma once

#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextLayout.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Font;
}

// What a view that shows text offers to its text attributes.
class QNTTextAttributeDelegate {
public:
    virtual ~QNTTextAttributeDelegate() = default;
    virtual void setTextColor(const std::optional<ui::Color>& color) = 0;
    virtual int numberOfLines() const = 0;
    virtual void setNumberOfLines(int lines) = 0;
};

// A text shadow: offset and blur radius in points, and a colour (none: the text's own).
struct QNTTextShadow {
    ui::Size offset;
    double blurRadius = 0;
    std::optional<ui::Color> color;
};

// The text properties of a component's style as text attributes over the whole text: font,
// colour, line spacing (from "lineHeight" against the font's measured line height), alignment,
// writing direction, line breaking, first-line indent, letter spacing, shadow and decoration.
// Main thread.
class QNTTextAttribute {
public:
    // Writing-direction values: 0 left to right, 1 right to left, 2 added for an override.
    enum WritingDirection { LeftToRight = 0, RightToLeft = 1, Override = 2 };

    // The system font of 16 points.
    explicit QNTTextAttribute(std::weak_ptr<const QNTUnitContext> pageContext = {});

    QNTTextAttributeDelegate* delegate() const { return m_delegate; }
    void setDelegate(QNTTextAttributeDelegate* delegate) { m_delegate = delegate; }

    const std::shared_ptr<ui::Font>& font() const { return m_font; }
    // Also resets the line spacing to the font's own: half its leading beyond the point size.
    void setFont(std::shared_ptr<ui::Font> font);
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing) { m_lineSpacing = spacing; }
    ui::TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(ui::TextAlignment alignment) { m_alignment = alignment; }
    ui::LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    const std::optional<ui::Color>& foregroundColor() const { return m_foregroundColor; }
    double kern() const { return m_kern; }
    double firstLineHeadIndent() const { return m_firstLineHeadIndent; }
    bool underline() const { return m_underline; }
    bool strikethrough() const { return m_strikethrough; }
    const std::optional<QNTTextShadow>& shadow() const { return m_shadow; }
    const std::vector<int>& writingDirection() const { return m_writingDirection; }
    const std::optional<std::string>& direction() const { return m_direction; }
    const std::optional<std::string>& unicodeBidi() const { return m_unicodeBidi; }

    void setStyle(const QNTStyleDictionary& style);
    // Answers through `needsLayout` whether the text may have changed size.
    void setStyle(const QNTStyleDictionary& style, bool& needsLayout);

    // Everything but the colour and shadow onto a text layout.
    void applyTo(ui::TextLayout& layout) const;
    // The text as the layout takes it: with a writing direction, every paragraph opens with the
    // direction's mark (so that it runs in that direction whatever its first letters are) and,
    // for an override, is embedded in the override of that direction. Without one, unchanged.
    std::string layoutText(const std::string& text) const;

private:
    const QNTUnitContext* context() const;

    std::weak_ptr<const QNTUnitContext> m_pageContext;
    QNTTextAttributeDelegate* m_delegate = nullptr;
    std::shared_ptr<ui::Font> m_font;
    double m_lineSpacing = 0;
    ui::TextAlignment m_alignment = ui::TextAlignment::natural;
    ui::LineBreakMode m_lineBreakMode = ui::LineBreakMode::wordWrap;
    std::optional<ui::Color> m_foregroundColor;
    double m_kern = 0;
    double m_firstLineHeadIndent = 0;
    bool m_underline = false;
    bool m_strikethrough = false;
    std::optional<QNTTextShadow> m_shadow;
    std::vector<int> m_writingDirection;
    std::optional<std::string> m_direction;
    std::optional<std::string> m_unicodeBidi;
};
