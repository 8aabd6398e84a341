/*
 * Exercises the shared context's cookie store: what it hands back after adds, replacements and
 * deletions, what a loaded page and its server see, and how one cookie is written as header text.
 * The store answers through callbacks, so the fixture's static helpers start a call, wait until
 * the callback has set a flag and return a plain value that a test can assert on. The store
 * belongs to the shared context and outlives a single test, so the fixture empties it before and
 * after each one.
 */
#include "tests/platform/web/WebTestSupport.h"

#include "platform/web/CookieStore.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace webtest;

namespace {

class CookieStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        clearAll();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp has skipped the test, so the display has to be
        // asked for again before the store is touched.
        if (web::WebView::isAvailable())
            clearAll();
    }

    static web::CookieStore& store() { return web::WebContext::shared().cookieStore(); }

    static void clearAll()
    {
        bool done = false;
        store().deleteAllCookies([&](bool, const std::string&) { done = true; });
        waitFor([&] { return done; });
    }

    // Gives the store's verdict. False means either that the store refused the cookie or that no
    // answer came before the wait gave up; error is written only when an answer came.
    static bool add(const web::Cookie& cookie, std::string* error = nullptr)
    {
        bool done = false;
        bool result = false;
        store().addCookie(cookie, [&](bool ok, const std::string& message) {
            result = ok;
            if (error)
                *error = message;
            done = true;
        });
        waitFor([&] { return done; });
        return result;
    }

    static std::vector<web::Cookie> all()
    {
        bool done = false;
        std::vector<web::Cookie> cookies;
        store().getAllCookies([&](std::vector<web::Cookie> result) {
            cookies = std::move(result);
            done = true;
        });
        waitFor([&] { return done; });
        return cookies;
    }

    static std::vector<web::Cookie> forURL(const std::string& url)
    {
        bool done = false;
        std::vector<web::Cookie> cookies;
        store().getCookies(url, [&](std::vector<web::Cookie> result) {
            cookies = std::move(result);
            done = true;
        });
        waitFor([&] { return done; });
        return cookies;
    }

    // Sets only name, value and domain; whatever else a test needs it sets on the returned copy.
    // The default domain is the address of the loopback server, so such a cookie goes along with
    // requests to it.
    static web::Cookie cookie(std::string name, std::string value, std::string domain = "127.0.0.1")
    {
        web::Cookie c;
        c.name = std::move(name);
        c.value = std::move(value);
        c.domain = std::move(domain);
        return c;
    }
};

TEST_F(CookieStoreTest, AddedCookieIsSeenByAPageOfALoopbackServer)
{
    LoopbackServer server(
        "<html><body><script>"
        "window.webkit.messageHandlers.kiv.postMessage(document.cookie);</script></body></html>");
    ASSERT_NE(server.port(), 0u);
    int changes = 0;
    // Registered before the first add, so that both changes are counted.
    auto observer = store().addObserver([&] { ++changes; });

    ASSERT_TRUE(add(cookie("token", "abc")));
    web::Cookie secret = cookie("secret", "hidden");
    secret.httpOnly = true;
    ASSERT_TRUE(add(secret));
    // At least two, not exactly two: an extra notification for one add does not fail the test.
    EXPECT_TRUE(waitFor([&] { return changes >= 2; }));
    // The callback refers to the local counter while the store lives on, so it has to go before
    // the test returns.
    store().removeObserver(observer);

    TestPage page;
    ASSERT_TRUE(page.load(server.url("/page")));
    ASSERT_TRUE(page.waitForMessages(1));
    // Script sees the script-visible cookie; the server gets both.
    EXPECT_EQ(page.messages[0], "token=abc");
    ASSERT_EQ(server.requests.size(), 1u);
    std::string header = web::headerValue(server.requests[0], "Cookie");
    EXPECT_NE(header.find("token=abc"), std::string::npos) << header;
    EXPECT_NE(header.find("secret=hidden"), std::string::npos) << header;
}

TEST_F(CookieStoreTest, CookiesAreListedReplacedAndDeleted)
{
    web::Cookie first = cookie("a", "1", "example.test");
    first.path = "/app";
    // One hour ahead, so the cookie cannot expire while the test runs.
    first.expires = static_cast<double>(std::time(nullptr) + 3600);
    first.secure = true;
    first.sameSite = web::SameSitePolicy::Strict;
    ASSERT_TRUE(add(first));
    ASSERT_TRUE(add(cookie("b", "2", "example.test")));

    auto cookies = all();
    ASSERT_EQ(cookies.size(), 2u);
    auto found = std::find_if(cookies.begin(), cookies.end(), [](const auto& c) { return c.name == "a"; });
    ASSERT_NE(found, cookies.end());
    EXPECT_EQ(*found, first);

    // Only what a request to the address would carry.
    EXPECT_EQ(forURL("https://example.test/app/page").size(), 2u);
    EXPECT_EQ(forURL("http://example.test/app/page").size(), 1u); // "a" is secure
    EXPECT_EQ(forURL("https://example.test/").size(), 1u); // "a" is under /app

    // Same name, domain and path: replaced.
    web::Cookie again = first;
    again.value = "changed";
    ASSERT_TRUE(add(again));
    cookies = all();
    // Still two, not three: "b" and the changed "a".
    ASSERT_EQ(cookies.size(), 2u);
    found = std::find_if(cookies.begin(), cookies.end(), [](const auto& c) { return c.name == "a"; });
    EXPECT_EQ(found->value, "changed");

    bool deleted = false;
    // The flag takes the result itself, so a deletion reported as failed leaves it false and the
    // wait below ends in a test failure.
    store().deleteCookie(again, [&](bool ok, const std::string&) { deleted = ok; });
    ASSERT_TRUE(waitFor([&] { return deleted; }));
    EXPECT_EQ(all().size(), 1u);

    // Deleting all website data takes the cookies too.
    bool cleared = false;
    web::WebContext::shared().deleteAllWebsiteData([&](bool ok) { cleared = ok; });
    ASSERT_TRUE(waitFor([&] { return cleared; }));
    EXPECT_TRUE(all().empty());
}

TEST_F(CookieStoreTest, CookieWithoutNameOrDomainIsRefused)
{
    std::string error;
    // Each of the two calls breaks one rule only: here the name is empty and the domain is the
    // default, below the name is given and the domain is empty.
    EXPECT_FALSE(add(cookie("", "v"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(add(cookie("n", "v", "")));
    EXPECT_TRUE(all().empty());
}

TEST_F(CookieStoreTest, HeaderTextNamesEveryAttribute)
{
    web::Cookie c = cookie("n", "v", ".example.test");
    c.secure = true;
    c.httpOnly = true;
    c.sameSite = web::SameSitePolicy::None;
    // Seconds since 1970: 1000 is 16 minutes and 40 seconds, hence 00:16:40 in the expected date.
    c.expires = 1000;
    std::string text = web::CookieStore::headerText(c);
    // The parts are searched for one by one, so their order in the text is not fixed. The test
    // sets no path, yet "/" is expected, so an untouched cookie covers the whole site.
    for (const char* part : { "n=v", "; Domain=.example.test", "; Path=/",
             "; Expires=Thu, 01 Jan 1970 00:16:40 GMT", "; Secure", "; HttpOnly", "; SameSite=None" }) {
        SCOPED_TRACE(part);
        EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

} // namespace
