#pragma once

#include "native/components/basic/QNTRichTextHTML.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class TapGestureRecognizer;
}

// The rich-text component's content view: styled text drawn from the top-left corner, wrapping at
// the view's width, never scrolled or edited. While selectable a tap on a link calls `onLink`
// with the link's address as written; other taps do nothing.
class QNTRichTextView : public ui::View {
public:
    QNTRichTextView();

    void setContent(QNTRichTextContent content);
    const QNTRichTextContent& content() const { return m_content; }
    void clear() { setContent({}); }

    // Links are drawn in this colour (also those of the content set before).
    void setLinkColor(const ui::Color& color);

    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    void setOnLink(std::function<void(const std::string& url)> onLink) { m_onLink = std::move(onLink); }

    // The text's size at the view's width; what the text needs at a width.
    ui::Size contentSize() const;
    ui::Size sizeThatFits(const ui::Size& size) const override;
    // The link under a point of the view, or none.
    const QNTRichTextLink* linkAtPoint(const ui::Point& point) const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    void handleTap(ui::TapGestureRecognizer& tap);

    QNTRichTextContent m_content;
    ui::TextLayout m_layout;
    bool m_selectable { false };
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    std::function<void(const std::string&)> m_onLink;
};
