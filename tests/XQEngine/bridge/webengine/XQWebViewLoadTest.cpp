/*
 * Loads pages in a real web view and checks what the container reports about them: addresses,
 * errors, headers, waiting and the calls to a host's delegate. Content comes from the sample
 * widgets or from a loopback server, and failures come from a closed port or are handed to
 * didFailLoadWithError directly. Loads mostly end after the call that starts them, so tests run
 * the loop with waitFor or loadPage before they look at results. TestWindow records the frames a
 * page asks to open, which is how the error page is observed.
 */
#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/public/KIVWebViewDelegate.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class XQWebViewLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
    }

    // Makes a page of view type 0, named "main", and sets it as its window's main page before a
    // load starts. Each call replaces the window member.
    std::shared_ptr<KIVWebView> windowPage(const std::shared_ptr<XQWidget>& widget, const std::string& url)
    {
        window = std::make_shared<TestWindow>(widget);
        auto page = window->makePage(base::Value({ { "name", "main" }, { "url", url } }), 0);
        window->mainPage = page;
        return page;
    }

    xqtest::SandboxScope sandbox;
    SampleWidgets widgets;
    std::shared_ptr<TestWindow> window;
};

// A host that follows the page's load and may refuse navigations.
class RecordingHost : public KIVWebViewDelegate {
public:
    std::optional<bool> webView(XQWebView&, const web::URLRequest& request, int) override
    {
        // Noted before the decision, so refused requests are in the list too and a test can wait
        // for them to arrive.
        asked.push_back(request.url);
        // The empty check is needed: find returns 0 for an empty string, so without it a host that
        // refuses nothing would refuse every request.
        return refuse.empty() || request.url.find(refuse) == std::string::npos;
    }
    void webViewDidStartLoad(XQWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(XQWebView&) override { events.push_back("finish"); }
    void webView(XQWebView&, const web::WebError& error) override
    {
        // Failures share the list with start and finish, which keeps the order of all three
        // visible.
        events.push_back("fail " + std::to_string(error.code));
    }

    std::vector<std::string> asked;
    std::vector<std::string> events;
    std::string refuse;
};

} // namespace

TEST_F(XQWebViewLoadTest, WidgetPageLoadsThroughTheWidgetScheme)
{
    // Set up before the load, so that it is listening when the page's scripts post their messages.
    BridgeMessages bridge;
    std::string startPage = widgets.encipheredPath + "/index.html";
    auto page = windowPage(widgets.enciphered, startPage);
    ASSERT_TRUE(page->useWKWebView());
    ASSERT_TRUE(loadPage(*page));

    // WebKit shows the widget address; the container keeps the file address.
    EXPECT_EQ(page->wkWebView()->url(), "widget:///index.html");
    ASSERT_TRUE(page->currentRequest().has_value());
    EXPECT_EQ(page->currentRequest()->url, fileURL(startPage));
    EXPECT_EQ(page->title(), "Widget Sample");
    EXPECT_TRUE(page->loadFinished());
    // The page's script ran deciphered.
    EXPECT_EQ(evaluate(*page, "document.getElementById('status').textContent"), "Opened without the engine.");

    // The page fetches its stylesheet: deciphered text, as CSS.
    evaluate(*page,
        "fetch('css/main.css').then(r => r.text().then(t => window.webkit.messageHandlers.kiv.postMessage("
        "{ type: r.headers.get('content-type'), text: t }))); 0");
    ASSERT_TRUE(bridge.waitForCount(1));
    EXPECT_EQ(bridge.messages[0]["type"], "text/css");
    EXPECT_EQ(bridge.messages[0]["text"], readText(widgets.plainPath + "/css/main.css"));

    // A fetch of a missing file or out of the widget fails.
    evaluate(*page,
        "Promise.all(['nothing.css', 'widget:///../plain/config.xml'].map(u => fetch(u).then(() => 'ok', () "
        "=> "
        "'failed'))).then(r => window.webkit.messageHandlers.kiv.postMessage(r)); 0");
    // Messages add up over the test, so the second answer is waited for as a count of 2 and read
    // at index 1.
    ASSERT_TRUE(bridge.waitForCount(2));
    // A fetch rejects when the load itself fails; an answer with an error status would still
    // resolve and give 'ok'. Both entries therefore show that no answer was delivered.
    EXPECT_EQ(bridge.messages[1], base::Value({ "failed", "failed" }));
}

TEST_F(XQWebViewLoadTest, TheSamePageIsNotLoadedAgainUnlessReloadIsAsked)
{
    auto page = windowPage(widgets.plain, widgets.plainPath + "/index.html");
    ASSERT_TRUE(loadPage(*page));
    EXPECT_TRUE(page->newURLIsEqualCurrentURL());

    bool called = false;
    page->startLoadWithCompletion([&](bool, const std::optional<web::WebError>&) { called = true; });
    // Gives a load that was started by mistake time to finish and be noticed.
    xqtest::runFor(0.3);
    EXPECT_FALSE(called); // waits for a later load

    // Lifts the check for the same address. Without it the completion would stay uncalled, as
    // above, and loadPage could not succeed.
    page->setShouldReload(true);
    ASSERT_TRUE(loadPage(*page));
}

TEST_F(XQWebViewLoadTest, StartLoadWithoutAnythingCompletesAtOnce)
{
    window = std::make_shared<TestWindow>(widgets.plain);
    auto page = window->makePage(base::Value::object(), 1);
    std::optional<bool> outcome;
    page->startLoadWithCompletion([&](bool success, const std::optional<web::WebError>& error) {
        outcome = success;
        EXPECT_FALSE(error.has_value());
    });
    // Checked without running the loop: with no address to load, the completion is called before
    // startLoadWithCompletion returns, as a success without an error.
    EXPECT_EQ(outcome, true);
}

TEST_F(XQWebViewLoadTest, UnreachableAddressShowsTheErrorPage)
{
    std::string address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    auto page = windowPage(widgets.plain, address);
    std::optional<web::WebError> failure;
    page->startLoadWithCompletion([&](bool, const std::optional<web::WebError>& error) { failure = error; });
    ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code, -1004);

    // No further wait is needed, since the frame has been asked for by the time the completion has
    // reported the failure.
    ASSERT_EQ(window->openedFrames.size(), 1u);
    const base::Value& frame = window->openedFrames[0];
    // The name is "error_" followed by the failed page's own name, here "main".
    EXPECT_EQ(frame["name"], "error_main");
    EXPECT_EQ(frame["url"], widgets.plainPath + "/error/error.html");
    EXPECT_EQ(frame["fixedOn"], "ui_window");
    EXPECT_EQ(frame["bounces"], false);
    EXPECT_EQ(frame["opaque"], true);
    EXPECT_EQ(frame["pageParam"]["errorCode"], -1004);
    EXPECT_EQ(frame["pageParam"]["failedUrl"], address);
    // For a window page the name is left out of the parameters; the next test shows that a frame's
    // name is passed.
    EXPECT_FALSE(frame["pageParam"].contains("name"));

    // The error frame itself loads the widget's error page.
    ASSERT_EQ(window->frames.size(), 1u);
    auto errorFrame = window->frames[0];
    EXPECT_EQ(errorFrame->viewName(), "error_main");
    ASSERT_TRUE(waitFor([&] { return errorFrame->loadFinished(); }));
    // The title can arrive after the load has finished, so it gets a wait of its own.
    EXPECT_TRUE(waitFor([&] { return errorFrame->title() == "error"; })) << errorFrame->title();
    EXPECT_EQ(evaluate(*errorFrame, "document.body.textContent"), "offline");
    EXPECT_EQ(errorFrame->pageParam()["errorCode"], -1004);
}

TEST_F(XQWebViewLoadTest, OnlyAddressFailuresOpenTheErrorPage)
{
    struct Case {
        int code;
        unsigned viewType;
        bool opens;
    };
    const Case cases[] = {
        { -1009, 0, true },
        { -1003, 1, true },
        { -1100, 0, true },
        { -999, 0, false }, // cancelled
        { -1202, 0, false }, // untrusted certificate
        { -1012, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        window = std::make_shared<TestWindow>(widgets.plain);
        // Opened frames are just recorded here, as the test is about whether one is asked for and
        // not about its content.
        window->loadOpenedFrames = false;
        auto page = window->makePage(base::Value({ { "name", "news" } }), c.viewType);
        page->startLoadWithCompletion({});
        // The failure is handed in directly, so each code can be tried without a network that
        // produces it.
        page->didFailLoadWithError(web::WebError::make(web::URLErrorDomain, c.code, "failed", "http://x.y/"));
        EXPECT_EQ(window->openedFrames.size(), c.opens ? 1u : 0u);
        if (c.opens && c.viewType == 1) {
            // An error in a frame is fixed on that frame, by its name, where a window page's error
            // uses "ui_window".
            EXPECT_EQ(window->openedFrames[0]["fixedOn"], "news");
            EXPECT_EQ(window->openedFrames[0]["pageParam"]["name"], "news");
        }
        // A failed load counts as finished too, whether or not an error page was opened.
        EXPECT_TRUE(page->loadFinished());
    }

    // Without an error page in the widget, nothing opens.
    window = std::make_shared<TestWindow>(widgets.enciphered);
    auto page = window->makePage(base::Value({ { "name", "main" } }), 0);
    // The folder goes after the page is made, so the error page must be looked for when the
    // failure comes. The code -1009 did open a frame above, which leaves the missing folder as the
    // cause.
    base::FileUtils::removeRecursively(widgets.encipheredPath + "/error");
    page->didFailLoadWithError(web::WebError::make(web::URLErrorDomain, -1009, "offline"));
    EXPECT_TRUE(window->openedFrames.empty());
}

TEST_F(XQWebViewLoadTest, HeadersAndUserAgentGoWithTheRequest)
{
    auto page = windowPage(widgets.plain, widgets.plainPath + "/index.html");
    // One value of each kind: an object is sent as JSON text, a number as its digits, and
    // "user-agent" sets the web view's own user agent.
    page->setHeaders(base::Value(
        { { "X-Info", base::Value({ { "a", 1 } }) }, { "X-Count", 3 }, { "user-agent", "XQTest/1.0" } }));
    web::URLRequest request("http://127.0.0.1/");
    page->buildUserHeaders(request);
    EXPECT_EQ(request.headers["X-Info"], "{\"a\":1}");
    EXPECT_EQ(request.headers["X-Count"], "3");
    EXPECT_EQ(page->customUserAgent(), "XQTest/1.0");

    LoopbackServer server("<html><body>ua</body></html>");
    page->setUrl(server.url("/ua"));
    ASSERT_TRUE(loadPage(*page));
    // Asks the loaded page itself, which shows that the setting reached WebKit and not just the
    // container.
    EXPECT_EQ(evaluate(*page, "navigator.userAgent"), "XQTest/1.0");
}

TEST_F(XQWebViewLoadTest, HostDelegateDecidesAfterTheContainerAndHearsTheLoad)
{
    auto host = std::make_shared<RecordingHost>();
    auto page = windowPage(widgets.plain, widgets.plainPath + "/index.html");
    page->setWebViewDelegate(host);
    ASSERT_TRUE(loadPage(*page));
    ASSERT_FALSE(host->asked.empty());
    // The host is asked about the file address, although WebKit loads the page by its widget
    // address.
    EXPECT_EQ(host->asked[0], fileURL(widgets.plainPath + "/index.html"));
    EXPECT_EQ(host->events, (std::vector<std::string> { "start", "finish" }));

    // A navigation the host refuses does not happen.
    host->refuse = "win.html";
    std::string before = page->wkWebView()->url();
    evaluate(*page, "location.href = 'html/win.html'; 0");
    // The result is not checked, because the point is what follows: after the host was asked, the
    // extra 0.3 seconds let a navigation that was wrongly allowed change the address.
    waitFor([&] { return host->asked.size() >= 2; });
    xqtest::runFor(0.3);
    EXPECT_EQ(page->wkWebView()->url(), before);
}

TEST_F(XQWebViewLoadTest, AWindowsFirstLocalPageIsAwaited)
{
    // The wait's second passes on the run loop's clock: while the clock stands, only the load
    // ends it, however long the page takes.
    xqtest::ManualClock clock;
    auto page = windowPage(widgets.plain, widgets.plainPath + "/index.html");
    page->startLoad(); // returns when the page has loaded (or after a second)
    EXPECT_TRUE(page->loadFinished());
    EXPECT_FALSE(page->waitLoading());

    // A local page that does not come: the wait gives up after its second, not before.
    LoopbackServer server("<html><head><title>late</title></head></html>");
    // With the answers held, the page cannot finish during startLoad, so the time limit alone can
    // end the wait.
    server.holdAnswers();
    std::optional<bool> waitingShortOfTheSecond;
    std::shared_ptr<KIVWebView> late;
    // Called while startLoad is still waiting, so it is the one place where the clock can be
    // moved. At 0.9 of the limit the page must still wait; the remaining 0.1 reaches the limit and
    // lets startLoad return.
    server.onRequest = [&](const std::string&) {
        // Later requests must not move the clock again or overwrite the noted value.
        if (waitingShortOfTheSecond)
            return;
        clock.advance(XQWebView::startUpWaitLimit * 0.9);
        waitingShortOfTheSecond = late->waitLoading();
        clock.advance(XQWebView::startUpWaitLimit * 0.1);
    };
    // The name localhost makes the address a local one, and only such a first page is awaited.
    late = windowPage(widgets.plain, server.url("/late.html", "localhost"));
    late->startLoad();
    EXPECT_EQ(waitingShortOfTheSecond, true);
    EXPECT_FALSE(late->loadFinished());
    EXPECT_FALSE(late->waitLoading());
    // Removed before the answers go out, so that requests from here on leave the clock alone.
    server.onRequest = {};
    server.releaseAnswers();
    // Giving up ends the wait and not the load: the page still arrives once the server answers.
    EXPECT_TRUE(waitFor([&] { return late->loadFinished() && late->title() == "late"; }));

    // While the launch window shows, nothing waits.
    xqtest::HookScope launchWindow(XQWebView::isShowLaunchWindow(), [] { return true; });
    auto second = windowPage(widgets.plain, widgets.plainPath + "/html/win.html");
    second->startLoad();
    // Unfinished on return, which shows that startLoad did not wait this time; the load then
    // completes as usual.
    EXPECT_FALSE(second->loadFinished());
    EXPECT_TRUE(waitFor([&] { return second->loadFinished(); }));
}

TEST_F(XQWebViewLoadTest, ALocalFrameFadesInWhenLoaded)
{
    ui::Application::shared().finishLaunching(); // launched, as the program's start leaves it
    window = std::make_shared<TestWindow>(widgets.plain);
    auto frame
        = window->makePage(base::Value({ { "name", "f" }, { "url", widgets.plainPath + "/index.html" } }), 1);
    std::optional<bool> outcome;
    frame->startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
    // The frame is made invisible as the load starts and is fully visible again by the time the
    // completion has been called.
    EXPECT_EQ(frame->alpha(), 0);
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(frame->alpha(), 1);
    // The application object is shared and this fixture's SetUp does not reset it, so the launched
    // state must be undone here.
    ui::Application::shared().resetForTesting();
}

TEST_F(XQWebViewLoadTest, WhatAHostSeesOfAPage)
{
    auto page = windowPage(widgets.plain, widgets.plainPath + "/index.html");
    auto frame = window->makePage(base::Value({ { "name", "side" } }), 1);
    EXPECT_EQ(frame->name(), "side");
    EXPECT_EQ(frame->webViewType(), 1u);
    // The frame gives the name of its window's main page, not its own.
    EXPECT_EQ(frame->winName(), "main");
    EXPECT_EQ(frame->windowContainer(), nullptr); // not a host's window class
    EXPECT_EQ(frame->widgetContainer(), nullptr);
    EXPECT_EQ(frame->viewController(), window);
    EXPECT_EQ(frame->widget(), widgets.plain);
    // A page made without a window has no window name to give and returns an empty string.
    EXPECT_EQ(KIVWebView::initWithFrame(ui::Rect(0, 0, 10, 10))->winName(), "");
}
