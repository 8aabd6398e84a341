// The book reader from a real page: kiv.require under the shipped module list's name, a book
// opened, turned to its end, closed and opened again on the same page, the brightness table,
// a screenshot of the reader, a book of 100 MB opened while the page's timer keeps being
// answered, and set-value calls answered once each, also when the reader closes first.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/reader/XQBookReader.h"
#include "platform/base/Limits.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/ProcessFigures.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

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

// A script that asks the reader for the brightness every 20 ms and keeps, in `gap`, the longest
// wait in milliseconds between two answers: each answer comes through the main thread, so the gap
// is the longest the main thread was held.
const char* const answeredTicks
    = "var gap = 0, lastTick = 0, ticks = 0;"
      "var ticker = setInterval(function () { reader.getBrightness({}, function () {"
      "  var now = Date.now(); if (lastTick) gap = Math.max(gap, now - lastTick); lastTick = now; ++ticks;"
      "}); }, 20);";

// The count of each callback's answers, by name, and the answers themselves.
const char* const countedAnswers
    = "var answered = {}, answers = {};"
      "function answer(name) { return function (ret, err) { answered[name] = (answered[name] || 0) + 1;"
      "  answers[name] = [ret, err]; }; }";

// A text book of `megabytes` MiB at `path`, written a mebibyte at a time.
bool writeLongBook(const std::string& path, int megabytes)
{
    std::string chunk;
    while (chunk.size() < 1024 * 1024 - 200)
        chunk += "The reader turns another page of the long book, and the story goes on and on. 书读百遍。\n";
    chunk.resize(1024 * 1024, '.');
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = true;
    for (int i = 0; i < megabytes && written; ++i)
        written = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
    return std::fclose(file) == 0 && written;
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

// A book of 100 MB: read and paginated off the main thread, its first page shown while the rest
// is still being paginated, the page's timer answered all along; closing stops the pagination,
// answers the set-value calls still waiting, and leaves the threads as they were.
TEST_F(BookReaderPageTest, AHundredMegabyteBookShowsItsFirstPageAndStopsWhenClosed)
{
    auto page = openPageWithBook();
    ASSERT_TRUE(page);
    std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
    ASSERT_TRUE(writeLongBook(folder + "/books/long.txt", 100));

    // The reader's queues make their threads once: a small book opened and closed first.
    evaluate(*page,
        std::string("var reader = kiv.require('bookReader'), events = [];") + answeredTicks + countedAnswers
            + "reader.open({ filePath: 'fs://books/a.txt', w: 320, h: 480 }, function (ret) { "
              "events.push(ret); });"
              "0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1 && ticks > 3"));
    evaluate(*page, "reader.close({}, answer('warm')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.warm == 1"));
    ASSERT_TRUE(xqtest::waitFor([] { return XQPageViewController::activePaginations() == 0; }));
    size_t threadsBefore = xqtest::threadCount();
    int64_t residentBefore = xqtest::residentBytes();

    int64_t residentMost = residentBefore;
    auto started = std::chrono::steady_clock::now();
    evaluate(*page,
        "events = []; gap = 0; lastTick = 0;"
        "reader.open({ filePath: 'fs://books/long.txt', w: 320, h: 480, progress: 0 },"
        "  function (ret, err) { events.push([ret, err]); }); 0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1"));
    double secondsToShow = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(evaluate(*page, "JSON.stringify(events[0][0])"), R"({"eventType":"show","progress":0})");
    auto module = std::dynamic_pointer_cast<XQBookReader>(page->modules().instance("XQBookReader"));
    ASSERT_TRUE(module && module->pgViewCon());
    auto reader = module->pgViewCon();
    EXPECT_TRUE(reader->isPaginating()) << "shown before the whole book is paginated";
    EXPECT_GE(reader->pageCount(), 1);
    EXPECT_FALSE(reader->textOfPage(0).empty());

    // Pages keep coming while the page is answered; a turn on a page already made works.
    int64_t ticksBefore = evaluate(*page, "ticks").get<int64_t>();
    ASSERT_TRUE(xqtest::waitFor([&] {
        residentMost = std::max(residentMost, xqtest::residentBytes());
        return reader->pageCount() > 200 && evaluate(*page, "ticks").get<int64_t>() > ticksBefore + 10;
    }));
    int64_t pagesMade = reader->pageCount();
    double secondsOpen = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(reader->turnForward());
    ASSERT_TRUE(waitForScript(*page, "events.length == 2"));
    EXPECT_EQ(evaluate(*page, "events[1][0].eventType"), "page_down");
    float progress = evaluate(*page, "events[1][0].progress").get<float>();
    EXPECT_TRUE(std::isfinite(progress) && progress > 0 && progress < 1) << progress;

    // Two set-value calls asking for new pages, then one asking for the book itself again, then
    // the reader closes: each is answered once, the last ones (whose pages never came) with the
    // closing answer.
    evaluate(*page,
        "reader.setValue({ textStyle: { size: 18 } }, answer('first'));"
        "reader.setValue({ textStyle: { size: 20 } }, answer('second'));"
        "reader.setValue({ filePath: 'fs://books/long.txt' }, answer('third'));"
        "reader.close({}, answer('close')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.close == 1 && answered.third == 1"));
    ASSERT_TRUE(waitForScript(*page, "answered.first == 1 && answered.second == 1"));
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify(answers.third)"), R"([{"status":false},{"msg":"阅读器已关闭"}])");
    for (const char* name : { "first", "second" }) {
        std::string answerText
            = evaluate(*page, std::string("JSON.stringify(answers.") + name + ")").get<std::string>();
        EXPECT_TRUE(answerText == R"([{"status":true},null])"
            || answerText == R"([{"status":false},{"msg":"阅读器已关闭"}])")
            << name << ": " << answerText;
    }
    EXPECT_FALSE(module->pgViewCon());

    // The pagination stops, its threads stay as they were, and nothing is answered twice.
    auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(xqtest::waitFor([] { return XQPageViewController::activePaginations() == 0; }, 10));
    double secondsToStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    ticksBefore = evaluate(*page, "ticks").get<int64_t>();
    ASSERT_TRUE(waitForScript(*page, "ticks > " + std::to_string(ticksBefore + 10)));
    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify([answered.warm, answered.first, answered.second, answered.third, "
                  "answered.close])"),
        "[1,1,1,1,1]");
    // The pagination queue's second thread at most, besides the idle threads the shared queues and
    // GLib's pools start on demand and keep for a while (a few, however many pages were made).
    size_t threadsAfter = xqtest::threadCount();
    EXPECT_LE(threadsAfter, threadsBefore + 8) << "threads left behind by the pagination";

    int64_t gap = evaluate(*page, "gap").get<int64_t>();
    EXPECT_LT(gap, 1000) << "the main thread was held " << gap << " ms";
    int64_t grown = residentMost - residentBefore;
    EXPECT_LT(grown, int64_t(300) * 1024 * 1024)
        << "resident memory grew by " << grown / (1024 * 1024) << " MiB";
    std::printf(
        "100 MB book: shown after %.2f s, %lld pages made in %.2f s, longest wait of the page's timer "
        "%lld ms, resident memory +%lld MiB, pagination stopped %.3f s after closing, threads %zu before "
        "and %zu after\n",
        secondsToShow, static_cast<long long>(pagesMade), secondsOpen, static_cast<long long>(gap),
        static_cast<long long>(grown / (1024 * 1024)), secondsToStop, threadsBefore, threadsAfter);
    evaluate(*page, "clearInterval(ticker); 0");
}

// Two set-value calls in a row that both ask for new pages: each is answered once, when pages are
// ready (the second call no longer takes the first one's place).
TEST_F(BookReaderPageTest, EverySetValueCallIsAnsweredOnce)
{
    auto page = openPageWithBook();
    ASSERT_TRUE(page);
    evaluate(*page,
        std::string("var reader = kiv.require('bookReader'), events = [];") + countedAnswers
            + "reader.open({ filePath: 'fs://books/a.txt', w: 320, h: 480 }, function (ret) { "
              "events.push(ret); });"
              "0");
    ASSERT_TRUE(waitForScript(*page, "events.length == 1"));
    evaluate(*page,
        "reader.setValue({ textStyle: { size: 18 } }, answer('first'));"
        "reader.setValue({ textStyle: { size: 20 } }, answer('second'));"
        "reader.setValue({ progress: 50 }, answer('third'));"
        "reader.setValue({ filePath: 'fs://books/missing.txt' }, answer('missing')); 0");
    ASSERT_TRUE(
        waitForScript(*page, "!!(answered.first && answered.second && answered.third && answered.missing)"))
        << evaluate(*page, "JSON.stringify(answered)");
    auto module = std::dynamic_pointer_cast<XQBookReader>(page->modules().instance("XQBookReader"));
    ASSERT_TRUE(module && module->pgViewCon());
    ASSERT_TRUE(xqtest::waitFor([&] { return !module->pgViewCon()->isPaginating(); }));
    evaluate(*page, "reader.getBrightness({}, answer('last')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.last == 1"));
    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify([answered.first, answered.second, answered.third, answered.missing, "
                  "answered.last])"),
        "[1,1,1,1,1]");
    EXPECT_EQ(evaluate(*page, "JSON.stringify([answers.first, answers.second, answers.third])"),
        R"([[{"status":true},null],[{"status":true},null],[{"status":true},null]])");
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify(answers.missing)"), R"([{"status":false},{"msg":"文件读取失败"}])");
    EXPECT_EQ(module->pgViewCon()->fontSize(), 20);
    evaluate(*page, "reader.close(); 0");
}

// A book file past base::limits::maxBookBytes (a sparse file of 2 GiB) opens nothing and the open
// is answered once with the error, without the file being read; a book closed while it is still
// being read is never shown.
TEST_F(BookReaderPageTest, ABookTooLargeIsRefusedAndOneClosedWhileReadIsNeverShown)
{
    auto page = openPageWithBook();
    ASSERT_TRUE(page);
    std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
    std::string huge = folder + "/books/huge.txt";
    FILE* file = std::fopen(huge.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_EQ(::ftruncate(fileno(file), int64_t(2) * 1024 * 1024 * 1024), 0);
    std::fclose(file);
    ASSERT_TRUE(writeLongBook(folder + "/books/long.txt", 20));

    int64_t residentBefore = xqtest::residentBytes();
    evaluate(*page,
        std::string("var reader = kiv.require('bookReader'), events = [];") + countedAnswers
            + "reader.open({ filePath: 'fs://books/huge.txt' }, answer('huge')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.huge == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(answers.huge)"), R"([{"status":false},{"msg":"文件过大"}])");
    EXPECT_LT(xqtest::residentBytes() - residentBefore, int64_t(64) * 1024 * 1024) << "the file was not read";
    auto module = std::dynamic_pointer_cast<XQBookReader>(page->modules().instance("XQBookReader"));
    ASSERT_TRUE(module);
    EXPECT_FALSE(module->pgViewCon());

    // Opened and closed at once: the book read meanwhile is dropped, the close answered.
    evaluate(*page,
        "reader.open({ filePath: 'fs://books/long.txt' }, function (ret) { events.push(ret); });"
        "reader.close({}, answer('close')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.close == 1"));
    ASSERT_TRUE(xqtest::waitFor([&] { return !module->isOpening(); }));
    evaluate(*page, "reader.getBrightness({}, answer('after')); 0");
    ASSERT_TRUE(waitForScript(*page, "answered.after == 1"));
    EXPECT_FALSE(module->pgViewCon());
    EXPECT_EQ(evaluate(*page, "events.length"), 0);
    EXPECT_EQ(evaluate(*page, "JSON.stringify([answered.huge, answered.close])"), "[1,1]");
}

} // namespace
