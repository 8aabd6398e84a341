/*
 * Checks the traffic between page scripts and the program: injected scripts, posted messages,
 * dialogs, evaluated expressions, the user agent and permission requests. Pages post to the kiv
 * handler, whose messages gather in page.messages in order of arrival, while dialogs and
 * permission requests are recorded by the delegate. Messages arrive asynchronously, so tests wait
 * for a total number of them before reading by index; evaluate hands back its result directly,
 * even when a dialog has to be answered on the way.
 */
#include "tests/platform/web/WebTestSupport.h"

#include <gtest/gtest.h>

using namespace webtest;

namespace {

class WebViewScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
    }

    // The expression is pasted in as JavaScript source, so a text needs its own quotes:
    // post("'text'") sends a string. The closing semicolon lets several calls be joined into one
    // script.
    static std::string post(const std::string& expression)
    {
        return "window.webkit.messageHandlers.kiv.postMessage(" + expression + ");";
    }
};

TEST_F(WebViewScriptTest, DocumentStartScriptRunsBeforeThePageInTheMainFrameOnly)
{
    TestScheme::serve("/frame.html", "<html><body>frame</body></html>");
    TestScheme::serve("/start.html",
        "<html><head><script>" + post("{page: window.early, state: window.earlyState}")
            + "</script></head><body><iframe src='frame.html' onload=\""
            + "window.webkit.messageHandlers.kiv."
            + "postMessage({frameSawScript: this.contentWindow.early === 'seen'})\"></iframe></body></html>");
    TestPage page;
    // Must be added before the load, since it runs as a document starts. It stores readyState at
    // that moment, and the page's head script then reports \"loading\" from it.
    page.view->addUserScript("window.early = 'seen'; window.earlyState = document.readyState;");
    ASSERT_TRUE(page.load(TestScheme::url("/start.html")));
    // The head script posts first, while the page is being parsed; the second message waits for
    // the iframe's load event.
    ASSERT_TRUE(page.waitForMessages(2));
    EXPECT_EQ(page.messages[0], (base::Value { { "page", "seen" }, { "state", "loading" } }));
    EXPECT_EQ(page.messages[1], (base::Value { { "frameSawScript", false } }));

    // Removing the scripts keeps them out of the next document.
    page.view->removeAllUserScripts();
    ASSERT_TRUE(page.load(TestScheme::url("/start.html")));
    // The total includes the two messages of the first load, so the third is the head script's
    // from the second load. Properties that are undefined are dropped on the way, which leaves an
    // empty object.
    ASSERT_TRUE(page.waitForMessages(3));
    EXPECT_EQ(page.messages[2], base::Value::object()); // both undefined
}

TEST_F(WebViewScriptTest, ScriptMessagesArriveAsValues)
{
    TestPage page;
    std::vector<web::ScriptMessage> other;
    EXPECT_TRUE(page.view->addScriptMessageHandler(
        "other", [&](const web::ScriptMessage& m) { other.push_back(m); }));
    // Refused because the name is taken: the test page already receives its messages under kiv.
    // The next name is refused for its hyphens.
    EXPECT_FALSE(page.view->addScriptMessageHandler("kiv", [](const web::ScriptMessage&) {}));
    EXPECT_FALSE(page.view->addScriptMessageHandler("not-an-identifier", [](const web::ScriptMessage&) {}));

    ASSERT_TRUE(page.loadHTML("<html><body><script>" + post("{a: 1, b: [true, 'x', null], c: {d: 2.5}}")
            + post("'text'") + post("undefined")
            + "window.webkit.messageHandlers.other.postMessage(7);</script></body></html>",
        TestScheme::url("/messages.html")));
    // Counts the kiv messages only; the 7 goes to the other handler and needs a wait of its own.
    ASSERT_TRUE(page.waitForMessages(3));
    EXPECT_EQ(page.messages[0], base::parseJSON(R"({"a":1,"b":[true,"x",null],"c":{"d":2.5}})"));
    EXPECT_EQ(page.messages[1], "text");
    EXPECT_TRUE(page.messages[2].is_null());
    ASSERT_TRUE(waitFor([&] { return !other.empty(); }));
    EXPECT_EQ(other[0].name, "other");
    EXPECT_EQ(other[0].body, 7);
    EXPECT_EQ(other[0].pageURL, "xqtest:///messages.html");

    // A removed handler is gone from the page.
    page.view->removeScriptMessageHandler("other");
    EXPECT_EQ(page.evaluate("typeof window.webkit.messageHandlers.other").value, "undefined");
}

// Texts arrive as they were sent, whole: NUL characters, quotes, backslashes and characters
// beyond ASCII, and an empty text; a JSON text stays a text (the receiver reads it).
TEST_F(WebViewScriptTest, TextMessagesArriveWhole)
{
    TestPage page;
    ASSERT_TRUE(page.loadHTML("<html><body><script>" + post("'a\\u0000b \\u00e9\\u4e2d \\\"q\\\" \\\\'")
            + post("''") + post("JSON.stringify({cbId: 3, param: {t: 'x'}})") + "</script></body></html>",
        TestScheme::url("/texts.html")));
    ASSERT_TRUE(page.waitForMessages(3));
    // The length is given because a plain literal would end at the NUL. In UTF-8 it is 15 bytes:
    // nine for the first word and the two non-ASCII characters with the space between, one space,
    // three for the quoted q, one space, one backslash.
    EXPECT_EQ(page.messages[0], std::string("a\0b \u00e9\u4e2d \"q\" \\", 15));
    EXPECT_EQ(page.messages[1], "");
    EXPECT_EQ(page.messages[2], R"({"cbId":3,"param":{"t":"x"}})");
}

TEST_F(WebViewScriptTest, PromptAnsweredInsideTheCallbackReturnsToTheScript)
{
    TestPage page;
    page.delegate->promptHandler = [](const web::ScriptDialog& dialog, web::PromptCompletion done) {
        if (dialog.message.rfind("xq://?", 0) == 0)
            done(std::string("{\"answer\":\"") + dialog.message.substr(6) + "\"}");
        else
            done(std::nullopt);
    };
    ASSERT_TRUE(page.loadHTML("<html><body></body></html>", TestScheme::url("/prompt.html")));
    auto sync = page.evaluate("prompt('xq://?ping', 'default')");
    EXPECT_EQ(sync.value, R"({"answer":"ping"})");
    ASSERT_EQ(page.delegate->dialogs.size(), 1u);
    EXPECT_EQ(page.delegate->dialogs[0].type, web::ScriptDialogType::Prompt);
    EXPECT_EQ(page.delegate->dialogs[0].defaultText, "default");
    EXPECT_EQ(page.delegate->dialogs[0].pageURL, "xqtest:///prompt.html");
    // Cancelled: the script gets null.
    EXPECT_TRUE(page.evaluate("prompt('plain')").value.is_null());

    // Answered later, from the run loop: the script waits for it.
    page.delegate->promptHandler = [](const web::ScriptDialog&, web::PromptCompletion done) {
        // The completion is captured by copy because it is called after this handler has returned.
        base::post([done] { done(std::string("later")); });
    };
    EXPECT_EQ(page.evaluate("prompt('async')").value, "later");
}

TEST_F(WebViewScriptTest, AlertAndConfirmReachTheDelegate)
{
    TestPage page;
    ASSERT_TRUE(page.loadHTML("<html><body></body></html>", TestScheme::url("/dialogs.html")));
    // The value is that of the last expression, so \"after\" shows that the script went on once
    // the alert was dismissed.
    EXPECT_EQ(page.evaluate("alert('hi'); 'after'").value, "after");
    page.delegate->confirmAnswer = true;
    EXPECT_EQ(page.evaluate("confirm('sure?')").value, true);
    page.delegate->confirmAnswer = false;
    EXPECT_EQ(page.evaluate("confirm('really?')").value, false);
    ASSERT_EQ(page.delegate->dialogs.size(), 3u);
    EXPECT_EQ(page.delegate->dialogs[0].type, web::ScriptDialogType::Alert);
    EXPECT_EQ(page.delegate->dialogs[0].message, "hi");
    EXPECT_EQ(page.delegate->dialogs[1].type, web::ScriptDialogType::Confirm);
    EXPECT_EQ(page.delegate->dialogs[2].message, "really?");

    // Without a UI delegate the dialogs answer by themselves: confirm false, prompt null.
    page.view->setUIDelegate({});
    EXPECT_EQ(page.evaluate("[confirm('x'), prompt('y')]").value, base::parseJSON("[false,null]"));
}

TEST_F(WebViewScriptTest, EvaluateAnswersValuesAndErrors)
{
    TestPage page;
    ASSERT_TRUE(page.loadHTML("<html><body></body></html>", TestScheme::url("/eval.html")));
    // An empty errorCode means that the script must succeed. The value alone cannot tell, since
    // undefined, null and the failing scripts all give null.
    struct Case {
        const char* script;
        base::Value value;
        std::optional<int> errorCode;
    };
    const std::vector<Case> cases = {
        { "({a: [1, 2], s: 't'})", base::parseJSON(R"({"a":[1,2],"s":"t"})"), std::nullopt },
        { "1 + 1", 2, std::nullopt },
        { "'text'", "text", std::nullopt },
        { "undefined", nullptr, std::nullopt },
        { "null", nullptr, std::nullopt },
        { "throw new Error('boom')", nullptr, web::ScriptError::JavaScriptExceptionOccurred },
        { "this is not javascript", nullptr, web::ScriptError::JavaScriptExceptionOccurred },
        { "(function () {})", nullptr, web::ScriptError::JavaScriptResultTypeIsUnsupported },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto result = page.evaluate(c.script);
        EXPECT_EQ(result.value, c.value);
        // An ASSERT, so that a missing error ends the test before the lines below read through the
        // empty optional.
        ASSERT_EQ(result.error.has_value(), c.errorCode.has_value())
            << (result.error ? result.error->message : "");
        if (c.errorCode) {
            EXPECT_EQ(result.error->domain, web::ScriptErrorDomain);
            EXPECT_EQ(result.error->code, *c.errorCode);
        }
    }
    EXPECT_NE(page.evaluate("throw new Error('boom')").error->message.find("boom"), std::string::npos);
}

TEST_F(WebViewScriptTest, CustomUserAgentReachesThePage)
{
    TestPage page;
    std::string webKitAgent = page.view->userAgent();
    EXPECT_FALSE(webKitAgent.empty());
    page.view->setCustomUserAgent("XQTest/1.0");
    EXPECT_EQ(page.view->userAgent(), "XQTest/1.0");
    ASSERT_TRUE(page.loadHTML("<html></html>", TestScheme::url("/agent.html")));
    EXPECT_EQ(page.evaluate("navigator.userAgent").value, "XQTest/1.0");
    // The context's default applies to views without their own.
    page.view->setCustomUserAgent("");
    // The view's own agent was cleared just before, as it would hide this default. The context is
    // shared, so the default is cleared again for the views of later tests.
    web::WebContext::shared().setDefaultUserAgent("XQDefault/2.0");
    EXPECT_EQ(page.view->userAgent(), "XQDefault/2.0");
    web::WebContext::shared().setDefaultUserAgent("");
    EXPECT_EQ(page.view->userAgent(), webKitAgent);
}

} // namespace

namespace {

TEST_F(WebViewScriptTest, PermissionRequestsAreDecidedByTheDelegate)
{
    TestPage page;
    ASSERT_TRUE(page.loadHTML("<html><body></body></html>", TestScheme::url("/permission.html")));
    // Both callbacks post, so the wait ends whichever way the request is decided: the text
    // \"granted\" or the numeric error code.
    page.view->evaluateJavaScript("navigator.geolocation.getCurrentPosition("
                                  "p => window.webkit.messageHandlers.kiv.postMessage('granted'),"
                                  "e => window.webkit.messageHandlers.kiv.postMessage(e.code))");
    ASSERT_TRUE(page.waitForMessages(1));
    ASSERT_EQ(page.delegate->permissions.size(), 1u);
    EXPECT_EQ(page.delegate->permissions[0].kind, web::PermissionKind::Geolocation);
    // The test scheme's addresses have no host, so nothing follows the slashes.
    EXPECT_EQ(page.delegate->permissions[0].origin, "xqtest://");
    EXPECT_EQ(page.messages[0], 1); // PERMISSION_DENIED
}

} // namespace
