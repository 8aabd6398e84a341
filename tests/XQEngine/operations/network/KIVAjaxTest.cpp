// The kiv object's ajax and cancelAjax on a recording page with a widget of its own in a fresh
// sandbox, against the loopback HTTP server: how the options reach the server, the answers and
// error dictionaries the page gets, the content test, cancellation by tag and by dispose, page
// paths confined to the engine's folders, and server certificates checked by default.

#include "tests/XQEngine/operations/network/KIVNetworkTestSupport.h"

#include "XQEngine/network/XQAjax.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <gtest/gtest.h>

namespace kivnetwork {
namespace {

    using KIVAjaxTest = KIVNetworkTest;

    // What the options make of the request, and what the page gets back for each.
    TEST_F(KIVAjaxTest, OptionsShapeTheRequestAndTheAnswer)
    {
        ASSERT_TRUE(server.isListening());
        struct Case {
            const char* name;
            base::Value param; // "url" is the path on the server
            base::Value expected; // the final result
        };
        base::Value echoGet = { { "method", "GET" }, { "query", "k=v&n%5Bx%5D=1" }, { "body", "" },
            { "type", "" }, { "agent", "" } };
        const std::vector<Case> cases = {
            { "a JSON answer is parsed", { { "url", "/json" } }, { { "a", 1 } } },
            { "text stays text", { { "url", "/json" }, { "dataType", "TEXT" } }, "{\"a\":1}" },
            { "GET values join the query",
                { { "url", "/echo" }, { "method", "get" },
                    { "data", { { "values", { { "k", "v" }, { "n", { { "x", 1 } } } } } } } },
                nullptr },
            { "POST values are a form",
                { { "url", "/echo" }, { "method", "post" },
                    { "data", { { "values", { { "k", "v w" } } } } } },
                nullptr },
            { "a dictionary body is JSON",
                { { "url", "/echo" }, { "method", "PUT" }, { "data", { { "body", { { "b", true } } } } } },
                nullptr },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            base::Value param = c.param;
            param["url"] = server.url(param["url"].get<std::string>());
            auto answer = ajax(param);
            ASSERT_TRUE(answer.ret) << (answer.err ? answer.err->dump() : "");
            EXPECT_FALSE(answer.err);
            if (!c.expected.is_null()) {
                EXPECT_EQ(*answer.ret, c.expected);
            }
        }
        auto echoes = server.requestsFor("/echo");
        ASSERT_EQ(echoes.size(), 3u);
        EXPECT_EQ(echoes[0].method, "GET");
        EXPECT_EQ(echoes[0].query, "k=v&n%5Bx%5D=1");
        EXPECT_EQ(echoes[1].method, "POST");
        EXPECT_EQ(echoes[1].bodyText(), "k=v%20w");
        EXPECT_NE(
            echoes[1].header("Content-Type").find("application/x-www-form-urlencoded"), std::string::npos);
        EXPECT_EQ(echoes[2].method, "PUT");
        EXPECT_EQ(echoes[2].bodyText(), "{\"b\":true}");
    }

    // returnAll answers status and headers with the body; HEAD answers the headers; report adds
    // the status and the upload percent; the page's User-Agent wins over the engine's.
    TEST_F(KIVAjaxTest, FullAnswersCarryStatusHeadersAndProgress)
    {
        auto all = ajax({ { "url", server.url("/json") }, { "returnAll", true } });
        ASSERT_TRUE(all.ret);
        EXPECT_EQ((*all.ret)["statusCode"], 200);
        EXPECT_EQ((*all.ret)["body"], (base::Value { { "a", 1 } }));
        EXPECT_TRUE((*all.ret)["headers"].is_object());

        auto head = ajax({ { "url", server.url("/json") }, { "method", "head" } });
        ASSERT_TRUE(head.ret);
        ASSERT_TRUE(head.ret->is_object());
        EXPECT_FALSE(head.ret->contains("body"));
        EXPECT_FALSE(head.ret->empty());

        size_t answersBefore = page->answers().size();
        auto reported = ajax({ { "url", server.url("/echo") }, { "method", "POST" }, { "report", true },
            { "headers", { { "user-agent", "page agent" } } },
            { "data", { { "body", std::string(64 * 1024, 'x') } } } });
        ASSERT_TRUE(reported.ret);
        EXPECT_EQ((*reported.ret)["status"], 1);
        EXPECT_EQ((*reported.ret)["progress"], 100.0);
        EXPECT_EQ((*reported.ret)["body"]["agent"], "page agent");
        // Progress answers came before it, not final, with the total to send.
        auto answers = page->answers();
        bool sawProgress = false;
        for (size_t i = answersBefore; i + 1 < answers.size(); ++i) {
            EXPECT_FALSE(answers[i].final);
            EXPECT_EQ((*answers[i].ret)["status"], 0);
            EXPECT_EQ((*answers[i].ret)["totalSize"], 64 * 1024);
            sawProgress = true;
        }
        EXPECT_TRUE(sawProgress);
    }

    // The error dictionaries: HTTP statuses, a body that is no JSON, and the response text in
    // place of the message.
    TEST_F(KIVAjaxTest, FailuresAnswerTheirCodes)
    {
        server.serve("/empty404", { 404, {}, {} });
        server.serve("/401", { 401, {}, {} });
        server.serve("/500", Server::Response::text(500, "{\"why\":\"broken\"}", "application/json"));
        server.serve("/notjson", Server::Response::text(200, "plain words"));
        struct Case {
            const char* path;
            int statusCode;
            int code;
            std::string msg;
            base::Value body; // null: none
        };
        const std::vector<Case> cases = {
            { "/empty404", 404, 404, engineLocalizedString("页面未找到"), nullptr },
            { "/401", 401, 2, engineLocalizedString("权限错误"), nullptr },
            { "/500", 500, 0, "{\"why\":\"broken\"}", { { "why", "broken" } } },
            { "/notjson", 200, 3, engineLocalizedString("数据类型错误"), "plain words" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            auto answer = ajax({ { "url", server.url(c.path) }, { "report", true } });
            EXPECT_FALSE(answer.ret);
            ASSERT_TRUE(answer.err);
            EXPECT_EQ((*answer.err)["statusCode"], c.statusCode);
            EXPECT_EQ((*answer.err)["code"], c.code);
            EXPECT_EQ((*answer.err)["msg"], c.msg);
            EXPECT_EQ((*answer.err)["status"], 2);
            if (c.body.is_null()) {
                EXPECT_FALSE(answer.err->contains("body"));
            } else {
                EXPECT_EQ((*answer.err)["body"], c.body);
            }
        }
    }

    // The answer's text is decoded in the page's character set; UTF-8 that is not valid falls back
    // to GBK.
    TEST_F(KIVAjaxTest, AnswersAreDecodedInTheirCharacterSet)
    {
        const std::string gbk = "\xC4\xE3\xBA\xC3"; // 你好
        server.serve("/gbk", { 200, {}, std::vector<uint8_t>(gbk.begin(), gbk.end()) });
        EXPECT_EQ(ajax({ { "url", server.url("/gbk") }, { "dataType", "text" }, { "charset", "gbk" } }).ret,
            base::Value("你好"));
        EXPECT_EQ(ajax({ { "url", server.url("/gbk") }, { "dataType", "text" } }).ret, base::Value("你好"));
    }

    TEST_F(KIVAjaxTest, ParameterErrorsAnswerAtOnce)
    {
        call("ajax", base::Value::object());
        call("ajax", { { "url", "" } });
        call("ajax", { { "url", "http://h/\xFF" }, { "encode", false } });
        auto answers = page->answers();
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[0].err, (base::Value { { "msg", "param error" } }));
        EXPECT_EQ(answers[1].err, (base::Value { { "msg", "param error" } }));
        EXPECT_EQ(answers[2].err, (base::Value { { "msg", "The url is malformed" } }));
        for (const auto& answer : answers)
            EXPECT_TRUE(answer.final);
    }

    // The content test on what is sent (nothing leaves) and on what comes back.
    TEST_F(KIVAjaxTest, SafeModeRejectsScriptLikeData)
    {
        auto sent = ajax({ { "url", server.url("/echo") }, { "method", "POST" }, { "safeMode", "request" },
            { "data", { { "values", { { "code", "var x" } } } } } });
        ASSERT_TRUE(sent.err);
        EXPECT_EQ((*sent.err)["code"], 4);
        EXPECT_EQ((*sent.err)["statusCode"], 0);
        EXPECT_EQ(server.requestCount("/echo"), 0u);

        server.serve("/script", Server::Response::text(200, "<script>alert(1)</script>"));
        auto received
            = ajax({ { "url", server.url("/script") }, { "safeMode", "both" }, { "dataType", "text" } });
        ASSERT_TRUE(received.err);
        EXPECT_EQ((*received.err)["code"], 4);
        EXPECT_EQ((*received.err)["body"], "<script>alert(1)</script>");
        // "none" (or any other word) leaves it off.
        auto off = ajax({ { "url", server.url("/script") }, { "safeMode", "Both" }, { "dataType", "text" } });
        EXPECT_EQ(off.ret, base::Value("<script>alert(1)</script>"));
    }

    // cancelAjax drops every request of the tag and none is answered; dispose drops the rest.
    TEST_F(KIVAjaxTest, CancelledRequestsAreNeverAnswered)
    {
        server.holdAnswers("/slow");
        server.serve("/slow", Server::Response::text(200, "{}"));
        call("ajax", { { "url", server.url("/slow") }, { "tag", "shared" } });
        call("ajax", { { "url", server.url("/slow") }, { "tag", "shared" } });
        call("ajax", { { "url", server.url("/slow") }, { "tag", "other" } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 3; }));
        ASSERT_EQ(operation()->ajaxList().size(), 3u);

        call("cancelAjax", { { "tag", "shared" } });
        EXPECT_EQ(operation()->ajaxList().size(), 1u);
        server.releaseAnswers("/slow");
        ASSERT_TRUE(xqtest::waitFor([&] { return finalCount() == 1; }));
        EXPECT_EQ(lastFinal().ret, base::Value::object());
        xqtest::runFor(0.3);
        EXPECT_EQ(page->answers().size(), 1u);
        EXPECT_TRUE(operation()->ajaxList().empty());

        server.holdAnswers("/slow");
        call("ajax", { { "url", server.url("/slow") } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        kiv->dispose();
        server.releaseAnswers("/slow");
        xqtest::runFor(0.3);
        EXPECT_EQ(page->answers().size(), 1u);
    }

    // A held answer runs into the request's own time-out.
    TEST_F(KIVAjaxTest, TimeoutAnswersCodeOne)
    {
        server.holdAnswers("/never");
        auto answer = ajax({ { "url", server.url("/never") }, { "timeout", 1 } });
        ASSERT_TRUE(answer.err);
        EXPECT_EQ((*answer.err)["code"], 1);
        EXPECT_EQ((*answer.err)["msg"], engineLocalizedString("网络请求超时，请稍后重试"));
        server.releaseAnswers("/never");
    }

    // Files and streams named by the page resolve inside the engine's folders; a path outside
    // them sends nothing of that file.
    TEST_F(KIVAjaxTest, PagePathsStayInsideTheEngineFolders)
    {
        std::string own = XQPathResolver::filePathInXQFS(widgetId) + "/note.txt";
        ASSERT_TRUE(
            XQPathResolver::getPathWithXQSchemeURL("fs://", std::nullopt, widget)); // makes the folder
        ASSERT_TRUE(base::FileUtils::writeAtomically(own, "own file"));
        xqtest::TemporaryDirectory outside;
        base::FileUtils::writeAtomically(outside.file("secret.txt"), "secret words");

        auto sent = ajax({ { "url", server.url("/echo") }, { "method", "POST" },
            { "data",
                { { "files", { { "a", "fs://note.txt" }, { "b", { outside.file("secret.txt") } } } } } } });
        ASSERT_TRUE(sent.ret);
        std::string body = server.requestsFor("/echo").back().bodyText();
        EXPECT_NE(body.find("own file"), std::string::npos);
        EXPECT_EQ(body.find("secret words"), std::string::npos);

        auto streamed = ajax({ { "url", server.url("/echo") }, { "method", "POST" },
            { "data", { { "stream", "file://" + outside.file("secret.txt") }, { "body", "fallback" } } } });
        ASSERT_TRUE(streamed.ret);
        EXPECT_EQ(server.requestsFor("/echo").back().bodyText(), "");
        auto ownStream = ajax({ { "url", server.url("/echo") }, { "method", "POST" },
            { "data", { { "stream", "fs://note.txt" } } } });
        ASSERT_TRUE(ownStream.ret);
        EXPECT_EQ(server.requestsFor("/echo").back().bodyText(), "own file");
    }

    // A server whose certificate nothing trusts fails by default.
    TEST_F(KIVAjaxTest, UntrustedServerCertificatesFailByDefault)
    {
        xqtest::TestCertificateAuthority authority;
        Server secure(Server::Options { authority.serverCertificatePEM(), false });
        secure.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
        auto answer = ajax({ { "url", secure.url("/json") } });
        EXPECT_FALSE(answer.ret);
        ASSERT_TRUE(answer.err);
        EXPECT_EQ((*answer.err)["code"], 0);
        EXPECT_EQ(secure.requestCount("/json"), 0u);
    }

} // namespace
} // namespace kivnetwork
