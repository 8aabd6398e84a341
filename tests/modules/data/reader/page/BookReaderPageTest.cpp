// The book reader from a real page: kiv.require under the shipped module list's name, a book
// opened, turned to its end, closed and opened again on the same page, the brightness table,
// and a screenshot of the reader.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/reader/XQBookReader.h"
#include "platform/base/Limits.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

std::string book()
{
    std::string text = "第一章\n\n";
    while (text.size() < 5000)
        text += "The reader turns another page of the long book, and the story goes on. "
                "书读百遍，其义自见。\n";
    return text;
}

class BookReaderPageTest : public moduletest::ModulePageFixture {
protected:
    // A loaded page of the widget with the book at fs://books/a.txt; null when it is not there.
    std::shared_ptr<KIVWebView> openPageWithBook()
    {
        auto page = openPage();
        if (!waitForScript(*page, "ready"))
            return nullptr;
        std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        if (!base::FileUtils::createDirectory(folder + "/books")
            || !base::FileUtils::writeAtomically(folder + "/books/a.txt", book()))
            return nullptr;
        return page;
    }
};

TEST_F(BookReaderPageTest, APageReadsTurnsAndReopensABookOnTheSamePage)
{
    auto page = openPageWithBook();
    ASSERT_TRUE(page);

    evaluate(*page,
        "var reader = kiv.require('bookReader'), events = [], answers = {};"
        "function openBook() { reader.open({ filePath: 'fs://books/a.txt', x: 0, y: 0, w: 320, h: 480,"
        "  textStyle: { size: 16 } }, function (ret) { events.push(ret); }); }"
        "openBook(); 0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(events[0])"), R"({"eventType":"show","progress":0})");

    auto module = std::dynamic_pointer_cast<XQBookReader>(page->modules().instance("XQBookReader"));
    ASSERT_TRUE(module && module->pgViewCon());
    auto reader = module->pgViewCon();
    int64_t pages = reader->pageCount();
    ASSERT_GE(pages, 3);
    ASSERT_TRUE(reader->view()->superview()) << "placed in the page's window";
    EXPECT_TRUE(ui::Renderer::writePNG(*reader->view(), std::string(XQ_BINARY_DIR) + "/reader-page.png"));

    ASSERT_TRUE(reader->turnForward());
    ASSERT_TRUE(waitForScript(*page, "events.length == 2"));
    EXPECT_EQ(evaluate(*page, "events[1].eventType"), "page_down");
    EXPECT_FLOAT_EQ(evaluate(*page, "events[1].progress").get<float>(), 100.0f / pages);

    // Forward to the last page, then once more.
    for (int64_t i = 1; i < pages; ++i) {
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !reader->isTurning(); }, 30));
        reader->turnForward();
    }
    ASSERT_TRUE(waitForScript(*page, "events[events.length - 1].eventType == 'page_end'"));
    EXPECT_EQ(reader->currentPageIndex(), pages - 1);
    EXPECT_EQ(evaluate(*page, "events[events.length - 2].eventType"), "page_down");

    evaluate(*page,
        "reader.close(function (ret) { answers.close = ret;"
        "  reader.getProgress({ filePath: 'fs://books/a.txt' }, function (ret) { answers.progress = ret;"
        "    events = []; openBook(); }); }); 0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(answers.close)"), R"({"status":true})");
    float saved = static_cast<float>(pages - 1) / static_cast<float>(pages) * 100.0f;
    EXPECT_FLOAT_EQ(evaluate(*page, "answers.progress.progress").get<float>(), saved);
    EXPECT_EQ(evaluate(*page, "events[0].eventType"), "show");
    EXPECT_FLOAT_EQ(evaluate(*page, "events[0].progress").get<float>(), saved);
    ASSERT_TRUE(module->pgViewCon());
    EXPECT_EQ(module->pgViewCon()->currentPageIndex(), pages - 1) << "reopened on the page it was closed on";

    evaluate(*page,
        "answers.b = [];"
        "reader.setBrightness({ brightness: 150 }, function (ret) { answers.b.push(ret);"
        "  reader.getBrightness({}, function (ret) { answers.b.push(ret);"
        "    reader.brightness({ brightness: -20 }, function (ret) { answers.b.push(ret);"
        "      reader.setBrightness({}, function (ret) { answers.b.push(ret);"
        "        reader.brightness({}, function (ret) { answers.b.push(ret); }); }); }); }); }); 0");
    ASSERT_TRUE(waitForScript(*page, "answers.b.length == 5"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(answers.b)"),
        R"([{"status":true},{"brightness":100,"status":true},{"brightness":1,"status":true},{"status":true},)"
        R"({"brightness":80,"status":true}])");
    EXPECT_NEAR(device::SimulatedDevice::shared().brightness(), 0.8, 1e-9);
}

// Text sizes, progress and brightness a page sends that are not finite or lie far out of range:
// a size that is not a finite number leaves the font, the rest are lengths up to the engine's
// limit and the book is paginated again each time; every brightness call is answered once and
// reads back a finite brightness from 0 to 100 (below 0, or not a number, is 1).
TEST_F(BookReaderPageTest, SizesProgressAndBrightnessOutOfRangeStayFinite)
{
    auto page = openPageWithBook();
    ASSERT_TRUE(page);
    evaluate(*page,
        "var reader = kiv.require('bookReader'), events = [], sizes = [], brightness = {};"
        "var values = [NaN, Infinity, -Infinity, -1, 0, 1e39, 1e300, '1e19', 'NaN', '1e999', 'Infinity'];"
        "reader.open({ filePath: 'fs://books/a.txt', x: 0, y: 0, w: 320, h: 480, textStyle: { size: 16 } },"
        "  function (ret) { events.push(ret); }); 0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1"));
    auto module = std::dynamic_pointer_cast<XQBookReader>(page->modules().instance("XQBookReader"));
    ASSERT_TRUE(module && module->pgViewCon());

    std::vector<float> fontSizes;
    for (size_t i = 0; i < 11; ++i) {
        std::string n = std::to_string(i);
        evaluate(*page,
            "reader.setValue({ textStyle: { size: values[" + n + "] }, progress: values[" + n
                + "] });"
                  "reader.setBrightness({ brightness: values["
                + n
                + "] }, function (ret) {"
                  "  reader.getBrightness({}, function (ret) { (brightness["
                + n + "] = brightness[" + n + "] || []).push(ret.brightness); }); }); 0");
        ASSERT_TRUE(waitForScript(*page, "!!brightness[" + n + "]")) << i;
        auto reader = module->pgViewCon();
        ASSERT_TRUE(reader);
        fontSizes.push_back(reader->fontSize());
        EXPECT_GE(reader->pageCount(), 1) << i;
        EXPECT_GE(reader->currentPageIndex(), 0) << i;
        EXPECT_LT(reader->currentPageIndex(), reader->pageCount()) << i;
    }
    const float most = static_cast<float>(base::limits::maxLength);
    EXPECT_EQ(fontSizes, (std::vector<float> { 16, 16, 16, 0, 0, most, most, most, most, most, most }));
    EXPECT_EQ(
        evaluate(*page,
            "JSON.stringify(values.map(function (v, i) { return brightness[i].length == 1 ? brightness[i][0] "
            ": -1; }))"),
        "[1,1,1,1,0,100,100,100,1,1,1]");
    // Every pagination the sizes started has ended before the reader closes: none outlives the test.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !module->pgViewCon()->isPaginating(); }, 30));
    evaluate(*page, "reader.close(function () {}); 0");
}

} // namespace
