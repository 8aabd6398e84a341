// The book reader's pagination against measurers whose heights are known exactly (the probe
// and bisection rules, short and empty texts) and against the toolkit's Pango text.

#include "modules/data/reader/XQBookText.h"
#include "modules/data/reader/XQPageMeasurer.h"
#include "modules/data/reader/XQPagination.h"
#include "modules/data/reader/XQPangoPageMeasurer.h"
#include "platform/base/Limits.h"
#include "tests/modules/data/reader/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using readertest::LinesMeasurer;

// Lines of `perLine` characters, each `lineHeight` points.
// A height that grows with the square of the length: no length fits the one-point window of a
// one-point line, so bisection ends on its lower bound.
class SquareMeasurer : public XQPageMeasurer {
public:
    double heightOfText(std::u16string_view text) override
    {
        return static_cast<double>(text.size()) * static_cast<double>(text.size());
    }
};

using Table = std::vector<XQPageRange>;

TEST(PaginationTest, PageTablesFollowTheProbeAndBisectionRules)
{
    struct Case {
        const char* name;
        size_t length;
        std::shared_ptr<XQPageMeasurer> measurer;
        double textAreaHeight;
        Table expected;
    };
    auto lines = std::make_shared<LinesMeasurer>(20, 10);
    auto squares = std::make_shared<SquareMeasurer>();
    const Case cases[] = {
        { "an empty text has no pages", 0, lines, 100, {} },
        { "fewer than 100 characters are one page", 57, lines, 100, { { 0, 57 } } },
        { "99 characters are one page", 99, lines, 100, { { 0, 99 } } },
        { "100 characters are one page", 100, lines, 100, { { 0, 100 } } },
        // Window [95, 105]: every second probe fits exactly; the tail takes the last 200.
        { "pages end on fitting probes", 1000, lines, 110,
            { { 0, 200 }, { 200, 200 }, { 400, 200 }, { 600, 200 }, { 800, 200 } } },
        // Window [85, 95]: a probe of 200 is too tall, bisection finds 175; the next probe ends
        // 200 after the last midpoint.
        { "bisection finds a fitting break", 500, lines, 100, { { 0, 175 }, { 175, 175 }, { 350, 150 } } },
        // Window [94, 95]: nothing fits, bisection ends on its lower bound (9, then 110), and
        // the tail is one page however tall.
        { "bisection ends on its lower bound", 300, squares, 100, { { 0, 9 }, { 9, 101 }, { 110, 190 } } },
    };
    for (const Case& c : cases) {
        std::u16string text(c.length, u'a');
        EXPECT_EQ(XQPagination::pageTable(text, c.textAreaHeight, *c.measurer), c.expected) << c.name;
    }
}

TEST(PaginationTest, PositionsCountUTF16CodeUnits)
{
    // 60 characters outside the basic plane are 120 code units: more than one probe.
    std::string emoji;
    for (int i = 0; i < 60; ++i)
        emoji += "\xF0\x9F\x93\x96";
    std::u16string text = XQBookText::toUTF16(emoji);
    ASSERT_EQ(text.size(), 120u);
    LinesMeasurer lines(20, 10);
    EXPECT_EQ(XQPagination::pageTable(text, 100, lines), (Table { { 0, 120 } }));
    // A break between the halves of a pair shows a replacement character, never bad UTF-8.
    EXPECT_EQ(XQBookText::toUTF8(text.substr(1, 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PaginationTest, PangoPagesFitTheTextAreaOnAThreadOfTheirOwn)
{
    std::string words;
    while (words.size() < 6000)
        words += "The reader turns another page of the long book, and the story goes on. ";
    std::u16string text = XQBookText::toUTF16(words);
    const double width = 300 - 14;
    const double area = 400;
    // Made on the main thread, used on another one, as the reader does.
    auto measurer = std::make_unique<XQPangoPageMeasurer>(width, 14);
    Table pages;
    std::thread([&] { pages = XQPagination::pageTable(text, area, *measurer); }).join();

    ASSERT_GT(pages.size(), 3u);
    int64_t next = 0;
    for (const XQPageRange& page : pages) {
        EXPECT_EQ(page.location, next);
        EXPECT_GT(page.length, 0);
        next = page.location + page.length;
    }
    EXPECT_EQ(next, static_cast<int64_t>(text.size()));
    XQPangoPageMeasurer check(width, 14);
    double lineHeight = check.heightOfText(std::u16string_view(text).substr(0, 1));
    EXPECT_GT(lineHeight, 14);
    EXPECT_LT(lineHeight, 20);
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        double height = check.heightOfText(std::u16string_view(text).substr(
            static_cast<size_t>(pages[i].location), static_cast<size_t>(pages[i].length)));
        EXPECT_LE(height, area - 5) << "page " << i;
        EXPECT_GE(height, area - 5 - lineHeight) << "page " << i;
    }
}

// Text that never fills a page (a font of size 0).
class FlatMeasurer : public XQPageMeasurer {
public:
    double heightOfText(std::u16string_view) override { return 0; }
};

TEST(PaginationTest, ABookReadThroughItsUTF8WindowHasTheSamePagesInSlices)
{
    // Characters of one, two, three and four bytes (the last two UTF-16 units each).
    std::string utf8;
    while (utf8.size() < 20000)
        utf8 += "a\xC3\xA9\xE4\xB9\xA6\xF0\x9F\x93\x96 ";
    std::u16string utf16 = XQBookText::toUTF16(utf8);
    LinesMeasurer lines(20, 10);
    Table whole = XQPagination::pageTable(utf16, 100, lines);
    ASSERT_GT(whole.size(), 10u);

    XQUTF8PaginationText window(utf8);
    EXPECT_EQ(window.length(), static_cast<int64_t>(utf16.size()));
    XQPagination pagination(window, 100, lines);
    Table sliced;
    while (!pagination.finished()) {
        for (const XQPageRange& page : pagination.nextPages(3)) {
            // Each page's text read back from its place in the UTF-8 text.
            auto units = XQUTF8PaginationText::unitsAt(utf8, window.placeOf(page.location), page.length);
            EXPECT_EQ(
                units, utf16.substr(static_cast<size_t>(page.location), static_cast<size_t>(page.length)));
            window.discardBefore(page.location + page.length);
            sliced.push_back(page);
        }
    }
    EXPECT_EQ(sliced, whole);
}

TEST(PaginationTest, APageHoldsABoundedNumberOfUnitsWhateverItsFont)
{
    const int64_t most = base::limits::maxBookPageUnits;
    std::u16string text(static_cast<size_t>(most * 3 + 500), u'a');
    FlatMeasurer flat;
    Table pages = XQPagination::pageTable(text, 100, flat);
    ASSERT_EQ(pages.size(), 4u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i], (XQPageRange { static_cast<int64_t>(i) * most, most }));
    EXPECT_EQ(pages[3], (XQPageRange { most * 3, 500 }));
}

} // namespace
