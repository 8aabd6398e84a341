// The document previewer from a real page: kiv.require under the shipped module list's name, a
// PDF previewed full screen, its dismissal raising "finish", inline previews, a screenshot of the
// PDF preview, and text files of 1 MB and 20 MB previewed while the page's timer keeps being
// answered.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/document/XQDocReader.h"
#include "modules/data/document/XQTextPreviewView.h"
#include "platform/base/Limits.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/modules/data/document/DocumentFiles.h"
#include "tests/support/ProcessFigures.h"

#include <chrono>
#include <cstdio>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Drives the previewer through scripts in a real page, then looks at the native module behind it
// to see what is on show. Scripts store their answers in `out`, and the tests wait on the run loop
// until an answer or a native state appears, because calls from the page take effect later. The
// first test goes through a full-screen preview, its dismissal and an inline preview. The second
// measures how long the main thread is held and how much memory grows while long text is laid out.
// One preview can be open at a time, so each is closed before the next.
class DocReaderPageTest : public moduletest::ModulePageFixture { };

// A text file of `bytes` bytes: lines of words, some of them long paragraphs.
bool writeLongText(const std::string& path, int64_t bytes)
{
    std::string chunk;
    for (int line = 0; chunk.size() < 64 * 1024; ++line) {
        int words = line % 7 == 0 ? 400 : 12;
        for (int i = 0; i < words; ++i)
            chunk += i % 5 == 0 ? "文档 " : "previewed words ";
        chunk += '\n';
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = true;
    for (int64_t left = bytes; left > 0 && written;) {
        // The last piece is cut to fit, so the file has exactly `bytes` bytes: 1,000,000 is 15
        // whole chunks and 13,390 bytes of another.
        size_t size = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
        written = std::fwrite(chunk.data(), 1, size, file) == size;
        left -= static_cast<int64_t>(size);
    }
    // fclose comes first in the condition so that the file is closed even after a failed write; it
    // also reports an error in flushing buffered data.
    return std::fclose(file) == 0 && written;
}

TEST_F(DocReaderPageTest, APagePreviewsAPDFFullScreenAndInline)
{
    // Full-screen previews are presented over the key window's controllers.
    auto window = std::make_shared<ui::Window>();
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
    ASSERT_TRUE(base::FileUtils::createDirectory(folder + "/docs"));
    ASSERT_TRUE(documenttest::writePDF(folder + "/docs/report.pdf"));

    evaluate(*page,
        "var doc = kiv.require('docReader'), out = { events: [], opens: [] };"
        "doc.addEventListener({}, function (ret) { out.events.push(ret); });"
        "doc.open({ path: 'fs://docs/report.pdf' }, function (ret, err) { out.opens.push([ret, err]); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.opens.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.opens[0][0])"), R"({"status":true})");

    // The page asks for 'docReader' while the native side looks the instance up by class name. It
    // exists by now because the page has already called it.
    auto module = std::dynamic_pointer_cast<XQDocReader>(page->modules().instance("XQDocReader"));
    ASSERT_TRUE(module && module->qlpreVC());
    auto previewer = module->qlpreVC();
    // The answer to the script is no proof that the controller is presented yet, so the run loop
    // turns until it is, for at most 30 seconds.
    ASSERT_TRUE(
        base::RunLoop::main().runUntil([&] { return root->presentedViewController() == previewer; }, 30));
    EXPECT_TRUE(
        ui::Renderer::writePNG(*previewer->view(), std::string(XQ_BINARY_DIR) + "/document-preview.png"));

    // The user closes it (what its Done button does).
    previewer->done();
    ASSERT_TRUE(waitForScript(*page, "out.events.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.events[0])"), R"({"eventType":"finish"})");
    EXPECT_FALSE(module->qlpreVC());

    // Both opens are sent in one script, so the second meets the first one's preview. The one
    // entry that arrives is 'second' with code -1; the first open adds nothing to this list.
    evaluate(*page,
        "out.inline = [];"
        "doc.openDocView({ path: 'fs://docs/report.pdf', rect: { x: 0, y: 64, w: 320, h: 400 } },"
        "  function (ret, err) { out.inline.push(['first', ret, err]); });"
        "doc.openDocView({ path: 'fs://docs/report.pdf' }, function (ret, err) {"
        "  out.inline.push(['second', ret, err]); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.inline.length == 1"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.inline[0])"), R"(["second",{"status":false},{"code":-1}])");
    ASSERT_TRUE(module->qlpreVC());
    // Holding the view keeps it alive after the module lets go of the previewer, so its superview
    // can still be checked once closed.
    auto inlineView = module->qlpreVC()->view();
    EXPECT_EQ(inlineView->frame(), ui::Rect(0, 64, 320, 400));
    EXPECT_TRUE(inlineView->superview());
    EXPECT_TRUE(ui::Renderer::writePNG(*inlineView, std::string(XQ_BINARY_DIR) + "/document-inline.png"));

    evaluate(*page, "doc.closeDocView(); 0");
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !module->qlpreVC(); }, 30));
    EXPECT_FALSE(inlineView->superview());
    EXPECT_EQ(evaluate(*page, "out.events.length"), 1) << "closing inline raises nothing";
}

// Text files of 1 MB and 20 MB previewed inline: read off the main thread and laid out a few
// blocks at a time, the page's timer answered all along; the 20 MB file shows its first
// base::limits::maxPreviewTextBytes and a note saying so.
TEST_F(DocReaderPageTest, LongTextFilesArePreviewedWhileThePageKeepsAnswering)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
    ASSERT_TRUE(base::FileUtils::createDirectory(folder + "/docs"));
    ASSERT_TRUE(writeLongText(folder + "/docs/one.txt", 1'000'000));
    ASSERT_TRUE(writeLongText(folder + "/docs/twenty.txt", 20'000'000));

    // Each tick is a call answered through the main thread: the longest wait between two answers
    // is the longest the main thread was held.
    evaluate(*page,
        "var doc = kiv.require('docReader'), ticking = kiv.require('bookReader'), out = { opens: [] };"
        "var gap = 0, lastTick = 0, ticks = 0;"
        "var ticker = setInterval(function () { ticking.getBrightness({}, function () {"
        "  var now = Date.now(); if (lastTick) gap = Math.max(gap, now - lastTick); lastTick = now; ++ticks;"
        "}); }, 20); 0");
    // The ticker has to be running before a file is opened; otherwise a gap of 0 could simply mean
    // that nothing was measured.
    ASSERT_TRUE(waitForScript(*page, "ticks > 3"));
    // This may be null, since the page has not called a method of docReader yet. The lookup is
    // repeated in the loop after the first openDocView.
    auto module = std::dynamic_pointer_cast<XQDocReader>(page->modules().instance("XQDocReader"));

    for (auto [name, truncated] : { std::pair { "one.txt", false }, { "twenty.txt", true } }) {
        int64_t residentBefore = xqtest::residentBytes();
        // Keeps the highest value seen, sampled each time the wait below checks its condition. A
        // peak between two checks is missed.
        int64_t residentMost = residentBefore;
        // Resetting `gap` and `lastTick` in the same script as the open limits the measurement to
        // this file. With lastTick at 0, the first answer only records its time and the second
        // gives the first gap.
        evaluate(*page,
            std::string("gap = 0; lastTick = 0; doc.openDocView({ path: 'fs://docs/") + name
                + "', rect: { x: 0, y: 0, w: 320, h: 480 } }, function (ret, err) { out.opens.push([ret, "
                  "err]); }); 0");
        if (!module)
            module = std::dynamic_pointer_cast<XQDocReader>(page->modules().instance("XQDocReader"));
        ASSERT_TRUE(xqtest::waitFor([&] { return module && module->qlpreVC(); })) << name;
        auto started = std::chrono::steady_clock::now();
        // The cast gives null if the previewer chose a view for another kind of document, and the
        // assertion then stops the test before it is used.
        auto text = std::dynamic_pointer_cast<XQTextPreviewView>(module->qlpreVC()->contentView());
        ASSERT_TRUE(text) << name;
        ASSERT_TRUE(xqtest::waitFor([&] {
            residentMost = std::max(residentMost, xqtest::residentBytes());
            return text->isLaidOut();
        })) << name;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A hold shows up in `gap` only when the next answer arrives. Waiting for further answers,
        // from 40 to at least 44 for instance, brings in one that lasted until the end of the
        // layout.
        int64_t ticksBefore = evaluate(*page, "ticks").get<int64_t>();
        ASSERT_TRUE(waitForScript(*page, "ticks > " + std::to_string(ticksBefore + 3)));

        EXPECT_GT(text->blockCount(), 100u) << name;
        EXPECT_EQ(text->isTruncated(), truncated) << name;
        EXPECT_EQ(text->note().empty(), !truncated) << name;
        if (truncated) {
            // Sizes in the note count 1,048,576 bytes to the MB: 20,000,000 bytes are 19.07, shown
            // as 19.1.
            EXPECT_EQ(text->note(), "The first 1.0 MB of this 19.1 MB file is shown.");
        }
        EXPECT_GT(text->laidOutHeight(), 10000) << name;
        EXPECT_EQ(evaluate(*page, "out.opens.length"), 0) << "an inline preview that opens answers nothing";
        int64_t gap = evaluate(*page, "gap").get<int64_t>();
        // The ticker fires every 20 ms, so gaps are normally small; a full second between two
        // answers means that layout or reading blocked the main thread.
        EXPECT_LT(gap, 1000) << name << ": the main thread was held " << gap << " ms";
        int64_t grown = residentMost - residentBefore;
        EXPECT_LT(grown, int64_t(200) * 1024 * 1024)
            << name << ": resident memory grew by " << grown / (1024 * 1024) << " MiB";
        std::printf("%s previewed: laid out in %.2f s, longest wait of the page's timer %lld ms, resident "
                    "memory +%lld MiB\n",
            name, seconds, static_cast<long long>(gap), static_cast<long long>(grown / (1024 * 1024)));

        evaluate(*page, "doc.closeDocView(); 0");
        // The next file's open would be refused with code -1 while this preview is still there, so
        // the loop waits for the close to reach the module.
        ASSERT_TRUE(xqtest::waitFor([&] { return !module->qlpreVC(); }));
    }
    evaluate(*page, "clearInterval(ticker); 0");
}

} // namespace
