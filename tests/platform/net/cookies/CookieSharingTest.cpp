#include "platform/net/CookieStorage.h"
#include "platform/net/URLSession.h"
#include "platform/web/CookieStore.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/WebViewScripts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using xqtest::HttpTestServer;

namespace {

// Waits for a native request's end on the main loop.
class Completion : public net::URLSessionDelegate {
public:
    std::atomic<bool> done = false;
    void didComplete(net::URLSession&, net::DataTask&, const std::optional<net::URLError>&) override
    {
        done = true;
        g_main_context_wakeup(nullptr);
    }
};

std::string documentCookie(web::WebView& view)
{
    base::Value value = xqtest::evaluate(view, "document.cookie");
    return value.is_string() ? value.get<std::string>() : "";
}

} // namespace

// One store: what a page sets is sent by native requests, and what a native response sets is
// seen by the page.
TEST(CookieSharing, PagesAndNativeRequestsShareOneStore)
{
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "no display";
    HttpTestServer server;
    server.serve("/page", HttpTestServer::Response::text(200, "<html><body>page</body></html>", "text/html"));
    server.setCookies("/set", { "fromNative=1; Path=/" });
    web::WebContext::shared(); // the web engine's store starts mirroring

    auto view = std::make_shared<web::WebView>(ui::Rect(0, 0, 320, 480));
    view->loadURL(server.url("/page"));
    ASSERT_TRUE(xqtest::waitForLoad(*view));

    // A page's cookie reaches the native storage, for its host only.
    xqtest::evaluate(*view, "document.cookie = 'fromPage=2; path=/'; 1");
    net::CookieStorage& storage = net::CookieStorage::shared();
    ASSERT_TRUE(xqtest::pollUntil([&] {
        return storage.cookieHeaderForURL(server.url("/x")).find("fromPage=2") != std::string::npos;
    }));
    EXPECT_EQ(storage.cookieHeaderForURL(server.url("/x", "localhost")).find("fromPage"), std::string::npos);

    // A native response's cookie reaches the page.
    auto completion = std::make_shared<Completion>();
    auto session = net::URLSession::sessionWithConfiguration({}, completion);
    session->dataTaskWithRequest(net::URLRequest(server.url("/set")))->resume();
    ASSERT_TRUE(xqtest::waitFor([&] { return completion->done.load(); }));
    ASSERT_TRUE(
        xqtest::pollUntil([&] { return documentCookie(*view).find("fromNative=1") != std::string::npos; }));
    EXPECT_NE(documentCookie(*view).find("fromPage=2"), std::string::npos);

    // A page's removal removes it natively too.
    xqtest::evaluate(
        *view, "document.cookie = 'fromPage=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT'; 1");
    ASSERT_TRUE(xqtest::pollUntil(
        [&] { return storage.cookieHeaderForURL(server.url("/x")).find("fromPage") == std::string::npos; }));
    storage.deleteAllCookies();
}
