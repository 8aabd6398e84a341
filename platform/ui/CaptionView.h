#pragma once

#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Font;

// A small text view for the toolkit's own bars and alerts (titles, bar items, alert texts): one
// text in one font, drawn with TextLayout inside its bounds and vertically centred. Not
// interactive.
class CaptionView : public View {
public:
    explicit CaptionView(const std::string& text = {}, const Rect& frame = {});
    static std::shared_ptr<CaptionView> create(const std::string& text = {})
    {
        return std::make_shared<CaptionView>(text);
    }

    const std::string& text() const { return m_layout.text(); }
    void setText(std::string text);
    const std::shared_ptr<Font>& font() const { return m_layout.font(); }
    void setFont(std::shared_ptr<Font> font);
    // The label colour when none is set.
    std::optional<Color> textColor() const { return m_textColor; }
    void setTextColor(std::optional<Color> color);
    TextAlignment alignment() const { return m_layout.alignment(); }
    void setAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_layout.numberOfLines(); }
    void setNumberOfLines(int lines);

    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override;
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    mutable TextLayout m_layout;
    std::optional<Color> m_textColor;
};

} // namespace ui
