#pragma once

#include "native/components/basic/QNTRichTextHTML.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
class LongPressGestureRecognizer;
class SelectionMenuView;
class TapGestureRecognizer;
}

// The rich-text component's content view: styled text drawn from the top-left corner, wrapping at
// the view's width, never scrolled or edited, with its images in the text. While selectable a tap
// on a link calls `onLink` with the link's address as written; a long press selects the word under
// the finger (moving on extends the selection) and shows the edit menu ("Copy", "Select All"); a
// tap elsewhere ends the selection.
class QNTRichTextView : public ui::View {
public:
    QNTRichTextView();
    ~QNTRichTextView() override;

    void setContent(QNTRichTextContent content);
    const QNTRichTextContent& content() const { return m_content; }
    void clear() { setContent({}); }

    // The loaded picture of content().images[index]: it takes its size (the page's width and
    // height when given, one of them with the picture's proportions), no wider than
    // `maxImageWidth` when that is above 0.
    void setImage(size_t index, std::shared_ptr<ui::Image> image);
    const std::shared_ptr<ui::Image>& image(size_t index) const;
    void setMaxImageWidth(double width) { m_maxImageWidth = width; }
    // Where an image shows, in the view's coordinates (empty before it takes room).
    ui::Rect imageRect(size_t index) const;

    // Links are drawn in this colour (also those of the content set before).
    void setLinkColor(const ui::Color& color);

    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    void setOnLink(std::function<void(const std::string& url)> onLink) { m_onLink = std::move(onLink); }

    // The selected byte range of the text, and its text (images left out).
    const std::optional<std::pair<size_t, size_t>>& selection() const { return m_selection; }
    std::string selectedText() const;
    void select(size_t start, size_t end);
    void selectAll();
    void clearSelection();
    const std::shared_ptr<ui::SelectionMenuView>& editMenu() const { return m_menu; }

    // The text's size at the view's width; what the text needs at a width.
    ui::Size contentSize() const;
    ui::Size sizeThatFits(const ui::Size& size) const override;
    // The link under a point of the view, or none.
    const QNTRichTextLink* linkAtPoint(const ui::Point& point) const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    void handleTap(ui::TapGestureRecognizer& tap);
    void handlePress(ui::LongPressGestureRecognizer& press);
    ui::Size constraint() const;
    std::optional<size_t> offsetAtPoint(const ui::Point& point) const;
    void showEditMenu();
    void hideEditMenu();

    QNTRichTextContent m_content;
    std::vector<std::shared_ptr<ui::Image>> m_images;
    double m_maxImageWidth { 0 };
    ui::TextLayout m_layout;
    bool m_selectable { false };
    std::optional<std::pair<size_t, size_t>> m_selection;
    // The word the long press selected first: moving extends from it.
    std::pair<size_t, size_t> m_anchor;
    std::shared_ptr<ui::SelectionMenuView> m_menu;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    std::shared_ptr<ui::LongPressGestureRecognizer> m_press;
    std::function<void(const std::string&)> m_onLink;
};
