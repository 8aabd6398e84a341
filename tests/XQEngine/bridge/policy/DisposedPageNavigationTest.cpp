// A page container that has been disposed loads nothing more: every navigation WebKit still
// asks it about is cancelled, without asking the host.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQPageNavigation.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/public/KIVWebViewDelegate.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/policy/PolicyTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace policytest;

namespace {

// Disposes a loaded page that has a host installed, then hands navigation actions straight to the
// page's navigation object. AskedHost records each address it is asked about and would answer
// Allow, so a Cancel cannot be its doing and its list shows whether it was consulted. The list is
// cleared after disposal, which drops whatever the first load recorded.
class AskedHost : public KIVWebViewDelegate, public XQWebViewHostDelegate {
public:
    bool decidePolicyForNavigationAction(
        XQWebView&, const web::NavigationAction& action, NavigationDecision decision) override
    {
        asked.push_back(action.request.url);
        decision(web::NavigationPolicy::Allow, true);
        return true;
    }
    std::vector<std::string> asked;
};

class DisposedPageNavigationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
    }

    xqtest::SandboxScope sandbox;
};

TEST_F(DisposedPageNavigationTest, EveryNavigationOfADisposedPageIsCancelled)
{
    TestWidget widget(
        {}, { { "index.html", "<title>index</title>" }, { "next.html", "<title>next</title>" } });
    auto page = makePage(widget.widget, { { "url", "index.html" } }, 0);
    auto host = std::make_shared<AskedHost>();
    page->setWebViewDelegate(std::static_pointer_cast<KIVWebViewDelegate>(host));
    ASSERT_TRUE(loadPage(*page));
    auto engineView = page->wkWebView();
    ASSERT_TRUE(engineView);
    page->dispose();
    host->asked.clear();

    struct Case {
        const char* name;
        std::string url;
        web::TargetFrame target;
    };
    // The cases differ in scheme and in target frame, so neither a child frame nor an address like
    // "tel:1", which a live page hands to the system, escapes the rule.
    const Case cases[] = {
        { "a widget page in the main frame", widget.fileURL("next.html"), web::TargetFrame::MainFrame },
        { "a web address in a child frame", "https://example.com/", web::TargetFrame::SubFrame },
        { "an address for another application", "tel:1", web::TargetFrame::MainFrame },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web::NavigationAction action;
        action.request.url = c.url;
        action.targetFrame = c.target;
        // Empty until the callback runs and new for each case. Nothing waits before the check, so
        // the decision has to arrive before the call returns.
        std::optional<web::NavigationPolicy> answer;
        page->navigation().decidePolicyForNavigationAction(
            *engineView, action, [&](web::NavigationPolicy policy) { answer = policy; });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, web::NavigationPolicy::Cancel);
    }
    // Checked once after the loop, so a single question to the host in any of the three cases
    // fails the test.
    EXPECT_TRUE(host->asked.empty());
}

} // namespace
