/*
 * Loads pages from a loopback server and compares the cookies in the request header and in
 * document.cookie with those the cookie manager was given. Before a load, the manager's list is
 * copied into the web store, or a host delegate sets its cookies there first. The manager is
 * shared between tests, so the fixture empties its list and the web store before each one, and
 * clears the list and the delegate afterwards.
 */
#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/network/KIVWebViewCookieManager.h"
#include "XQEngine/public/KIVWebViewCookieProtocol.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

web::Cookie cookie(std::string name, std::string value, std::string domain, std::string path = "/")
{
    web::Cookie result;
    result.name = std::move(name);
    result.value = std::move(value);
    result.domain = std::move(domain);
    result.path = std::move(path);
    return result;
}

// A host that sets its own cookie before each load, and counts the store's changes.
class HostCookies : public KIVWebViewCookieProtocol {
public:
    // Both branches return true and leave the load waiting for the completion. It is either kept
    // for the test to call, or called once the store reports the cookie as added, so the request
    // already carries host=1.
    bool webView(XQWKWebView&, std::function<void()> completion) override
    {
        ++asked;
        if (holdLoads) {
            held = std::move(completion);
            return true;
        }
        web::WebContext::shared().cookieStore().addCookie(
            cookie("host", "1", "127.0.0.1"), [completion](bool, const std::string&) { completion(); });
        return true;
    }
    void webView(XQWKWebView&, web::CookieStore&) override { ++changes; }

    int asked = 0;
    int changes = 0;
    bool holdLoads = false;
    std::function<void()> held;
};

class CookieTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        manager().setCookieList({});
        deleteWebCookies();
    }
    void TearDown() override
    {
        manager().setCookieList({});
        manager().setDelegate({});
    }

    static KIVWebViewCookieManager& manager() { return KIVWebViewCookieManager::sharedManager(); }
    static void deleteWebCookies()
    {
        // The deletion reports back through a callback, so this waits for it; otherwise a load
        // could start while old cookies are still there.
        bool done = false;
        manager().deleteAllCookie([&](bool) { done = true; });
        waitFor([&] { return done; });
    }

    std::shared_ptr<KIVWebView> pageFor(
        const std::string& url, const base::Value& attributes = base::Value::object())
    {
        window = std::make_shared<TestWindow>(widgets.plain);
        base::Value withURL = attributes;
        withURL["url"] = url;
        return window->makePage(withURL, 1);
    }

    // The copy of the cookies before a load gives up after a time limit: on the manual clock that
    // limit never passes, so the loads below wait for the real copy however slow WebKit is.
    xqtest::ManualClock clock;
    xqtest::SandboxScope sandbox;
    SampleWidgets widgets;
    std::shared_ptr<TestWindow> window;
};

} // namespace

TEST(KIVWebViewCookieManagerList, SameNameAndDomainReplaceInPlace)
{
    // A list of the test's own, so the shared one stays untouched. Of five adds three entries
    // remain: the second "a" at example.com overwrites slot 0 with value 2 and path /other,
    // .example.com differs as a string and takes slot 2, and the empty name is dropped.
    KIVWebViewCookieManager list;
    list.addCookie(cookie("a", "1", "example.com"));
    list.addCookie(cookie("b", "1", "example.com"));
    list.addCookie(cookie("a", "2", "example.com", "/other")); // the path is not compared
    list.addCookie(cookie("a", "3", ".example.com")); // another domain
    list.addCookie(cookie("", "x", "example.com")); // no cookie
    ASSERT_EQ(list.storedCookies().size(), 3u);
    EXPECT_EQ(list.storedCookies()[0].value, "2");
    EXPECT_EQ(list.storedCookies()[0].path, "/other");
    EXPECT_EQ(list.storedCookies()[1].name, "b");
    EXPECT_EQ(list.storedCookies()[2].domain, ".example.com");
}

TEST_F(CookieTest, ManagerCookiesReachTheLoadedPage)
{
    LoopbackServer server("<html><body>cookies</body></html>");
    manager().addCookie(cookie("token", "abc", "127.0.0.1"));
    auto page = pageFor(server.url("/page"));
    ASSERT_TRUE(loadPage(*page));
    EXPECT_EQ(evaluate(*page, "document.cookie"), "token=abc");
    ASSERT_FALSE(server.cookieHeaders.empty());
    // Index 0 is the first request, so the cookie was in the store before the load went out, not
    // just by the time the script ran.
    EXPECT_EQ(server.cookieHeaders[0], "token=abc");

    // Deleting the engine's cookies keeps the list: the next load copies them in again.
    deleteWebCookies();
    EXPECT_EQ(manager().storedCookies().size(), 1u);
    page->setShouldReload(true);
    ASSERT_TRUE(loadPage(*page));
    EXPECT_EQ(evaluate(*page, "document.cookie"), "token=abc");
}

TEST_F(CookieTest, PagesThatDoNotSyncCookiesGetNone)
{
    LoopbackServer server("<html><body>no cookies</body></html>");
    manager().addCookie(cookie("token", "abc", "127.0.0.1"));
    auto page = pageFor(server.url("/"), base::Value({ { "syncCookie", false } }));
    // The manager does hold a cookie here, so the empty document.cookie below shows that the copy
    // was left out, not that there was nothing to copy.
    ASSERT_FALSE(page->wkWebView()->syncCookie());
    ASSERT_TRUE(loadPage(*page));
    EXPECT_EQ(evaluate(*page, "document.cookie"), "");
}

TEST_F(CookieTest, HostDelegateSetsItsCookiesFirstAndHearsChanges)
{
    auto host = std::make_shared<HostCookies>();
    manager().setDelegate(host);
    LoopbackServer server("<html><body><script>document.cookie = 'page=2';</script></body></html>");
    auto page = pageFor(server.url("/"));
    ASSERT_TRUE(loadPage(*page));
    EXPECT_EQ(host->asked, 1);
    EXPECT_EQ(server.cookieHeaders.at(0), "host=1");
    // Both the host's cookie and the page's script alter the store, so the test waits for at least
    // one report instead of an exact count.
    EXPECT_TRUE(waitFor([&] { return host->changes > 0; }));

    // A host that holds the completion holds the load.
    host->holdLoads = true;
    page->setShouldReload(true);
    // Taken before the held load: an unchanged count after 0.3 seconds shows that the request
    // itself has not left, not just that the load has not finished.
    size_t requests = server.cookieHeaders.size();
    bool finished = false;
    page->startLoadWithCompletion([&](bool, const std::optional<web::WebError>&) { finished = true; });
    xqtest::runFor(0.3);
    EXPECT_FALSE(finished);
    EXPECT_EQ(server.cookieHeaders.size(), requests);
    ASSERT_TRUE(host->held);
    host->held();
    EXPECT_TRUE(waitFor([&] { return finished; }));
}
