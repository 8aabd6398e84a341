/*
 * Declares the shared toolkit for web view tests: an in-memory URL scheme, a delegate that records
 * what a view reports, and a page object that joins them. A test usually serves or passes in some
 * HTML, builds a TestPage, loads it, and then reads the delegate's lists or the messages the page
 * posted. The delegate's settings have defaults that let an ordinary load run through, and a test
 * changes them before the step they should affect.
 */
#pragma once

#include "platform/web/WebView.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Waiting.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace webtest {

using xqtest::runFor;
using xqtest::waitFor;

// The test scheme "xqtest": pages and files registered by path, answered by the context's handler.
// Paths not registered fail with -1100.
class TestScheme {
public:
    static constexpr const char* name = "xqtest";
    static void install();
    static void serve(
        const std::string& path, const std::string& body, const std::string& mimeType = "text/html");
    static std::string url(const std::string& path) { return std::string(name) + "://" + path; }
    static std::vector<std::string>& requestedPaths();
};

// Everything a web view tells its delegates, recorded; dialogs answered by the set functions.
class RecordingDelegate : public web::NavigationDelegate, public web::UIDelegate {
public:
    // Navigation steps in order of arrival, as short words; a plain load that succeeds ends with
    // "finish".
    std::vector<std::string> events;
    std::vector<web::NavigationAction> actions;
    std::vector<web::NavigationResponse> responses;
    // Holds failures from before and after the commit alike; events tells them apart as
    // "failProvisional" and "fail".
    std::vector<web::WebError> failures;
    std::vector<web::ScriptDialog> dialogs;
    std::vector<web::NavigationAction> createRequests;
    std::vector<web::PermissionRequest> permissions;
    std::vector<web::ServerTrust> trusts;
    // Only ever grows, so a waiting caller compares it with a value read earlier.
    int finished = 0;
    // Certificates put to the delegate are refused unless a test turns this on.
    bool allowServerTrust = false;

    // Left empty, each navigation action is allowed.
    std::function<web::NavigationPolicy(const web::NavigationAction&)> actionPolicy;
    // Left empty, prompts are answered with no value. A function set here has to call the
    // completion or keep it for later.
    std::function<void(const web::ScriptDialog&, web::PromptCompletion)> promptHandler;
    // The answer to each confirm dialog; it can be changed between dialogs.
    bool confirmAnswer = true;

    void decidePolicyForNavigationAction(
        web::WebView&, const web::NavigationAction& action, web::PolicyDecisionHandler decide) override;
    void decidePolicyForNavigationResponse(
        web::WebView&, const web::NavigationResponse& response, web::PolicyDecisionHandler decide) override;
    void didStartProvisionalNavigation(web::WebView&) override { events.push_back("start"); }
    void didReceiveServerRedirect(web::WebView&) override { events.push_back("redirect"); }
    void didCommitNavigation(web::WebView&) override { events.push_back("commit"); }
    void didFinishNavigation(web::WebView&) override
    {
        events.push_back("finish");
        ++finished;
    }
    void didFailProvisionalNavigation(web::WebView&, const web::WebError& error) override
    {
        events.push_back("failProvisional");
        failures.push_back(error);
    }
    void didFailNavigation(web::WebView&, const web::WebError& error) override
    {
        events.push_back("fail");
        failures.push_back(error);
    }

    bool shouldAllowServerTrust(web::WebView&, const web::ServerTrust& trust) override
    {
        trusts.push_back(trust);
        return allowServerTrust;
    }

    void runJavaScriptAlert(
        web::WebView&, const web::ScriptDialog& dialog, web::AlertCompletion done) override;
    void runJavaScriptConfirm(
        web::WebView&, const web::ScriptDialog& dialog, web::ConfirmCompletion done) override;
    void runJavaScriptPrompt(
        web::WebView&, const web::ScriptDialog& dialog, web::PromptCompletion done) override;
    // Only notes the request: no second view is made, so a test checks that the page asked, not
    // that a window opened.
    void createWebView(web::WebView&, const web::NavigationAction& action) override
    {
        createRequests.push_back(action);
    }
    void decidePermission(
        web::WebView&, const web::PermissionRequest& request, web::PermissionDecisionHandler decide) override
    {
        permissions.push_back(request);
        // Refused in each case, after being noted; there is no setting for this.
        decide(false);
    }
};

// A web view with a recording delegate and the "kiv" handler, and load helpers.
struct TestPage {
    // Shared, so a test can hold on to the view and inspect it after the page object has gone.
    std::shared_ptr<web::WebView> view;
    std::shared_ptr<RecordingDelegate> delegate;
    // Bodies posted to "kiv", in order of arrival. A new load does not empty the list.
    std::vector<base::Value> messages;

    // The message handler keeps this object's address, so a page has to stay where it was built;
    // tests that need to end it early hold it in a unique_ptr.
    explicit TestPage(ui::Rect frame = ui::Rect(0, 0, 320, 480));
    ~TestPage();

    // Loads and waits for the load to finish (true) or fail (false).
    bool load(const std::string& url);
    bool loadHTML(const std::string& html, const std::string& baseURL);
    // Takes the delegate's counters as they were before the load began. False covers both a
    // failure and a wait that ran out.
    bool waitForLoadEnd(int finishedBefore, size_t failuresBefore);
    bool waitForMessages(size_t count);

    // Evaluates and waits for the answer.
    struct Result {
        base::Value value;
        // Set when the script failed; value is then of no use.
        std::optional<web::WebError> error;
    };
    Result evaluate(const std::string& script);
};

using xqtest::closedPort;
using xqtest::LoopbackServer;
using xqtest::selfSignedCertificatePEM;

} // namespace webtest
