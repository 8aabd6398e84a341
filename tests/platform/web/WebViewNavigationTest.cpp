/*
 * Drives a real web view through loads, clicks, a form submission and window requests, and checks
 * what its delegate was told about them. The fixture serves small linked pages from the test
 * scheme, and each test makes its own TestPage, whose delegate keeps growing records of actions,
 * responses and finished loads. Navigations started by script complete later, so a test notes a
 * count or size, starts the navigation and waits for the record to grow.
 */
#include "tests/platform/web/WebTestSupport.h"

#include <gtest/gtest.h>

using namespace webtest;

namespace {

class WebViewNavigationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        TestScheme::serve("/nav/a.html",
            "<html><body><a id='link' href='b.html'>b</a><a id='blank' href='b.html' target='_blank'>new</a>"
            "<form id='form' action='b.html'><input name='q' value='1'></form></body></html>");
        TestScheme::serve("/nav/b.html", "<html><head><title>B</title></head><body>b</body></html>");
        TestScheme::serve("/nav/blocked.html", "<html><body>must not show</body></html>");
    }

    // The count is a total for the page, not a number of further loads: callers read finished
    // before they start a navigation and pass that value plus one.
    static bool waitForFinished(TestPage& page, int count)
    {
        return waitFor([&] { return page.delegate->finished >= count; });
    }
};

TEST_F(WebViewNavigationTest, ActionsCarryTheirTypeAndRequest)
{
    TestPage page;
    ASSERT_TRUE(page.load(TestScheme::url("/nav/a.html")));
    ASSERT_EQ(page.delegate->actions.size(), 1u);
    EXPECT_EQ(page.delegate->actions[0].type, web::NavigationType::Other);
    EXPECT_EQ(page.delegate->actions[0].request.url, "xqtest:///nav/a.html");
    EXPECT_EQ(page.delegate->actions[0].request.mainDocumentURL, "xqtest:///nav/a.html");
    EXPECT_TRUE(page.delegate->actions[0].isMainFrame());

    struct Case {
        const char* script;
        web::NavigationType type;
        const char* url;
    };
    // The cases are one walk and depend on their order: the link leads from a.html to b.html, back
    // returns to a.html, which has the form, its submission leads to b.html?q=1, and the reload
    // repeats that address.
    const std::vector<Case> cases = {
        { "document.getElementById('link').click()", web::NavigationType::LinkActivated,
            "xqtest:///nav/b.html" },
        { "history.back()", web::NavigationType::BackForward, "xqtest:///nav/a.html" },
        { "document.getElementById('form').submit()", web::NavigationType::FormSubmitted,
            "xqtest:///nav/b.html?q=1" },
        { "location.reload()", web::NavigationType::Reload, "xqtest:///nav/b.html?q=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        int finished = page.delegate->finished;
        page.view->evaluateJavaScript(c.script);
        ASSERT_TRUE(waitForFinished(page, finished + 1));
        EXPECT_EQ(page.delegate->actions.back().type, c.type);
        EXPECT_EQ(page.delegate->actions.back().request.url, c.url);
        EXPECT_EQ(page.view->url(), c.url);
    }
    // The walk ends with a.html behind b.html?q=1 in the history; the reload adds no entry.
    EXPECT_TRUE(page.view->canGoBack());
}

TEST_F(WebViewNavigationTest, CancelledNavigationKeepsThePage)
{
    TestPage page;
    // The policy is asked about the test's own loads too, so it decides by address and lets a.html
    // and b.html through.
    page.delegate->actionPolicy = [](const web::NavigationAction& action) {
        return action.request.url.find("blocked") != std::string::npos ? web::NavigationPolicy::Cancel
                                                                       : web::NavigationPolicy::Allow;
    };
    ASSERT_TRUE(page.load(TestScheme::url("/nav/a.html")));
    size_t requested = TestScheme::requestedPaths().size();
    size_t actions = page.delegate->actions.size();
    page.view->evaluateJavaScript("location.href = 'blocked.html'");
    ASSERT_TRUE(waitFor([&] { return page.delegate->actions.size() > actions; }));
    // A load of our own afterwards shows that nothing of the blocked one came in between.
    ASSERT_TRUE(page.load(TestScheme::url("/nav/b.html")));
    // The size noted earlier is the index of the first action after it: with one action from
    // loading a.html, this reads actions[1].
    EXPECT_EQ(page.delegate->actions[actions].request.url, "xqtest:///nav/blocked.html");
    for (size_t i = requested; i < TestScheme::requestedPaths().size(); ++i)
        EXPECT_NE(TestScheme::requestedPaths()[i], "/nav/blocked.html");
    EXPECT_EQ(page.view->url(), "xqtest:///nav/b.html");
}

TEST_F(WebViewNavigationTest, NewWindowRequestsGoToCreateAndOpenNothing)
{
    TestPage page;
    ASSERT_TRUE(page.load(TestScheme::url("/nav/a.html")));
    // window.open asks for the window at once.
    page.view->evaluateJavaScript("window.open('b.html', '_blank')");
    ASSERT_TRUE(waitFor([&] { return !page.delegate->createRequests.empty(); }));
    EXPECT_EQ(page.delegate->createRequests[0].request.url, "xqtest:///nav/b.html");
    EXPECT_EQ(page.delegate->createRequests[0].targetFrame, web::TargetFrame::NewWindow);

    // A link with a target is decided first, as a new-window action.
    size_t actions = page.delegate->actions.size();
    page.view->evaluateJavaScript("document.getElementById('blank').click()");
    ASSERT_TRUE(waitFor([&] { return page.delegate->createRequests.size() == 2; }));
    // The size was taken after the window.open part, so the one new action belongs to the click.
    ASSERT_EQ(page.delegate->actions.size(), actions + 1);
    EXPECT_EQ(page.delegate->actions.back().targetFrame, web::TargetFrame::NewWindow);
    EXPECT_EQ(page.delegate->actions.back().targetFrameName, "_blank");
    EXPECT_EQ(page.delegate->actions.back().type, web::NavigationType::LinkActivated);
    EXPECT_EQ(page.view->url(), "xqtest:///nav/a.html");
}

TEST_F(WebViewNavigationTest, TitleURLAndProgressAreObserved)
{
    TestPage page;
    std::vector<web::PropertyChange> changes;
    page.view->addPropertyObserver([&](const web::PropertyChange& change) { changes.push_back(change); });
    ASSERT_TRUE(page.load(TestScheme::url("/nav/b.html")));
    ASSERT_TRUE(waitFor([&] { return page.view->title() == "B" && !page.view->isLoading(); }));
    // Searches the whole record, so the checks do not depend on the order of the changes or on how
    // many progress steps lie between.
    auto find = [&](web::WebViewProperty property, const base::Value& value) {
        for (const auto& change : changes) {
            if (change.property == property && change.newValue == value)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(find(web::WebViewProperty::URL, "xqtest:///nav/b.html"));
    EXPECT_TRUE(find(web::WebViewProperty::Title, "B"));
    EXPECT_TRUE(find(web::WebViewProperty::Loading, true));
    EXPECT_TRUE(find(web::WebViewProperty::Loading, false));
    EXPECT_TRUE(find(web::WebViewProperty::EstimatedProgress, 1.0));
    EXPECT_EQ(page.view->estimatedProgress(), 1.0);
    // Old values come with the new ones.
    for (const auto& change : changes) {
        // A fresh view has no title, so the change to B starts from an empty string.
        if (change.property == web::WebViewProperty::Title && change.newValue == "B") {
            EXPECT_EQ(change.oldValue, "");
        }
    }
}

TEST_F(WebViewNavigationTest, RequestHeadersReachTheServer)
{
    LoopbackServer server("<html><body>ok</body></html>");
    ASSERT_NE(server.port(), 0u);
    TestPage page;
    web::URLRequest request(server.url("/headers"));
    request.headers["X-Engine-Test"] = "yes";
    int finished = page.delegate->finished;
    // The request goes to the view directly, to carry its header, so the test waits for the
    // finished count itself.
    page.view->loadRequest(request);
    ASSERT_TRUE(waitForFinished(page, finished + 1));
    ASSERT_EQ(server.requests.size(), 1u);
    // Set with capitals and looked up in lower case: HTTP header names do not depend on case.
    EXPECT_EQ(web::headerValue(server.requests[0], "x-engine-test"), "yes");
    ASSERT_FALSE(page.delegate->responses.empty());
    EXPECT_EQ(page.delegate->responses.back().response.statusCode, 200);
    EXPECT_EQ(page.delegate->responses.back().response.mimeType, "text/html");
}

} // namespace
