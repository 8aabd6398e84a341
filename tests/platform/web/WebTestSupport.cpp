/*
 * Implements the helpers that let tests treat asynchronous web views as if they were synchronous.
 * A context-wide scheme handler answers page loads from an in-memory table, and the recording
 * delegate notes each policy question and dialog before answering it. TestPage ties a view to
 * both: its load functions note the delegate's counters, start the load and wait until one of them
 * moves. The table and the list of requested paths are shared by the whole process, so entries
 * stay from one test to the next.
 */
#include "tests/platform/web/WebTestSupport.h"

#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebContext.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace webtest {

namespace {

    struct ServedFile {
        std::string body;
        std::string mimeType;
    };

    std::map<std::string, ServedFile>& servedFiles()
    {
        static std::map<std::string, ServedFile> files;
        return files;
    }

} // namespace

void TestScheme::install()
{
    // The static's initialiser runs once however often install() is called, so the scheme is
    // registered a single time for the shared context.
    static bool installed = [] {
        return web::WebContext::shared().registerScheme(
            name, [](const std::shared_ptr<web::URLSchemeTask>& task) {
                // Noted before the lookup, so paths that end in an error are listed too.
                requestedPaths().push_back(task->path());
                auto it = servedFiles().find(task->path());
                if (it == servedFiles().end()) {
                    task->fail(web::URLError::FileDoesNotExist, "file does not exist");
                    return;
                }
                const ServedFile& file = it->second;
                task->respond(std::vector<uint8_t>(file.body.begin(), file.body.end()), file.mimeType);
            });
    }();
    (void)installed;
}

void TestScheme::serve(const std::string& path, const std::string& body, const std::string& mimeType)
{
    // Makes serve() usable before any TestPage exists.
    install();
    // Serving a path again replaces its earlier content for later requests.
    servedFiles()[path] = { body, mimeType };
}

std::vector<std::string>& TestScheme::requestedPaths()
{
    static std::vector<std::string> paths;
    return paths;
}

void RecordingDelegate::decidePolicyForNavigationAction(
    web::WebView&, const web::NavigationAction& action, web::PolicyDecisionHandler decide)
{
    actions.push_back(action);
    // With no policy function set, navigation is allowed. Calling an empty std::function would
    // throw, hence the test.
    decide(actionPolicy ? actionPolicy(action) : web::NavigationPolicy::Allow);
}

void RecordingDelegate::decidePolicyForNavigationResponse(
    web::WebView&, const web::NavigationResponse& response, web::PolicyDecisionHandler decide)
{
    responses.push_back(response);
    decide(web::NavigationPolicy::Allow);
}

void RecordingDelegate::runJavaScriptAlert(
    web::WebView&, const web::ScriptDialog& dialog, web::AlertCompletion done)
{
    dialogs.push_back(dialog);
    done();
}

void RecordingDelegate::runJavaScriptConfirm(
    web::WebView&, const web::ScriptDialog& dialog, web::ConfirmCompletion done)
{
    dialogs.push_back(dialog);
    done(confirmAnswer);
}

void RecordingDelegate::runJavaScriptPrompt(
    web::WebView&, const web::ScriptDialog& dialog, web::PromptCompletion done)
{
    dialogs.push_back(dialog);
    if (promptHandler)
        promptHandler(dialog, std::move(done));
    else
        done(std::nullopt);
}

TestPage::TestPage(ui::Rect frame)
    : view(web::WebView::create(frame))
    , delegate(std::make_shared<RecordingDelegate>())
{
    // Has to precede the first load, or the view would meet an unknown scheme.
    TestScheme::install();
    view->setNavigationDelegate(delegate);
    view->setUIDelegate(delegate);
    view->addScriptMessageHandler(
        "kiv", [this](const web::ScriptMessage& message) { messages.push_back(message.body); });
}

TestPage::~TestPage()
{
    // The view is shared and may outlive this object, while its message handler holds a plain
    // pointer to it. Closing stops messages from reaching the destroyed list.
    view->close();
}

// Waits for either counter to pass its earlier value. With one finish and no failure before, a
// second finish gives 2 > 1 and true; a failure moves the other counter from 0 to 1 and gives
// false, as does a wait that runs out.
bool TestPage::waitForLoadEnd(int finishedBefore, size_t failuresBefore)
{
    waitFor(
        [&] { return delegate->finished > finishedBefore || delegate->failures.size() > failuresBefore; });
    return delegate->finished > finishedBefore;
}

bool TestPage::load(const std::string& url)
{
    // Read before the load starts. Read afterwards, they might already include its end, and the
    // wait would look for another one.
    int finishedBefore = delegate->finished;
    size_t failuresBefore = delegate->failures.size();
    view->loadURL(url);
    return waitForLoadEnd(finishedBefore, failuresBefore);
}

bool TestPage::loadHTML(const std::string& html, const std::string& baseURL)
{
    int finishedBefore = delegate->finished;
    size_t failuresBefore = delegate->failures.size();
    view->loadHTMLString(html, baseURL);
    return waitForLoadEnd(finishedBefore, failuresBefore);
}

// The count is the total since the page was created, not since the last call.
bool TestPage::waitForMessages(size_t count)
{
    return waitFor([&] { return messages.size() >= count; });
}

TestPage::Result TestPage::evaluate(const std::string& script)
{
    // Shared, so that an answer arriving after the wait has given up writes nowhere stale.
    auto result = std::make_shared<std::optional<Result>>();
    view->evaluateJavaScript(
        script, [result](const base::Value& value, const std::optional<web::WebError>& error) {
            *result = Result { value, error };
        });
    waitFor([&] { return result->has_value(); });
    // With no answer in time the caller gets a default Result, which has no error set.
    return result->value_or(Result {});
}

} // namespace webtest
