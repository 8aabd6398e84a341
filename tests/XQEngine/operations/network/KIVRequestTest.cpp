// The mini-program's request, downloadFile and uploadFile of the network operation against the
// loopback server: how data, headers and time-outs shape the request, every HTTP status as a
// success, the header and progress events by tag, aborting, page paths confined to the engine's
// folders, and server certificates checked unless the widget opts out.

#include "tests/XQEngine/operations/network/KIVNetworkTestSupport.h"
#include "tests/support/ThreadedHttpServer.h"

#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLTaskManager.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <fstream>
#include <map>
#include <sstream>

namespace kivnetwork {
namespace {

    class KIVRequestTest : public KIVNetworkTest {
    protected:
        using Method = void (XQKIVNetworkOperation::*)(const std::shared_ptr<XQModuleMethodContext>&);

        // Calls the operation's method directly (the mini-program facade forwards to it).
        void callTask(Method method, base::Value param, const std::shared_ptr<KIVTestPage>& on = nullptr,
            const std::shared_ptr<XQKIV>& onKiv = nullptr)
        {
            auto target = on ? on : page;
            auto module = onKiv ? onKiv : kiv;
            auto op = std::dynamic_pointer_cast<XQKIVNetworkOperation>(module->networkOperation());
            ((*op).*method)(target->context(module, "request:", std::move(param)));
        }
        KIVTestPage::Answer finalTask(Method method, base::Value param)
        {
            size_t before = finalCount();
            callTask(method, std::move(param));
            EXPECT_TRUE(xqtest::waitFor([&] { return finalCount() > before; }));
            return lastFinal();
        }
        KIVTestPage::Answer request(base::Value param)
        {
            return finalTask(&XQKIVNetworkOperation::request, std::move(param));
        }
        // The events of `tag` while its task runs.
        void onEvents(const std::string& tag)
        {
            base::Value extra = { { "extra", { { "tag", tag } } } };
            callTask(&XQKIVNetworkOperation::onHeadersReceived, extra);
            callTask(&XQKIVNetworkOperation::onProgressUpdate, extra);
        }
        std::vector<KIVTestPage::Answer> streamed() const
        {
            std::vector<KIVTestPage::Answer> list;
            for (const auto& answer : page->answers()) {
                if (!answer.final)
                    list.push_back(answer);
            }
            return list;
        }
    };

    // What the data, the header and the method make of the request, and what the page gets.
    TEST_F(KIVRequestTest, DataHeaderAndMethodShapeTheRequest)
    {
        struct Case {
            const char* name;
            base::Value param; // "url" is the path on the server
            const char* method;
            const char* query;
            const char* body;
            const char* contentType; // contained in the request's Content-Type
        };
        base::Value dict = { { "k", "v w" }, { "n", 1 } };
        const std::vector<Case> cases = {
            { "a dictionary by POST is JSON", { { "method", "post" }, { "data", dict } }, "POST", "",
                "{\"k\":\"v w\",\"n\":1}", "application/json;charset=utf-8" },
            { "a form content type makes form fields",
                { { "method", "POST" }, { "data", dict },
                    { "header", { { "content-type", "application/x-www-form-urlencoded" } } } },
                "POST", "", "k=v%20w&n=1", "application/x-www-form-urlencoded" },
            { "GET makes a query", { { "data", dict } }, "GET", "k=v%20w&n=1", "", "application/json" },
            { "DELETE makes a query", { { "method", "delete" }, { "data", { { "id", 7 } } } }, "DELETE",
                "id=7", "", "application/json" },
            { "a text is sent as it is", { { "method", "PUT" }, { "data", "plain words" } }, "PUT", "",
                "plain words", "application/json" },
            { "a number is sent as its text",
                { { "method", "POST" }, { "data", 42 }, { "header", { { "Content-Type", "text/plain" } } } },
                "POST", "", "42", "text/plain" },
            { "other methods send no dictionary", { { "method", "PATCH" }, { "data", dict } }, "PATCH", "",
                "", "application/json" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            base::Value param = c.param;
            param["url"] = server.url("/echo");
            auto answer = request(param);
            ASSERT_TRUE(answer.ret) << (answer.err ? answer.err->dump() : "");
            EXPECT_EQ((*answer.ret)["statusCode"], 200);
            // The echo is JSON and dataType defaults to "json".
            EXPECT_TRUE((*answer.ret)["data"].is_object());
            EXPECT_TRUE((*answer.ret)["header"].is_object());
            const auto& sent = server.requests().back();
            EXPECT_EQ(sent.method, c.method);
            EXPECT_EQ(sent.query, c.query);
            EXPECT_EQ(sent.bodyText(), c.body);
            EXPECT_NE(sent.header("Content-Type").find(c.contentType), std::string::npos)
                << sent.header("Content-Type");
        }
    }

    // Every status is a success with its code; the data is parsed only for dataType "json";
    // cookies are listed; only a transport failure is an error.
    TEST_F(KIVRequestTest, StatusesAreSuccessesAndTransportFailuresErrors)
    {
        server.serve("/missing", Server::Response::text(404, "<html>gone</html>", "text/html"));
        server.setCookies("/cookies", { "a=1; Path=/", "b=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT" });
        server.serve("/empty", Server::Response::text(204, ""));
        server.serve("/latin", Server::Response::text(200, std::string("caf\xe9", 4)));

        auto missing = request({ { "url", server.url("/missing") } });
        ASSERT_TRUE(missing.ret);
        EXPECT_FALSE(missing.err);
        EXPECT_EQ((*missing.ret)["statusCode"], 404);
        EXPECT_EQ((*missing.ret)["data"], "<html>gone</html>");

        auto parsed = request({ { "url", server.url("/json") } });
        EXPECT_EQ((*parsed.ret)["data"], (base::Value { { "a", 1 } }));
        auto upper = request({ { "url", server.url("/json") }, { "dataType", "JSON" } });
        EXPECT_EQ((*upper.ret)["data"], "{\"a\":1}");
        auto latin = request({ { "url", server.url("/latin") } });
        EXPECT_EQ((*latin.ret)["data"], "");

        auto cookies = request({ { "url", server.url("/cookies") } });
        ASSERT_TRUE(cookies.ret);
        ASSERT_TRUE((*cookies.ret)["cookies"].is_array());
        EXPECT_EQ((*cookies.ret)["cookies"].size(), 2u);
        EXPECT_FALSE(parsed.ret->contains("cookies"));

        auto empty = request({ { "url", server.url("/empty") } });
        EXPECT_EQ((*empty.ret)["statusCode"], 204);
        EXPECT_FALSE(empty.ret->contains("data"));

        // A port nothing listens on, and no URL at all.
        unsigned closedPort;
        {
            Server closed;
            closedPort = closed.port();
        }
        auto refused = request({ { "url", "http://127.0.0.1:" + std::to_string(closedPort) + "/" } });
        ASSERT_TRUE(refused.err);
        EXPECT_FALSE((*refused.err)["errMsg"].get<std::string>().empty());
        auto noURL = request(base::Value::object());
        EXPECT_EQ(noURL.err, (base::Value { { "errMsg", "The url is malformed" } }));
    }

    // Milliseconds: whole seconds (2500 gives 2), a time-out under a second one second rather
    // than none or a fraction.
    TEST_F(KIVRequestTest, TimeoutsAreMilliseconds)
    {
        server.holdAnswers("/never");
        callTask(&XQKIVNetworkOperation::request,
            { { "url", server.url("/never") }, { "tag", "long" }, { "timeout", 2500 } });
        auto task = XQURLTaskManager::sharedManager().getTask("long");
        ASSERT_TRUE(task);
        EXPECT_EQ(task->request()->timeout(), 2);
        task->cancel();
        task.reset();

        for (int64_t milliseconds : { 300, 999, 1 }) {
            SCOPED_TRACE(milliseconds);
            callTask(&XQKIVNetworkOperation::request,
                { { "url", server.url("/never") }, { "tag", "short" }, { "timeout", milliseconds } });
            auto shortTask = XQURLTaskManager::sharedManager().getTask("short");
            ASSERT_TRUE(shortTask);
            EXPECT_EQ(shortTask->request()->timeout(), 1);
            shortTask->cancel();
        }
        auto shortAnswer
            = request({ { "url", server.url("/never") }, { "tag", "short" }, { "timeout", 300 } });
        ASSERT_TRUE(shortAnswer.err);
        EXPECT_FALSE(shortAnswer.ret);
        server.releaseAnswers("/never");
    }

    // The headers arrive once by tag; a request's progress counts the bytes sent, a download's
    // the bytes written; "off" ends the progress; an aborted task is never answered.
    TEST_F(KIVRequestTest, EventsAndAbortByTag)
    {
        server.holdAnswers("/echo");
        std::string upload(256 * 1024, 'u');
        callTask(&XQKIVNetworkOperation::request,
            { { "url", server.url("/echo") }, { "tag", "up" }, { "method", "POST" }, { "data", upload } });
        onEvents("up");
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        ASSERT_TRUE(xqtest::waitFor([&] {
            auto list = streamed();
            return !list.empty()
                && (*list.back().ret)["totalBytesSent"] == static_cast<int64_t>(upload.size());
        }));
        for (const auto& answer : streamed()) {
            EXPECT_TRUE(answer.ret->contains("totalBytesExpectedToSend"));
            EXPECT_FALSE(answer.ret->contains("totalBytesWritten"));
            EXPECT_LE((*answer.ret)["progress"].get<int64_t>(), 100);
        }
        EXPECT_EQ((*streamed().back().ret)["progress"], 100);
        server.releaseAnswers("/echo");
        // The header answer and the request's own answer.
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 2; }));
        auto finals = page->answers();
        std::erase_if(finals, [](const auto& answer) { return !answer.final; });
        EXPECT_TRUE(finals[0].ret->contains("Content-Type") || finals[0].ret->contains("content-type"))
            << finals[0].ret->dump();
        EXPECT_EQ((*finals[1].ret)["statusCode"], 200);

        // A download: bytes written against the length.
        std::string body(300 * 1024, 'd');
        server.serve("/file.bin", Server::Response::text(200, body, "application/octet-stream"));
        server.holdAnswers("/file.bin");
        size_t before = page->answers().size();
        callTask(
            &XQKIVNetworkOperation::downloadFile, { { "url", server.url("/file.bin") }, { "tag", "down" } });
        callTask(&XQKIVNetworkOperation::onProgressUpdate, { { "extra", { { "tag", "down" } } } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        server.releaseAnswers("/file.bin");
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 3; }));
        auto answers = page->answers();
        ASSERT_GT(answers.size(), before + 1);
        for (size_t i = before; i + 1 < answers.size(); ++i) {
            EXPECT_FALSE(answers[i].final);
            EXPECT_EQ((*answers[i].ret)["totalBytesExpectedToWrite"], static_cast<int64_t>(body.size()));
        }
        EXPECT_EQ((*answers[answers.size() - 2].ret)["totalBytesWritten"], static_cast<int64_t>(body.size()));
        EXPECT_EQ((*answers[answers.size() - 2].ret)["progress"], 100);

        // Progress turned off before anything arrives, then the task aborted: silence.
        server.holdAnswers("/json");
        before = page->answers().size();
        callTask(
            &XQKIVNetworkOperation::downloadFile, { { "url", server.url("/json") }, { "tag", "quiet" } });
        callTask(&XQKIVNetworkOperation::onProgressUpdate, { { "extra", { { "tag", "quiet" } } } });
        callTask(&XQKIVNetworkOperation::offProgressUpdate, { { "extra", { { "tag", "quiet" } } } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        callTask(&XQKIVNetworkOperation::abortRequestTask, { { "tag", "quiet" } });
        EXPECT_FALSE(XQURLTaskManager::sharedManager().getTask("quiet"));
        server.releaseAnswers("/json");
        xqtest::runFor(0.3);
        EXPECT_EQ(page->answers().size(), before);
        // Events without a running task of the tag do nothing.
        callTask(&XQKIVNetworkOperation::onProgressUpdate, { { "extra", { { "tag", "nobody" } } } });
        callTask(&XQKIVNetworkOperation::onHeadersReceived, base::Value::object());
        EXPECT_EQ(page->answers().size(), before);
    }

    // Every header registration gets exactly one final answer: the headers when they arrive, at
    // once when they already have, and an error when the task fails first or is not running.
    TEST_F(KIVRequestTest, HeaderRegistrationsAreAnsweredOnce)
    {
        auto headersOf = [&](const std::string& tag) {
            size_t before = page->answers().size();
            callTask(&XQKIVNetworkOperation::onHeadersReceived, { { "extra", { { "tag", tag } } } });
            return before;
        };
        // Each answer's callback id to how many answers it had.
        auto answersPerCall = [&] {
            std::map<int64_t, int> count;
            for (const auto& answer : page->answers())
                count[answer.cbId] += answer.final ? 1 : 100;
            return count;
        };

        // Refused before any headers: the request and the registration fail once each.
        unsigned closedPort;
        {
            Server closed;
            closedPort = closed.port();
        }
        callTask(&XQKIVNetworkOperation::request,
            { { "url", "http://127.0.0.1:" + std::to_string(closedPort) + "/" }, { "tag", "refused" } });
        headersOf("refused");
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 2; }));
        for (const auto& answer : page->answers()) {
            ASSERT_TRUE(answer.err);
            EXPECT_FALSE(answer.ret);
            EXPECT_TRUE((*answer.err)["errMsg"].is_string()) << answer.err->dump();
        }
        // A tag whose task is over (or never ran) is answered with an error at once.
        size_t before = headersOf("refused");
        ASSERT_EQ(page->answers().size(), before + 1);
        EXPECT_TRUE(page->answers().back().final);
        EXPECT_TRUE((*page->answers().back().err)["errMsg"].is_string());

        // Headers in, body held: one registration is answered when they arrive, a later one at
        // once with the same headers; then the request itself.
        xqtest::ThreadedHttpServer held(xqtest::ThreadedHttpServer::Options::heldBody("body"));
        callTask(&XQKIVNetworkOperation::request, { { "url", held.url("/held") }, { "tag", "held" } });
        before = headersOf("held");
        ASSERT_TRUE(xqtest::waitFor([&] { return page->answers().size() == before + 1; }));
        auto early = page->answers().back();
        ASSERT_TRUE(early.ret);
        EXPECT_EQ((*early.ret)["X-Held"], "yes") << early.ret->dump();
        before = headersOf("held");
        ASSERT_EQ(page->answers().size(), before + 1);
        auto late = page->answers().back();
        EXPECT_TRUE(late.final);
        EXPECT_EQ(late.ret, early.ret);
        held.releaseBody();
        ASSERT_TRUE(xqtest::waitFor([&] { return page->answers().size() == before + 2; }));
        auto done = page->answers().back();
        ASSERT_TRUE(done.ret);
        EXPECT_EQ((*done.ret)["data"], "body");

        // The normal path: a registration before the response is answered once with the headers.
        server.holdAnswers("/json");
        callTask(&XQKIVNetworkOperation::request, { { "url", server.url("/json") }, { "tag", "normal" } });
        before = headersOf("normal");
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        EXPECT_EQ(page->answers().size(), before);
        server.releaseAnswers("/json");
        ASSERT_TRUE(xqtest::waitFor([&] { return page->answers().size() == before + 2; }));
        auto normal = page->answers()[before];
        ASSERT_TRUE(normal.ret);
        EXPECT_TRUE(normal.ret->contains("Content-Type") || normal.ret->contains("content-type"))
            << normal.ret->dump();

        // Nothing more arrives once every task is over, and no call was answered twice.
        xqtest::runFor(0.3);
        EXPECT_EQ(page->answers().size(), before + 2);
        for (const auto& [cbId, count] : answersPerCall())
            EXPECT_EQ(count, 1) << "callback " << cbId;
    }

    // downloadFile saves at the page's path inside the engine's folders or in the application's
    // temporary folder; a path outside them is refused before anything is fetched. A 404 is a success.
    TEST_F(KIVRequestTest, DownloadFileSavePaths)
    {
        server.serve("/doc.txt", Server::Response::text(200, "document"));
        auto own = finalTask(&XQKIVNetworkOperation::downloadFile,
            { { "url", server.url("/doc.txt") }, { "filePath", "fs://doc.txt" } });
        ASSERT_TRUE(own.ret) << (own.err ? own.err->dump() : "");
        std::string expected = XQPathResolver::filePathInXQFS(widgetId) + "/doc.txt";
        EXPECT_EQ((*own.ret)["statusCode"], 200);
        EXPECT_EQ((*own.ret)["filePath"], expected);
        EXPECT_EQ((*own.ret)["tempFilePath"], expected);
        EXPECT_EQ(contentsOf(expected), "document");

        std::string url = server.url("/doc.txt?temporary");
        auto temporary = finalTask(&XQKIVNetworkOperation::downloadFile, { { "url", url } });
        ASSERT_TRUE(temporary.ret);
        std::string saved = (*temporary.ret)["filePath"].get<std::string>();
        EXPECT_EQ(saved, XQURLDownloadTask::defaultSavePathForUrl(url, XQPathResolver::filePathInTmp("")));
        EXPECT_EQ(contentsOf(saved), "document");
        base::FileUtils::removeRecursively(saved);

        xqtest::TemporaryDirectory outside;
        auto refused = finalTask(&XQKIVNetworkOperation::downloadFile,
            { { "url", server.url("/doc.txt?outside") },
                { "filePath", "file://" + outside.file("doc.txt") } });
        EXPECT_EQ(refused.err, (base::Value { { "errMsg", "param error" } }));
        EXPECT_FALSE(base::FileUtils::exists(outside.file("doc.txt")));
        EXPECT_EQ(server.requestCount("/doc.txt"), 2u);

        auto missing = finalTask(&XQKIVNetworkOperation::downloadFile,
            { { "url", server.url("/nothing") }, { "filePath", "fs://nothing.txt" } });
        ASSERT_TRUE(missing.ret);
        EXPECT_EQ((*missing.ret)["statusCode"], 404);
    }

    // uploadFile sends the page's file as a multipart part with the form fields and answers the
    // body as text; a file outside the engine's folders is not sent.
    TEST_F(KIVRequestTest, UploadFileSendsTheFileAndTheForm)
    {
        ASSERT_TRUE(
            XQPathResolver::getPathWithXQSchemeURL("fs://", std::nullopt, widget)); // makes the folder
        ASSERT_TRUE(base::FileUtils::writeAtomically(
            XQPathResolver::filePathInXQFS(widgetId) + "/note.txt", "own file"));
        xqtest::TemporaryDirectory outside;
        base::FileUtils::writeAtomically(outside.file("secret.txt"), "secret words");

        auto sent = finalTask(&XQKIVNetworkOperation::uploadFile,
            { { "url", server.url("/echo") }, { "filePath", "fs://note.txt" }, { "name", "upload" },
                { "formData", { { "field", "value" } } } });
        ASSERT_TRUE(sent.ret) << (sent.err ? sent.err->dump() : "");
        EXPECT_EQ((*sent.ret)["statusCode"], 200);
        ASSERT_TRUE((*sent.ret)["data"].is_string()); // never parsed
        const auto& arrived = server.requests().back();
        EXPECT_EQ(arrived.method, "POST");
        EXPECT_NE(arrived.header("Content-Type").find("multipart/form-data"), std::string::npos);
        std::string body = arrived.bodyText();
        EXPECT_NE(body.find("own file"), std::string::npos);
        EXPECT_NE(body.find("name=\"upload\""), std::string::npos);
        EXPECT_NE(body.find("value"), std::string::npos);

        auto outsider = finalTask(&XQKIVNetworkOperation::uploadFile,
            { { "url", server.url("/echo") }, { "filePath", "file://" + outside.file("secret.txt") },
                { "name", "upload" }, { "method", "put" } });
        ASSERT_TRUE(outsider.ret);
        EXPECT_EQ(server.requests().back().method, "PUT");
        EXPECT_EQ(server.requests().back().bodyText().find("secret words"), std::string::npos);
    }

    // A server whose certificate nothing trusts fails by default. The widget's switch turns off
    // only the engine's own evaluation: the platform's evaluation of the chain still
    // refuses it.
    TEST_F(KIVRequestTest, UntrustedServerCertificatesFailAlsoWhenTheWidgetOptsOut)
    {
        xqtest::TestCertificateAuthority authority;
        Server secure(Server::Options { authority.serverCertificatePEM(), false });
        secure.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
        auto refused = request({ { "url", secure.url("/json") } });
        ASSERT_TRUE(refused.err);
        auto refusedDownload
            = finalTask(&XQKIVNetworkOperation::downloadFile, { { "url", secure.url("/json") } });
        ASSERT_TRUE(refusedDownload.err);
        EXPECT_EQ(secure.requestCount("/json"), 0u);

        xqtest::TemporaryDirectory trusting;
        base::FileUtils::writeAtomically(trusting.file("config.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A0000000000125\" version=\"1.0\">\n"
            "<content src=\"index.html\"/>\n<preference name=\"checkSslTrusted\" "
            "value=\"false\"/>\n</widget>\n");
        auto optedOut = XQWidget::initWithConfigPath(trusting.file("config.xml"));
        ASSERT_TRUE(optedOut);
        ASSERT_FALSE(optedOut->checkSslTrusted());
        auto otherPage = std::make_shared<KIVTestPage>(optedOut);
        otherPage->setURL("file://" + trusting.file("index.html"));
        auto otherKiv = otherPage->makeKiv();
        callTask(&XQKIVNetworkOperation::request, { { "url", secure.url("/json") }, { "tag", "optout" } },
            otherPage, otherKiv);
        auto task = XQURLTaskManager::sharedManager().getTask("optout");
        ASSERT_TRUE(task);
        EXPECT_FALSE(task->request()->validatesServerCertificate());
        task.reset();
        ASSERT_TRUE(xqtest::waitFor([&] { return !otherPage->answers().empty(); }));
        // The widget's opt-out turns off the engine's own check; the platform's rules still
        // refuse that server's chain.
        auto answer = otherPage->answers()[0];
        ASSERT_TRUE(answer.err);
        EXPECT_EQ(secure.requestCount("/json"), 0u);
    }

} // namespace
} // namespace kivnetwork
