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
// the view's width, never scrolled or edited, with its images in the text, its backgrounds behind
// it and each paragraph aligned as its block asks (paragraphs of one alignment are laid out
// together, one layout each, stacked). While selectable a tap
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
    // height when given, one of them with the picture's proportions), no wider than its
    // "max-width" nor than `maxImageWidth` when that is above 0 (a width no rule of the text
    // overrides).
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
    // How the paragraphs starting at a byte offset are aligned.
    ui::TextAlignment alignmentAt(size_t offset) const;
    // Where the byte range [start, end) of the text lies at the view's width: a box per line.
    std::vector<ui::TextLayout::RangeBox> boxesForRange(size_t start, size_t end) const;

    void draw(cairo_t* cr, const ui::Rect& rect) override;

private:
    void handleTap(ui::TapGestureRecognizer& tap);
    void handlePress(ui::LongPressGestureRecognizer& press);
    ui::Size constraint() const;
    std::optional<size_t> offsetAtPoint(const ui::Point& point) const;
    std::pair<size_t, size_t> wordRangeAt(size_t offset) const;

    // Paragraphs of one alignment, [start, end) of the text (the line break between two
    // segments belongs to neither), with their runs and their layout.
    struct Segment {
        size_t start = 0;
        size_t end = 0;
        size_t firstRun = 0; // the content's run that runs[0] is cut from
        std::vector<ui::TextAttributeRun> runs;
        std::unique_ptr<ui::TextLayout> layout;
    };
    void makeSegments();
    void cutRuns(Segment& segment, size_t& run) const;
    // The segment holding a byte offset (the one before a line break between two).
    size_t segmentAt(size_t offset) const;
    // The top of each segment at the view's width, and the bottom of the last.
    const std::vector<double>& segmentTops(double width) const;
    void drawBackgrounds(cairo_t* cr) const;
    void showEditMenu();
    void hideEditMenu();

    QNTRichTextContent m_content;
    std::vector<std::shared_ptr<ui::Image>> m_images;
    double m_maxImageWidth { 0 };
    std::vector<Segment> m_segments;
    mutable std::vector<double> m_tops;
    mutable double m_topsWidth { -1 };
    bool m_selectable { false };
    std::optional<std::pair<size_t, size_t>> m_selection;
    // The word the long press selected first: moving extends from it.
    std::pair<size_t, size_t> m_anchor;
    std::shared_ptr<ui::SelectionMenuView> m_menu;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    std::shared_ptr<ui::LongPressGestureRecognizer> m_press;
    std::function<void(const std::string&)> m_onLink;
};
