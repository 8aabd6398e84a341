#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Font;
}

// The text of one book page, drawn from the top with the margins the paginator measured with:
// lines wrap at the view's width less the font size, half of it on either side. It takes no
// touches (they go to the page) and shows nothing beyond its text over a clear background.
class XQPageTextView : public ui::View {
public:
    explicit XQPageTextView(const ui::Rect& frame = {});
    static std::shared_ptr<XQPageTextView> create(const ui::Rect& frame = {})
    {
        return std::make_shared<XQPageTextView>(frame);
    }

    const std::string& text() const { return m_layout.text(); }
    void setText(std::string text);
    const std::shared_ptr<ui::Font>& font() const { return m_layout.font(); }
    void setFont(std::shared_ptr<ui::Font> font);
    const ui::Color& textColor() const { return m_layout.textColor(); }
    void setTextColor(ui::Color color);

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    ui::TextLayout m_layout;
};
