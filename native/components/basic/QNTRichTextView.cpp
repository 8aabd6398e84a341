/*
 * Shows converted rich text as a vertical stack of text layouts and handles its images,
 * backgrounds, links and selection. setContent stores the content and cuts it into segments, each
 * holding a layout and its own copy of the runs, rebased to the segment's start. Offsets kept by
 * the view count bytes of the whole text; boxesForRange, wordRangeAt and offsetAtPoint translate
 * to and from a segment's own. Vertical positions come from segmentTops, a cache for one width, so
 * code that changes the size of a run must also reset m_topsWidth. Drawing and hit testing read
 * the same tops, which keeps touches in line with what is shown.
 */
#include "native/components/basic/QNTRichTextView.h"

#include "platform/base/Limits.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextEditing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <limits>

namespace {

// The object replacement character an image stands on.
constexpr std::string_view imageCharacter = "\uFFFC";

// Translucent, since draw fills it over the backgrounds: a coloured part still shows through the
// selection.
const ui::Color selectionColor(0, 0.478431, 1, 0.25);

} // namespace

QNTRichTextView::QNTRichTextView()
{
    setBackgroundColor(std::nullopt);
    // Even without text this makes one empty segment, so the list is filled from the start.
    makeSegments();
    m_tap = ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer& tap) { handleTap(tap); });
    m_tap->setEnabled(false);
    // Touches go on to the view as well, even once the recognizer has claimed them.
    m_tap->setCancelsTouchesInView(false);
    addGestureRecognizer(m_tap);
    m_press = ui::LongPressGestureRecognizer::create(
        [this](ui::LongPressGestureRecognizer& press) { handlePress(press); });
    m_press->setEnabled(false);
    m_press->setCancelsTouchesInView(false);
    addGestureRecognizer(m_press);
}

QNTRichTextView::~QNTRichTextView()
{
    // A menu still showing would outlive the view with buttons that do nothing, as its handler
    // holds the view weakly.
    if (m_menu)
        m_menu->removeFromSuperview();
}

void QNTRichTextView::setContent(QNTRichTextContent content)
{
    // The selection holds offsets into the old text, so it has to go before that text is replaced.
    clearSelection();
    m_content = std::move(content);
    // One empty slot per image, under the same index as in the content; setImage fills them as
    // pictures arrive.
    m_images.assign(m_content.images.size(), nullptr);
    makeSegments();
    setNeedsDisplay();
}

ui::TextAlignment QNTRichTextView::alignmentAt(size_t offset) const
{
    const auto& alignments = m_content.alignments;
    // Finds the first range starting past the offset; as ranges are sorted and do not overlap,
    // only the one before it can hold the offset. With [0, 5) and [8, 12), offset 8 gives the
    // second range, while 6 falls in the gap and is natural.
    auto after = std::upper_bound(alignments.begin(), alignments.end(), offset,
        [](size_t at, const QNTRichTextAlignment& alignment) { return at < alignment.start; });
    if (after == alignments.begin() || offset >= std::prev(after)->end)
        return ui::TextAlignment::natural;
    return std::prev(after)->alignment;
}

void QNTRichTextView::cutRuns(Segment& segment, size_t& run) const
{
    // Runs are in text order and do not overlap: those before the segment were taken by the
    // segments before it (a run across a line break between two is cut for each).
    const auto& runs = m_content.runs;
    // `run` is carried from one segment to the next, so callers start it at 0 and go through the
    // segments in order. It stops at the first run reaching into this segment and is not moved
    // past the runs cut below, so a run that goes on into the next segment is found again there.
    while (run < runs.size() && runs[run].end <= segment.start)
        ++run;
    // Lets setImage go from a run's index in the content to its copy in this segment.
    segment.firstRun = run;
    segment.runs.clear();
    for (size_t at = run; at < runs.size() && runs[at].start < segment.end; ++at) {
        ui::TextAttributeRun cut = runs[at];
        // Clips the run to the segment and counts from the segment's start: a run [3, 12) in
        // segment [5, 10) becomes [0, 5).
        cut.start = std::max(cut.start, segment.start) - segment.start;
        cut.end = std::min(cut.end, segment.end) - segment.start;
        segment.runs.push_back(std::move(cut));
    }
    segment.layout->setAttributeRuns(segment.runs);
}

void QNTRichTextView::makeSegments()
{
    m_segments.clear();
    // Marks the cached tops as stale, since they belong to the old segments.
    m_topsWidth = -1;
    const std::string& text = m_content.text;
    auto addSegment = [&](size_t start, size_t end, ui::TextAlignment alignment) {
        Segment segment;
        segment.start = start;
        segment.end = end;
        segment.layout = std::make_unique<ui::TextLayout>();
        segment.layout->setFont(ui::Font::systemFont(16));
        segment.layout->setAlignment(alignment);
        segment.layout->setText(text.substr(start, end - start));
        m_segments.push_back(std::move(segment));
    };
    // Paragraphs join the segment before them while they take its alignment (an empty one takes
    // any: it shows as an empty line of the segment it joins) and it holds fewer than
    // maxRichTextLayoutRuns runs, since laying out a text costs the square of its runs. Past
    // maxRichTextLayouts changes of alignment, a segment keeps the alignment of its first paragraph.
    const auto& runs = m_content.runs;
    // `start` is where the open segment begins and `paragraph` where the walk has got to.
    // `alignment` stays empty until the open segment meets a paragraph with text.
    size_t start = 0;
    size_t run = 0, segmentRun = 0, alignmentCuts = 0;
    std::optional<ui::TextAlignment> alignment;
    for (size_t paragraph = 0; paragraph < text.size();) {
        // The last paragraph has no line break after it: find gives npos, which min turns into the
        // end of the text.
        size_t end = std::min(text.find('\n', paragraph), text.size());
        if (end > paragraph) {
            ui::TextAlignment own
                = m_content.alignments.empty() ? ui::TextAlignment::natural : alignmentAt(paragraph);
            // Moves to the first run starting at or after this paragraph, so run - segmentRun is
            // the number of runs that start in the open segment before it.
            while (run < runs.size() && runs[run].start < paragraph)
                ++run;
            // With a limit of N this allows N - 1 cuts for alignment. Cuts made only because a
            // segment is full are not counted, so there can be more than N segments.
            bool realign
                = alignment && own != *alignment && alignmentCuts + 1 < base::limits::maxRichTextLayouts;
            bool full = run - segmentRun >= base::limits::maxRichTextLayoutRuns;
            if (alignment && (realign || full)) {
                // paragraph - 1 is the line break before this paragraph, which neither segment
                // takes. In "ab\ncd" with only "cd" centred, the segments are [0, 2) and [3, 5).
                addSegment(start, paragraph - 1, *alignment);
                start = paragraph;
                segmentRun = run;
                alignmentCuts += realign ? 1 : 0;
                alignment.reset();
            }
            if (!alignment)
                alignment = own;
        }
        paragraph = end + 1;
    }
    // The last segment is added whatever the text, so there is at least one; setImage relies on
    // this when it indexes the list.
    addSegment(start, text.size(), alignment.value_or(ui::TextAlignment::natural));
    run = 0;
    for (auto& segment : m_segments)
        cutRuns(segment, run);
}

size_t QNTRichTextView::segmentAt(size_t offset) const
{
    // An offset on the line break between two segments gives the earlier one, whose end is then
    // not above the offset, so callers clamp. With [0, 2) and [3, 5), offset 2 gives segment 0 and
    // 3 gives segment 1.
    auto after = std::upper_bound(m_segments.begin(), m_segments.end(), offset,
        [](size_t at, const Segment& segment) { return at < segment.start; });
    return after == m_segments.begin() ? 0 : static_cast<size_t>(std::prev(after) - m_segments.begin());
}

const std::vector<double>& QNTRichTextView::segmentTops(double width) const
{
    // The result has one entry more than there are segments: heights of 20 and 30 give 0, 20, 50.
    // It refers to the cache itself, so a call with another width changes what an earlier caller
    // holds.
    if (m_topsWidth == width && m_tops.size() == m_segments.size() + 1)
        return m_tops;
    m_tops.assign(1, 0);
    for (const auto& segment : m_segments) {
        double height = segment.start < segment.end
            ? segment.layout->sizeThatFits({ width, std::numeric_limits<double>::infinity() }).height
            : 0;
        m_tops.push_back(m_tops.back() + height);
    }
    m_topsWidth = width;
    return m_tops;
}

std::vector<ui::TextLayout::RangeBox> QNTRichTextView::boxesForRange(size_t start, size_t end) const
{
    std::vector<ui::TextLayout::RangeBox> boxes;
    if (start >= end || m_segments.empty())
        return boxes;
    const auto& tops = segmentTops(bounds().size.width);
    for (size_t index = segmentAt(start); index < m_segments.size(); ++index) {
        const Segment& segment = m_segments[index];
        if (segment.start >= end)
            break;
        size_t from = std::max(start, segment.start), to = std::min(end, segment.end);
        // Happens when the range starts on a line break between segments: for [2, 4) over [0, 2)
        // and [3, 5), the first segment has nothing to give and the second gives its own [0, 1).
        if (from >= to)
            continue;
        for (auto box :
            segment.layout->boxesForRange(from - segment.start, to - segment.start, constraint())) {
            box.rect
                = ui::Rect(box.rect.x(), box.rect.y() + tops[index], box.rect.width(), box.rect.height());
            // The baseline moves down with the box, as imageRect places images by it.
            box.baseline += tops[index];
            boxes.push_back(box);
        }
    }
    return boxes;
}

std::pair<size_t, size_t> QNTRichTextView::wordRangeAt(size_t offset) const
{
    if (m_segments.empty())
        return { offset, offset };
    const Segment& segment = m_segments[segmentAt(offset)];
    // Clamped because segmentAt may return the segment that ends just before the offset. The
    // layout knows only its own text, so a word does not reach into a neighbouring segment.
    auto word = segment.layout->wordRangeAt(std::min(offset, segment.end) - segment.start);
    return { word.first + segment.start, word.second + segment.start };
}

void QNTRichTextView::setImage(size_t index, std::shared_ptr<ui::Image> image)
{
    if (index >= m_content.images.size() || !image)
        return;
    const QNTRichTextImage& entry = m_content.images[index];
    ui::Size natural = image->size();
    double width = natural.width;
    double height = natural.height;
    // Both sizes from the page win over the picture's proportions; one alone scales the other. A
    // 200 by 100 picture with a width of 50 becomes 50 by 25.
    if (entry.width && entry.height) {
        width = *entry.width;
        height = *entry.height;
    } else if (entry.width) {
        width = *entry.width;
        height = natural.width > 0 ? natural.height * width / natural.width : 0;
    } else if (entry.height) {
        height = *entry.height;
        width = natural.height > 0 ? natural.width * height / natural.height : 0;
    }
    // The tighter of the two limits applies, also to a size the page wrote, and the height shrinks
    // in step: 400 by 200 under a limit of 100 becomes 100 by 50.
    std::optional<double> widest = entry.maxWidth;
    if (m_maxImageWidth > 0)
        widest = std::min(widest.value_or(m_maxImageWidth), m_maxImageWidth);
    if (widest && width > *widest) {
        height = width > 0 ? height * *widest / width : 0;
        width = *widest;
    }
    m_images[index] = std::move(image);
    if (entry.run < m_content.runs.size()) {
        // The size is written twice: here for imageRect and for later cuts by setLinkColor, and
        // below in the segment's copy, which its layout uses.
        m_content.runs[entry.run].shape = ui::Size { width, height };
        Segment& segment = m_segments[segmentAt(entry.offset)];
        if (entry.run >= segment.firstRun && entry.run - segment.firstRun < segment.runs.size()) {
            segment.runs[entry.run - segment.firstRun].shape = ui::Size { width, height };
            segment.layout->setAttributeRuns(segment.runs);
            // The picture may make its line taller or shorter, which moves each segment below it.
            m_topsWidth = -1;
        }
    }
    setNeedsDisplay();
}

const std::shared_ptr<ui::Image>& QNTRichTextView::image(size_t index) const
{
    // The method returns a reference, so the empty answer must be an object that outlives the
    // call.
    static const std::shared_ptr<ui::Image> none;
    return index < m_images.size() ? m_images[index] : none;
}

ui::Rect QNTRichTextView::imageRect(size_t index) const
{
    if (index >= m_content.images.size())
        return {};
    const QNTRichTextImage& entry = m_content.images[index];
    if (entry.run >= m_content.runs.size() || !m_content.runs[entry.run].shape)
        return {};
    ui::Size size = *m_content.runs[entry.run].shape;
    auto boxes = boxesForRange(entry.offset, entry.offset + imageCharacter.size());
    if (boxes.empty() || size.width <= 0 || size.height <= 0)
        return {};
    // The picture stands on the baseline: at baseline 40 a height of 30 puts its top at 10. The
    // box supplies only the left edge and the baseline, the run's shape the size.
    return ui::Rect(boxes.front().rect.x(), boxes.front().baseline - size.height, size.width, size.height);
}

void QNTRichTextView::setLinkColor(const ui::Color& color)
{
    // Runs and links are both in text order: one walk over the two finds the runs inside links.
    bool changed = false;
    auto link = m_content.links.begin();
    for (auto& run : m_content.runs) {
        while (link != m_content.links.end() && link->end <= run.start)
            ++link;
        if (link == m_content.links.end())
            break;
        // A run that reaches outside the link keeps its colour.
        if (run.start >= link->start && run.end <= link->end) {
            run.color = color;
            changed = true;
        }
    }
    // Layouts hold copies of the runs, so they are cut again. Colour changes no size, so the
    // cached tops stay valid.
    if (changed) {
        size_t run = 0;
        for (auto& segment : m_segments)
            cutRuns(segment, run);
        setNeedsDisplay();
    }
}

void QNTRichTextView::setSelectable(bool selectable)
{
    m_selectable = selectable;
    m_tap->setEnabled(selectable);
    m_press->setEnabled(selectable);
    if (!selectable)
        clearSelection();
}

std::string QNTRichTextView::selectedText() const
{
    if (!m_selection)
        return {};
    std::string text = m_content.text.substr(m_selection->first, m_selection->second - m_selection->first);
    // Removes each such character, including one that the page's own text contains.
    for (size_t at; (at = text.find(imageCharacter)) != std::string::npos;)
        text.erase(at, imageCharacter.size());
    return text;
}

void QNTRichTextView::select(size_t start, size_t end)
{
    // Only `end` needs clamping: a start past the text is then not below it and clears the
    // selection. A stored selection is therefore never empty and lies within the text.
    end = std::min(end, m_content.text.size());
    if (start >= end) {
        clearSelection();
        return;
    }
    m_selection = std::make_pair(start, end);
    setNeedsDisplay();
}

void QNTRichTextView::selectAll()
{
    select(0, m_content.text.size());
    showEditMenu();
}

void QNTRichTextView::clearSelection()
{
    // Done even without a selection, so this call also guarantees that no menu is left.
    hideEditMenu();
    if (m_selection) {
        m_selection.reset();
        setNeedsDisplay();
    }
}

ui::Size QNTRichTextView::sizeThatFits(const ui::Size& size) const
{
    if (m_content.text.empty())
        return { size.width, 0 };
    // A zero, negative or infinite width means no limit was given, and the widest segment then
    // sets the width.
    double width = size.width > 0 && std::isfinite(size.width) ? size.width : 0;
    double widest = 0;
    if (width <= 0) {
        for (const auto& segment : m_segments) {
            if (segment.start < segment.end)
                widest = std::max(widest,
                    segment.layout->sizeThatFits({ 0, std::numeric_limits<double>::infinity() }).width);
        }
    }
    // Rounded up so that a fraction of a point is not cut off. Measuring at another width replaces
    // the tops cached for the view's own, which the next draw works out again.
    return { width > 0 ? width : std::ceil(widest), std::ceil(segmentTops(width).back()) };
}

ui::Size QNTRichTextView::contentSize() const
{
    return sizeThatFits({ bounds().size.width, 0 });
}

ui::Size QNTRichTextView::constraint() const
{
    return { bounds().size.width, std::numeric_limits<double>::infinity() };
}

std::optional<size_t> QNTRichTextView::offsetAtPoint(const ui::Point& point) const
{
    if (m_content.text.empty() || point.y < 0)
        return std::nullopt;
    // The search below leaves out the last entry, the bottom of the text, so a point under the
    // text goes to the last segment's layout to decide. With tops 0, 20, 50, y = 25 lands in
    // segment 1 at its own y of 5.
    const auto& tops = segmentTops(bounds().size.width);
    // The last segment that starts at or above the point.
    size_t index
        = static_cast<size_t>(std::upper_bound(tops.begin(), tops.end() - 1, point.y) - tops.begin());
    if (index == 0)
        return std::nullopt;
    const Segment& segment = m_segments[index - 1];
    auto offset = segment.layout->byteOffsetAtPoint({ point.x, point.y - tops[index - 1] }, constraint());
    if (!offset)
        return std::nullopt;
    return *offset + segment.start;
}

const QNTRichTextLink* QNTRichTextView::linkAtPoint(const ui::Point& point) const
{
    auto offset = offsetAtPoint(point);
    if (!offset)
        return nullptr;
    return m_content.linkAt(*offset);
}

void QNTRichTextView::handleTap(ui::TapGestureRecognizer& tap)
{
    if (tap.state() != ui::GestureRecognizerState::Ended || !m_selectable)
        return;
    // A tap ends a selection; only a tap without one follows a link.
    if (m_selection) {
        clearSelection();
        return;
    }
    const QNTRichTextLink* link = linkAtPoint(tap.locationInView(this));
    if (link && m_onLink) {
        // The address and the handler are copied because the handler may set new content or
        // another handler while it runs, which would destroy the originals.
        std::string url = link->url;
        auto onLink = m_onLink;
        onLink(url);
    }
}

void QNTRichTextView::handlePress(ui::LongPressGestureRecognizer& press)
{
    if (!m_selectable)
        return;
    auto state = press.state();
    if (state == ui::GestureRecognizerState::Began) {
        auto offset = offsetAtPoint(press.locationInView(this));
        // With the selection cleared, the later states of this press do nothing, as they require
        // one.
        if (!offset) {
            clearSelection();
            return;
        }
        hideEditMenu();
        m_anchor = wordRangeAt(*offset);
        select(m_anchor.first, m_anchor.second);
    } else if (state == ui::GestureRecognizerState::Changed && m_selection) {
        if (auto offset = offsetAtPoint(press.locationInView(this))) {
            auto word = wordRangeAt(*offset);
            // Joins the first word with the one under the finger, in either direction: anchor [6,
            // 11) and word [0, 5) select [0, 11). Starting from the anchor, not the current
            // selection, lets it shrink when the finger comes back.
            select(std::min(m_anchor.first, word.first), std::max(m_anchor.second, word.second));
        }
    } else if (state == ui::GestureRecognizerState::Ended && m_selection) {
        showEditMenu();
    }
}

void QNTRichTextView::showEditMenu()
{
    hideEditMenu();
    if (!m_selection)
        return;
    auto boxes = boxesForRange(m_selection->first, m_selection->second);
    if (boxes.empty())
        return;
    // The menu is placed against one rectangle around all the selected lines.
    ui::Rect target = boxes.front().rect;
    for (const auto& box : boxes)
        target = target.united(box.rect);
    std::vector<ui::EditAction> actions { ui::EditAction::Copy };
    // Left out when the whole text is already selected.
    if (m_selection->first > 0 || m_selection->second < m_content.text.size())
        actions.push_back(ui::EditAction::SelectAll);
    // The view holds the menu, so a handler holding the view strongly would keep both alive.
    std::weak_ptr<QNTRichTextView> weakSelf = sharedAs<QNTRichTextView>();
    m_menu = ui::presentTextEditMenu(*this, target, actions, [weakSelf](ui::EditAction action) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Dropped before acting, so that hideEditMenu, reached through both actions, does not
        // remove the menu while its handler is running.
        self->m_menu.reset();
        if (action == ui::EditAction::Copy) {
            // The text is read before clearSelection, after which there would be nothing to copy.
            device::SimulatedDevice::shared().clipboard().setText(self->selectedText());
            self->clearSelection();
        } else if (action == ui::EditAction::SelectAll) {
            self->selectAll();
        }
    });
}

void QNTRichTextView::hideEditMenu()
{
    // m_menu is emptied before the removal, so a nested call finds nothing left to remove.
    if (auto menu = std::exchange(m_menu, nullptr))
        menu->removeFromSuperview();
}

void QNTRichTextView::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    if (m_content.text.empty())
        return;
    // Painted from back to front: backgrounds, selection, text, then pictures.
    drawBackgrounds(cr);
    if (m_selection) {
        cairo_save(cr);
        cairo_set_source_rgba(
            cr, selectionColor.red(), selectionColor.green(), selectionColor.blue(), selectionColor.alpha());
        for (const auto& box : boxesForRange(m_selection->first, m_selection->second))
            cairo_rectangle(cr, box.rect.x(), box.rect.y(), box.rect.width(), box.rect.height());
        // All boxes are filled as one path, so where two overlap the translucent colour is not
        // laid on twice.
        cairo_fill(cr);
        cairo_restore(cr);
    }
    double width = bounds().size.width;
    const auto& tops = segmentTops(width);
    for (size_t index = 0; index < m_segments.size(); ++index) {
        if (tops[index + 1] <= tops[index])
            continue;
        m_segments[index].layout->draw(
            cr, ui::Rect(0, tops[index], width, std::numeric_limits<double>::infinity()));
    }
    // The layouts only leave room for pictures; those loaded so far are drawn into it here.
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (!m_images[i])
            continue;
        ui::Rect frame = imageRect(i);
        if (frame.width() > 0 && frame.height() > 0)
            m_images[i]->draw(cr, frame);
    }
}

void QNTRichTextView::drawBackgrounds(cairo_t* cr) const
{
    if (m_content.backgrounds.empty())
        return;
    cairo_save(cr);
    // Kept in content order, so an inner background is painted over the outer one around it.
    for (const auto& background : m_content.backgrounds) {
        auto boxes = boxesForRange(background.start, background.end);
        if (boxes.empty())
            continue;
        const ui::Color& colour = background.color;
        cairo_set_source_rgba(cr, colour.red(), colour.green(), colour.blue(), colour.alpha());
        if (background.block) {
            // The boxes of one line can differ in height, so the band runs from the highest top to
            // the lowest bottom of them all.
            double top = boxes.front().rect.y(), bottom = boxes.front().rect.maxY();
            for (const auto& box : boxes) {
                top = std::min(top, box.rect.y());
                bottom = std::max(bottom, box.rect.maxY());
            }
            cairo_rectangle(cr, 0, top, bounds().size.width, bottom - top);
        } else {
            for (const auto& box : boxes)
                cairo_rectangle(cr, box.rect.x(), box.rect.y(), box.rect.width(), box.rect.height());
        }
        // Filled once per background, as each has its own colour; filling also empties the path
        // for the next.
        cairo_fill(cr);
    }
    cairo_restore(cr);
}
