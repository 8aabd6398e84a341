#include "tests/platform/web/WebTestSupport.h"

#include <gtest/gtest.h>

using namespace webtest;

namespace {

class WebViewLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
    }
};

TEST_F(WebViewLoadTest, PageFromCustomSchemeLoadsAndFetchesFromIt)
{
    TestScheme::serve("/site/style.css", "body { color: red; }", "text/css");
    TestScheme::serve("/site/index.html",
        "<html><head><title>Scheme page</title></head><body><p id='t'>hello</p><script>"
        "fetch('style.css').then(r => r.text().then(t => "
        "window.webkit.messageHandlers.kiv.postMessage({type: r.headers.get('Content-Type'), text: t})))"
        ".catch(e => window.webkit.messageHandlers.kiv.postMessage({error: String(e)}));"
        "</script></body></html>");
    TestPage page;
    ASSERT_TRUE(page.load(TestScheme::url("/site/index.html")));
    EXPECT_EQ(page.view->url(), "xqtest:///site/index.html");
    EXPECT_EQ(page.evaluate("document.getElementById('t').textContent").value, "hello");

    ASSERT_TRUE(page.waitForMessages(1));
    EXPECT_EQ(page.messages[0], (base::Value { { "type", "text/css" }, { "text", "body { color: red; }" } }));
    // The main frame's response is offered for a decision with its MIME type.
    ASSERT_FALSE(page.delegate->responses.empty());
    EXPECT_EQ(page.delegate->responses[0].response.mimeType, "text/html");
    EXPECT_TRUE(page.delegate->responses[0].isMainFrame);
    EXPECT_TRUE(page.delegate->responses[0].canShowMIMEType);
    // The whole sequence of one load, in order.
    std::vector<std::string> expected = { "start", "commit", "finish" };
    EXPECT_EQ(page.delegate->events, expected);
}

TEST_F(WebViewLoadTest, LoadFailuresMapToPlatformCodes)
{
    struct Case {
        std::string url;
        int code;
        const char* domain = web::URLErrorDomain;
    };
    const std::vector<Case> cases = {
        { "http://127.0.0.1:" + std::to_string(closedPort()) + "/", web::URLError::CannotConnectToHost },
        { "http://no-such-host.invalid/", web::URLError::CannotFindHost },
        { TestScheme::url("/missing.html"), web::URLError::FileDoesNotExist },
        { "not a url", web::URLError::BadURL },
        // A port WebKit keeps closed to pages: refused without a connection.
        { "http://127.0.0.1:9/", web::WebKitError::CannotUseRestrictedPort, web::WebKitErrorDomain },
        // WebKit will not show an address of a scheme it does not know (a policy outcome).
        { "nosuchscheme://x/", web::WebKitError::CannotShowURL, web::WebKitErrorDomain },
    };
    TestPage page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        size_t before = page.delegate->failures.size();
        EXPECT_FALSE(page.load(c.url));
        ASSERT_EQ(page.delegate->failures.size(), before + 1);
        const web::WebError& error = page.delegate->failures.back();
        EXPECT_EQ(error.domain, c.domain) << error.sourceDomain << " " << error.sourceCode;
        EXPECT_EQ(error.code, c.code)
            << error.message << " (" << error.sourceDomain << " " << error.sourceCode << ")";
        EXPECT_EQ(page.delegate->events.back(), "failProvisional");
    }
    // The scheme handler's own message reaches the load's error.
    EXPECT_EQ(page.delegate->failures[2].message, "file does not exist");
}

} // namespace

namespace {

TEST_F(WebViewLoadTest, UntrustedCertificateFailsUnlessTheDelegateAllowsIt)
{
    LoopbackServer server(
        "<html><head><title>secure</title></head><body>tls</body></html>", selfSignedCertificatePEM());
    ASSERT_NE(server.port(), 0u);
    TestPage page;
    EXPECT_FALSE(page.load(server.url("/")));
    ASSERT_EQ(page.delegate->failures.size(), 1u);
    const web::WebError& error = page.delegate->failures[0];
    EXPECT_EQ(error.code, web::URLError::ServerCertificateUntrusted);
    ASSERT_TRUE(error.serverTrust.has_value());
    EXPECT_EQ(error.serverTrust->host, "127.0.0.1");
    EXPECT_NE(error.serverTrust->certificatePEM.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_TRUE(error.serverTrust->errors & 1u); // unknown authority
    EXPECT_TRUE(server.requests.empty());

    // Allowed by the delegate: the certificate is accepted for the host and the page loads. In
    // a second view with the same delegate: on a busy machine WebKit at times cancels (-999) the
    // next load of a view that has just refused a certificate, whatever the test waits for.
    page.delegate->allowServerTrust = true;
    TestPage allowing;
    allowing.delegate = page.delegate;
    allowing.view->setNavigationDelegate(allowing.delegate);
    allowing.view->setUIDelegate(allowing.delegate);
    EXPECT_TRUE(allowing.load(server.url("/")));
    EXPECT_EQ(allowing.evaluate("document.title").value, "secure");
    EXPECT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(page.delegate->failures.size(), 1u);
    EXPECT_EQ(page.delegate->trusts.size(), 2u);
}

} // namespace
