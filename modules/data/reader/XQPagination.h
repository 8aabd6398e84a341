#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class XQPageMeasurer;

// One page of a book: where it starts in the text and how long it is, in UTF-16 code units.
struct XQPageRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const XQPageRange&) const = default;
};

// Splits a book's text into pages that fit a text area. The text is probed in steps of 100
// characters and a page break is found by bisection, so that a page costs a handful of layout
// measurements rather than one per character. A page fits when its height lies within one line
// of the usable height (text-area height less 5 points); the last page takes everything left.
//
// Pure: it measures through the measurer it is given, on the caller's thread.
class XQPagination {
public:
    // The page table of `text` for a text area `textAreaHeight` points high: empty for an empty
    // text, one page for a text of 100 characters or fewer. Pages are contiguous, in order, and
    // never empty.
    static std::vector<XQPageRange> pageTable(
        std::u16string_view text, double textAreaHeight, XQPageMeasurer& measurer);
};
