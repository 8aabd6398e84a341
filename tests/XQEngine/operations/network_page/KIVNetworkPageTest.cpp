// The network methods of kiv from real pages of a started engine against the loopback server:
// a table of ajax calls, cancelAjax by a shared tag, two downloads of one address, a cookie set
// by setCookie that the next ajax sends and the page's document sees, and a server whose
// certificate nothing trusts, refused by default and with the widget's opt-out too.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/ThreadedHttpServer.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/network/XQURLTaskManager.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "platform/base/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace kivtest {
namespace {

    using Server = xqtest::HttpTestServer;

    // Ends the process with a message when the test has not disarmed it in time: a hang of the
    // main thread would otherwise stop the suite instead of failing it.
    class Watchdog {
    public:
        Watchdog(std::string what, std::chrono::seconds limit)
            : m_thread([this, what = std::move(what), limit] {
                std::unique_lock lock(m_mutex);
                if (!m_disarmed.wait_for(lock, limit, [this] { return m_done; })) {
                    std::fprintf(stderr, "hang: %s did not end within %lld s\n", what.c_str(),
                        static_cast<long long>(limit.count()));
                    std::_Exit(1);
                }
            })
        {
        }
        ~Watchdog()
        {
            {
                std::lock_guard lock(m_mutex);
                m_done = true;
            }
            m_disarmed.notify_all();
            m_thread.join();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_disarmed;
        bool m_done = false;
        std::thread m_thread;
    };

    size_t processThreadCount()
    {
        std::error_code ignored;
        size_t count = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
             it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    }

    // "name name ..." of the process's threads, for a failure message.
    std::string processThreadNames()
    {
        std::error_code ignored;
        std::map<std::string, int> names;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ignored);
             it != std::filesystem::directory_iterator(); ++it)
            ++names[base::FileUtils::readText((it->path() / "comm").string()).value_or("?")];
        std::string text;
        for (const auto& [name, count] : names)
            text += name.substr(0, name.find('\n')) + " x" + std::to_string(count) + "; ";
        return text;
    }

    base::Value parsed(const base::Value& text)
    {
        return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value();
    }

    class KIVNetworkPageTest : public KIVPageTest {
    protected:
        void SetUp() override
        {
            KIVPageTest::SetUp();
            server.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
            server.route("/echo", [](const Server::Request& request) {
                return Server::Response::text(200,
                    base::Value { { "method", request.method }, { "query", request.query },
                        { "body", request.bodyText() }, { "type", request.header("Content-Type") },
                        { "cookie", request.header("Cookie") } }
                        .dump(),
                    "application/json");
            });
            server.serve("/missing", Server::Response::text(404, ""));
            server.serve("/broken", Server::Response::text(500, "server broke"));
            server.serve("/empty", Server::Response::text(200, ""));
        }
        void TearDown() override
        {
            XQKIVNetworkOperation::downloadTable().clear();
            KIVPageTest::TearDown();
        }

        std::shared_ptr<XQWebView> startPage(const std::map<std::string, std::string>& preferences = {})
        {
            auto page = startWithBridge(preferences);
            if (page) {
                EXPECT_TRUE(installCallHelper(*page));
            }
            return page;
        }

        Server server;
    };

    // One table of ajax calls from the page: what reaches the server and what the page gets.
    TEST_F(KIVNetworkPageTest, AjaxTable)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        struct Case {
            const char* id;
            base::Value param; // "url" is the path on the server
            base::Value ret; // null: not checked
            base::Value err; // null: no error
        };
        const std::vector<Case> cases = {
            { "json", { { "url", "/json" } }, { { "a", 1 } }, nullptr },
            { "text", { { "url", "/json" }, { "dataType", "text" } }, "{\"a\":1}", nullptr },
            { "query", { { "url", "/echo?x=1" }, { "data", { { "values", { { "k", "v w" } } } } } }, nullptr,
                nullptr },
            { "form",
                { { "url", "/echo" }, { "method", "post" }, { "data", { { "values", { { "k", "v" } } } } } },
                nullptr, nullptr },
            { "jsonBody",
                { { "url", "/echo" }, { "method", "PUT" }, { "data", { { "body", { { "b", true } } } } } },
                nullptr, nullptr },
            { "all", { { "url", "/json" }, { "returnAll", true } }, nullptr, nullptr },
            { "empty", { { "url", "/empty" }, { "dataType", "text" } }, "", nullptr },
            { "missing", { { "url", "/missing" } }, nullptr, { { "code", 404 } } },
            { "broken", { { "url", "/broken" } }, nullptr, { { "code", 0 }, { "msg", "server broke" } } },
            { "noURL", base::Value::object(), nullptr, { { "msg", "param error" } } },
        };
        for (const Case& c : cases) {
            base::Value param = c.param;
            if (param.contains("url"))
                param["url"] = server.url(param["url"].get<std::string>());
            callKiv(*page, c.id, "ajax", param);
        }
        base::Value answers = waitForAnswers(*page, cases.size());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            ASSERT_TRUE(answers[c.id].is_array());
            ASSERT_EQ(answers[c.id].size(), 1u);
            const base::Value& answer = answers[c.id][0];
            if (c.err.is_null()) {
                EXPECT_TRUE(answer["err"].is_null()) << answer.dump();
                if (!c.ret.is_null()) {
                    EXPECT_EQ(answer["ret"], c.ret);
                }
            } else {
                for (const auto& [key, value] : c.err.items())
                    EXPECT_EQ(answer["err"][key], value) << answer.dump();
            }
        }
        EXPECT_EQ(answers["query"][0]["ret"]["query"], "x=1&k=v%20w");
        EXPECT_EQ(answers["form"][0]["ret"]["body"], "k=v");
        EXPECT_EQ(answers["form"][0]["ret"]["method"], "POST");
        EXPECT_EQ(answers["jsonBody"][0]["ret"]["body"], "{\"b\":true}");
        EXPECT_EQ(answers["all"][0]["ret"]["statusCode"], 200);
        EXPECT_EQ(answers["all"][0]["ret"]["body"], (base::Value { { "a", 1 } }));
    }

    // cancelAjax drops both requests of a shared tag: only the third is answered.
    TEST_F(KIVNetworkPageTest, CancelAjaxBySharedTag)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        server.serve("/slow", Server::Response::text(200, "{\"slow\":true}", "application/json"));
        server.holdAnswers("/slow");
        callKiv(*page, "first", "ajax", { { "url", server.url("/slow") }, { "tag", "shared" } });
        callKiv(*page, "second", "ajax", { { "url", server.url("/slow") }, { "tag", "shared" } });
        callKiv(*page, "third", "ajax", { { "url", server.url("/slow") }, { "tag", "other" } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 3; }));
        runCalls(*page, "kiv.cancelAjax({ tag: 'shared' })");
        server.releaseAnswers("/slow");
        base::Value answers = waitForAnswers(*page, 1);
        EXPECT_EQ(answers["third"][0]["ret"], (base::Value { { "slow", true } }));
        // A later call is answered after anything the cancelled ones could still have sent.
        callKiv(*page, "after", "ajax", { { "url", server.url("/json") } });
        answers = waitForAnswers(*page, 2);
        EXPECT_FALSE(answers.contains("first"));
        EXPECT_FALSE(answers.contains("second"));
    }

    // Two mini-program requests under one tag while the first still runs: the registry holds the
    // last reference to the first once the second replaces it. Neither hangs the engine, both are
    // answered with their responses, and the tag then names no task.
    TEST_F(KIVNetworkPageTest, RequestsSharingATagAreBothAnswered)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        server.serve("/first", Server::Response::text(200, "{\"n\":1}", "application/json"));
        server.serve("/second", Server::Response::text(200, "{\"n\":2}", "application/json"));
        server.holdAnswers("/first");
        server.holdAnswers("/second");
        Watchdog watchdog("two requests under one tag", std::chrono::seconds(120));
        callKiv(*page, "first", "invokeKiv",
            { { "kivMethodName", "request" }, { "tag", "same" }, { "url", server.url("/first") } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        callKiv(*page, "second", "invokeKiv",
            { { "kivMethodName", "request" }, { "tag", "same" }, { "url", server.url("/second") } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 2; }));
        EXPECT_TRUE(XQURLTaskManager::sharedManager().getTask("same"));
        server.releaseAnswers("/first");
        server.releaseAnswers("/second");
        base::Value answers = waitForAnswers(*page, 2);
        for (const auto& [id, n] : { std::pair { "first", 1 }, std::pair { "second", 2 } }) {
            SCOPED_TRACE(id);
            ASSERT_EQ(answers[id].size(), 1u) << answers.dump();
            EXPECT_TRUE(answers[id][0]["err"].is_null()) << answers.dump();
            EXPECT_EQ(answers[id][0]["ret"]["statusCode"], 200);
            EXPECT_EQ(answers[id][0]["ret"]["data"], (base::Value { { "n", n } }));
        }
        EXPECT_TRUE(xqtest::waitFor([] { return !XQURLTaskManager::sharedManager().getTask("same"); }));
    }

    // The page's "requestHeadersReceived" registration gets exactly one answer: an error when the
    // request fails before any headers, the headers at once when they came before it, and the
    // headers when they arrive on the usual path.
    TEST_F(KIVNetworkPageTest, HeaderRegistrationsAreAnsweredOnce)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        auto request = [&](const std::string& id, const std::string& tag, const std::string& url) {
            callKiv(
                *page, id, "invokeKiv", { { "kivMethodName", "request" }, { "tag", tag }, { "url", url } });
        };
        auto onHeaders = [&](const std::string& id, const std::string& tag) {
            callKiv(*page, id, "invokeKiv",
                { { "kivMethodName", "onEvent" }, { "name", "requestHeadersReceived" },
                    { "extra", { { "tag", tag } } } });
        };
        auto headerNamed = [](const base::Value& header, const std::string& name) {
            for (const auto& [key, value] : header.items()) {
                std::string lower = key;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                    [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (lower == name)
                    return value;
            }
            return base::Value();
        };

        // A port nothing listens on: both calls fail, once each.
        unsigned closedPort;
        {
            Server closed;
            closedPort = closed.port();
        }
        request("refused", "refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/");
        onHeaders("refusedHeaders", "refused");
        base::Value answers = waitForAnswers(*page, 2);
        for (const char* id : { "refused", "refusedHeaders" }) {
            SCOPED_TRACE(id);
            ASSERT_EQ(answers[id].size(), 1u) << answers.dump();
            EXPECT_TRUE(answers[id][0]["ret"].is_null()) << answers.dump();
            EXPECT_TRUE(answers[id][0]["err"]["errMsg"].is_string()) << answers.dump();
        }

        // Headers sent, body held: an early registration is answered as they arrive, a later one
        // at once with the same headers, both before the body.
        xqtest::ThreadedHttpServer held(xqtest::ThreadedHttpServer::Options::heldBody("body"));
        request("held", "held", held.url("/held"));
        onHeaders("early", "held");
        answers = waitForAnswers(*page, 3);
        ASSERT_EQ(answers["early"].size(), 1u) << answers.dump();
        EXPECT_EQ(headerNamed(answers["early"][0]["ret"], "x-held"), "yes") << answers.dump();
        onHeaders("late", "held");
        answers = waitForAnswers(*page, 4);
        EXPECT_FALSE(answers.contains("held")) << answers.dump();
        ASSERT_EQ(answers["late"].size(), 1u) << answers.dump();
        EXPECT_EQ(answers["late"][0]["ret"], answers["early"][0]["ret"]);
        held.releaseBody();
        answers = waitForAnswers(*page, 5);
        EXPECT_EQ(answers["held"][0]["ret"]["data"], "body") << answers.dump();

        // The usual path: registered while the server holds the answer.
        server.holdAnswers("/json");
        request("normal", "normal", server.url("/json"));
        onHeaders("normalHeaders", "normal");
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        server.releaseAnswers("/json");
        answers = waitForAnswers(*page, 7);
        EXPECT_EQ(headerNamed(answers["normalHeaders"][0]["ret"], "content-type"), "application/json")
            << answers.dump();
        EXPECT_EQ(answers["normal"][0]["ret"]["data"], (base::Value { { "a", 1 } }));

        // Nothing answered twice, also after a further call queued behind them all.
        runCalls(*page, "true");
        answers = waitForAnswers(*page, 7);
        for (const auto& [id, list] : answers.items())
            EXPECT_EQ(list.size(), 1u) << id << ": " << answers.dump();
    }

    // 300 ajax calls with 300 different time-outs share the sessions of their host: every call is
    // answered and the process keeps a bounded number of threads.
    TEST_F(KIVNetworkPageTest, ManyDistinctTimeoutsKeepTheThreadsBounded)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        // Counted against the threads of the started engine (WebKit's and the renderer's grow with
        // the machine's cores), one request first so that the network stack has started too.
        callKiv(*page, "first", "ajax", { { "url", server.url("/json") }, { "timeout", 30 } });
        waitForAnswers(*page, 1);
        size_t before = processThreadCount();
        xqtest::evaluate(*page, "answers = {}; true");
        const int count = 300;
        xqtest::evaluate(*page,
            "for (var i = 0; i < " + std::to_string(count) + "; ++i) call('t' + i, 'ajax', { url: "
                + base::Value(server.url("/json")).dump() + ", timeout: 31 + i }); true");
        base::Value answers = waitForAnswers(*page, count);
        for (int i = 0; i < count; ++i) {
            std::string id = "t" + std::to_string(i);
            ASSERT_EQ(answers[id].size(), 1u) << id;
            EXPECT_EQ(answers[id][0]["ret"], (base::Value { { "a", 1 } })) << id << answers[id].dump();
        }
        EXPECT_EQ(server.requestCount("/json"), static_cast<size_t>(count + 1));
        auto sessions = XQURLTaskManager::sharedManager().urlSessionList();
        EXPECT_EQ(std::count_if(sessions.begin(), sessions.end(),
                      [](const auto& session) {
                          return session->xq_host() == "127.0.0.1"
                              && session->configuration().requestCachePolicy
                              == net::RequestCachePolicy::ReloadIgnoringLocalCacheData
                              && !session->configuration().connectionProxy;
                      }),
            1);
        size_t threads = processThreadCount();
        RecordProperty("threads", static_cast<int>(threads));
        RecordProperty("threadNames", processThreadNames());
        EXPECT_LT(threads, before + 8) << processThreadNames();
    }

    // An ajax time-out of 0 or below is the request's default (30 s), as for the mini-program's
    // request, instead of none or a second: the held answers still arrive, and every task the page
    // started carries the default.
    TEST_F(KIVNetworkPageTest, TimeoutsOfZeroAndBelowAreTheDefault)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        server.serve("/slow", Server::Response::text(200, "{\"slow\":true}", "application/json"));
        server.holdAnswers("/slow");
        callKiv(*page, "zero", "ajax", { { "url", server.url("/slow") }, { "timeout", 0 } });
        callKiv(*page, "negative", "ajax", { { "url", server.url("/slow") }, { "timeout", -5 } });
        callKiv(*page, "request", "invokeKiv",
            { { "kivMethodName", "request" }, { "url", server.url("/slow") }, { "timeout", -5 } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 3; }));
        auto tasks = XQURLTaskManager::sharedManager().tasks();
        size_t slow = 0;
        for (const auto& task : tasks) {
            auto sessionTask = task->urlSessionTask();
            if (!sessionTask || sessionTask->originalRequest().url != server.url("/slow"))
                continue;
            ++slow;
            EXPECT_EQ(sessionTask->originalRequest().timeoutInterval, 30);
            EXPECT_EQ(net::effectiveTimeoutInterval(sessionTask->originalRequest().timeoutInterval,
                          sessionTask->session()->configuration().timeoutIntervalForRequest),
                30);
        }
        EXPECT_EQ(slow, 3u);
        server.releaseAnswers("/slow");
        base::Value answers = waitForAnswers(*page, 3);
        EXPECT_EQ(answers["zero"][0]["ret"], (base::Value { { "slow", true } })) << answers.dump();
        EXPECT_EQ(answers["negative"][0]["ret"], (base::Value { { "slow", true } })) << answers.dump();
        EXPECT_EQ(answers["request"][0]["ret"]["statusCode"], 200) << answers.dump();
    }

    // Two downloads of one address make one transfer and two answers, the later caller first.
    TEST_F(KIVNetworkPageTest, TwoDownloadsOfOneAddress)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        server.serve("/file.txt", Server::Response::text(200, "downloaded"));
        server.holdAnswers("/file.txt");
        std::string url = server.url("/file.txt");
        callKiv(*page, "earlier", "download", { { "url", url } });
        callKiv(*page, "later", "download", { { "url", url }, { "savePath", "fs://ignored.txt" } });
        ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
        server.releaseAnswers("/file.txt");
        base::Value answers = waitForAnswers(*page, 2);
        EXPECT_EQ(server.requestCount("/file.txt"), 1u);
        EXPECT_EQ(parsed(xqtest::evaluate(*page, "JSON.stringify(order)")),
            base::Value::parse(R"(["later", "earlier"])"));
        for (const char* id : { "earlier", "later" }) {
            SCOPED_TRACE(id);
            const base::Value& ret = answers[id][0]["ret"];
            EXPECT_EQ(ret["state"], 1);
            EXPECT_EQ(
                base::FileUtils::readText(ret["savePath"].get<std::string>()).value_or(""), "downloaded");
        }
    }

    // A cookie set for the server's host travels with the next ajax and is seen by the
    // document of a page of that host.
    TEST_F(KIVNetworkPageTest, SetCookieReachesAjaxAndTheDocument)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        server.serve("/page.html",
            Server::Response::text(200,
                "<!DOCTYPE html><html><head><title>served</title></head><body></body></html>", "text/html"));
        callKiv(
            *page, "set", "setCookie", { { "url", server.url("/") }, { "cookie", "sid=abc; theme = dark" } });
        callKiv(
            *page, "refused", "setCookie", { { "url", "http://elsewhere.invalid/" }, { "cookie", "x=1" } });
        base::Value answers = waitForAnswers(*page, 2);
        EXPECT_EQ(answers["set"][0]["ret"], base::Value::object());
        // The widget's access list allows every host here; a host name that is no URL is refused.
        callKiv(*page, "bare", "setCookie", { { "url", "" }, { "cookie", "x=1" } });
        answers = waitForAnswers(*page, 3);
        EXPECT_EQ(answers["bare"][0]["err"], (base::Value { { "msg", "param error" } }));

        callKiv(*page, "echo", "ajax", { { "url", server.url("/echo") } });
        answers = waitForAnswers(*page, 4);
        std::string cookie = answers["echo"][0]["ret"]["cookie"].get<std::string>();
        EXPECT_NE(cookie.find("sid=abc"), std::string::npos) << cookie;
        EXPECT_NE(cookie.find("theme=dark"), std::string::npos) << cookie;

        xqtest::evaluate(*page, "location.href = " + base::Value(server.url("/page.html")).dump() + "; true");
        ASSERT_TRUE(xqtest::waitFor(
            [&] { return xqtest::evaluate(*page, "document.title") == base::Value("served"); }));
        EXPECT_TRUE(xqtest::waitForScript(*page, "document.cookie.indexOf('sid=abc') >= 0"))
            << xqtest::evaluate(*page, "document.cookie").dump();
    }

    // A server whose certificate nothing trusts fails by default.
    TEST_F(KIVNetworkPageTest, UntrustedServerCertificateFailsByDefault)
    {
        auto page = startPage();
        ASSERT_TRUE(page);
        xqtest::TestCertificateAuthority authority;
        Server secure(Server::Options { authority.serverCertificatePEM(), false });
        secure.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
        callKiv(*page, "secure", "ajax", { { "url", secure.url("/json") } });
        callKiv(*page, "download", "download", { { "url", secure.url("/json") } });
        callKiv(*page, "request", "invokeKiv",
            { { "kivMethodName", "request" }, { "url", secure.url("/json") } });
        base::Value answers = waitForAnswers(*page, 3);
        EXPECT_EQ(answers["secure"][0]["err"]["code"], 0);
        EXPECT_TRUE(answers["download"][0]["ret"].is_null() || answers["download"][0]["ret"]["state"] == 2)
            << answers["download"].dump();
        EXPECT_FALSE(answers["download"][0]["err"].is_null());
        EXPECT_TRUE(answers["request"][0]["ret"].is_null()) << answers["request"].dump();
        EXPECT_FALSE(answers["request"][0]["err"].is_null());
        EXPECT_EQ(secure.requestCount("/json"), 0u);
    }

    // The widget's opt-out ("checkSslTrusted" false) turns off the engine's own check, not the
    // platform's: ajax and the mini-program request are still refused by that server's chain.
    TEST_F(KIVNetworkPageTest, WidgetOptOutKeepsThePlatformsRefusalOfAnUntrustedServerCertificate)
    {
        auto page = startPage({ { "checkSslTrusted", "false" } });
        ASSERT_TRUE(page);
        xqtest::TestCertificateAuthority authority;
        Server secure(Server::Options { authority.serverCertificatePEM(), false });
        secure.serve("/json", Server::Response::text(200, "{\"a\":1}", "application/json"));
        callKiv(*page, "secure", "ajax", { { "url", secure.url("/json") } });
        callKiv(*page, "request", "invokeKiv",
            { { "kivMethodName", "request" }, { "url", secure.url("/json") } });
        base::Value answers = waitForAnswers(*page, 2);
        EXPECT_EQ(answers["secure"][0]["err"]["code"], 0) << answers["secure"].dump();
        EXPECT_TRUE(answers["secure"][0]["ret"].is_null()) << answers["secure"].dump();
        EXPECT_TRUE(answers["request"][0]["ret"].is_null()) << answers["request"].dump();
        EXPECT_FALSE(answers["request"][0]["err"].is_null()) << answers["request"].dump();
        EXPECT_EQ(secure.requestCount("/json"), 0u);
    }

} // namespace
} // namespace kivtest
