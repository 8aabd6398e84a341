// The book reader module called as the bridge calls it, from a recording page: opening, events,
// the saved position, bounded positions, confined paths, set-value, brightness.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/reader/XQBookReader.h"
#include "modules/data/reader/XQCoustomViewController.h"
#include "modules/data/reader/XQPageMeasurer.h"
#include "modules/data/reader/XQPageTextView.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/modules/data/reader/ReaderTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using readertest::bookOf;
using readertest::LinesMeasurer;

using moduletest::call;

// A page's position as the reader computes it: index / count x 100 in single precision.
float percent(int64_t index, int64_t count)
{
    // Both numbers are converted before the division, since whole numbers would give 0 for any
    // page but one at the count itself. Single precision matters because the tests compare with
    // ==, and a result computed in double could differ in its last digits.
    return static_cast<float>(index) / static_cast<float>(count) * 100.0f;
}

// Calls the reader by selector as the bridge would and reads what it sends to a recording page.
// open uses callback 7, which also carries the later turn events, while answer and answerLater use
// callback 8 for single replies. Opening has two stages, reading the file and then paginating, and
// both need the main loop to run. Replies are numbered from 1 over the whole test, so the helpers
// note the count before a call to find its reply.
class BookReaderTest : public testing::Test {
protected:
    BookReaderTest()
    {
        // Set before any book is opened, so that pages come from the test measurer and not from
        // real fonts; bookOf(10) then gives exactly ten pages. The factory is shared by all
        // readers, which is why the destructor clears it.
        XQBookReader::setMeasurerFactoryForTesting(
            [](double, float) { return std::make_unique<LinesMeasurer>(); });
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000027");
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_reader = moduletest::makeModule<XQBookReader>("XQBookReader", m_page);
    }
    ~BookReaderTest() override
    {
        // Disposing saves the position and drops the open reader while the page, widget and
        // sandbox still exist.
        if (m_reader)
            m_reader->dispose();
        XQBookReader::setMeasurerFactoryForTesting({});
    }
    // A file of the widget's "fs://" folder.
    std::string writeBook(const std::string& name, const std::string& bytes)
    {
        std::string path = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/" + name;
        EXPECT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(base::FileUtils::writeAtomically(path, bytes));
        return "fs://" + name;
    }
    // Calls open (callback 7) and waits for its pages; the "show" event when one came.
    std::optional<base::Value> open(base::Value param)
    {
        size_t before = m_page->replyCount();
        param["cbId"] = 7;
        // Only w is looked at, so a caller that passes its own width has to pass the height too.
        if (!param.contains("w")) {
            param["w"] = 300;
            param["h"] = 112;
        }
        call(*m_reader, "open:", param);
        // The book is read off the main thread.
        base::RunLoop::main().runUntil([&] { return !m_reader->isOpening(); }, 30);
        // No controller after the reading stage means that the book could not be opened, and there
        // is no pagination to wait for.
        if (!m_reader->pgViewCon())
            return std::nullopt;
        base::RunLoop::main().runUntil([&] { return !m_reader->pgViewCon()->isPaginating(); }, 30);
        // A controller without a reply is possible too: an empty book opens but sends no show
        // event.
        if (m_page->replyCount() == before)
            return std::nullopt;
        return m_page->waitForReply(before + 1)->ret;
    }
    // The answer of a call with callback 8, when it answered at once.
    std::optional<moduletest::Reply> answer(const std::string& selector, base::Value param)
    {
        size_t before = m_page->replyCount();
        param["cbId"] = 8;
        call(*m_reader, selector, std::move(param));
        // The main loop is not run here, so nothing returned means only that the call did not
        // answer before it came back. Tests use that to show that an answer is put off.
        if (m_page->replyCount() == before)
            return std::nullopt;
        return m_page->waitForReply(before + 1);
    }
    // The answer of a call with callback 8, once it came (the main loop running meanwhile).
    std::optional<moduletest::Reply> answerLater(const std::string& selector, base::Value param)
    {
        size_t before = m_page->replyCount();
        param["cbId"] = 8;
        call(*m_reader, selector, std::move(param));
        if (!base::RunLoop::main().runUntil([&] { return m_page->replyCount() > before; }, 30))
            return std::nullopt;
        return m_page->waitForReply(before + 1);
    }
    // Gives the newest reply under whichever callback it came, so it also serves for a late
    // setValue answer.
    std::optional<base::Value> lastEvent()
    {
        size_t count = m_page->replyCount();
        return count ? m_page->waitForReply(count)->ret : std::nullopt;
    }
    void turn(bool forward)
    {
        if (forward)
            m_reader->pgViewCon()->turnForward();
        else
            m_reader->pgViewCon()->turnBackward();
        // Time is moved by hand in these tests, so it is advanced after a turn and before the next
        // one begins.
        m_clock.advance(1);
    }
    // Usable only while a book with a shown page is open, since nothing on the way is checked for
    // null.
    std::string shownText() { return m_reader->pgViewCon()->shownController()->showTextView()->text(); }

    // Declared first and so destroyed last, after the reader that saves its position on the way
    // out.
    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQBookReader> m_reader;
};

TEST_F(BookReaderTest, OpenShowsTheBookAndReportsItsTurns)
{
    ASSERT_TRUE(m_reader);
    std::string book = writeBook("books/a.txt", bookOf(10));
    EXPECT_EQ(open({ { "filePath", book } }), (base::Value { { "eventType", "show" }, { "progress", 0 } }));
    auto reader = m_reader->pgViewCon();
    ASSERT_TRUE(reader);
    // The open call gave none of these, so the style, font size and background are the reader's
    // defaults.
    EXPECT_EQ(reader->transitionStyle(), XQPageTransitionStyle::PageCurl);
    EXPECT_EQ(reader->fontSize(), 14);
    EXPECT_EQ(reader->pageCtr().front()->view()->backgroundColor(), ui::Color(1, 1, 240 / 255.0));
    // The key is made from the text the page passed, not from the resolved path.
    EXPECT_EQ(m_reader->progressKey(), XQBookReader::progressKeyForFilePath(book));
    EXPECT_EQ(m_reader->progressKey().size(), 32u);

    turn(true);
    // Progress is that of the page now shown: index 1 of 10 is 10.
    EXPECT_EQ(lastEvent(), (base::Value { { "eventType", "page_down" }, { "progress", 10 } }));
    // A reply that is not final keeps callback 7 usable for further events.
    EXPECT_FALSE(m_page->waitForReply(m_page->replyCount())->final);
    turn(false);
    EXPECT_EQ(lastEvent(), (base::Value { { "eventType", "page_up" }, { "progress", 0 } }));
    // Already on the first page, so there is no page to turn to; the event says page_begin and
    // carries no progress.
    turn(false);
    EXPECT_EQ(lastEvent(), (base::Value { { "eventType", "page_begin" } }));
    // Nine turns lead from index 0 to index 9, the last page, at 90. The turn after that finds no
    // page and reports page_end.
    for (int i = 0; i < 9; ++i)
        turn(true);
    EXPECT_EQ(lastEvent(), (base::Value { { "eventType", "page_down" }, { "progress", 90 } }));
    turn(true);
    EXPECT_EQ(lastEvent(), (base::Value { { "eventType", "page_end" } }));
    EXPECT_EQ(reader->progress(), 100);

    // A second open while a reader is there does nothing.
    size_t replies = m_page->replyCount();
    call(*m_reader, "open:", { { "filePath", book }, { "cbId", 9 } });
    // The same controller and an unchanged reply count show that the call was ignored, its
    // callback 9 included.
    EXPECT_EQ(m_reader->pgViewCon(), reader);
    EXPECT_EQ(m_page->replyCount(), replies);

    auto closed = answer("close:", base::Value::object());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->ret, (base::Value { { "status", true } }));
    EXPECT_TRUE(closed->final);
    // Closing releases the callback that open was given; the answer to close itself went to
    // callback 8.
    EXPECT_EQ(m_page->deleted(), std::vector<int64_t> { 7 });
    EXPECT_FALSE(m_reader->pgViewCon());
    // The reader reported 100 after the turn past the end, but what is saved is the position of
    // the last page, 9 / 10 = 90, so the book reopens there.
    EXPECT_EQ(base::UserDefaults::standard().doubleForKey(XQBookReader::progressKeyForFilePath(book)), 90);
}

TEST_F(BookReaderTest, ABookReopensOnThePageItWasClosedOn)
{
    std::string book = writeBook("b.txt", bookOf(10));
    std::string key = XQBookReader::progressKeyForFilePath(book);
    for (int index : { 4, 5, 8, 9, 0 }) {
        ASSERT_TRUE(open({ { "filePath", book } }));
        m_reader->pgViewCon()->setCurrentPageIndex(index);
        call(*m_reader, "close:", base::Value::object());
        // The store gives back a double, so it is narrowed to compare in the precision the reader
        // computed in.
        EXPECT_EQ(static_cast<float>(base::UserDefaults::standard().doubleForKey(key)), percent(index, 10));
        // No progress is passed, so the page can come only from the saved position. The percentage
        // has to lead back to the very same index.
        auto shown = open({ { "filePath", book } });
        ASSERT_TRUE(shown);
        EXPECT_EQ(m_reader->pgViewCon()->currentPageIndex(), index) << "closed on page " << index;
        EXPECT_EQ((*shown)["progress"], percent(index, 10));
        // Page i of the made book is 200 times the letter i places after a, so index 4 shows only
        // e.
        EXPECT_EQ(shownText(), std::string(200, static_cast<char>('a' + index)));
        // Without this close the open of the next round would be ignored, because a reader is
        // still there.
        call(*m_reader, "close:", base::Value::object());
    }
    // Only the text the page gives counts: another spelling of the same file has no position.
    std::string absolute = "file://" + XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/b.txt";
    auto other = open({ { "filePath", absolute } });
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)["progress"], 0);
}

TEST_F(BookReaderTest, PositionsOutsideTheBookAreBounded)
{
    std::string book = writeBook("c.txt", bookOf(10));
    std::string key = XQBookReader::progressKeyForFilePath(book);
    // A null param means that progress is left out of the call; index is the page expected to be
    // shown.
    struct Case {
        const char* name;
        base::Value stored;
        base::Value param;
        int64_t index;
    };
    // With ten pages the bounds are index 0 and 9. A given progress goes before a stored one, so
    // 30 beats 50 and leads to page 3. That holds even when it is unusable: abc leads to page 0
    // and not to the stored 50.
    const Case cases[] = {
        { "stored above 100", 250.0, nullptr, 9 },
        { "stored below 0", -40.0, nullptr, 0 },
        { "stored as text", "x", nullptr, 0 },
        { "given above 100", nullptr, 1000, 9 },
        { "given below 0", nullptr, -3, 0 },
        { "given but unusable", 50.0, "abc", 0 },
        { "given", 50.0, 30, 3 },
    };
    for (const Case& c : cases) {
        // Set before each open, because closing the reader in the round before saved a position
        // under the same key.
        base::UserDefaults::standard().setObject(c.stored, key);
        base::Value param = { { "filePath", book } };
        if (!c.param.is_null())
            param["progress"] = c.param;
        auto shown = open(param);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(m_reader->pgViewCon()->currentPageIndex(), c.index) << c.name;
        // The event reports the page really shown and not the number asked for: a given 1000 comes
        // back as 90.
        EXPECT_EQ((*shown)["progress"], percent(c.index, 10)) << c.name;
        call(*m_reader, "close:", base::Value::object());
    }

    ASSERT_TRUE(open({ { "filePath", book } }));
    // 55 per cent of ten pages is 5.5, which goes up to index 6, and the reader then reports 60.
    // 150 and -20 stop at the last and the first page.
    for (auto [progress, index] : { std::pair { 150.0, 9 }, { -20.0, 0 }, { 55.0, 6 } }) {
        auto set = answer("setValue:", { { "progress", progress } });
        ASSERT_TRUE(set);
        EXPECT_EQ(set->ret, (base::Value { { "status", true } }));
        EXPECT_EQ(m_reader->pgViewCon()->currentPageIndex(), index) << progress;
        EXPECT_EQ(m_reader->pgViewCon()->progress(), percent(index, 10));
        EXPECT_EQ(shownText(), std::string(200, static_cast<char>('a' + index)));
    }
}

TEST_F(BookReaderTest, PathsOutsideTheSandboxAndUnreadableBooksOpenNothing)
{
    writeBook("d.txt", "text");
    // In turn: a path climbing out of the folder, absolute paths with and without a scheme, a file
    // that does not exist, a web address and an empty text.
    for (const char* path : { "fs://../../../../../../etc/hostname", "file:///etc/passwd", "/etc/passwd",
             "fs://nothing.txt", "http://127.0.0.1/book.txt", "" }) {
        EXPECT_FALSE(open({ { "filePath", path } })) << path;
        EXPECT_FALSE(m_reader->pgViewCon()) << path;
    }
    EXPECT_FALSE(open({ { "filePath", 12 } }));
    EXPECT_FALSE(m_reader->pgViewCon());
    // The length is passed because the bytes include a NUL, which would otherwise end the string
    // early.
    writeBook("binary.txt", std::string("\xFF\xFF\xFF\x00\x81", 5));
    EXPECT_FALSE(open({ { "filePath", "fs://binary.txt" } }));
    // A failed open is silent: no event and no error reach the page, unlike setValue with an
    // unreadable book.
    EXPECT_EQ(m_page->replyCount(), 0u);
}

TEST_F(BookReaderTest, AGB18030BookOpensDecoded)
{
    std::string text = std::string(120, 'x') + "书读百遍";
    gsize written = 0;
    gchar* bytes = g_convert(
        text.data(), static_cast<gssize>(text.size()), "GB18030", "UTF-8", nullptr, &written, nullptr);
    // g_convert gives null when it cannot convert. Otherwise the caller owns the buffer, which is
    // freed only after its bytes were copied into the book.
    ASSERT_TRUE(bytes);
    std::string book = writeBook("gb.txt", std::string(bytes, written));
    g_free(bytes);
    ASSERT_TRUE(open({ { "filePath", book } }));
    EXPECT_EQ(shownText(), text);
}

TEST_F(BookReaderTest, AnEmptyBookIsNeverShownAndKeepsItsPosition)
{
    std::string book = writeBook("empty.txt", "");
    // No show event comes, yet the controller exists with no pages, so later calls still have
    // something to act on.
    EXPECT_FALSE(open({ { "filePath", book }, { "progress", 30 } }));
    ASSERT_TRUE(m_reader->pgViewCon());
    EXPECT_EQ(m_reader->pgViewCon()->pageCount(), 0);
    // Without pages there is no index to move to, but the call succeeds and 70 takes the place of
    // the 30 given at opening.
    auto set = answer("setValue:", { { "progress", 70 } });
    ASSERT_TRUE(set);
    EXPECT_EQ(set->ret, (base::Value { { "status", true } }));
    EXPECT_FALSE(m_reader->pgViewCon()->turnForward());
    call(*m_reader, "close:", base::Value::object());
    // With no page to work the position out from, closing saves the number last set.
    EXPECT_EQ(base::UserDefaults::standard().doubleForKey(XQBookReader::progressKeyForFilePath(book)), 70);
}

TEST_F(BookReaderTest, SetValueRestylesAndRepaginates)
{
    // Six pages against three, so that the page count tells later which of the two books is
    // loaded.
    std::string book = writeBook("e.txt", bookOf(6));
    std::string other = writeBook("f.txt", bookOf(3));
    ASSERT_TRUE(open({ { "filePath", book } }));
    auto reader = m_reader->pgViewCon();

    auto colored = answer("setValue:", { { "bg", "#102030" }, { "textStyle", { { "color", "#FF0000" } } } });
    ASSERT_TRUE(colored) << "no new pagination: answered at once";
    // The book has six pages, yet index 9 is coloured as well: the background reaches page
    // controllers beyond the book's own pages.
    EXPECT_EQ(
        reader->pageCtr()[9]->view()->backgroundColor(), ui::Color(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0));
    EXPECT_EQ(reader->currentCon()->showTextView()->textColor(), ui::Color(1, 0, 0));

    // A new font size changes where pages break, so the pages are made anew and the answer waits
    // for them. Nothing comes back here because answer does not run the main loop.
    EXPECT_FALSE(answer("setValue:", { { "textStyle", { { "size", 18 } } } }))
        << "answers when the pages are ready";
    base::RunLoop::main().runUntil([&] { return !reader->isPaginating(); }, 30);
    EXPECT_EQ(reader->fontSize(), 18);
    // The put-off answer is the newest reply once pagination has ended.
    EXPECT_EQ(lastEvent(), (base::Value { { "status", true } }));

    // A background that is no colour is an image file of the sandbox behind every page's text.
    auto swatch = ui::View::create(ui::Rect(0, 0, 8, 8));
    swatch->setBackgroundColor(ui::Color(0.2, 0.6, 0.3));
    ASSERT_TRUE(
        ui::Renderer::writePNG(*swatch, XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/bg.png", 1));
    EXPECT_TRUE(answer("setValue:", { { "bg", "fs://bg.png" } }));
    for (const auto& page : reader->pageCtr())
        EXPECT_TRUE(page->bgImgView()->image()) << page->tagId();
    // The call is still answered, but the image set before does not stay: the page is left without
    // one.
    EXPECT_TRUE(answer("setValue:", { { "bg", "fs://../../../../../../etc/bg.png" } }));
    EXPECT_FALSE(reader->pageCtr()[3]->bgImgView()->image()) << "a path leaving the sandbox is no image";

    // hide and show change only whether the view is hidden; the reader and its book stay.
    auto hidden = answer("hide:", base::Value::object());
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->ret, (base::Value { { "status", true } }));
    EXPECT_TRUE(reader->view()->isHidden());
    EXPECT_TRUE(answer("show:", base::Value::object()));
    EXPECT_FALSE(reader->view()->isHidden());

    // An unreadable new book leaves the open one where it is, under its own key, and says so.
    std::string key = m_reader->progressKey();
    // The file is read off the main thread, so this needs the helper that runs the main loop until
    // the answer comes.
    auto missing = answerLater("setValue:", { { "filePath", "fs://missing.txt" } });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->ret, (base::Value { { "status", false } }));
    EXPECT_EQ(missing->err, (base::Value { { "msg", "文件读取失败" } }));
    EXPECT_EQ(m_reader->progressKey(), key);
    EXPECT_EQ(reader->pageCount(), 6);

    auto replaced = answerLater("setValue:", { { "filePath", other } });
    ASSERT_TRUE(replaced) << "answered when the new book's pages are ready";
    EXPECT_EQ(replaced->ret, (base::Value { { "status", true } }));
    // The same controller now holds the new book, and the key follows it, so the position will be
    // saved for the new one.
    EXPECT_EQ(reader->pageCount(), 3);
    EXPECT_EQ(m_reader->progressKey(), XQBookReader::progressKeyForFilePath(other));
}

TEST_F(BookReaderTest, ProgressIsAnsweredForTheBookAskedAbout)
{
    std::string book = writeBook("g.txt", bookOf(10));
    // A book that was never opened has no record, which is answered with a status and a message. A
    // call without filePath gets no answer at all.
    auto none = answer("getProgress:", { { "filePath", book } });
    ASSERT_TRUE(none);
    EXPECT_EQ(none->ret, (base::Value { { "status", false } }));
    EXPECT_EQ(none->err, (base::Value { { "msg", "无记录" } }));
    EXPECT_FALSE(answer("getProgress:", base::Value::object()));

    ASSERT_TRUE(open({ { "filePath", book }, { "progress", 20 } }));
    // Asked while the book is open: 20 is page 2 of 10, so the number comes back unchanged.
    EXPECT_EQ(answer("getProgress:", { { "filePath", book } })->ret,
        (base::Value { { "status", true }, { "progress", 20 } }));
    m_reader->dispose();
    EXPECT_FALSE(m_reader->pgViewCon());
    EXPECT_EQ(answer("getProgress:", { { "filePath", book } })->ret,
        (base::Value { { "status", true }, { "progress", 20 } }))
        << "dispose saved the position";
    // The position belongs to one path; another book finds none, although this one has just been
    // saved.
    EXPECT_EQ(answer("getProgress:", { { "filePath", "fs://other.txt" } })->ret,
        (base::Value { { "status", false } }));
}

TEST_F(BookReaderTest, ALongPressIsReportedAtMostOncePerSecond)
{
    // Both objects are shared by the whole process, so they are reset before and after the test to
    // keep windows and touches of other tests out.
    ui::Application::shared().resetForTesting();
    ui::TouchDispatcher::shared().resetForTesting();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    ASSERT_TRUE(open({ { "filePath", writeBook("h.txt", bookOf(3)) } }));
    // Touches are sent through the window, so the reader's view has to be in it to feel the press.
    window->addSubview(m_reader->pgViewCon()->view());
    // Counts from the first reply each time, so the expected numbers are running totals: 2 after
    // the first press, 3 after the second.
    auto longPresses = [&] {
        int count = 0;
        for (size_t i = 1; i <= m_page->replyCount(); ++i)
            count += m_page->waitForReply(i)->ret == base::Value { { "eventType", "longPress" } };
        return count;
    };
    // The wait of 1.5 after a press lets the one-second gate run out, so the next press starts
    // afresh.
    ui::TouchScript touches(window);
    // Held two seconds: once when recognised, once more when it ends, past the one-second gate.
    touches.longPress({ 150, 50 }, 2).wait(1.5);
    EXPECT_EQ(longPresses(), 2);
    // Ended within a second of being recognised: once.
    touches.longPress({ 150, 50 }, 1).wait(1.5);
    EXPECT_EQ(longPresses(), 3);
    // The fixture's destructor disposes of the reader once more, so dispose has to bear a second
    // call.
    m_reader->dispose();
    ui::TouchDispatcher::shared().resetForTesting();
    ui::Application::shared().resetForTesting();
}

TEST_F(BookReaderTest, BrightnessIsBoundedIntoTheScreensRange)
{
    auto& device = device::SimulatedDevice::shared();
    struct Case {
        const char* selector;
        base::Value brightness;
        double screen;
        base::Value answer;
    };
    // The rows run in order on one device, and the last two read the 0.6 left by the row before
    // them. Values are held within 1 to 100 and divided by 100, so -20 gives 0.01 and the screen
    // never goes fully dark. setBrightness without a value sets 0.8, while brightness without one
    // only reads.
    const Case cases[] = {
        { "setBrightness:", 150, 1.0, { { "status", true } } },
        { "setBrightness:", -20, 0.01, { { "status", true } } },
        { "setBrightness:", nullptr, 0.8, { { "status", true } } },
        { "setBrightness:", 35, 0.35, { { "status", true } } },
        { "brightness:", -20, 0.01, { { "status", true }, { "brightness", 1 } } },
        { "brightness:", 250, 1.0, { { "status", true }, { "brightness", 100 } } },
        { "brightness:", 60, 0.6, { { "status", true }, { "brightness", 60 } } },
        { "brightness:", nullptr, 0.6, { { "status", true }, { "brightness", 60.0f } } },
        { "getBrightness:", nullptr, 0.6, { { "status", true }, { "brightness", 60.0f } } },
    };
    for (const Case& c : cases) {
        base::Value param = base::Value::object();
        // A null row leaves the key out, which is how a page calls without a value.
        if (!c.brightness.is_null())
            param["brightness"] = c.brightness;
        auto reply = answer(c.selector, param);
        ASSERT_TRUE(reply) << c.selector;
        // The screen value is a fraction worked out from the percentage, so a small difference is
        // allowed; the answer to the page has to match exactly.
        EXPECT_NEAR(device.brightness(), c.screen, 1e-6) << c.selector << " " << c.brightness;
        EXPECT_EQ(reply->ret, c.answer) << c.selector << " " << c.brightness;
    }
}

} // namespace
