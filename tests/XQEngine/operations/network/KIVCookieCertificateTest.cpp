// The kiv object's setCookie (the cookie reaches the next native request; only the page's own
// host or one its widget allows), applyCertificates (paths confined to the engine's folders)
// and imageCache (parameter check and a real answer).

#include "tests/XQEngine/operations/network/KIVNetworkTestSupport.h"

#include "XQEngine/network/KIVWebViewCookieManager.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/net/CookieStorage.h"

namespace kivnetwork {
namespace {

    // The fixture swaps the base fixture's page for one served from the loopback server, with a
    // widget whose config names one extra host. Each test sends a method through the kiv object,
    // then checks two things: the answers the page recorded and what reached the cookie or
    // certificate stores. Those stores are process-wide, so the destructor empties them, and the
    // tests count entries on the assumption that they start empty.
    class KIVCookieCertificateTest : public KIVNetworkTest {
    protected:
        // The page's widget allows one host besides its own.
        KIVCookieCertificateTest()
        {
            // The config has to be on disk before initWithConfigPath reads it. It keeps the base
            // fixture's widgetId, so paths computed from that id still belong to this widget.
            base::FileUtils::writeAtomically(folder.file("config.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"" + widgetId
                    + "\" version=\"1.0\">\n<content src=\"index.html\"/>\n"
                      "<access origin=\"http://allowed.example\"/>\n</widget>\n");
            widget = XQWidget::initWithConfigPath(folder.file("config.xml"));
            page = std::make_shared<KIVTestPage>(widget);
            // The base fixture's page has a file URL; an http one gives this page a host of its
            // own, 127.0.0.1.
            page->setURL(server.url("/index.html"));
            // call() uses page and kiv together, so the kiv object is made again from the new
            // page.
            kiv = page->makeKiv();
        }
        ~KIVCookieCertificateTest() override
        {
            net::CookieStorage::shared().deleteAllCookies();
            KIVWebViewCookieManager::sharedManager().setCookieList({});
            XQCertificate::removeAllCertificates();
        }
        KIVTestPage::Answer setCookie(base::Value param)
        {
            // There is no wait here: setCookie must add exactly one answer before call() returns.
            size_t before = page->answers().size();
            call("setCookie", std::move(param));
            EXPECT_EQ(page->answers().size(), before + 1);
            return page->answers().back();
        }
    };

    const base::Value paramError = { { "msg", "param error" } };

    TEST_F(KIVCookieCertificateTest, CookiesOfThePagesOwnHostReachTheNextRequest)
    {
        // The text is split at semicolons and trimmed, so "b = 2" becomes b with value 2.
        // "no-pair" has no equals sign and "c=3=4" has two; both are dropped without failing the
        // call, which leaves two cookies.
        auto stored = setCookie({ { "url", server.url("/") }, { "cookie", " a=1; b = 2 ;no-pair;c=3=4" } });
        EXPECT_EQ(stored.ret, base::Value::object());
        EXPECT_TRUE(stored.final);
        auto list = KIVWebViewCookieManager::sharedManager().storedCookies();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, "a");
        EXPECT_EQ(list[1].value, "2");
        EXPECT_EQ(list[1].domain, "127.0.0.1");
        EXPECT_EQ(list[1].path, "/");

        ASSERT_TRUE(ajax({ { "url", server.url("/echo") } }).ret);
        std::string cookie = server.requestsFor("/echo").back().header("Cookie");
        EXPECT_NE(cookie.find("a=1"), std::string::npos) << cookie;
        EXPECT_NE(cookie.find("b=2"), std::string::npos) << cookie;
    }

    TEST_F(KIVCookieCertificateTest, AllowedHostsTakeCookiesToo)
    {
        EXPECT_EQ(setCookie({ { "url", "http://allowed.example/x" }, { "cookie", "k=v" } }).ret,
            base::Value::object());
        // The url may also be a bare domain without a scheme, and a subdomain of the allowed host
        // passes too.
        EXPECT_EQ(
            setCookie({ { "url", "sub.allowed.example" }, { "cookie", "k=w" } }).ret, base::Value::object());
        auto cookies = net::CookieStorage::shared().allCookies();
        // Both cookies are named k, but their domains differ, so the second does not replace the
        // first.
        ASSERT_EQ(cookies.size(), 2u);
        EXPECT_EQ(cookies[0].domain, "allowed.example");
        EXPECT_EQ(cookies[1].domain, "sub.allowed.example");
    }

    TEST_F(KIVCookieCertificateTest, CookiesForOtherHostsOrWithoutPairsAreRefused)
    {
        struct Case {
            const char* name;
            base::Value param;
        };
        // In the last case "a" has no equals sign and "b=c=d" has two, so no pair is left and the
        // whole call is refused.
        const std::vector<Case> cases = {
            { "another host", { { "url", "http://other.example/" }, { "cookie", "a=1" } } },
            { "another domain text", { { "url", "other.example" }, { "cookie", "a=1" } } },
            { "no cookie", { { "url", server.url("/") } } },
            { "no url", { { "cookie", "a=1" } } },
            { "no pair", { { "url", server.url("/") }, { "cookie", "a;b=c=d" } } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto answer = setCookie(c.param);
            EXPECT_FALSE(answer.ret);
            EXPECT_EQ(answer.err, paramError);
        }
        EXPECT_TRUE(net::CookieStorage::shared().allCookies().empty());
        EXPECT_TRUE(KIVWebViewCookieManager::sharedManager().storedCookies().empty());
    }

    // Certificate paths resolve for the page (off the main thread: the list takes them soon
    // after the call); one outside the engine's folders names no file.
    TEST_F(KIVCookieCertificateTest, CertificatePathsAreResolvedAndConfined)
    {
        size_t before = page->answers().size();
        // The third entry, a bare 5, is not a dictionary and is skipped, so the list ends at two.
        call("applyCertificates",
            { { "certificates",
                { { { "host", "one.example" }, { "path", "fs://client.p12" }, { "password", "pw" } },
                    { { "host", "two.example" }, { "path", "/etc/passwd" } }, 5 } } });
        ASSERT_TRUE(xqtest::waitFor([] { return XQCertificate::certificates().size() == 2; }));
        EXPECT_EQ(page->answers().size(), before);
        auto one = XQCertificate::certificateExist("one.example");
        ASSERT_TRUE(one);
        EXPECT_EQ((*one)["path"], XQPathResolver::filePathInXQFS(widgetId) + "/client.p12");
        EXPECT_EQ((*one)["password"], "pw");
        auto two = XQCertificate::certificateExist("two.example");
        ASSERT_TRUE(two);
        // The refused path leaves an entry for the host with an empty path; the entry itself is
        // not dropped.
        EXPECT_EQ((*two)["path"], "");
        EXPECT_EQ(XQCertificate::certificates().size(), 2u);
    }

    TEST_F(KIVCookieCertificateTest, ImageCacheChecksItsURLAndAnswersOnce)
    {
        // Without a url the error is recorded before call() returns, so no wait is needed.
        call("imageCache", { { "tag", "t" } });
        ASSERT_EQ(page->answers().size(), 1u);
        EXPECT_EQ(page->answers()[0].err, paramError);

        // Status and content type both claim an image, but the bytes are plain text.
        server.serve("/not-an-image.png", Server::Response::text(200, "no picture", "image/png"));
        auto answer
            = finalAnswer("imageCache", { { "url", server.url("/not-an-image.png") }, { "tag", "t" } });
        ASSERT_TRUE(answer.ret);
        // The failed image is reported as status false inside ret, with the tag handed back, not
        // as a parameter error.
        EXPECT_EQ((*answer.ret)["status"], false);
        EXPECT_EQ((*answer.ret)["tag"], "t");
    }

} // namespace
} // namespace kivnetwork
