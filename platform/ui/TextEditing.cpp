/*
 * Keeps editable text as UTF-16 with a selection and an anchor, and answers every question of
 * geometry from one cached Pango layout. Text comes in and goes out as UTF-8. Changes to the text,
 * font or style only mark the layout stale, and layoutFor rebuilds it when a measuring,
 * hit-testing or drawing method next asks. Pango counts in UTF-8 bytes of the displayed text, so
 * layoutIndex and offsetOfLayoutIndex translate between those and the UTF-16 offsets used
 * elsewhere. The free functions build the edit menu, inform the keyboard and paint the selection
 * and caret.
 */
#include "platform/ui/TextEditing.h"

#include "platform/base/Limits.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <glib.h>
#include <pango/pangocairo.h>

namespace ui {

namespace {

    // U+2022 takes three bytes in UTF-8. The two constants must change together, because
    // layoutIndex and offsetOfLayoutIndex find their place in secure text by multiplying or adding
    // the byte count.
    constexpr const char* editingBullet = "\u2022";
    constexpr size_t editingBulletBytes = 3;

    bool isHighSurrogate(char16_t unit)
    {
        return unit >= 0xD800 && unit <= 0xDBFF;
    }

    bool isLowSurrogate(char16_t unit)
    {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    }

    double editingPoints(int units)
    {
        return units / double(PANGO_SCALE);
    }

    // Pango measures in 1/1024 of a point, so 1.5 points become 1536 units. The clamp keeps the
    // result within an int: a million points are 1,024,000,000 units, below the limit of about 2.1
    // billion.
    int editingUnits(double points)
    {
        return static_cast<int>(std::lround(std::clamp(points, -1e6, 1e6) * PANGO_SCALE));
    }

    Rect editingRect(const PangoRectangle& r)
    {
        return { editingPoints(r.x), editingPoints(r.y), editingPoints(r.width), editingPoints(r.height) };
    }

} // namespace

// Decodes one code point at a time. The reservation suffices, since no UTF-8 sequence gives more
// UTF-16 units than it has bytes.
std::u16string utf16FromUTF8(const std::string& text)
{
    std::u16string result;
    result.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* next = nullptr;
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib returns -1 for an invalid sequence and -2 for one cut off by the end. Either way a
        // single byte is skipped, so a three-byte character missing its last byte becomes two
        // U+FFFD.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            result.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        next = g_utf8_next_char(p);
        // Code points beyond 16 bits become a surrogate pair. U+1F600 less 0x10000 is 0xF600,
        // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
        p = next;
    }
    return result;
}

// Joins surrogate pairs back into one code point, so 0xD83D 0xDE00 gives U+1F600 again. A
// surrogate without its partner becomes U+FFFD, because UTF-8 has no valid form for it.
std::string utf8FromUTF16(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        gunichar c = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            c = 0xFFFD;
        }
        // g_unichar_to_utf8 may write up to six bytes and adds no terminator, so the returned
        // count decides how much is appended.
        char bytes[6];
        int n = g_unichar_to_utf8(c, bytes);
        result.append(bytes, n);
    }
    return result;
}

const char* editActionTitle(EditAction action)
{
    switch (action) {
    case EditAction::Cut:
        return "Cut";
    case EditAction::Copy:
        return "Copy";
    case EditAction::Paste:
        return "Paste";
    case EditAction::SelectAll:
        return "Select All";
    }
    return "";
}

std::shared_ptr<SelectionMenuView> presentTextEditMenu(View& owner, const Rect& target,
    const std::vector<EditAction>& actions, std::function<void(EditAction)> perform)
{
    Window* window = owner.window();
    if (!window || actions.empty())
        return nullptr;
    // One title per action in the same order, so the index that the menu reports also picks the
    // entry of `actions`.
    std::vector<std::string> titles;
    for (EditAction action : actions)
        titles.push_back(editActionTitle(action));
    auto menu = SelectionMenuView::create(std::move(titles));
    // The size must be settled first, as placement works from the menu's frame. The target is
    // converted because the menu becomes a subview of the window, not of the owner.
    menu->sizeToFit();
    Rect inWindow = owner.convertRectToView(target, window);
    menu->setFrame(SelectionMenuView::placement(menu->frame().size, inWindow, window->bounds()));
    // The handler belongs to the menu, so a strong pointer in it would make the menu keep itself
    // alive.
    std::weak_ptr<SelectionMenuView> weakMenu = menu;
    menu->setChooseHandler([weakMenu, actions, perform = std::move(perform)](size_t index) {
        if (auto shown = weakMenu.lock())
            shown->removeFromSuperview();
        if (index < actions.size() && perform)
            perform(actions[index]);
    });
    window->addSubview(menu);
    return menu;
}

// Cut needs copyAllowed as well, since it also puts the text on the clipboard. Select All compares
// lengths: with 3 of 5 units selected it is offered, with all 5 it is not, and an empty text does
// not offer it.
bool canPerformTextEditAction(const TextEditing& editing, EditAction action, bool copyAllowed)
{
    bool selected = editing.selectedRange().length > 0;
    switch (action) {
    case EditAction::Cut:
    case EditAction::Copy:
        return selected && copyAllowed;
    case EditAction::Paste: {
        auto text = device::SimulatedDevice::shared().clipboard().text();
        return text && !text->empty();
    }
    case EditAction::SelectAll:
        return !editing.isEmpty() && editing.selectedRange().length < editing.length();
    }
    return false;
}

std::vector<EditAction> allowedEditActions(const std::function<bool(EditAction)>& can)
{
    std::vector<EditAction> actions;
    for (EditAction action :
        { EditAction::Cut, EditAction::Copy, EditAction::Paste, EditAction::SelectAll }) {
        if (can(action))
            actions.push_back(action);
    }
    return actions;
}

void keyboardDidFocusInput(Responder& input)
{
    auto& keyboard = Keyboard::shared();
    // Read before the keyboard hears of the new input, so that it tells whether the keyboard was
    // already up for an earlier one.
    bool wasUp = keyboard.isVisible();
    keyboard.inputDidBecomeFirstResponder(input);
    if (wasUp)
        keyboard.inputDidChangeField(input);
}

// All rectangles go into one path that is filled once, so places where they overlap do not turn
// darker. The fixed opacity of 0.25 replaces the tint's own alpha, and the source colour stays set
// on `cr` afterwards.
void drawTextSelection(cairo_t* cr, const TextEditing& editing, const TextRange& selection,
    const Point& origin, double width, const Color& tint)
{
    cairo_set_source_rgba(cr, tint.red(), tint.green(), tint.blue(), 0.25);
    for (const Rect& r : editing.selectionRects(selection, width))
        cairo_rectangle(cr, origin.x + r.x(), origin.y + r.y(), r.width(), r.height());
    cairo_fill(cr);
}

void drawTextCaret(cairo_t* cr, const Rect& caret, const Color& tint)
{
    cairo_set_source_rgba(cr, tint.red(), tint.green(), tint.blue(), tint.alpha());
    cairo_rectangle(cr, caret.x(), caret.y(), caret.width(), caret.height());
    cairo_fill(cr);
}

// The layout is created once and refilled by layoutFor. This object holds the reference that the
// destructor gives back, which is why the class cannot be copied.
TextEditing::TextEditing()
    : m_layout(pango_layout_new(Font::pangoContext()))
{
}

TextEditing::~TextEditing()
{
    g_object_unref(m_layout);
}

std::string TextEditing::text() const
{
    return utf8FromUTF16(m_text);
}

void TextEditing::setText(const std::string& text)
{
    m_text = utf16FromUTF8(text);
    m_selection = { m_text.size(), 0 };
    m_anchor = m_text.size();
    m_valid = false;
}

std::string TextEditing::textInRange(const TextRange& range) const
{
    TextRange r = clamped(range);
    return utf8FromUTF16(m_text.substr(r.location, r.length));
}

// Works for ranges far outside the text. In "a😀b", which has four units, {2, 1} starts on the
// second half of the emoji and becomes {1, 2}, while {0, 2} ends there and becomes {0, 3}.
TextRange TextEditing::clamped(const TextRange& range) const
{
    size_t start = std::min(range.location, m_text.size());
    // The length is limited before it is added, so a huge one cannot wrap around. With five units,
    // location 2 and the largest size_t, the sum is 7 and the end becomes 5.
    size_t end = std::min(start + std::min(range.length, m_text.size()), m_text.size());
    // Never between the two halves of a character.
    if (start > 0 && start < m_text.size() && isLowSurrogate(m_text[start])
        && isHighSurrogate(m_text[start - 1]))
        --start;
    if (end > 0 && end < m_text.size() && isLowSurrogate(m_text[end]) && isHighSurrogate(m_text[end - 1]))
        ++end;
    return { start, end - start };
}

// Leaves the layout valid, because the selection is not part of it. The anchor is reset here, so
// code that must keep it has to set m_selection directly, as moveCaret does.
void TextEditing::setSelectedRange(const TextRange& range)
{
    m_selection = clamped(range);
    m_anchor = m_selection.location;
}

void TextEditing::selectAll()
{
    m_selection = { 0, m_text.size() };
    m_anchor = 0;
}

// The range is clamped against the old text before anything changes. Replacing {1, 3} of "hello"
// with "ey" gives "heyo" and puts the caret at 3, counted in UTF-16 units of the inserted text
// rather than its UTF-8 bytes.
void TextEditing::replace(const TextRange& range, const std::string& replacement)
{
    TextRange r = clamped(range);
    std::u16string inserted = utf16FromUTF8(replacement);
    m_text.replace(r.location, r.length, inserted);
    m_selection = { r.location + inserted.size(), 0 };
    m_anchor = m_selection.location;
    m_valid = false;
}

// Steps back by one code point, so a combining accent is a step of its own. The offset must not
// exceed the text's length, because the unit before it is read without a further check.
size_t TextEditing::previousOffset(size_t offset) const
{
    if (offset == 0)
        return 0;
    --offset;
    if (offset > 0 && isLowSurrogate(m_text[offset]) && isHighSurrogate(m_text[offset - 1]))
        --offset;
    return offset;
}

size_t TextEditing::nextOffset(size_t offset) const
{
    if (offset >= m_text.size())
        return m_text.size();
    ++offset;
    if (offset < m_text.size() && isLowSurrogate(m_text[offset]) && isHighSurrogate(m_text[offset - 1]))
        ++offset;
    return offset;
}

// Only names the range; passing it to replace with an empty string deletes it. After "a😀" the
// caret stands at 3, and the result {1, 2} covers both halves of the emoji.
TextRange TextEditing::rangeForDeleteBackward() const
{
    if (m_selection.length)
        return m_selection;
    size_t start = previousOffset(m_selection.location);
    return { start, m_selection.location - start };
}

// Finds a target offset, then either puts the caret there or stretches the selection from the
// anchor to it. Left and Right count characters, while the line movements go through caretRect and
// offsetAtPoint and therefore depend on `width`, which must be the one the text is shown at.
void TextEditing::moveCaret(CaretDirection direction, bool extend, double width)
{
    size_t start = m_selection.location, end = m_selection.end();
    // The end that moves: the one away from the anchor.
    size_t moving = extend ? (m_anchor == start ? end : start) : 0;
    size_t target = 0;
    auto lineMove = [&](size_t from, int lines) {
        Rect caret = caretRect(from, width);
        double y = caret.midY() + lines * std::max(caret.height(), 1.0);
        if (y < 0)
            return size_t(0);
        if (y > layoutSize(width).height)
            return m_text.size();
        return offsetAtPoint({ caret.x(), y }, width);
    };
    // A point far to the side of the caret's line makes the hit test settle on that line's edge.
    auto lineEdge = [&](size_t from, bool toEnd) {
        Rect caret = caretRect(from, width);
        return offsetAtPoint({ toEnd ? 1e6 : -1e6, caret.midY() }, width);
    };
    if (!extend) {
        // With a selection, Left and Right stop at its edge and take no further step: {2, 3}
        // collapses to 2 or to 5. Up and LineStart work from its start, Down and LineEnd from its
        // end.
        switch (direction) {
        case CaretDirection::Left:
            target = m_selection.length ? start : previousOffset(start);
            break;
        case CaretDirection::Right:
            target = m_selection.length ? end : nextOffset(end);
            break;
        case CaretDirection::Up:
            target = lineMove(start, -1);
            break;
        case CaretDirection::Down:
            target = lineMove(end, 1);
            break;
        case CaretDirection::LineStart:
            target = lineEdge(start, false);
            break;
        case CaretDirection::LineEnd:
            target = lineEdge(end, true);
            break;
        }
        setSelectedRange({ target, 0 });
        return;
    }
    switch (direction) {
    case CaretDirection::Left:
        target = previousOffset(moving);
        break;
    case CaretDirection::Right:
        target = nextOffset(moving);
        break;
    case CaretDirection::Up:
        target = lineMove(moving, -1);
        break;
    case CaretDirection::Down:
        target = lineMove(moving, 1);
        break;
    case CaretDirection::LineStart:
        target = lineEdge(moving, false);
        break;
    case CaretDirection::LineEnd:
        target = lineEdge(moving, true);
        break;
    }
    size_t anchor = m_anchor;
    // Set directly, since setSelectedRange would move the anchor to the start. With the anchor at
    // 5, Left from the caret gives {4, 1}, and the next Left still moves the start, to {3, 2}. A
    // target beyond the anchor simply swaps the sides.
    m_selection
        = target < anchor ? TextRange { target, anchor - target } : TextRange { anchor, target - anchor };
    m_anchor = anchor;
}

void TextEditing::setFont(std::shared_ptr<Font> font)
{
    m_font = std::move(font);
    m_valid = false;
}

void TextEditing::setAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    m_valid = false;
}

void TextEditing::setSecure(bool secure)
{
    m_secure = secure;
    m_valid = false;
}

void TextEditing::setLineSpacing(double spacing)
{
    m_lineSpacing = std::max(0.0, spacing);
    m_valid = false;
}

void TextEditing::setStyle(const TextEditingStyle& style)
{
    m_style = style;
    m_valid = false;
}

// Secure text shows one bullet per code point, not per unit, so "a😀b" gives three bullets although
// it has four units.
std::string TextEditing::displayedText() const
{
    if (!m_secure)
        return text();
    std::string bullets;
    for (size_t i = 0; i < m_text.size(); i = nextOffset(i))
        bullets += editingBullet;
    return bullets;
}

// Returns the shared layout, rebuilt when it is stale or was made for another width. A later call
// with a different width changes the same object, so callers must finish with one width before
// asking for the next. Every setter that affects the result has to clear m_valid.
PangoLayout* TextEditing::layoutFor(double width) const
{
    bool wraps = width > 0;
    // All widths of 0 or less become -1, Pango's value for no wrapping, and so share one cached
    // layout.
    double wanted = wraps ? width : -1;
    if (m_valid && m_layoutWidth == wanted)
        return m_layout;
    std::string shown = displayedText();
    pango_layout_set_text(m_layout, shown.data(), static_cast<int>(shown.size()));
    std::shared_ptr<Font> font = m_font ? m_font : Font::systemFont(17);
    pango_layout_set_font_description(m_layout, font->pangoDescription());
    pango_layout_set_spacing(m_layout, editingUnits(m_lineSpacing));
    pango_layout_set_width(m_layout, wraps ? editingUnits(width) : -1);
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_single_paragraph_mode(m_layout, FALSE);
    PangoAlignment alignment = PANGO_ALIGN_LEFT;
    if (m_alignment == TextAlignment::center)
        alignment = PANGO_ALIGN_CENTER;
    else if (m_alignment == TextAlignment::right)
        alignment = PANGO_ALIGN_RIGHT;
    pango_layout_set_alignment(m_layout, alignment);
    pango_layout_set_justify(m_layout, m_alignment == TextAlignment::justified && wraps);
    // A layout without a width has no lines to indent: the one-line field moves its text itself.
    pango_layout_set_indent(m_layout, wraps ? editingUnits(m_style.firstLineHeadIndent) : 0);
    // The base direction lives on the context rather than the layout, so the layout must be told
    // that its context changed. For Natural, automatic direction lets the text itself decide.
    PangoContext* context = pango_layout_get_context(m_layout);
    bool natural = m_style.direction == TextEditingStyle::Direction::Natural;
    pango_context_set_base_dir(context,
        m_style.direction == TextEditingStyle::Direction::RightToLeft ? PANGO_DIRECTION_RTL
                                                                      : PANGO_DIRECTION_LTR);
    pango_layout_set_auto_dir(m_layout, natural);
    pango_layout_context_changed(m_layout);
    // New attributes cover the whole text unless given a range. Hyphens are switched off so that
    // breaking inside a word does not draw a character the text lacks.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    if (m_style.kern != 0 && std::isfinite(m_style.kern))
        pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(editingUnits(m_style.kern)));
    if (m_style.underline)
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (m_style.strikethrough)
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    // The layout takes its own reference to the list, so the one held here is released.
    pango_layout_set_attributes(m_layout, attributes);
    pango_attr_list_unref(attributes);
    m_valid = true;
    m_layoutWidth = wanted;
    return m_layout;
}

// Byte position in the displayed text of a UTF-16 offset. In "a😀b" offset 3 is byte 5, or byte 6
// in secure entry with two bullets before it. The offset should lie between characters: a prefix
// cut inside a pair ends in U+FFFD, which counts three bytes instead of four.
int TextEditing::layoutIndex(size_t offset) const
{
    offset = std::min(offset, m_text.size());
    if (m_secure) {
        size_t characters = 0;
        for (size_t i = 0; i < offset; i = nextOffset(i))
            ++characters;
        return static_cast<int>(characters * editingBulletBytes);
    }
    return static_cast<int>(utf8FromUTF16(m_text.substr(0, offset)).size());
}

// The inverse of layoutIndex, adding up whole characters while they fit. In "a😀b" byte 5 gives
// offset 3, and byte 3, inside the emoji, gives its start at 1. A negative index counts as 0.
size_t TextEditing::offsetOfLayoutIndex(int index) const
{
    size_t bytes = 0, offset = 0;
    while (offset < m_text.size()) {
        size_t next = nextOffset(offset);
        size_t characterBytes
            = m_secure ? editingBulletBytes : utf8FromUTF16(m_text.substr(offset, next - offset)).size();
        if (bytes + characterBytes > static_cast<size_t>(std::max(index, 0)))
            break;
        bytes += characterBytes;
        offset = next;
    }
    return offset;
}

Size TextEditing::layoutSize(double width) const
{
    PangoLayout* layout = layoutFor(width);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return { editingPoints(logical.width), std::max(editingPoints(logical.height), lineHeight()) };
}

int TextEditing::lineCount(double width) const
{
    return pango_layout_get_line_count(layoutFor(width));
}

double TextEditing::lineHeight() const
{
    std::shared_ptr<Font> font = m_font ? m_font : Font::systemFont(17);
    return font->lineHeight();
}

// Uses Pango's strong cursor, the place for text in the layout's base direction. Pango reports no
// width for it, so caretWidth is put in.
Rect TextEditing::caretRect(size_t offset, double width) const
{
    PangoLayout* layout = layoutFor(width);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, layoutIndex(offset), &strong, nullptr);
    Rect caret = editingRect(strong);
    if (caret.height() <= 0)
        caret.size.height = lineHeight();
    // A caret at the right edge stays inside the text's width.
    return { caret.x(), caret.y(), caretWidth, caret.height() };
}

// Goes line by line, cutting the selected bytes to the line's own. One line can yield several
// rectangles, because a continuous range of mixed left-to-right and right-to-left text may lie in
// separate pieces.
std::vector<Rect> TextEditing::selectionRects(const TextRange& range, double width) const
{
    std::vector<Rect> rects;
    TextRange r = clamped(range);
    if (!r.length)
        return rects;
    PangoLayout* layout = layoutFor(width);
    int start = layoutIndex(r.location), end = layoutIndex(r.end());
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        int lineStart = line->start_index, lineEnd = line->start_index + line->length;
        int from = std::max(start, lineStart), to = std::min(end, lineEnd);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        // A selected line break shows as a little room at the end of its line.
        bool selectsBreak = end > lineEnd && start <= lineEnd;
        // A break gets its 4-point mark only where no text of the line is selected. In "a\n\nb"
        // the range {1, 2} marks the end of the first line and the empty second one, and nothing
        // on the third.
        if (from < to || selectsBreak) {
            int* ranges = nullptr;
            int count = 0;
            pango_layout_line_get_x_ranges(line, from, std::max(from, to), &ranges, &count);
            for (int i = 0; i < count; ++i) {
                double x = editingPoints(ranges[2 * i]);
                double w = editingPoints(ranges[2 * i + 1] - ranges[2 * i]);
                if (w > 0)
                    rects.push_back({ x, editingPoints(logical.y), w, editingPoints(logical.height) });
            }
            if (selectsBreak && from >= to)
                rects.push_back({ editingPoints(logical.x + logical.width), editingPoints(logical.y), 4,
                    editingPoints(logical.height) });
            g_free(ranges);
        }
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return rects;
}

size_t TextEditing::offsetAtPoint(const Point& point, double width) const
{
    PangoLayout* layout = layoutFor(width);
    int index = 0, trailing = 0;
    Size size = layoutSize(width);
    // Points above or below the text count as its first or last line; the 0.01 keeps the position
    // just inside the bottom edge.
    double y = std::clamp(point.y, 0.0, std::max(0.0, size.height - 0.01));
    pango_layout_xy_to_index(layout, editingUnits(point.x), editingUnits(y), &index, &trailing);
    size_t offset = offsetOfLayoutIndex(index);
    // Pango names the character that was hit and how many characters lead to its far edge. A hit
    // on the right half of "a" in "ab" gives index 0 and trailing 1, so the caret goes to offset
    // 1.
    for (int i = 0; i < trailing; ++i)
        offset = nextOffset(offset);
    return offset;
}

void TextEditing::draw(cairo_t* cr, const Point& origin, double width, const Color& color) const
{
    if (!cr || m_text.empty())
        return;
    PangoLayout* layout = layoutFor(width);
    if (m_style.shadow)
        drawShadow(cr, layout, origin, color);
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Paints the shadow before draw paints the text over it. A missing, negative or non-finite blur
// gives a plain shifted copy, while an offset that is not finite gives no shadow.
void TextEditing::drawShadow(
    cairo_t* cr, PangoLayout* layout, const Point& origin, const Color& textColor) const
{
    const auto& shadow = *m_style.shadow;
    Color color = shadow.color.value_or(textColor);
    Point at { origin.x + shadow.offset.width, origin.y + shadow.offset.height };
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    double blur = shadow.blurRadius;
    if (!(blur > 0) || !std::isfinite(blur)) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        cairo_move_to(cr, at.x, at.y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        return;
    }
    // The text's coverage drawn into a mask with room for the blur, blurred (a Gaussian of half
    // the radius), then painted in the shadow's colour.
    double dx = 1, dy = 0;
    // Pixels per point at the current transform, so that the mask is as sharp as the target: at
    // scale 2, 100 points get 200 pixels. The fallback of 1 avoids a division by zero further
    // down.
    cairo_user_to_device_distance(cr, &dx, &dy);
    double scale = std::hypot(dx, dy) > 0 ? std::hypot(dx, dy) : 1;
    PangoRectangle ink {}, logical {};
    pango_layout_get_extents(layout, &ink, &logical);
    // Takes in both boxes, because glyphs can reach outside their logical one and would be cut off
    // in the mask.
    double left = std::min(ink.x, logical.x) / double(PANGO_SCALE);
    double top = std::min(ink.y, logical.y) / double(PANGO_SCALE);
    double right = std::max(ink.x + ink.width, logical.x + logical.width) / double(PANGO_SCALE);
    double bottom = std::max(ink.y + ink.height, logical.y + logical.height) / double(PANGO_SCALE);
    // The Gaussian's deviation is half the blur, so this margin is three deviations: a blur of 4
    // leaves 6 points on each side for it to fade out.
    double margin = std::ceil(blur * 1.5);
    double areaWidth = right - left + margin * 2;
    double areaHeight = bottom - top + margin * 2;
    double pixelWidth = std::ceil(areaWidth * scale);
    double pixelHeight = std::ceil(areaHeight * scale);
    // Checked before the casts to int. Too large a mask means that only the shadow is left out;
    // draw still shows the text.
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || pixelWidth > base::limits::maxSurfaceSide
        || pixelHeight > base::limits::maxSurfaceSide)
        return;
    SurfacePtr mask(cairo_image_surface_create(
        CAIRO_FORMAT_A8, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight)));
    {
        // The context ends with this block, before the pixels are changed directly. Flushing
        // before the blur and marking the surface dirty after it keep cairo's view of the pixels
        // current.
        CairoPtr maskContext(cairo_create(mask.get()));
        cairo_scale(maskContext.get(), scale, scale);
        cairo_set_source_rgba(maskContext.get(), 0, 0, 0, 1);
        cairo_move_to(maskContext.get(), margin - left, margin - top);
        pango_cairo_show_layout(maskContext.get(), layout);
    }
    cairo_surface_flush(mask.get());
    Renderer::boxBlur(mask.get(), blur / 2 * scale);
    cairo_surface_mark_dirty(mask.get());
    cairo_save(cr);
    // Undoes the shift made in the mask, where the text's origin sits at margin - left. With left
    // 0, margin 6 and at.x 10, the mask starts at 4 and the text falls on 10 again.
    cairo_translate(cr, at.x + left - margin, at.y + top - margin);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_mask_surface(cr, mask.get(), 0, 0);
    cairo_restore(cr);
}

} // namespace ui
