// Navigation decisions of real pages in WebKit: addresses for other applications go to the
// system and the page stays, new windows open in the page, the host decides first, untrusted
// certificates are refused unless the widget opts out, and a lost content process reloads.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageNavigation.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/public/KIVWebViewDelegate.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

using namespace policytest;

namespace {

// Drives real WebKit pages, from widget files and loopback servers, and checks how the page
// container answers navigations, responses, certificates and lost processes. A test typically
// builds a TestWidget, creates a page through the fixture, loads it, then acts through page script
// or calls the navigation object directly. Script only starts a navigation, so waitFor polls for
// its effect before anything is compared. Host keeps what the page told it in four lists, which
// tests compare for content and order. The application object is shared by the process, and
// opened() reads from it the addresses that went to the system.
const char* linksPage = R"(<!DOCTYPE html><html><head><title>links</title></head><body>
<a id="tel" href="tel:1">call</a>
<a id="mail" href="mailto:ann@example.com">mail</a>
<a id="sms" href="sms:123">text</a>
<a id="app" href="weixin://open?x=1">app</a>
<a id="blank" href="second.html" target="_blank">new window</a>
</body></html>)";
const char* secondPage = "<!DOCTYPE html><html><head><title>second</title></head><body>2</body></html>";

class NavigationPolicyTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        ui::Application::shared().resetForTesting();
        ui::Application::shared().finishLaunching(); // launched, as the program's start leaves it
    }
    // Undoes the opened addresses and the Background state that the process-recovery test sets,
    // which would otherwise reach the next test through the shared application.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // The url attribute takes a file of the widget or a full server address; the tests use both.
    std::shared_ptr<KIVWebView> page(
        TestWidget& widget, const std::string& file = "index.html", unsigned viewType = 0)
    {
        return makePage(widget.widget, { { "name", "main" }, { "url", file } }, viewType);
    }

    static std::vector<std::string> opened() { return ui::Application::shared().openedURLs(); }

    xqtest::SandboxScope sandbox;
};

// A host that follows the page: its legacy callbacks and the navigation decision.
class Host : public KIVWebViewDelegate, public XQWebViewHostDelegate {
public:
    using KIVWebViewDelegate::webView;
    // Logs the last path segment and the navigation type, so a request ending in "/index.html" of
    // type 5 becomes "index.html 5". An address with "refused" in it is answered false; for others
    // the empty optional gives no opinion and the load goes on.
    std::optional<bool> webView(XQWebView&, const web::URLRequest& request, int type) override
    {
        legacy.push_back(request.url.substr(request.url.rfind('/') + 1) + " " + std::to_string(type));
        if (request.url.find("refused") != std::string::npos)
            return false;
        return std::nullopt;
    }
    // Answers through the callback in both branches, hence the constant true. The callback's
    // second argument says whether the host's policy counts: with true the Cancel holds, with
    // false it is ignored and the container's own rule applies, which is why "second.html" still
    // loads.
    bool decidePolicyForNavigationAction(
        XQWebView&, const web::NavigationAction& action, NavigationDecision decision) override
    {
        asked.push_back(action.request.url);
        if (action.request.url.find("blocked") != std::string::npos)
            decision(web::NavigationPolicy::Cancel, true);
        else
            decision(web::NavigationPolicy::Cancel, false); // the container decides
        return true;
    }
    void didCommitNavigation(XQWebView& page) override
    {
        // The event gets its name only if the load state is the expected one at that moment,
        // otherwise "?". Comparing the list with "commit", "start" thus checks the order of the
        // callbacks and the state seen in each.
        events.push_back(page.loadState() == XQLoadState::RequestStarted ? "commit" : "?");
    }
    void webViewDidStartLoad(XQWebView& page) override
    {
        events.push_back(page.loadState() == XQLoadState::Committed ? "?" : "start");
    }
    bool runJavaScriptAlertPanelWithMessage(
        XQWebView&, const std::string& message, web::AlertCompletion done) override
    {
        alerts.push_back(message);
        // The page's script stands still inside alert() until this completion runs; returning true
        // alone would leave it waiting.
        done();
        return true;
    }

    std::vector<std::string> legacy;
    std::vector<std::string> asked;
    std::vector<std::string> events;
    std::vector<std::string> alerts;
};

} // namespace

TEST_F(NavigationPolicyTest, OtherSchemesGoToTheSystemAndThePageStays)
{
    // Only "sms" is forbidden here, so of the four application links on the page three may reach
    // the system.
    TestWidget widget(
        { { "forbiddenSchemes", "sms" } }, { { "index.html", linksPage }, { "second.html", secondPage } });
    auto main = page(widget);
    ASSERT_TRUE(loadPage(*main));
    std::string shown = main->currentRequest()->url;
    EXPECT_EQ(shown, widget.fileURL("index.html"));

    // The forbidden "sms" link opens nothing; the application link after it shows it was decided.
    for (const char* link : { "tel", "mail", "sms", "app" })
        evaluate(*main, std::string("document.getElementById('") + link + "').click(); 0");
    ASSERT_TRUE(waitFor([] { return opened().size() >= 3; }));
    // The telephone address arrives as "telprompt:1", not "tel:1"; the other two pass unchanged.
    // The list also keeps the order of the clicks.
    EXPECT_EQ(opened(),
        (std::vector<std::string> { "telprompt:1", "mailto:ann@example.com", "weixin://open?x=1" }));
    // The request, the page's url and the document's own title are compared separately, since a
    // handed-over address must not replace any of them.
    EXPECT_EQ(main->currentRequest()->url, shown);
    EXPECT_EQ(main->url(), shown);
    EXPECT_EQ(evaluate(*main, "document.title"), "links");

    // A link for a new window opens in this page.
    evaluate(*main, "document.getElementById('blank').click(); 0");
    ASSERT_TRUE(waitFor([&] { return main->title() == "second"; }));
    EXPECT_EQ(main->url(), widget.fileURL("second.html"));
}

TEST_F(NavigationPolicyTest, TheHostDecidesFirstAndSeesLegacyTypes)
{
    TestWidget widget({},
        { { "index.html", linksPage }, { "second.html", secondPage }, { "blocked.html", secondPage },
            { "refused.html", secondPage } });
    auto main = page(widget);
    auto host = std::make_shared<Host>();
    main->setWebViewDelegate(std::static_pointer_cast<KIVWebViewDelegate>(host));
    ASSERT_TRUE(loadPage(*main));
    EXPECT_EQ(host->legacy, std::vector<std::string> { "index.html 5" });
    EXPECT_EQ(host->events, (std::vector<std::string> { "commit", "start" }));

    // Refused by the host: the page keeps its document.
    evaluate(*main, "location.href = 'blocked.html'; 0");
    // The first load was question one and "blocked.html" is question two. The final legacy list
    // has no entry for it, so the host's refusal ends the matter before the legacy callback.
    ASSERT_TRUE(waitFor([&] { return host->asked.size() == 2; }));
    // Refused by the host's legacy answer after the container's rule allowed it: the same.
    evaluate(*main, "location.href = 'refused.html'; 0");
    ASSERT_TRUE(waitFor([&] { return host->legacy.size() == 2; }));
    EXPECT_EQ(main->currentRequest()->url, widget.fileURL("index.html"));
    EXPECT_EQ(main->url(), widget.fileURL("index.html"));
    // A refused navigation must not leave the page in a started state: it still counts as finished
    // with its old document.
    EXPECT_EQ(main->loadState(), XQLoadState::Finished);
    // The two refusals must not stick: the same page can still go on to another document.
    evaluate(*main, "location.href = 'second.html'; 0");
    ASSERT_TRUE(waitFor([&] { return main->title() == "second"; }));
    // A scripted navigation is of the type other: 5 for the host's legacy callback.
    EXPECT_EQ(host->legacy, (std::vector<std::string> { "index.html 5", "refused.html 5", "second.html 5" }));
    EXPECT_EQ(main->url(), widget.fileURL("second.html"));

    // The host may take the page's dialogs.
    EXPECT_TRUE(evaluate(*main, "alert('to the host'); 1") == 1);
    EXPECT_EQ(host->alerts, std::vector<std::string> { "to the host" });
}

TEST_F(NavigationPolicyTest, UntrustedCertificatesAreRefusedUnlessTheWidgetOptsOut)
{
    xqtest::LoopbackServer server(
        "<html><head><title>secure</title></head><body>s</body></html>", selfSignedCertificatePEM());
    ASSERT_TRUE(server.isHTTPS());

    TestWidget checking; // "checkSslTrusted" on by default
    auto refused = page(checking, server.url("/page"));
    std::optional<web::WebError> failure;
    bool done = false;
    refused->startLoadWithCompletion([&](bool, const std::optional<web::WebError>& error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, web::URLError::ServerCertificateUntrusted);
    // The refusal comes before any request is sent, so the server has seen none. This differs from
    // the later check, where the request does get through.
    EXPECT_TRUE(server.requests.empty());

    // The explicit opt-out: accepted without evaluation, and said so in the log.
    std::vector<std::string> lines;
    xqtest::SwapScope logging(base::Log::setEnabledProvider, [] { return true; });
    // The sink writes into "lines" by reference, so that vector is declared before the scope and
    // outlives it.
    xqtest::SwapScope capture(base::Log::setSink, [&](std::string_view line) { lines.emplace_back(line); });
    TestWidget optedOut(Strings { { "checkSslTrusted", "false" } });
    auto accepted = page(optedOut, server.url("/page"));
    bool loaded = loadPage(*accepted);
    // The log settings go back to their old values before the first assertion that could leave the
    // test early.
    capture.restore();
    logging.restore();
    ASSERT_TRUE(loaded || waitFor([&] { return accepted->title() == "secure"; }));
    EXPECT_TRUE(waitFor([&] { return accepted->title() == "secure"; }));
    EXPECT_FALSE(server.requests.empty());
    // One single line has to name both the setting and the host, so the log tells for which server
    // the check was skipped.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("checkSslTrusted is off") != std::string::npos
            && line.find("127.0.0.1") != std::string::npos;
    }));
    // WebKit keeps the allowance for all its views: a page that checks is refused all the same,
    // and its untrusted document does not stay.
    auto later = page(checking, server.url("/again"));
    // The accepted page has already added requests to the list, so only a rise above this count
    // shows that the new load reached the server.
    size_t requestsBefore = server.requests.size();
    // Both variables are reused from the first refusal; without the reset waitFor would return at
    // once with the old error.
    failure.reset();
    done = false;
    later->startLoadWithCompletion([&](bool, const std::optional<web::WebError>& error) {
        failure = error;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, web::URLError::ServerCertificateUntrusted);
    EXPECT_GT(server.requests.size(), requestsBefore); // WebKit itself let it through
    // Polled, because the load's completion can be reported while the untrusted document is still
    // being replaced.
    EXPECT_TRUE(waitFor([&] { return evaluate(*later, "document.title") == ""; }));
    // The condition guards against a document without a body, where reading textContent would
    // throw.
    EXPECT_EQ(evaluate(*later, "document.body ? document.body.textContent : ''"), "");

    // A second question for a certificate already taken is refused.
    web::ServerTrust trust { "127.0.0.1", "PEM", 1 };
    EXPECT_TRUE(accepted->navigation().shouldAllowServerTrust(*accepted->wkWebView(), trust));
    EXPECT_FALSE(accepted->navigation().shouldAllowServerTrust(*accepted->wkWebView(), trust));
    // A page that checks certificates says no to its very first question, so the refusal does not
    // depend on having taken one before.
    EXPECT_FALSE(refused->navigation().shouldAllowServerTrust(
        *refused->wkWebView(), web::ServerTrust { "127.0.0.1", "other", 1 }));
}

TEST_F(NavigationPolicyTest, ResponsesStoreTheirCookiesAndDocumentsResetThePageState)
{
    // Without a certificate argument the server speaks plain HTTP, which keeps the certificate
    // rules out of this test.
    xqtest::LoopbackServer server("<html><head><title>plain</title></head><body>p</body></html>");
    std::vector<std::string> responses;
    // The recorder takes the place of the cookie store, so each address in "responses" is a
    // response the container handed over for storing.
    xqtest::HookScope store(XQWebView::storeResponseCookies(),
        [&](const web::URLResponse& response) { responses.push_back(response.url); });
    int listeners = 0;
    // Installed before the page is created, because creation already asks the factory for a
    // listener. Each call returns a new object, so comparing pointers tells whether the page has
    // changed its listener.
    xqtest::HookScope factory(XQWebView::eventListenerFactory(), [&](XQWebView&) {
        ++listeners;
        return std::make_shared<XQObject>();
    });

    TestWidget widget;
    auto main = page(widget, server.url("/one"));
    auto firstListener = main->eventListener();
    ASSERT_TRUE(loadPage(*main));
    auto secondListener = main->eventListener();
    main->setUrl(server.url("/two"));
    ASSERT_TRUE(loadPage(*main));
    auto thirdListener = main->eventListener();

    store.restore();
    factory.restore();
    // One entry per load and in load order: a response handed over twice, or not at all, fails the
    // comparison.
    EXPECT_EQ(responses, (std::vector<std::string> { server.url("/one"), server.url("/two") }));
    // One listener at creation and a fresh one for each finished document.
    EXPECT_EQ(listeners, 3);
    EXPECT_NE(firstListener, secondListener);
    EXPECT_NE(secondListener, thirdListener);
}

TEST_F(NavigationPolicyTest, ALostContentProcessFollowsTheRecoveryMode)
{
    TestWidget widget({}, { { "index.html", secondPage } });
    auto main = page(widget);
    ASSERT_TRUE(loadPage(*main));
    EXPECT_FALSE(main->isRecoveryMode());

    // For real: the default "reload" loads the page again in recovery mode.
    webkit_web_view_terminate_web_process(main->wkWebView()->webkitWebView());
    // Recovery mode is awaited first. The title was "second" before the process ended, so waiting
    // for the title alone could pass before the reload had begun.
    ASSERT_TRUE(waitFor([&] { return main->isRecoveryMode(); }));
    ASSERT_TRUE(waitFor([&] { return main->title() == "second" && !main->isLoading(); }));

    int reboots = 0;
    int deferredReboots = 0;
    // Both reboot hooks are replaced by counters, so the test can follow the decision without the
    // program being restarted.
    xqtest::HookScope reboot(XQWebView::rebootApp(), [&] { ++reboots; });
    xqtest::HookScope deferredReboot(XQWebView::setNeedRebootApp(), [&] { ++deferredReboots; });
    TestWidget rebooting({ { "WKWebViewRecoveryMode", "rebootApp" } }, { { "index.html", secondPage } });
    auto other = page(rebooting);
    // From here the loss is reported by hand, which lets the test choose the application state in
    // which it arrives. In the foreground, "rebootApp" reboots at once.
    other->navigation().webContentProcessDidTerminate(
        *other->wkWebView(), web::ProcessTerminationReason::Crashed);
    EXPECT_EQ(reboots, 1);
    // In the background nothing reboots at once: each loss only asks for a later reboot, even for
    // the page in the default "reload" mode. One foreground loss and two background ones give the
    // counts 1 and 2.
    ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
    other->navigation().webContentProcessDidTerminate(
        *other->wkWebView(), web::ProcessTerminationReason::Crashed);
    main->navigation().webContentProcessDidTerminate(
        *main->wkWebView(), web::ProcessTerminationReason::Crashed);
    EXPECT_EQ(reboots, 1);
    EXPECT_EQ(deferredReboots, 2);
}

TEST_F(NavigationPolicyTest, ChildFramesLoadWithoutBecomingTheDocument)
{
    TestWidget widget({},
        { { "index.html",
              "<!DOCTYPE html><html><head><title>parent</title></head><body>"
              "<iframe name=\"child\" src=\"about:blank\"></iframe></body></html>" },
            { "second.html", secondPage } });
    auto main = page(widget);
    ASSERT_TRUE(loadPage(*main));
    std::string shown = main->currentRequest()->url;
    // The address is resolved against the parent's location first, so the frame's own about:blank
    // is not the base.
    evaluate(*main, "frames[0].location.href = new URL('second.html', location.href).href; 0");
    // Reading the frame can throw while it changes documents; the catch turns that into 'x', which
    // does not match, and the poll goes on.
    ASSERT_TRUE(waitFor(
        [&] { return evaluate(*main, "try { frames[0].document.title } catch (e) { 'x' }") == "second"; }));
    EXPECT_EQ(main->currentRequest()->url, shown);
    EXPECT_EQ(main->url(), shown);
    // httpsRequest does follow the frame's navigation, unlike currentRequest and url, which stay
    // with the parent.
    EXPECT_EQ(main->httpsRequest()->url, widget.fileURL("second.html"));
}

// WebKitGTK names no target for an unnamed frame: its own navigations reach the rule as main-frame
// ones that WebKit never starts. However many, they stay few in the container's memory, and a
// real main-frame load after them still becomes the document.
TEST_F(NavigationPolicyTest, AnUnnamedFrameNavigatingOftenKeepsFewPendingDocuments)
{
    constexpr int hops = 200;
    xqtest::HttpTestServer server;
    server.serve("/parent",
        xqtest::HttpTestServer::Response::text(200,
            "<!DOCTYPE html><html><head><title>parent</title></head><body>"
            "<iframe src=\"/child?0\"></iframe></body></html>",
            "text/html"));
    // Each child page sends the frame to the next number from its load event: "/child?0" leads to
    // "/child?1" and so on. Number 200 gets no script, so the chain ends there. The number is also
    // the title, which lets the test see how far the frame has come.
    server.route("/child", [](const xqtest::HttpTestServer::Request& request) {
        int n = std::stoi(request.query.empty() ? "0" : request.query);
        std::string next = n < hops ? "<script>addEventListener('load', function () { location.href = '/child?"
                + std::to_string(n + 1) + "'; });</script>"
                                    : "";
        return xqtest::HttpTestServer::Response::text(200,
            "<!DOCTYPE html><html><head><title>" + std::to_string(n) + "</title>" + next
                + "</head><body>c</body></html>",
            "text/html");
    });
    server.redirect("/hop", "/final");
    server.serve("/final",
        xqtest::HttpTestServer::Response::text(
            200, "<!DOCTYPE html><html><head><title>final</title></head><body>f</body></html>", "text/html"));

    TestWidget widget;
    auto main = page(widget, server.url("/parent"));
    ASSERT_TRUE(loadPage(*main));
    ASSERT_TRUE(waitFor([&] {
        return evaluate(*main, "try { frames[0].document.title } catch (e) { 'x' }")
            == std::to_string(hops);
    }));
    // Numbers 0 to 200 make 201 requests. An exact count shows that no hop was skipped or repeated
    // before the memory is measured.
    ASSERT_EQ(server.requestCount("/child"), static_cast<size_t>(hops + 1));
    EXPECT_EQ(main->url(), server.url("/parent"));
    EXPECT_EQ(main->currentRequest()->url, server.url("/parent"));
    EXPECT_LE(main->navigation().pendingMainDocumentCount(), XQPageNavigation::maxPendingMainDocuments);
    // The lower bound gives the upper one its meaning: the frame's navigations did leave entries,
    // so the limit was put to use.
    EXPECT_GE(main->navigation().pendingMainDocumentCount(), 1u);

    // "/hop" redirects to "/final", so the pending entries have to be matched by a load whose
    // address changes on the way.
    evaluate(*main, "location.href = '/hop'; 0");
    ASSERT_TRUE(waitFor([&] { return main->title() == "final" && !main->isLoading(); }));
    EXPECT_EQ(evaluate(*main, "document.title"), base::Value("final"));
    // The document is the one the redirection led to, and nothing of the frame's is left.
    EXPECT_EQ(main->url(), server.url("/final"));
    EXPECT_EQ(main->currentRequest()->url, server.url("/final"));
    EXPECT_EQ(main->navigation().pendingMainDocumentCount(), 0u);
}

TEST_F(NavigationPolicyTest, ALoadedPageIsToldOfEditing)
{
    TestWidget widget({}, { { "index.html", secondPage } });
    auto main = page(widget);
    ASSERT_TRUE(loadPage(*main));
    // The bridge script has to be in the page before attributes are changed, since the container
    // passes "allowEdit" on by calling into it.
    ASSERT_TRUE(main->didLoadScript());
    // An existing bridge object is kept and only its setAllowEdit is replaced, by one that stores
    // the value in window.edit where the test can read it.
    evaluate(*main,
        "window.kiv$bridge = window.kiv$bridge || {}; kiv$bridge.setAllowEdit = v => { window.edit = v; }; "
        "0");
    main->setAttribute({ { "allowEdit", true } }, std::nullopt);
    EXPECT_TRUE(waitFor([&] { return evaluate(*main, "window.edit") == true; }));
    // The string "0" must reach the page as the boolean false, so the container converts the
    // attribute before passing it on. The getter below has to agree.
    main->setAttribute({ { "allowEdit", "0" } }, std::nullopt);
    EXPECT_TRUE(waitFor([&] { return evaluate(*main, "window.edit") == false; }));
    EXPECT_FALSE(main->allowEdit());
}
