/*
 * Covers a web view from its first snapshot to its end: snapshots and resizing, the scroll model
 * kept in step with the page, and closing at awkward moments. Page changes arrive asynchronously,
 * so the tests poll with waitFor until the page or the model shows the expected value. The closing
 * tests leave work pending, close the view and then load a second page, which gives late callbacks
 * time to show up and proves that views still work.
 */
#include "tests/platform/web/WebTestSupport.h"

#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <thread>

using namespace webtest;

namespace {

class WebViewLifecycleTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
    }
};

TEST_F(WebViewLifecycleTest, SnapshotHasTheViewsSizeAndShowsThePage)
{
    TestPage page(ui::Rect(0, 0, 200, 120));
    ASSERT_TRUE(page.loadHTML("<html><body style='margin:0;background:rgb(255,0,0)'></body></html>",
        TestScheme::url("/snapshot.html")));
    std::shared_ptr<ui::Image> image;
    bool done = false;
    page.view->takeSnapshot([&](std::shared_ptr<ui::Image> result) {
        image = std::move(result);
        done = true;
    });
    // The callback writes to locals of this test, so the wait has to end before they are read.
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size { 200, 120 }));
    // Counted in the image's own pixels, which need not equal the view's units, so the centre
    // comes from pixelWidth and pixelHeight, not from size().
    ui::PixelRGBA centre = image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    // Compares pointers: the view keeps the very image it handed out, not a copy.
    EXPECT_EQ(page.view->lastSnapshot(), image);

    // After a resize the page and the snapshot follow the new frame.
    page.view->setFrame(ui::Rect(0, 0, 150, 90));
    page.view->layoutIfNeeded();
    // The page learns its new width some time after the layout, so the script is run again until
    // it answers 150. A snapshot taken earlier could still show the old size.
    ASSERT_TRUE(waitFor([&] { return page.evaluate("window.innerWidth").value == 150; }));
    // Without this reset the next wait would end at once with the first image.
    done = false;
    page.view->takeSnapshot([&](std::shared_ptr<ui::Image> result) {
        image = std::move(result);
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size { 150, 90 }));
}

TEST_F(WebViewLifecycleTest, ScrollModelFollowsThePageAndScrollsIt)
{
    // With a view 400 high and content 3000 high the page can scroll as far as 2600, so the
    // offsets 200, 500 and 50 used below are all within reach.
    TestPage page(ui::Rect(0, 0, 320, 400));
    ASSERT_TRUE(page.loadHTML(
        "<html><body style='margin:0'><div style='height:3000px;width:10px'></div></body></html>",
        TestScheme::url("/scroll.html")));
    auto scrollView = page.view->scrollView();
    ASSERT_EQ(scrollView->superview().get(), page.view.get());
    EXPECT_EQ(scrollView->frame(), page.view->bounds());
    // The page reports its size on its own schedule, possibly after the load has ended.
    ASSERT_TRUE(waitFor([&] { return scrollView->contentSize().height == 3000; }));
    EXPECT_EQ(scrollView->contentOffset(), (ui::Point { 0, 0 }));

    // The page scrolls by itself: the model follows.
    page.view->evaluateJavaScript("window.scrollTo(0, 200)");
    ASSERT_TRUE(waitFor([&] { return scrollView->contentOffset().y == 200; }));

    // The model is scrolled: the page follows.
    scrollView->setContentOffset({ 0, 500 });
    ASSERT_TRUE(waitFor([&] { return page.evaluate("window.scrollY").value == 500; }));
    // Checked once the page has caught up, so a report coming back from the page must not have
    // moved the model.
    EXPECT_EQ(scrollView->contentOffset().y, 500);

    page.view->scrollPageTo({ 0, 50 });
    // Read without waiting: scrollPageTo changes the model at once, and only the page follows
    // later.
    EXPECT_EQ(scrollView->contentOffset().y, 50);
    ASSERT_TRUE(waitFor([&] { return page.evaluate("window.scrollY").value == 50; }));

    // The model's delegate is the bridge until a proxy takes its place.
    EXPECT_EQ(scrollView->delegate(), page.view->scrollViewOriginDelegate());
}

TEST_F(WebViewLifecycleTest, CloseIsSafeTwiceAndSilencesEverything)
{
    auto page = std::make_unique<TestPage>();
    ASSERT_TRUE(page->loadHTML("<html><body></body></html>", TestScheme::url("/close.html")));
    // A second reference, used to look at the view independently of the page object.
    auto view = page->view;
    int completions = 0;
    // The script's own value is 2; the promise merely leaves a 50 ms timer running in the page.
    // Nothing waits between here and the close, so this answer and the snapshot are both still due
    // when the view goes.
    view->evaluateJavaScript("new Promise(r => setTimeout(() => r(1), 50)); 2",
        [&](const base::Value&, const auto&) { ++completions; });
    bool snapshotCalled = false;
    view->takeSnapshot([&](std::shared_ptr<ui::Image>) { snapshotCalled = true; });
    view->close();
    EXPECT_TRUE(view->isClosed());
    EXPECT_EQ(view->webkitWebView(), nullptr);
    view->close();

    // Nothing fires afterwards, and calls on the closed view do nothing.
    view->evaluateJavaScript("3", [&](const base::Value&, const auto&) { ++completions; });
    view->loadURL(TestScheme::url("/close.html"));
    view->reload();
    EXPECT_FALSE(view->isLoading());
    // A closed view forgets its address, although a page had been loaded.
    EXPECT_EQ(view->url(), "");
    TestPage other; // a second view's load gives WebKit time to deliver anything still due
    ASSERT_TRUE(other.loadHTML("<html></html>", TestScheme::url("/other.html")));
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(snapshotCalled);
    // Closing must not be reported to the delegate as a failed load.
    EXPECT_TRUE(page->delegate->failures.empty());
    // The page's destructor closes the view once more, a third time.
    page.reset();
}

TEST_F(WebViewLifecycleTest, CloseAnswersAPendingDialog)
{
    TestPage page;
    web::PromptCompletion held;
    // Keeps the completion instead of answering, so the script stays inside prompt() and the
    // dialog is open when the view closes.
    page.delegate->promptHandler
        = [&](const web::ScriptDialog&, web::PromptCompletion done) { held = std::move(done); };
    ASSERT_TRUE(page.loadHTML("<html><body></body></html>", TestScheme::url("/pending.html")));
    page.view->evaluateJavaScript("prompt('waiting')");
    // A filled completion is the sign that the prompt has reached the delegate.
    ASSERT_TRUE(waitFor([&] { return static_cast<bool>(held); }));
    page.view->close();
    // The late answer goes nowhere and breaks nothing.
    held(std::string("too late"));
    // Lets go of the completion after its late call, so that destroying it is tried as well.
    held = nullptr;
    TestPage other;
    EXPECT_TRUE(other.loadHTML("<html></html>", TestScheme::url("/after.html")));
}

TEST_F(WebViewLifecycleTest, DestroyedViewDuringItsOwnCallbackIsSafe)
{
    auto page = std::make_unique<TestPage>();
    bool closedInside = false;
    // Runs while the view is delivering a message, so close() is entered from inside the view's
    // own callback.
    page->view->addScriptMessageHandler("closer", [&](const web::ScriptMessage&) {
        page->view->close();
        closedInside = true;
    });
    // Started on the view directly, because TestPage::loadHTML would wait for a finish or failure
    // that a view closed during its load no longer reports.
    page->view->loadHTMLString("<html><body><script>window.webkit.messageHandlers.closer.postMessage(1);"
                               "window.webkit.messageHandlers.kiv.postMessage(2);</script></body></html>",
        TestScheme::url("/self-close.html"));
    ASSERT_TRUE(waitFor([&] { return closedInside; }));
    EXPECT_TRUE(page->view->isClosed());
    EXPECT_TRUE(page->messages.empty()); // the message after the close is not delivered
    // Destroys the page only after the callback has returned, as the callback reaches the view
    // through this pointer.
    page.reset();
    TestPage other;
    EXPECT_TRUE(other.loadHTML("<html></html>", TestScheme::url("/after.html")));
}

} // namespace
