/*
 * Checks how custom URL schemes are registered and how a task carries one request to a handler and
 * one answer back. A single probe scheme is registered for the whole process and forwards each
 * request to a replaceable function, which lets a test install its own behaviour and then drive it
 * through a real page. Such a test has to clear the function before it ends. The last test needs
 * no page: it creates detached tasks and drains the main run loop to receive their answers.
 */
#include "tests/platform/web/WebTestSupport.h"

#include "platform/web/URLSchemeTask.h"

#include <gtest/gtest.h>

#include <thread>

using namespace webtest;

namespace {

class URLSchemeTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
    }
};

// A second scheme whose handler the tests replace.
std::function<void(const std::shared_ptr<web::URLSchemeTask>&)>& probeHandler()
{
    // Created on first use and kept for the rest of the process, so a handler left here would
    // still be called in later tests.
    static std::function<void(const std::shared_ptr<web::URLSchemeTask>&)> handler;
    return handler;
}

void installProbeScheme()
{
    // The static makes registration happen once, and later calls only check the stored result
    // again. The lambda looks up probeHandler() at each request, so replacing the function takes
    // effect without registering again.
    static bool installed = web::WebContext::shared().registerScheme("xqprobe", [](const auto& task) {
        if (probeHandler())
            probeHandler()(task);
        else
            task->fail(web::URLError::FileDoesNotExist, "file does not exist");
    });
    ASSERT_TRUE(installed);
}

TEST_F(URLSchemeTaskTest, RegistrationRefusesBuiltInAndMalformedSchemes)
{
    auto handler = [](const std::shared_ptr<web::URLSchemeTask>& task) { task->fail(-1, "x"); };
    // First the schemes that are already taken, then malformed names: empty, with a capital
    // letter, starting with a digit, containing a space.
    for (const char* scheme :
        { "http", "https", "file", "data", "about", "blob", "", "Upper", "1abc", "a b" }) {
        SCOPED_TRACE(scheme);
        EXPECT_FALSE(web::WebContext::shared().registerScheme(scheme, handler));
    }
    // A valid name has to be accepted, otherwise the refusals above would prove little.
    installProbeScheme();
    EXPECT_TRUE(web::WebContext::shared().isSchemeRegistered("xqprobe"));
    auto schemes = web::WebContext::shared().registeredSchemes();
    EXPECT_NE(std::find(schemes.begin(), schemes.end(), "xqprobe"), schemes.end());
}

TEST_F(URLSchemeTaskTest, HandlerSeesMethodHeadersAndBodyAndMayAnswerFromAnotherThread)
{
    installProbeScheme();
    std::vector<web::URLRequest> seen;
    std::vector<uint64_t> viewIds;
    probeHandler() = [&](const std::shared_ptr<web::URLSchemeTask>& task) {
        seen.push_back(task->request());
        viewIds.push_back(task->webViewIdentifier());
        if (task->path() == "/page.html") {
            task->respond(std::vector<uint8_t> { '<', 'p', '>', '<', '/', 'p', '>' }, "text/html");
            return;
        }
        // Answered from a worker thread, with headers of our own.
        std::thread([task] {
            // The thread holds its own reference to the task, which keeps it alive after the
            // handler has returned.
            web::URLSchemeResponse response;
            response.statusCode = 201;
            response.mimeType = "application/json";
            response.headers["X-Answer"] = "42";
            std::string body = "{\"got\":" + std::to_string(task->request().body.size()) + "}";
            response.data.assign(body.begin(), body.end());
            task->respond(std::move(response));
            task->fail(-1, "a second answer is ignored");
        }).detach();
    };
    TestPage page;
    ASSERT_TRUE(page.load("xqprobe:///page.html"));
    // The relative address "api" resolves against the page, so the fetch reaches the same handler
    // and, not being /page.html, takes the thread branch. The final 0 gives evaluate a plain
    // result at once; the real answer comes later as a message, with 5 for the length of "hello".
    auto result = page.evaluate("fetch('api', {method: 'POST', body: 'hello', headers: {'X-Sent': 'yes'}})"
                                ".then(r => r.json().then(j => [r.status, r.headers.get('X-Answer'), j.got]))"
                                ".then(v => window.webkit.messageHandlers.kiv.postMessage(v)); 0");
    ASSERT_TRUE(page.waitForMessages(1));
    EXPECT_EQ(page.messages[0], base::parseJSON("[201, \"42\", 5]"));
    // The page comes first and the fetch second, which is why the checks below read index 1.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(std::string(seen[1].body.begin(), seen[1].body.end()), "hello");
    // Sent as X-Sent and asked for in lower case: the spelling must not matter.
    EXPECT_EQ(web::headerValue(seen[1].headers, "x-sent"), "yes");
    EXPECT_EQ(seen[1].mainDocumentURL, "xqprobe:///page.html");
    EXPECT_EQ(viewIds[1], page.view->identifier());
    // The handler refers to the locals seen and viewIds, so it must not outlive this test.
    probeHandler() = nullptr;
}

TEST_F(URLSchemeTaskTest, UnansweredTaskFailsInsteadOfHanging)
{
    installProbeScheme();
    probeHandler() = [](const std::shared_ptr<web::URLSchemeTask>&) {}; // drops the task
    TestPage page;
    // The empty handler keeps no reference to the task. Its disappearance has to end the load with
    // an error, or the page would wait for an answer that never comes.
    EXPECT_FALSE(page.load("xqprobe:///dropped.html"));
    ASSERT_EQ(page.delegate->failures.size(), 1u);
    EXPECT_EQ(page.delegate->failures[0].code, web::URLError::ResourceUnavailable);
    probeHandler() = nullptr;
}

TEST_F(URLSchemeTaskTest, DetachedTaskDeliversItsAnswerOnce)
{
    int answers = 0;
    std::string mime;
    // The callback gets either a response or an error, and the other pointer is null.
    auto task = web::URLSchemeTask::createDetached(web::URLRequest("widget:///a/b.css?x=1"),
        [&](const web::URLSchemeResponse* response, const web::WebError* error) {
            ++answers;
            EXPECT_EQ(error, nullptr);
            mime = response ? response->mimeType : "";
        });
    EXPECT_EQ(task->scheme(), "widget");
    EXPECT_EQ(task->path(), "/a/b.css");
    task->respond({}, "text/css");
    // The first answer wins, so the type checked below stays text/css.
    task->respond({}, "text/plain");
    base::RunLoop::main().drain();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(mime, "text/css");
    EXPECT_TRUE(task->isAnswered());

    int failures = 0;
    {
        // The block holds this test's only reference, so leaving it drops the task unanswered.
        auto dropped = web::URLSchemeTask::createDetached(
            web::URLRequest("widget:///c"), [&](const web::URLSchemeResponse*, const web::WebError* error) {
                // A failed ASSERT leaves only this callback; failures then stays 0 and the count
                // after the drain fails as well.
                ASSERT_NE(error, nullptr);
                EXPECT_EQ(error->code, web::URLError::ResourceUnavailable);
                ++failures;
            });
    }
    base::RunLoop::main().drain();
    EXPECT_EQ(failures, 1);
}

} // namespace
