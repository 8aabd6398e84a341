/*
 * Sends requests for the engine's own URL schemes straight through XQURLProtocol, without a
 * browser, and checks the response or error that comes back. A detached task takes the place of
 * the page's request, and its callback stores the outcome in an Answer. Refused requests are
 * expected to fail with the same error as missing files. Photo permission and the image cache
 * loader are hooks, replaced within a single test.
 */
#include "XQEngine/bridge/XQURLProtocol.h"

#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/widget/XQAssetsLibrary.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebError.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

struct Answer {
    std::optional<web::URLSchemeResponse> response;
    std::optional<web::WebError> error;
    bool answered = false;

    std::string text() const
    {
        // Empty both for an empty file and for no response at all, so tests check the response
        // first where the difference matters.
        return response ? std::string(response->data.begin(), response->data.end()) : std::string();
    }
};

// One request through the protocol, as a page at `pageURL` of `widget` makes it.
Answer serve(const std::string& url, const std::shared_ptr<XQWidget>& widget, const std::string& pageURL,
    std::shared_ptr<XQURLProtocol>* keep = nullptr)
{
    // Shared with the callback, which belongs to the task and may outlive this function.
    auto answer = std::make_shared<Answer>();
    auto task = web::URLSchemeTask::createDetached(
        web::URLRequest(url), [answer](const web::URLSchemeResponse* response, const web::WebError* error) {
            if (response)
                answer->response = *response;
            if (error)
                answer->error = *error;
            answer->answered = true;
        });
    auto protocol = XQURLProtocol::create(task, { widget, pageURL });
    protocol->startLoading();
    if (keep)
        *keep = protocol;
    // A copy of the state at this moment: an answer that comes after startLoading returns is not
    // seen by the caller. Requests that finish later need a task of their own, as in
    // ResultsAfterStopLoadingAreDropped.
    return *answer;
}

void expectFileDoesNotExist(const Answer& answer)
{
    // A failed ASSERT leaves this helper but not the calling test; it also keeps the lines below
    // from reading an empty optional.
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_FALSE(answer.response.has_value());
    EXPECT_EQ(answer.error->domain, web::URLErrorDomain);
    EXPECT_EQ(answer.error->code, -1100);
    EXPECT_EQ(answer.error->message, "file does not exist");
}

class XQURLProtocolTest : public testing::Test {
protected:
    void SetUp() override
    {
        fsFolder = XQPathResolver::filePathInXQFS(widgets.plain->widgetId());
        base::FileUtils::createDirectory(fsFolder + "/folder");
        base::FileUtils::writeAtomically(fsFolder + "/note.txt", std::string_view("a note"));
    }

    // Members are built in this order and destroyed in reverse, so the sandbox is in place before
    // the widgets are made and goes away after them.
    xqtest::SandboxScope sandbox;
    SampleWidgets widgets;
    std::string fsFolder;
    const std::string widgetPage = "widget:///index.html";
};

} // namespace

TEST(XQURLProtocolForms, CanonicalFormsAndSchemes)
{
    struct Case {
        const char* url;
        const char* canonical;
    };
    const Case cases[] = {
        { "widget://index.html", "widget:///index.html" },
        { "widget:///a.html", "widget:///a.html" },
        { "widget://a.html?from=widget://b", "widget:///a.html?from=widget:///b" },
        { "fs://dir/f.txt", "fs:///dir/f.txt" },
        { "box://x", "box:///x" },
        { "kiv://photoalbum?url=a", "kiv://photoalbum?url=a" },
        { "https://example.com/a", "https://example.com/a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(XQURLProtocol::canonicalRequestForRequest(web::URLRequest(c.url)).url, c.canonical);
    }
    EXPECT_TRUE(XQURLProtocol::canInitWithRequest(web::URLRequest("widget:///a.html")));
    EXPECT_TRUE(XQURLProtocol::canInitWithRequest(web::URLRequest("assets-library://asset/a.png")));
    // The scheme is compared with its case, so a capital letter is enough to be turned down.
    EXPECT_FALSE(XQURLProtocol::canInitWithRequest(web::URLRequest("Widget:///a.html")));
    EXPECT_FALSE(XQURLProtocol::canInitWithRequest(web::URLRequest("http://example.com/")));
    EXPECT_FALSE(XQURLProtocol::canInitWithRequest(web::URLRequest("no scheme")));
}

TEST(XQURLProtocolForms, QueryAndSizeHelpers)
{
    // The later a=2 replaces a=1, b has no "=" and is dropped, and c is split at its first "=",
    // which leaves x=y as the value. A missing query gives an empty object, not null.
    base::Value param = XQURLProtocol::paramFromQuery(std::string("a=1&b&c=x=y&a=2"));
    EXPECT_EQ(param, base::Value({ { "a", "2" }, { "c", "x=y" } }));
    EXPECT_EQ(XQURLProtocol::paramFromQuery(std::nullopt), base::Value::object());

    struct Case {
        ui::Size origin, target, fitted;
    };
    // A zero side follows from the other one: 200x100 at width 100 scales by 0.5 to 100x50. With
    // both sides given the smaller factor is used, so the result fits inside: 100x400 into 300x300
    // has factors 3 and 0.75, which gives 75x300.
    const Case cases[] = {
        { { 200, 100 }, { 100, 0 }, { 100, 50 } },
        { { 200, 100 }, { 0, 50 }, { 100, 50 } },
        { { 100, 100 }, { 100, 100 }, { 100, 100 } },
        { { 400, 200 }, { 100, 100 }, { 100, 50 } },
        { { 100, 400 }, { 300, 300 }, { 75, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.width << "x" << c.origin.height);
        EXPECT_EQ(XQURLProtocol::scaledSizeWithOriginSize(c.origin, c.target), c.fitted);
    }
}

TEST_F(XQURLProtocolTest, EncipheredPageFilesAreServedDeciphered)
{
    std::string plainCss = readText(widgets.plainPath + "/css/main.css");
    // Makes sure the stored file really differs from the plain one; otherwise the comparison below
    // would pass without deciphering.
    ASSERT_NE(readText(widgets.encipheredPath + "/css/main.css"), plainCss);

    Answer css = serve("widget:///css/main.css", widgets.enciphered, widgetPage);
    ASSERT_TRUE(css.response.has_value());
    EXPECT_EQ(css.response->mimeType, "text/css");
    EXPECT_EQ(css.text(), plainCss);

    // The two-slash form works here although serve() does not put the URL into its canonical form
    // first.
    Answer script = serve("widget://script/main.js", widgets.enciphered, widgetPage);
    ASSERT_TRUE(script.response.has_value());
    EXPECT_EQ(script.response->mimeType, "application/x-javascript");
    EXPECT_EQ(script.text(), readText(widgets.plainPath + "/script/main.js"));

    // Images are stored plain and served as they are, with the registry's type.
    Answer image = serve("widget:///res/bg.png", widgets.enciphered, widgetPage);
    ASSERT_TRUE(image.response.has_value());
    EXPECT_EQ(image.response->mimeType, "image/png");
    EXPECT_EQ(image.response->data, base::FileUtils::readBytes(widgets.encipheredPath + "/res/bg.png"));

    // A plain widget's files are served as stored.
    EXPECT_EQ(serve("widget:///css/main.css", widgets.plain, widgetPage).text(), plainCss);
}

TEST_F(XQURLProtocolTest, MissingFilesDirectoriesAndEscapesFail)
{
    Answer note = serve("fs:///note.txt", widgets.plain, widgetPage);
    ASSERT_TRUE(note.response.has_value());
    EXPECT_EQ(note.text(), "a note");
    EXPECT_EQ(note.response->mimeType, "text/plain");

    // The folder exists, so its failure comes from being a directory. The enciphered widget lies
    // beside the plain one, so css/../../enciphered/css/main.css names a real file: css/.. is the
    // widget's root, and the next .. leaves it. The %2e%2e parts are the same two dots,
    // percent-encoded.
    const char* failing[] = {
        "fs:///folder", // a directory
        "fs://folder/", "fs:///missing.txt", "widget:///nothing.html",
        "widget:///../enciphered/index.html", // out of the widget
        "widget:///css/../../enciphered/css/main.css", "widget:///%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "fs:///../../../Library/x",
        "kiv://elsewhere/x", // an unknown host
    };
    for (const char* url : failing) {
        SCOPED_TRACE(url);
        expectFileDoesNotExist(serve(url, widgets.plain, widgetPage));
    }
}

TEST_F(XQURLProtocolTest, FilesGoOnlyToWidgetPagesAndAllowedOrigins)
{
    struct Case {
        const char* pageURL;
        bool served;
    };
    const Case cases[] = {
        { "widget:///index.html", true },
        { "fs:///page.html", true },
        { "", true }, // native code, no page
        { "https://cdn.example.org/page.html", true }, // in the access list
        { "https://api.example.com/v1/p", true },
        { "https://evil.example.net/page.html", false },
        { "about:blank", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageURL);
        // The file is the same in each case and exists, so the page's URL alone decides the
        // outcome.
        Answer answer = serve("widget:///css/main.css", widgets.plain, c.pageURL);
        EXPECT_EQ(answer.response.has_value(), c.served);
        if (!c.served)
            expectFileDoesNotExist(answer);
    }
}

TEST_F(XQURLProtocolTest, PhotoAlbumAnswersOnlyWithPermission)
{
    std::string library = XQAssetsLibrary::folderPath();
    base::FileUtils::createDirectory(library);
    // The photo is in place before the first request, so that request fails for want of permission
    // and not for want of a file.
    base::FileUtils::copy(widgets.plainPath + "/res/bg.png", library + "/photo1.png");
    std::string asset = XQAssetsLibrary::addressForFileName("photo1.png");
    // The asset's address is itself a URL, so it is encoded to keep its characters from being read
    // as part of the outer query.
    std::string url = "kiv://photoalbum?url=" + encodeURIComponent(asset) + "&width=10&height=10";

    expectFileDoesNotExist(serve(url, widgets.plain, widgetPage));

    // Lasts until the end of the test, so the local identifier at the end is also asked for with
    // permission granted and fails for its own reason.
    xqtest::HookScope permission(XQURLProtocol::photoPermission(), [] { return true; });
    Answer answer = serve(url, widgets.plain, widgetPage);
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->mimeType, "image/png");
    EXPECT_FALSE(answer.response->data.empty());
    // A local identifier needs the photo library service, which finds nothing yet.
    expectFileDoesNotExist(serve("kiv://photoalbum?url=ABC-123", widgets.plain, widgetPage));
}

TEST_F(XQURLProtocolTest, ImageCacheFetchesOnlyWebAddresses)
{
    std::vector<std::string> asked;
    std::string cachedFile = widgets.plainPath + "/res/bg.png";
    xqtest::HookScope loader(XQURLProtocol::imageCacheLoader(),
        [&](const base::Value& param, std::function<void(base::Value)> done) {
            asked.push_back(param.value("url", ""));
            // Answers before returning, so the outcome is already there when serve() copies the
            // Answer.
            done(base::Value({ { "url", cachedFile } }));
        });
    const char* refused[] = {
        "kiv://imagecache?url=file%3A%2F%2F%2Fetc%2Fpasswd",
        "kiv://imagecache?url=widget%3A%2F%2F%2Fconfig.xml",
        "kiv://imagecache",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        expectFileDoesNotExist(serve(url, widgets.plain, widgetPage));
    }
    // The refusal comes before the loader is asked, not after it has fetched something.
    EXPECT_TRUE(asked.empty());

    Answer answer
        = serve("kiv://imagecache?url=https%3A%2F%2Fexample.com%2Fa.png", widgets.plain, widgetPage);
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->data, base::FileUtils::readBytes(cachedFile));
    // The loader receives the address decoded, and is asked once.
    EXPECT_EQ(asked, (std::vector<std::string> { "https://example.com/a.png" }));
}

TEST_F(XQURLProtocolTest, ResultsAfterStopLoadingAreDropped)
{
    std::function<void(base::Value)> pending;
    // Keeps the callback instead of calling it, which leaves the request open until the test
    // delivers the result.
    xqtest::HookScope loader(XQURLProtocol::imageCacheLoader(),
        [&](const base::Value&, std::function<void(base::Value)> done) { pending = std::move(done); });
    std::shared_ptr<XQURLProtocol> protocol;
    auto answer = std::make_shared<Answer>();
    auto task
        = web::URLSchemeTask::createDetached(web::URLRequest("kiv://imagecache?url=http%3A%2F%2Fa.b%2Fc.png"),
            [answer](const web::URLSchemeResponse* response, const web::WebError*) {
                answer->answered = true;
                answer->response = response ? std::optional(*response) : std::nullopt;
            });
    protocol = XQURLProtocol::create(task, { widgets.plain, widgetPage });
    protocol->startLoading();
    // Proves that the request got as far as the loader, and guards the call below, since calling
    // an empty std::function throws.
    ASSERT_TRUE(pending);
    protocol->stopLoading();
    EXPECT_TRUE(protocol->haveStop());
    // The file exists and would make a normal answer, so it is the earlier stop that keeps the
    // result from reaching the task.
    pending(base::Value({ { "url", widgets.plainPath + "/res/bg.png" } }));
    EXPECT_FALSE(task->isAnswered());
    EXPECT_FALSE(answer->response.has_value());
}
