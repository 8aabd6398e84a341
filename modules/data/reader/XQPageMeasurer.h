#pragma once

#include <string_view>

// How tall a piece of a book's text is once laid out at the reader's page width. The paginator
// asks one measurer for every probe of one run, all on the run's own thread.
class XQPageMeasurer {
public:
    virtual ~XQPageMeasurer() = default;
    // The height in points of `text` (UTF-16 code units) wrapped at the measurer's width, with
    // no limit on the height.
    virtual double heightOfText(std::u16string_view text) = 0;
};
