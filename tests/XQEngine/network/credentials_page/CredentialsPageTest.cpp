// What a page's network calls hand to servers: the credentials a page gives a request reach only
// the origin it named, whichever way the request runs (kiv.ajax, kiv.download, the mini-program
// request), and kiv.setCookie stores no cookie that would break the Cookie field of later
// requests, nor one for a host the widget's access list does not allow.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/KIVWebViewCookieManager.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/net/CookieStorage.h"

#include <gtest/gtest.h>

namespace {

using Server = xqtest::HttpTestServer;

class CredentialsPageTest : public kivtest::KIVPageTest {
protected:
    void SetUp() override
    {
        KIVPageTest::SetUp();
        clearCookies();
    }
    void TearDown() override
    {
        XQKIVNetworkOperation::downloadTable().clear();
        clearCookies();
        KIVPageTest::TearDown();
    }
    static void clearCookies()
    {
        net::CookieStorage::shared().deleteAllCookies();
        KIVWebViewCookieManager::sharedManager().setCookieList({});
    }

    // The main widget with the access list "local" (its own pages) and the loopback server's
    // host 127.0.0.1 only; its root page once the bridge is ready.
    std::shared_ptr<XQWebView> startPage()
    {
        auto page = startWithBridge({}, { "local", "http://127.0.0.1" });
        if (page) {
            EXPECT_TRUE(installCallHelper(*page));
        }
        return page;
    }

    Server server;
};

// A redirection from 127.0.0.1 to localhost (/etc/hosts, no name server) drops "Authorization"
// and "Proxy-Authorization" for ajax, download and request alike; one within 127.0.0.1 keeps them.
TEST_F(CredentialsPageTest, CredentialsReachOnlyTheOriginThePageNamed)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    server.redirect("/away", server.url("/final", "localhost"));
    server.redirect("/same", server.url("/final"));
    server.redirect("/file-away", server.url("/file.txt", "localhost"));
    server.serve("/final", Server::Response::text(200, "{\"ok\":true}", "application/json"));
    server.serve("/file.txt", Server::Response::text(200, "downloaded"));
    base::Value credentials
        = { { "Authorization", "Bearer page-secret" }, { "Proxy-Authorization", "Basic cGFnZTpwYXNz" } };
    callKiv(*page, "ajaxAway", "ajax", { { "url", server.url("/away") }, { "headers", credentials } });
    callKiv(*page, "ajaxSame", "ajax", { { "url", server.url("/same") }, { "headers", credentials } });
    callKiv(*page, "download", "download",
        { { "url", server.url("/file-away") }, { "headers", credentials }, { "cache", false } });
    callKiv(*page, "request", "invokeKiv",
        { { "kivMethodName", "request" }, { "url", server.url("/away") }, { "header", credentials } });
    base::Value answers = waitForAnswers(*page, 4);
    EXPECT_EQ(answers["ajaxAway"][0]["ret"], (base::Value { { "ok", true } })) << answers.dump();
    EXPECT_EQ(answers["ajaxSame"][0]["ret"], (base::Value { { "ok", true } })) << answers.dump();
    EXPECT_EQ(answers["download"][0]["ret"]["state"], 1) << answers.dump();
    EXPECT_EQ(answers["request"][0]["ret"]["statusCode"], 200) << answers.dump();

    size_t elsewhere = 0;
    size_t kept = 0;
    for (const Server::Request& request : server.requests()) {
        SCOPED_TRACE(request.host + request.path);
        bool first = request.path == "/away" || request.path == "/same" || request.path == "/file-away";
        if (first || request.host == "127.0.0.1") {
            EXPECT_EQ(request.header("Authorization"), "Bearer page-secret");
            EXPECT_EQ(request.header("Proxy-Authorization"), "Basic cGFnZTpwYXNz");
            kept += first ? 0 : 1;
        } else {
            EXPECT_EQ(request.host, "localhost");
            EXPECT_FALSE(request.headers.contains("Authorization"));
            EXPECT_FALSE(request.headers.contains("Proxy-Authorization"));
            ++elsewhere;
        }
    }
    EXPECT_EQ(elsewhere, 3u); // ajax, request and download at localhost
    EXPECT_EQ(kept, 1u); // the same-origin hop
}

// setCookie answers {"msg": "param error"} for a control character inside any part of the text
// (and then stores no pair of that call, not even a sound one before it) and for a host the
// access list does not allow; the allowed cookies still go out with the next native request.
TEST_F(CredentialsPageTest, SetCookieRefusesControlCharactersAndUnlistedHosts)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    server.route("/echo", [](const Server::Request& request) {
        return Server::Response::text(
            200, base::Value { { "cookie", request.header("Cookie") } }.dump(), "application/json");
    });
    struct Case {
        const char* id;
        std::string url; // "" for the server's own address
        std::string cookie;
        bool stored;
    };
    const std::vector<Case> cases = {
        { "crlf", "", "a=1\r\nb", false },
        { "cr", "", "r=1\rb", false },
        { "nul", "", std::string("n=1\0x", 5), false },
        { "control", "", "c=x\x01y", false },
        { "nameBreak", "", "bad\nname=1", false },
        { "mixed", "", "fine=1; evil=2\r\nSet-Cookie: x=y", false },
        { "otherHost", "http://other.example/", "o=1", false },
        { "otherBare", "other.example", "o=1", false },
        { "localhost", server.url("/", "localhost"), "l=1", false },
        { "good", "", "good=1; kept = 2", true },
        { "bare", "127.0.0.1", "bare=3", true },
        // Line breaks at the ends of a part are trimmed, as white space is.
        { "trailing", "", " trail=4\r\n", true },
    };
    for (const Case& c : cases)
        callKiv(*page, c.id, "setCookie",
            { { "url", c.url.empty() ? server.url("/") : c.url }, { "cookie", c.cookie } });
    base::Value answers = waitForAnswers(*page, cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(answers[c.id].size(), 1u) << answers.dump();
        if (c.stored) {
            EXPECT_EQ(answers[c.id][0]["ret"], base::Value::object());
            EXPECT_TRUE(answers[c.id][0]["err"].is_null());
        } else {
            EXPECT_EQ(answers[c.id][0]["err"], (base::Value { { "msg", "param error" } }));
        }
    }

    callKiv(*page, "echo", "ajax", { { "url", server.url("/echo") } });
    answers = waitForAnswers(*page, cases.size() + 1);
    std::string sent = answers["echo"][0]["ret"]["cookie"].get<std::string>();
    for (const char* expected : { "good=1", "kept=2", "bare=3", "trail=4" })
        EXPECT_NE(sent.find(expected), std::string::npos) << sent;
    for (const char* refused : { "a=", "r=", "n=", "c=", "fine=", "evil=" })
        EXPECT_EQ(sent.find(refused), std::string::npos) << sent;

    for (const net::HTTPCookie& cookie : net::CookieStorage::shared().allCookies())
        EXPECT_EQ(cookie.domain, "127.0.0.1") << cookie.name;
    EXPECT_EQ(KIVWebViewCookieManager::sharedManager().storedCookies().size(), 4u);
    for (const auto& cookie : KIVWebViewCookieManager::sharedManager().storedCookies()) {
        EXPECT_EQ(cookie.domain, "127.0.0.1") << cookie.name;
        EXPECT_TRUE(net::isValidCookie(cookie)) << cookie.name;
    }
}

} // namespace
