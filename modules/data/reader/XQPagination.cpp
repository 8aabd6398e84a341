/*
 * Cuts a text into pages that fit the height of a text area, counting positions in UTF-16 units
 * even when the text is stored as UTF-8. The paginator lengthens a page probe by probe, measures
 * it each time and bisects the last probe when the page gets too tall. It reads through a text
 * source, which either wraps UTF-16 held whole or decodes UTF-8 into a sliding window as positions
 * are asked for. The scan's state lives in members, so nextPages can be called again and again for
 * one slice of the table at a time.
 */
#include "modules/data/reader/XQPagination.h"

#include "modules/data/reader/XQPageMeasurer.h"
#include "platform/base/Limits.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t probeStep = 100;

// The character at `offset` of valid UTF-8: its code point and its length in bytes. A sequence cut
// short by the end of the text reads as U+FFFD.
struct PaginationCharacter {
    char32_t codePoint;
    int bytes;
};

// The lead byte gives the sequence length; its marker bits are masked off and each following byte
// adds six bits, so E4 BD A0 goes through 4 and 13D to 4F60. A sequence cut short reports only the
// bytes left, so adding them lands exactly on the end of the text. The offset must be that of a
// lead byte inside the text.
PaginationCharacter characterAt(std::string_view text, size_t offset)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(offset);
    int bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (offset + static_cast<size_t>(bytes) > text.size())
        return { 0xFFFD, static_cast<int>(text.size() - offset) };
    char32_t c = bytes == 1 ? lead : bytes == 2 ? (lead & 0x1F) : bytes == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (int i = 1; i < bytes; ++i)
        c = (c << 6) | (byte(offset + static_cast<size_t>(i)) & 0x3F);
    return { c, bytes };
}

void appendUnits(std::u16string& units, char32_t c)
{
    if (c >= 0x10000) {
        // U+1F600 less 0x10000 is F600: its upper bits, 3D, give D83D and its low ten bits, 200,
        // give DE00.
        c -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(c));
    }
}

// The UTF-8 length of the character whose first UTF-16 unit is `unit`, and its units.
int bytesOfCharacter(char16_t unit, int* units)
{
    *units = unit >= 0xD800 && unit <= 0xDBFF ? 2 : 1;
    return *units == 2 ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

// A text held whole as UTF-16.
class WholeUTF16PaginationText : public XQPaginationText {
public:
    explicit WholeUTF16PaginationText(std::u16string_view text)
        : m_text(text)
    {
    }
    int64_t length() const override { return static_cast<int64_t>(m_text.size()); }
    std::u16string_view units(int64_t from, int64_t to) override
    {
        return m_text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }

private:
    std::u16string_view m_text;
};

} // namespace

// The UTF-8 window ----------------------------------------------------------------------------------

XQUTF8PaginationText::XQUTF8PaginationText(std::string_view text, int64_t length)
    : m_text(text)
    , m_length(length >= 0 ? length : unitLength(text))
{
}

int64_t XQUTF8PaginationText::unitLength(std::string_view text)
{
    int64_t length = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // One unit for each byte that does not continue a character; the next line adds a second
        // for four-byte characters, which become surrogate pairs.
        length += (byte & 0xC0) != 0x80;
        length += byte >= 0xF0;
    }
    return length;
}

void XQUTF8PaginationText::extendTo(int64_t position)
{
    while (m_windowStart + static_cast<int64_t>(m_window.size()) < position
        && m_windowEndByte < static_cast<int64_t>(m_text.size())) {
        PaginationCharacter c = characterAt(m_text, static_cast<size_t>(m_windowEndByte));
        appendUnits(m_window, c.codePoint);
        m_windowEndByte += c.bytes;
    }
}

// The returned view points into the window, so it holds only until the window is next extended or
// discarded from.
std::u16string_view XQUTF8PaginationText::units(int64_t from, int64_t to)
{
    extendTo(to);
    // Within what the window holds, whatever is asked.
    auto windowEnd = m_windowStart + static_cast<int64_t>(m_window.size());
    from = std::clamp(from, m_windowStart, windowEnd);
    to = std::clamp(to, from, windowEnd);
    return std::u16string_view(m_window).substr(
        static_cast<size_t>(from - m_windowStart), static_cast<size_t>(to - from));
}

// The window's start and its byte offset advance together by whole characters, so both keep naming
// the same one. With a pair at 10 and 11, discarding before 11 keeps both units. Dropped units
// cannot be read again through the window.
void XQUTF8PaginationText::discardBefore(int64_t position)
{
    extendTo(position);
    size_t dropped = 0;
    while (dropped < m_window.size()) {
        int units = 1;
        int bytes = bytesOfCharacter(m_window[dropped], &units);
        // The character holding `position` stays.
        if (m_windowStart + units > position)
            break;
        m_windowStart += units;
        m_windowStartByte += bytes;
        dropped += static_cast<size_t>(units);
    }
    m_window.erase(0, std::min(dropped, m_window.size()));
}

// The position must not lie before the window. One on the second half of a surrogate pair gives
// the pair's byte offset and a skip of 1; one at or past the window's end gives the byte after its
// last character.
XQUTF8PaginationText::Place XQUTF8PaginationText::placeOf(int64_t position) const
{
    int64_t unit = m_windowStart;
    int64_t byte = m_windowStartByte;
    size_t i = 0;
    while (i < m_window.size()) {
        int units = 1;
        int bytes = bytesOfCharacter(m_window[i], &units);
        if (unit + units > position)
            return { byte, static_cast<int>(position - unit) };
        unit += units;
        byte += bytes;
        i += static_cast<size_t>(units);
    }
    return { byte, 0 };
}

std::u16string XQUTF8PaginationText::unitsAt(std::string_view text, Place place, int64_t count)
{
    std::u16string units;
    if (count <= 0)
        return units;
    // The two extra units are room for a skipped leading half and for a last pair that overshoots
    // the count; the substr below trims both.
    units.reserve(static_cast<size_t>(count) + 2);
    size_t offset = static_cast<size_t>(std::max<int64_t>(place.byteOffset, 0));
    while (offset < text.size() && static_cast<int64_t>(units.size()) < count + place.skip) {
        PaginationCharacter c = characterAt(text, offset);
        appendUnits(units, c.codePoint);
        offset += static_cast<size_t>(c.bytes);
    }
    size_t skip = std::min(static_cast<size_t>(place.skip), units.size());
    return units.substr(skip, static_cast<size_t>(count));
}

// Pagination -----------------------------------------------------------------------------------------

XQPagination::XQPagination(XQPaginationText& text, double textAreaHeight, XQPageMeasurer& measurer)
    : m_text(text)
    , m_measurer(measurer)
    , m_length(text.length())
    , m_usable(textAreaHeight - 5)
{
}

double XQPagination::heightOf(int64_t from, int64_t to)
{
    return m_measurer.heightOfText(m_text.units(from, to));
}

void XQPagination::store(int64_t from, int64_t to, std::vector<XQPageRange>& pages)
{
    // A bisection that found no fitting break at all may end where the page started: such a page
    // would be empty, and the text from `from` simply goes on the next page.
    if (to <= from)
        return;
    pages.push_back({ from, to - from });
    // Moves only when a page is stored, so each page starts where the one before it ended.
    m_end = to;
}

std::vector<XQPageRange> XQPagination::nextPages(size_t maxPages)
{
    std::vector<XQPageRange> pages;
    if (m_finished)
        return pages;
    if (!m_started) {
        m_started = true;
        if (m_length == 0) {
            m_finished = true;
            return pages;
        }
        if (m_length < probeStep) {
            store(0, m_length, pages);
            m_finished = true;
            return pages;
        }
        // The height of the first unit stands for a line and is the slack step allows when it
        // judges a page full.
        m_lineHeight = static_cast<float>(heightOf(0, 1));
        m_probing = m_length != probeStep;
    }
    while (m_probing && pages.size() < maxPages) {
        step(pages);
        // A probe reaches probeStep past the base, so stopping here keeps each one short of the
        // text's end.
        if (m_base >= m_length - probeStep)
            m_probing = false;
    }
    // If the slice is already full, the tail waits for the next call and the run is not finished
    // yet.
    if (!m_probing && pages.size() < maxPages) {
        // The tail is one page whatever its height.
        if (m_end != m_length)
            store(m_end, m_length, pages);
        m_finished = true;
    }
    return pages;
}

// Makes one probe and adds at most one page, which lets nextPages stop exactly at its limit. With
// 600 usable and lines of 20, a height of 580 to 600 ends the page, less moves the base on for a
// longer probe, and more starts the bisection.
void XQPagination::step(std::vector<XQPageRange>& pages)
{
    auto fits = [&](double height) { return height >= m_usable - m_lineHeight && height <= m_usable; };
    int64_t end = m_base + probeStep;
    double height = heightOf(m_start, end);
    if (height < m_usable - m_lineHeight) {
        if (end - m_start >= base::limits::maxBookPageUnits) {
            // Text too small to ever fill the area: the page ends at the most a page holds.
            int64_t pageEnd = m_start + base::limits::maxBookPageUnits;
            store(m_start, pageEnd, pages);
            m_start = pageEnd;
            m_base = pageEnd;
        } else {
            m_base = end;
        }
    } else if (height <= m_usable) {
        store(m_start, end, pages);
        m_start = end;
        m_base = end;
    } else {
        // Between 400 and 500, 450 is tried first; if too tall it becomes the upper bound and 425
        // is next. The bounds close to one unit apart within seven measurements, and then the
        // lower one is the break.
        int64_t lower = m_base;
        int64_t upper = end;
        int64_t mid = (lower + upper) / 2;
        int64_t pageBreak;
        while (true) {
            double midHeight = heightOf(m_start, mid);
            if (fits(midHeight)) {
                pageBreak = mid;
                break;
            }
            if (midHeight > m_usable)
                upper = mid;
            else
                lower = mid;
            if (upper - lower <= 1) {
                pageBreak = lower;
                break;
            }
            mid = (lower + upper) / 2;
        }
        store(m_start, pageBreak, pages);
        m_start = m_end;
        // The middle is never below the old base, so the base advances even when no page was
        // stored, and the probing loop ends.
        m_base = mid + probeStep;
    }
}

std::vector<XQPageRange> XQPagination::pageTable(
    std::u16string_view text, double textAreaHeight, XQPageMeasurer& measurer)
{
    WholeUTF16PaginationText whole(text);
    XQPagination pagination(whole, textAreaHeight, measurer);
    std::vector<XQPageRange> pages;
    while (!pagination.finished()) {
        auto next = pagination.nextPages(std::numeric_limits<size_t>::max());
        pages.insert(pages.end(), next.begin(), next.end());
    }
    return pages;
}
