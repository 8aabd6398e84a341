/*
 * Breaks text into lines with Pango, then measures, hit-tests and draws them with cairo. Setters
 * only store a value and mark the layout invalid; the work happens when a question or draw() calls
 * layOut with a constraint. That fills m_lines and m_boxes, which canReuse lets later calls share,
 * so measuring and then drawing at the measured size breaks the lines once. The boxes point into
 * the one m_layout, so whatever changes that layout must replace or drop them, even in const
 * methods. Offsets are bytes of the UTF-8 text.
 */
#include "platform/ui/TextLayout.h"

#include "platform/base/GRef.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

namespace ui {

namespace {

    // Lengths past a million points (the platform's largest float among them) stand for no limit;
    // Pango's units would overflow there anyway.
    constexpr double unlimited = 1e6;

    // Zero, negative and NaN lengths count as no limit too, so an empty Size asks for unwrapped
    // text of full height.
    bool isLimit(double length)
    {
        return length > 0 && length < unlimited;
    }

    double points(int pangoUnits)
    {
        return pangoUnits / double(PANGO_SCALE);
    }

    // Clamped before scaling: a million points times 1024 is about 1.02 billion, which still fits
    // an int. 12.5 points become 12800 units.
    int pangoUnits(double points)
    {
        return static_cast<int>(std::lround(std::clamp(points, -unlimited, unlimited) * PANGO_SCALE));
    }

    bool isTruncating(LineBreakMode mode)
    {
        return mode == LineBreakMode::truncateHead || mode == LineBreakMode::truncateTail
            || mode == LineBreakMode::truncateMiddle;
    }

    PangoEllipsizeMode ellipsizeMode(LineBreakMode mode)
    {
        switch (mode) {
        case LineBreakMode::truncateHead:
            return PANGO_ELLIPSIZE_START;
        case LineBreakMode::truncateMiddle:
            return PANGO_ELLIPSIZE_MIDDLE;
        case LineBreakMode::truncateTail:
            return PANGO_ELLIPSIZE_END;
        default:
            return PANGO_ELLIPSIZE_NONE;
        }
    }

} // namespace

// One line in Pango units, measured from the layout's origin. The layout owns the line, so the
// pointer is not released here and goes stale as soon as the layout is changed or laid out again.
struct TextLayout::LineBox {
    PangoLayoutLine* line;
    int x; // of the line's start, in the layout
    int top;
    int bottom;
    int width; // logical width without hanging spaces, indent included
    int baseline;
};

namespace {

    // The width of a left-to-right line without the spaces it ends in: where a line wraps, its spaces
    // hang past the edge and take no room.
    int widthWithoutTrailingSpaces(PangoLayout* layout, PangoLayoutLine* line, int width)
    {
        // Right-to-left and empty lines keep the width Pango gives.
        if (line->resolved_dir != PANGO_DIRECTION_LTR || line->length <= 0)
            return width;
        const char* text = pango_layout_get_text(layout);
        const char* start = text + line->start_index;
        const char* end = start + line->length;
        const char* trimmed = end;
        // Steps back by whole UTF-8 characters, so a wide space of several bytes is dropped as
        // one. A line of nothing but spaces ends up at its start.
        while (trimmed > start) {
            const char* previous = g_utf8_find_prev_char(start, trimmed);
            if (!previous || !g_unichar_isspace(g_utf8_get_char(previous)))
                break;
            trimmed = previous;
        }
        if (trimmed == end)
            return width;
        int x = 0;
        // The position of the first trailing space is where the visible text ends. For a line
        // "hello " the index is 5, and the width is that of "hello". The indexes count bytes in
        // the text of the whole layout, not of the line.
        pango_layout_line_index_to_x(line, static_cast<int>(trimmed - text), FALSE, &x);
        return std::min(width, x);
    }

} // namespace

std::vector<TextLayout::LineBox> TextLayout::lineBoxes(PangoLayout* layout, int indent)
{
    std::vector<LineBox> boxes;
    base::Owned<PangoLayoutIter, pango_layout_iter_free> owned(pango_layout_get_iter(layout));
    PangoLayoutIter* iter = owned.get();
    // Pango has at least one line even for empty text, so the result is never empty and callers
    // may use its front.
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        boxes.push_back({ line, logical.x, logical.y, logical.y + logical.height, logical.width,
            pango_layout_iter_get_baseline(iter) });
    } while (pango_layout_iter_next_line(iter));
    // A second pass, because a line must know its successor. Only a line that wraps into the next
    // one loses its trailing spaces; at the end of a paragraph or of the text they were typed on
    // purpose as far as width goes, and they count.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i + 1 < boxes.size() && !boxes[i + 1].line->is_paragraph_start)
            boxes[i].width = widthWithoutTrailingSpaces(layout, boxes[i].line, boxes[i].width);
        // Pango reports the indent in the line's x and not in its width, so it is added here;
        // lineOrigin takes it off again.
        if (boxes[i].line->is_paragraph_start)
            boxes[i].width += std::max(indent, 0);
    }
    return boxes;
}

TextLayout::TextLayout()
    : m_font(Font::systemFont(17))
    , m_textColor(Color::label())
    , m_layout(pango_layout_new(Font::pangoContext()))
{
}

TextLayout::~TextLayout()
{
    // Gives back the reference that pango_layout_new returned.
    g_object_unref(m_layout);
}

void TextLayout::invalidate()
{
    // Lines and boxes stay behind until the next layOut, so m_boxes may be read only after calling
    // it.
    m_valid = false;
}

void TextLayout::setText(std::string text)
{
    // Later code walks m_text character by character and relies on valid UTF-8. Repair puts a
    // three-byte replacement character for a bad byte, so "a", one bad byte and "b" grow from 3
    // bytes to 5, and offsets into the caller's string no longer match.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        base::GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        text = valid.get();
    }
    if (text == m_text)
        return;
    m_text = std::move(text);
    invalidate();
}

void TextLayout::setFont(std::shared_ptr<Font> font)
{
    if (!font)
        font = Font::systemFont(17);
    // An equal font in another object keeps the lines that are already laid out.
    if (m_font && font && m_font->isEqual(*font))
        return;
    m_font = std::move(font);
    invalidate();
}

void TextLayout::setAlignment(TextAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    invalidate();
}

void TextLayout::setLineBreakMode(LineBreakMode mode)
{
    if (mode == m_lineBreakMode)
        return;
    m_lineBreakMode = mode;
    invalidate();
}

void TextLayout::setNumberOfLines(int lines)
{
    // Zero stands for any number of lines, and negative counts are taken as zero.
    lines = std::max(lines, 0);
    if (lines == m_numberOfLines)
        return;
    m_numberOfLines = lines;
    invalidate();
}

void TextLayout::setLineSpacing(double spacing)
{
    // NaN must not be stored: it differs from itself, so the comparison below would throw the
    // layout away on every call.
    spacing = std::isfinite(spacing) ? std::max(spacing, 0.0) : 0;
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    invalidate();
}

void TextLayout::setKern(double kern)
{
    // Unlike spacing and indent, a negative value is kept; it draws the letters closer together.
    kern = std::isfinite(kern) ? kern : 0;
    if (kern == m_kern)
        return;
    m_kern = kern;
    invalidate();
}

void TextLayout::setFirstLineHeadIndent(double indent)
{
    indent = std::isfinite(indent) ? std::max(indent, 0.0) : 0;
    if (indent == m_firstLineHeadIndent)
        return;
    m_firstLineHeadIndent = indent;
    invalidate();
}

void TextLayout::setUnderline(bool underline)
{
    if (underline == m_underline)
        return;
    m_underline = underline;
    invalidate();
}

void TextLayout::setStrikethrough(bool strikethrough)
{
    if (strikethrough == m_strikethrough)
        return;
    m_strikethrough = strikethrough;
    invalidate();
}

void TextLayout::applyAttributes(PangoLayout* layout) const
{
    pango_layout_set_text(layout, m_text.data(), static_cast<int>(m_text.size()));
    pango_layout_set_font_description(layout, m_font ? m_font->pangoDescription() : nullptr);
    pango_layout_set_spacing(layout, pangoUnits(m_lineSpacing));
    pango_layout_set_indent(layout, pangoUnits(m_firstLineHeadIndent));
    // The list takes over each inserted attribute, and the layout takes its own reference to the
    // list, so only the list is released here.
    base::Owned<PangoAttrList, pango_attr_list_unref> owned(pango_attr_list_new());
    PangoAttrList* attributes = owned.get();
    // Lines break inside words without a hyphen, as the platform does.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    if (m_font && !m_font->fontFeatures().empty())
        pango_attr_list_insert(attributes, pango_attr_font_features_new(m_font->fontFeatures().c_str()));
    // Small capitals made from a smaller size keep the lines of the font's own size.
    if (m_font && m_font->isSmallCaps())
        pango_attr_list_insert(
            attributes, pango_attr_line_height_new_absolute(pangoUnits(m_font->lineHeight())));
    if (m_kern != 0)
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(pangoUnits(m_kern)));
    if (m_underline)
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (m_strikethrough)
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    for (const auto& run : m_runs) {
        // Runs are kept when the text changes, so they may reach past its end. In a text of 10
        // bytes a run of 8 to 20 covers 8 to 10, and one from 12 is skipped.
        if (run.start >= run.end || run.start >= m_text.size())
            continue;
        auto add = [&](PangoAttribute* attribute) {
            attribute->start_index = static_cast<guint>(run.start);
            attribute->end_index = static_cast<guint>(std::min(run.end, m_text.size()));
            pango_attr_list_insert(attributes, attribute);
        };
        // Text without a run colour takes the cairo source that draw() sets. Channels run from 0
        // to 65535, so 0.5 becomes 32768.
        if (run.color) {
            auto channel = [](double value) {
                return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
            };
            add(pango_attr_foreground_new(
                channel(run.color->red()), channel(run.color->green()), channel(run.color->blue())));
            if (run.color->alpha() < 1)
                add(pango_attr_foreground_alpha_new(channel(run.color->alpha())));
        }
        if (run.pointSize && *run.pointSize > 0)
            add(pango_attr_size_new(pangoUnits(*run.pointSize)));
        if (run.bold)
            add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (run.italic)
            add(pango_attr_style_new(PANGO_STYLE_ITALIC));
        // A run can only add a decoration; false does not take away one set for the whole text.
        if (run.underline)
            add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (run.strikethrough)
            add(pango_attr_strikethrough_new(TRUE));
        if (run.monospace)
            add(pango_attr_family_new("monospace"));
        if (run.shape && run.shape->width >= 0 && run.shape->height >= 0) {
            // Keeps an empty box free in the line. Heights count downwards from the baseline, so a
            // top of minus the height makes the box stand on it.
            PangoRectangle box { 0, -pangoUnits(run.shape->height), pangoUnits(run.shape->width),
                pangoUnits(run.shape->height) };
            add(pango_attr_shape_new(&box, &box));
        }
    }
    pango_layout_set_attributes(layout, attributes);
}

void TextLayout::setAttributeRuns(std::vector<TextAttributeRun> runs)
{
    // Runs are not compared with the old ones, so each call costs a new layout.
    m_runs = std::move(runs);
    invalidate();
}

std::optional<size_t> TextLayout::byteOffsetAtPoint(const Point& point, const Size& constraint) const
{
    const Lines& lines = layOut(constraint);
    // Points below the last shown line find nothing, even if the text goes on in lines that were
    // cut.
    if (!lines.count || !m_layout || point.x < 0 || point.y < 0 || point.y >= lines.height)
        return std::nullopt;
    int top = m_boxes.front().top;
    int index = 0;
    int trailing = 0;
    // The trailing part is not used: the answer is the start of the character under the point,
    // even for its far half.
    if (!pango_layout_xy_to_index(
            m_layout, pangoUnits(point.x), pangoUnits(point.y) + top, &index, &trailing))
        return std::nullopt;
    return static_cast<size_t>(index);
}

bool TextLayout::canReuse(const Size& constraint) const
{
    if (!m_valid)
        return false;
    if (m_constraint.width == constraint.width && m_constraint.height == constraint.height)
        return true;
    // Empty text has no lines in any constraint.
    if (m_text.empty())
        return true;
    // A label measures its text, takes that size and draws in it: the lines must come out the
    // same in the new constraint for the layout to serve again.
    constexpr double tolerance = 1.0 / PANGO_SCALE;
    // A missing limit becomes a million on both sides, so plain comparisons cover it. For lines
    // broken at 300 whose widest takes 120, widths from 120 to 300 serve again, while 100 or 310
    // break anew. The tolerance of one Pango unit makes up for rounding between points and units.
    double brokenAt = isLimit(m_constraint.width) ? m_constraint.width : unlimited;
    double width = isLimit(constraint.width) ? constraint.width : unlimited;
    double heldIn = isLimit(m_constraint.height) ? m_constraint.height : unlimited;
    double height = isLimit(constraint.height) ? constraint.height : unlimited;
    // Less height than the lines take would cut some of them.
    if (height + tolerance < m_lines.height)
        return false;
    if (m_lines.truncated) {
        // Cut lines depend on the very width, and the height must not hold more lines.
        return std::abs(width - brokenAt) <= tolerance && height <= heldIn + tolerance;
    }
    // Every line shows whole: breaking again at any width from the widest line up to the width
    // they were broken at gives the same lines, and any height that holds them keeps them all.
    return width + tolerance >= m_lines.width && width <= brokenAt;
}

const TextLayout::Lines& TextLayout::layOut(const Size& constraint) const
{
    // On reuse m_constraint keeps the size the lines were really broken at, since canReuse has to
    // compare with that and not with the last size asked for.
    if (canReuse(constraint))
        return m_lines;
    m_valid = true;
    m_constraint = constraint;
    m_lines = {};
    m_boxes.clear();
    // The count stays 0 and m_boxes empty; callers check the count before they touch the first
    // box.
    if (m_text.empty())
        return m_lines;

    bool wraps = isLimit(constraint.width);
    bool truncating = isTruncating(m_lineBreakMode);
    // A single line that clips is cut at the edge rather than wrapped.
    bool unwrapped = !wraps || (m_numberOfLines == 1 && m_lineBreakMode == LineBreakMode::clip);
    int indent = pangoUnits(m_firstLineHeadIndent);

    // Lines are always laid out flush left; draw() aligns them, so that the same layout serves
    // measuring and drawing.
    PangoLayout* layout = m_layout;
    // The same layout object serves every pass, and an earlier one may have left it ellipsized,
    // limited in height or justified. Each of these settings is therefore put back before the
    // lines are read.
    applyAttributes(layout);
    pango_layout_set_width(layout, unwrapped ? -1 : pangoUnits(constraint.width));
    pango_layout_set_wrap(
        layout, m_lineBreakMode == LineBreakMode::charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(layout, -1);
    pango_layout_set_justify(layout, FALSE);
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);

    std::vector<LineBox> boxes = lineBoxes(layout, indent);
    size_t shown = boxes.size();
    if (m_numberOfLines > 0)
        shown = std::min(shown, static_cast<size_t>(m_numberOfLines));
    if (isLimit(constraint.height)) {
        // One unit of slack, so a height that came from measuring these lines does not lose the
        // last one to rounding.
        int limit = pangoUnits(constraint.height) + 1;
        size_t fitting = 0;
        while (fitting < boxes.size() && boxes[fitting].bottom - boxes.front().top <= limit)
            ++fitting;
        // The first line is kept even if it is too tall, which also makes shown - 1 a valid index
        // below.
        shown = std::min(shown, std::max<size_t>(fitting, 1));
    }
    // Without a truncating mode the surplus lines are simply left out, with no ellipsis.
    bool dropped = shown < boxes.size();

    if (dropped && truncating) {
        // Pango ellipsizes the last line that fits in a layout height, which is set to the
        // bottom of the last line kept.
        int width = 0;
        // Pango ellipsizes only within a set width; without a limit the widest line provides one.
        for (auto& box : boxes)
            width = std::max(width, box.width);
        pango_layout_set_width(layout, wraps ? pangoUnits(constraint.width) : width);
        pango_layout_set_ellipsize(layout, ellipsizeMode(m_lineBreakMode));
        pango_layout_set_height(layout, boxes[shown - 1].bottom - boxes.front().top);
        // The changed settings made Pango lay out again, so the old line pointers are of no use
        // and the boxes are read afresh.
        boxes = lineBoxes(layout, indent);
        shown = std::min(shown, boxes.size());
    }

    int width = 0;
    for (size_t i = 0; i < shown; ++i)
        width = std::max(width, boxes[i].width);
    m_lines.width = points(width);
    // Rounding or a clipped line can exceed the width asked for; the measured size never does.
    if (wraps)
        m_lines.width = std::min(m_lines.width, constraint.width);
    m_lines.height = points(boxes[shown - 1].bottom - boxes.front().top);
    m_lines.baseline = points(boxes.front().baseline - boxes.front().top);
    m_lines.count = static_cast<int>(shown);
    // Also true for a line cut at the edge, wider than the constraint though no line was dropped.
    // canReuse then insists on the same width.
    m_lines.truncated
        = dropped || pango_layout_is_ellipsized(layout) || (wraps && width > pangoUnits(constraint.width));
    // Leaves one box per shown line, so loops over m_boxes never reach the lines that were cut.
    boxes.resize(shown);
    m_boxes = std::move(boxes);
    return m_lines;
}

Size TextLayout::sizeThatFits(const Size& constraint) const
{
    auto& lines = layOut(constraint);
    return Size { lines.width, lines.height };
}

int TextLayout::lineCount(const Size& constraint) const
{
    return layOut(constraint).count;
}

bool TextLayout::isTruncated(const Size& constraint) const
{
    return layOut(constraint).truncated;
}

double TextLayout::firstBaseline(const Size& constraint) const
{
    return layOut(constraint).baseline;
}

void TextLayout::draw(cairo_t* cr, const Rect& rect, InterfaceStyle style) const
{
    if (!cr)
        return;
    // The rectangle's size is the constraint, so a label drawn at its measured size reuses the
    // measured lines.
    const Lines& lines = layOut(rect.size);
    if (!lines.count)
        return;

    cairo_save(cr);
    // Only the clip mode cuts at the rectangle; in the other modes glyphs may reach over its edge.
    if (m_lineBreakMode == LineBreakMode::clip && isLimit(rect.size.width)) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width,
            isLimit(rect.size.height) ? rect.size.height : lines.height);
        cairo_clip(cr);
    }
    Color color = m_textColor.resolvedFor(style);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    // A single line has nothing to spread and takes the ordinary path, where justified text starts
    // at the leading indent.
    if (m_alignment == TextAlignment::justified && isLimit(rect.size.width) && lines.count > 1) {
        drawJustified(cr, rect);
        cairo_restore(cr);
        return;
    }
    // Lines align within the rectangle's width, or within the widest line without one.
    double boxWidth = isLimit(rect.size.width) ? rect.size.width : lines.width;
    int top = m_boxes.front().top;
    // Pango draws a line from its baseline, so the baseline's distance from the top of the first
    // line gives the height to move to.
    for (auto& box : m_boxes) {
        cairo_move_to(
            cr, rect.origin.x + lineOrigin(box, boxWidth), rect.origin.y + points(box.baseline - top));
        pango_cairo_show_layout_line(cr, box.line);
    }
    cairo_restore(cr);
}

double TextLayout::lineOrigin(const LineBox& box, double boxWidth) const
{
    bool rightToLeft = box.line->resolved_dir == PANGO_DIRECTION_RTL;
    double factor = 0;
    if (m_alignment == TextAlignment::center)
        factor = 0.5;
    else if (m_alignment == TextAlignment::right || (m_alignment == TextAlignment::natural && rightToLeft))
        factor = 1;
    // The box width of a paragraph's first line includes the indent, so it is taken off to get the
    // content. With a box width of 110, an indent of 10 and 200 available, the space is 90: left
    // starts at 10, centre at 55, right at 100. A right-to-left line in natural alignment starts
    // at 90 and ends at 190, which leaves the indent on its right.
    double lineIndent = box.line->is_paragraph_start ? m_firstLineHeadIndent : 0;
    double content = points(box.width) - lineIndent;
    // A line wider than the box starts at its edge instead of being pushed out to the left.
    double space = std::max(0.0, boxWidth - lineIndent - content);
    return (rightToLeft ? 0 : lineIndent) + space * factor;
}

std::vector<TextLayout::RangeBox> TextLayout::boxesForRange(
    size_t start, size_t end, const Size& constraint) const
{
    std::vector<RangeBox> result;
    const Lines& lines = layOut(constraint);
    if (!lines.count || start >= end)
        return result;
    double boxWidth = isLimit(constraint.width) ? constraint.width : lines.width;
    int top = m_boxes.front().top;
    for (const auto& box : m_boxes) {
        size_t lineStart = static_cast<size_t>(box.line->start_index);
        size_t lineEnd = lineStart + static_cast<size_t>(box.line->length);
        // The range is cut to the line because Pango would stretch one that goes beyond it to the
        // edge of the layout. A range that holds only a line break covers no part of a line and
        // gives no box.
        size_t from = std::max(start, lineStart);
        size_t to = std::min(end, lineEnd);
        if (from >= to)
            continue;
        int* ranges = nullptr;
        int count = 0;
        pango_layout_line_get_x_ranges(
            box.line, static_cast<int>(from), static_cast<int>(to), &ranges, &count);
        if (count > 0) {
            // Text of mixed direction can come in several pieces. They are joined into one box
            // from the leftmost to the rightmost edge, which also covers what lies between them.
            int left = ranges[0];
            int right = ranges[1];
            for (int i = 1; i < count; ++i) {
                left = std::min(left, ranges[2 * i]);
                right = std::max(right, ranges[2 * i + 1]);
            }
            // Pango counts these positions from the layout's edge. Taking off the line's own x
            // makes them relative to the line, and lineOrigin then puts them where draw() shows
            // it.
            double x = lineOrigin(box, boxWidth) + points(left - box.x);
            result.push_back(
                { Rect(x, points(box.top - top), points(right - left), points(box.bottom - box.top)),
                    points(box.baseline - top) });
        }
        // Pango allocates the array, and it is the caller's to free.
        g_free(ranges);
    }
    return result;
}

std::pair<size_t, size_t> TextLayout::wordRangeAt(size_t offset) const
{
    if (m_text.empty())
        return { 0, 0 };
    // An offset at or past the end means the last character.
    offset = std::min(offset, m_text.size() - 1);
    // Only the layout's text has to be current. The present constraint keeps the lines that are
    // already there; an empty size lays out without limits.
    layOut(m_valid ? m_constraint : Size());
    int count = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(m_layout, &count);
    // Character index of the offset and the byte offset of every character.
    std::vector<size_t> starts;
    for (const char* p = m_text.data(); p < m_text.data() + m_text.size(); p = g_utf8_next_char(p))
        starts.push_back(static_cast<size_t>(p - m_text.data()));
    starts.push_back(m_text.size());
    // Pango's attributes count characters, the offset counts bytes. In "né x" the characters start
    // at 0, 1, 3 and 4, so offset 2, inside the "é", gives character 1.
    size_t character
        = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    size_t characters = starts.size() - 1;
    // There is one attribute more than there are characters, for the position after the last.
    // Without them the single character is the answer.
    if (!attributes || count < static_cast<int>(characters) + 1)
        return { starts[character], starts[character + 1] };
    // The word that starts at or before the character and ends after it.
    size_t first = character;
    while (first > 0 && !attributes[first].is_word_start)
        --first;
    // Starts one past the beginning, because a word end at the same position belongs to the word
    // before.
    size_t last = first + 1;
    while (last < characters && !attributes[last].is_word_end)
        ++last;
    // In "one two" offset 5 goes back to 4 and on to 7, giving the second word. Offset 3 is the
    // space: the search finds "one", which ends at 3 and does not contain it, so the space alone,
    // 3 to 4, is returned.
    if (!attributes[first].is_word_start || !attributes[last].is_word_end || last <= character)
        return { starts[character], starts[character + 1] };
    return { starts[first], starts[last] };
}

void TextLayout::drawJustified(cairo_t* cr, const Rect& rect) const
{
    // Justified lines are spread by Pango over the rectangle's width; the lines stay the same.
    PangoLayout* layout = m_layout;
    pango_layout_set_width(layout, pangoUnits(rect.size.width));
    pango_layout_set_justify(layout, TRUE);
    std::vector<LineBox> boxes = lineBoxes(layout, pangoUnits(m_firstLineHeadIndent));
    int top = boxes.front().top;
    // The new boxes cover the whole layout; the count of m_boxes limits drawing to the lines that
    // layOut kept.
    for (size_t i = 0; i < m_boxes.size() && i < boxes.size(); ++i) {
        cairo_move_to(
            cr, rect.origin.x + points(boxes[i].x), rect.origin.y + points(boxes[i].baseline - top));
        pango_cairo_show_layout_line(cr, boxes[i].line);
    }
    // The lines in m_boxes were replaced by the justified ones, so the cache is dropped and the
    // next layOut turns justification off again. A justified text is thus laid out anew after each
    // drawing.
    m_valid = false;
    m_boxes.clear();
}

} // namespace ui
