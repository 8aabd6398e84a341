#include "modules/data/reader/XQPagination.h"

#include "modules/data/reader/XQPageMeasurer.h"

namespace {

constexpr int64_t probeStep = 100;

} // namespace

std::vector<XQPageRange> XQPagination::pageTable(
    std::u16string_view text, double textAreaHeight, XQPageMeasurer& measurer)
{
    std::vector<XQPageRange> pages;
    const int64_t length = static_cast<int64_t>(text.size());
    if (length == 0)
        return pages;
    if (length < probeStep) {
        pages.push_back({ 0, length });
        return pages;
    }

    const double usable = textAreaHeight - 5;
    auto heightOf = [&](int64_t from, int64_t to) {
        return measurer.heightOfText(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    };
    const float lineHeight = static_cast<float>(heightOf(0, 1));
    auto fits = [&](double height) { return height >= usable - lineHeight && height <= usable; };
    auto store = [&](int64_t from, int64_t to) {
        // A bisection that found no fitting break at all may end where the page started: such a
        // page would be empty, and the text from `from` simply goes on the next page.
        if (to > from)
            pages.push_back({ from, to - from });
    };

    if (length != probeStep) {
        int64_t start = 0;
        int64_t base = 0;
        do {
            int64_t end = base + probeStep;
            double height = heightOf(start, end);
            if (height < usable - lineHeight) {
                base = end;
            } else if (height <= usable) {
                store(start, end);
                start = end;
                base = end;
            } else {
                int64_t lower = base;
                int64_t upper = end;
                int64_t mid = (lower + upper) / 2;
                int64_t pageBreak;
                while (true) {
                    double midHeight = heightOf(start, mid);
                    if (fits(midHeight)) {
                        pageBreak = mid;
                        break;
                    }
                    if (midHeight > usable)
                        upper = mid;
                    else
                        lower = mid;
                    if (upper - lower <= 1) {
                        pageBreak = lower;
                        break;
                    }
                    mid = (lower + upper) / 2;
                }
                store(start, pageBreak);
                start = pages.empty() ? 0 : pages.back().location + pages.back().length;
                base = mid + probeStep;
            }
        } while (base < length - probeStep);
    }

    int64_t tail = pages.empty() ? 0 : pages.back().location + pages.back().length;
    if (tail != length)
        pages.push_back({ tail, length - tail });
    return pages;
}
