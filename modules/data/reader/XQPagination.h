#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XQPageMeasurer;

// One page of a book: where it starts in the text and how long it is, in UTF-16 code units.
struct XQPageRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const XQPageRange&) const = default;
};

// The text a pagination reads: UTF-16 code units by position. A pagination only moves forward:
// once a page is stored, nothing before its end is asked for again.
class XQPaginationText {
public:
    virtual ~XQPaginationText() = default;
    // The text's length in UTF-16 code units.
    virtual int64_t length() const = 0;
    // The units from `from` to `to` (to <= length()); valid until the next call.
    virtual std::u16string_view units(int64_t from, int64_t to) = 0;
    // Nothing before `position` is asked for again.
    virtual void discardBefore(int64_t /*position*/) { }
};

// A book's UTF-8 text read as UTF-16 code units through a window that follows the pagination:
// only the units of the page being measured are held, whatever the book's length.
class XQUTF8PaginationText : public XQPaginationText {
public:
    // `text` must be valid UTF-8 and outlive this; its UTF-16 length is counted unless given.
    explicit XQUTF8PaginationText(std::string_view text, int64_t length = -1);
    int64_t length() const override { return m_length; }
    std::u16string_view units(int64_t from, int64_t to) override;
    void discardBefore(int64_t position) override;
    // Where unit `position` (at or after the window's start) lies in the UTF-8 text: the byte
    // offset of its character, and 1 when it is the second half of a surrogate pair.
    struct Place {
        int64_t byteOffset = 0;
        int skip = 0;
    };
    Place placeOf(int64_t position) const;

    // The UTF-16 length of valid UTF-8.
    static int64_t unitLength(std::string_view text);
    // `count` UTF-16 units of `text` from a place on.
    static std::u16string unitsAt(std::string_view text, Place place, int64_t count);

private:
    void extendTo(int64_t position);

    std::string_view m_text;
    int64_t m_length = 0;
    std::u16string m_window;
    int64_t m_windowStart = 0; // unit position of m_window[0], a character's first unit
    int64_t m_windowStartByte = 0;
    int64_t m_windowEndByte = 0; // byte offset after the window's last character
};

// Splits a book's text into pages that fit a text area. The text is probed in steps of 100
// characters and a page break is found by bisection, so that a page costs a handful of layout
// measurements rather than one per character. A page fits when its height lies within one line
// of the usable height (text-area height less 5 points); the last page takes everything left. A
// page holds at most base::limits::maxBookPageUnits units, however small its text.
//
// It measures through the measurer it is given, on the caller's thread, and can be run a few
// pages at a time (nextPages) so that a long book is handed over in slices.
class XQPagination {
public:
    XQPagination(XQPaginationText& text, double textAreaHeight, XQPageMeasurer& measurer);

    // The next pages, at least one and up to `maxPages` (none once finished()).
    std::vector<XQPageRange> nextPages(size_t maxPages);
    bool finished() const { return m_finished; }

    // The page table of `text` for a text area `textAreaHeight` points high: empty for an empty
    // text, one page for a text of 100 characters or fewer. Pages are contiguous, in order, and
    // never empty.
    static std::vector<XQPageRange> pageTable(
        std::u16string_view text, double textAreaHeight, XQPageMeasurer& measurer);

private:
    double heightOf(int64_t from, int64_t to);
    void store(int64_t from, int64_t to, std::vector<XQPageRange>& pages);
    void step(std::vector<XQPageRange>& pages);

    XQPaginationText& m_text;
    XQPageMeasurer& m_measurer;
    const int64_t m_length;
    const double m_usable;
    float m_lineHeight = 0;
    bool m_started = false;
    bool m_probing = false;
    bool m_finished = false;
    int64_t m_start = 0;
    int64_t m_base = 0;
    int64_t m_end = 0; // end of the last stored page
};
