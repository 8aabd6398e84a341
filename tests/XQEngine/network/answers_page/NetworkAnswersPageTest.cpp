// What a page's network calls answer when the exchange does not go as planned, from real WebKit
// pages of a started engine against loopback servers: a body shorter than its Content-Length, a
// body that stalls, a download whose size was not announced, a download whose file cannot be
// written or put in place, a server whose certificate nothing trusts while the widget opts out
// of the engine's own check, and a cached image whose rewrite fails. Each call is answered once,
// with what happened.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScripts.h"
#include "tests/support/ThreadedHttpServer.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQImageCache.h"
#include "XQEngine/network/XQImageCacheManager.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "platform/base/FileUtils.h"
#include "platform/net/ServerTrust.h"
#include "platform/ui/Image.h"

#include <cairo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using xqtest::HttpTestServer;
using xqtest::ThreadedHttpServer;

class NetworkAnswersPageTest : public kivtest::KIVPageTest {
protected:
    void TearDown() override
    {
        XQKIVNetworkOperation::downloadTable().clear();
        net::ServerTrust::removeAddedAnchorCertificates();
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

    // Every answer of the call `id` so far ({ret, err} in order).
    base::Value answersOf(XQWebView& page, const std::string& id)
    {
        base::Value text = evaluate(page, "JSON.stringify(answers[" + base::Value(id).dump() + "] || [])");
        return text.is_string() ? base::Value::parse(text.get<std::string>()) : base::Value::array();
    }
    // Whether an answer is final: any ajax or request answer, a download's with a state other than 0.
    static bool isFinal(const base::Value& answer)
    {
        const base::Value& ret = answer["ret"];
        return !(ret.is_object() && ret.contains("state") && ret["state"] == 0);
    }
    // Waits for the final answers of the calls, then lets the loop run a while, so that an answer
    // given twice would be seen; the answers by id.
    base::Value waitForFinals(XQWebView& page, const std::vector<std::string>& ids)
    {
        auto done = [&] {
            for (const std::string& id : ids) {
                base::Value list = answersOf(page, id);
                if (list.empty() || !isFinal(list[list.size() - 1]))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(xqtest::waitFor(done)) << evaluate(page, "JSON.stringify(answers)").dump();
        xqtest::runFor(0.3);
        base::Value all = base::Value::object();
        for (const std::string& id : ids) {
            all[id] = answersOf(page, id);
            size_t finals = 0;
            for (const base::Value& answer : all[id])
                finals += isFinal(answer) ? 1 : 0;
            EXPECT_EQ(finals, 1u) << id << ": " << all[id].dump();
        }
        return all;
    }
    static const base::Value& last(const base::Value& list) { return list[list.size() - 1]; }

    // The files under the sandbox named `name`.
    std::vector<std::string> sandboxFiles(const std::string& name)
    {
        std::vector<std::string> found;
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(m_scope.root(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->path().filename().string() == name)
                found.push_back(it->path().string());
        }
        return found;
    }
};

// The gzip coding of `text` (GIO's compressor).
std::vector<uint8_t> gzipped(const std::string& text)
{
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
    std::vector<uint8_t> out(text.size() + 256);
    gsize read = 0;
    gsize written = 0;
    g_converter_convert(G_CONVERTER(compressor), text.data(), text.size(), out.data(), out.size(),
        G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    g_object_unref(compressor);
    out.resize(written);
    return out;
}

constexpr const char* unreachableMessage = "网络无法连接，请检查网络配置";

// A body of 7 bytes under a Content-Length of 1000, the connection then closed: ajax answers its
// connection error (code 0 with the status that came), the mini-program request an error, and a
// download its failure state with the bytes that came, never state 1 or 100 %; no file is put at
// the download's place.
TEST_F(NetworkAnswersPageTest, BodyShorterThanItsLengthFails)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::fixedBody(
        ThreadedHttpServer::head({ "Content-Type: text/plain", "Content-Length: 1000", "Connection: close" }),
        { 's', 'e', 'v', 'e', 'n', '!', '!' }));
    auto page = startPage();
    ASSERT_TRUE(page);
    callKiv(*page, "ajax", "ajax", { { "url", server.url("/short") }, { "dataType", "text" } });
    callKiv(
        *page, "request", "invokeKiv", { { "kivMethodName", "request" }, { "url", server.url("/short") } });
    callKiv(*page, "download", "download",
        { { "url", server.url("/short.bin") }, { "savePath", "fs://short.bin" }, { "cache", false },
            { "report", true } });
    base::Value answers = waitForFinals(*page, { "ajax", "request", "download" });

    const base::Value& ajax = last(answers["ajax"]);
    EXPECT_TRUE(ajax["ret"].is_null()) << ajax.dump();
    EXPECT_EQ(ajax["err"]["code"], 0) << ajax.dump();
    EXPECT_EQ(ajax["err"]["statusCode"], 200) << ajax.dump();
    EXPECT_TRUE(last(answers["request"])["ret"].is_null()) << answers["request"].dump();
    EXPECT_FALSE(last(answers["request"])["err"].is_null()) << answers["request"].dump();

    const base::Value& download = last(answers["download"]);
    EXPECT_EQ(download["ret"]["state"], 2) << download.dump();
    EXPECT_EQ(download["ret"]["fileSize"], 1000) << download.dump();
    EXPECT_LT(download["ret"]["percent"].get<double>(), 100) << download.dump();
    EXPECT_EQ(download["err"]["code"], 0) << download.dump();
    EXPECT_EQ(download["err"]["msg"], unreachableMessage) << download.dump();
    for (const base::Value& answer : answers["download"])
        EXPECT_NE(answer["ret"]["percent"], 100) << answers["download"].dump();
    EXPECT_TRUE(sandboxFiles("short.bin").empty());

    // A whole body with a content coding, whose length is the coded one, is not taken for short.
    std::vector<uint8_t> coded = gzipped("a body in gzip, read whole");
    ASSERT_FALSE(coded.empty());
    ThreadedHttpServer codedServer(ThreadedHttpServer::Options::fixedBody(
        ThreadedHttpServer::head({ "Content-Type: text/plain", "Content-Encoding: gzip",
            "Content-Length: " + std::to_string(coded.size()), "Connection: close" }),
        coded));
    callKiv(*page, "coded", "ajax", { { "url", codedServer.url("/coded") }, { "dataType", "text" } });
    base::Value whole = waitForFinals(*page, { "coded" });
    EXPECT_EQ(last(whole["coded"])["ret"], "a body in gzip, read whole") << whole.dump();
}

// A head that comes and a body that never does: the call is answered with its time-out (ajax
// code 1) once no byte has come for the request's own time-out, here one second.
TEST_F(NetworkAnswersPageTest, StalledBodyAnswersTheTimeOut)
{
    ThreadedHttpServer::Options options;
    options.head = ThreadedHttpServer::head({ "Content-Type: text/plain", "Content-Length: 1000" });
    options.body = std::vector<uint8_t>(1000, 'x');
    options.holdBody = true;
    ThreadedHttpServer server(options);
    auto page = startPage();
    ASSERT_TRUE(page);
    auto started = std::chrono::steady_clock::now();
    callKiv(*page, "stalled", "ajax", { { "url", server.url("/stalled") }, { "timeout", 1 } });
    base::Value answers = waitForFinals(*page, { "stalled" });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[figures] stalled body: answered after %.2f s (time-out 1 s)\n", seconds);
    const base::Value& stalled = last(answers["stalled"]);
    EXPECT_TRUE(stalled["ret"].is_null()) << stalled.dump();
    EXPECT_EQ(stalled["err"]["code"], 1) << stalled.dump();
    EXPECT_EQ(stalled["err"]["msg"], "网络请求超时，请稍后重试") << stalled.dump();
    EXPECT_GE(seconds, 1.0);
}

// A download whose server sends no length: its progress answers read 100 % of what has come,
// and the final answer 100 % with the file's size.
TEST_F(NetworkAnswersPageTest, DownloadWithoutLengthReachesFullProgress)
{
    const size_t size = 300 * 1024;
    ThreadedHttpServer server(ThreadedHttpServer::Options::fixedBody(
        ThreadedHttpServer::head({ "Content-Type: application/octet-stream", "Connection: close" }),
        std::vector<uint8_t>(size, 'n')));
    auto page = startPage();
    ASSERT_TRUE(page);
    callKiv(*page, "unsized", "download",
        { { "url", server.url("/unsized.bin") }, { "savePath", "fs://unsized.bin" }, { "cache", false },
            { "report", true } });
    base::Value answers = waitForFinals(*page, { "unsized" });
    const base::Value& list = answers["unsized"];
    ASSERT_GE(list.size(), 2u) << list.dump();
    for (const base::Value& answer : list) {
        EXPECT_EQ(answer["ret"]["percent"], 100) << list.dump();
        EXPECT_GT(answer["ret"]["fileSize"].get<double>(), 0) << list.dump();
    }
    const base::Value& final = last(list)["ret"];
    EXPECT_EQ(final["state"], 1) << final.dump();
    EXPECT_EQ(final["fileSize"], size) << final.dump();
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::file_size(final["savePath"].get<std::string>(), ignored), size);
}

// A download whose temporary file cannot be made (the page's own earlier download made a folder
// of that name) answers its failure state, leaves no file at its place and keeps an earlier
// download of the address as it was, though the cache is on: the old file is not the new answer.
TEST_F(NetworkAnswersPageTest, DownloadWhoseFileCannotBeWrittenFails)
{
    HttpTestServer server;
    server.serve("/inner.bin", HttpTestServer::Response::text(200, "inner"));
    server.serve("/body.bin", HttpTestServer::Response::text(200, "new body"));
    server.serve("/kept.bin", HttpTestServer::Response::text(200, "old body"));
    auto page = startPage();
    ASSERT_TRUE(page);
    callKiv(*page, "folder", "download",
        { { "url", server.url("/inner.bin") }, { "savePath", "fs://blocked.bin.tmp/inner.bin" },
            { "cache", false } });
    callKiv(
        *page, "old", "download", { { "url", server.url("/kept.bin") }, { "savePath", "fs://kept.bin" } });
    base::Value before = waitForFinals(*page, { "folder", "old" });
    callKiv(*page, "keptFolder", "download",
        { { "url", server.url("/inner.bin?again") }, { "savePath", "fs://kept.bin.tmp/inner.bin" },
            { "cache", false } });
    before["keptFolder"] = waitForFinals(*page, { "keptFolder" })["keptFolder"];
    for (const char* id : { "folder", "old", "keptFolder" })
        ASSERT_EQ(last(before[id])["ret"]["state"], 1) << before.dump();
    std::string kept = last(before["old"])["ret"]["savePath"].get<std::string>();

    server.serve("/kept.bin", HttpTestServer::Response::text(200, "new body"));
    callKiv(*page, "blocked", "download",
        { { "url", server.url("/body.bin") }, { "savePath", "fs://blocked.bin" }, { "cache", false } });
    callKiv(
        *page, "again", "download", { { "url", server.url("/kept.bin") }, { "savePath", "fs://kept.bin" } });
    base::Value answers = waitForFinals(*page, { "blocked", "again" });
    for (const char* id : { "blocked", "again" }) {
        SCOPED_TRACE(id);
        const base::Value& answer = last(answers[id]);
        EXPECT_EQ(answer["ret"]["state"], 2) << answer.dump();
        EXPECT_EQ(answer["err"]["code"], 0) << answer.dump();
        EXPECT_FALSE(answer["ret"].contains("savePath")) << answer.dump();
    }
    EXPECT_EQ(server.requestCount("/body.bin"), 1u);
    EXPECT_EQ(server.requestCount("/kept.bin"), 2u);
    EXPECT_TRUE(sandboxFiles("blocked.bin").empty());
    EXPECT_EQ(base::FileUtils::readText(kept).value_or(""), "old body");
    // The folders stay as the page made them.
    for (const char* folder : { "blocked.bin.tmp", "kept.bin.tmp" }) {
        auto found = sandboxFiles(folder);
        ASSERT_EQ(found.size(), 1u) << folder;
        EXPECT_TRUE(base::FileUtils::isFile(found[0] + "/inner.bin")) << folder;
    }
}

// A download whose place became a folder holding a file while it ran (the page's own later
// download made it) cannot be put there: it answers its failure state, the folder and its file
// stay, and the whole body it received is not left beside them.
TEST_F(NetworkAnswersPageTest, DownloadThatCannotBePutInPlaceFails)
{
    HttpTestServer server;
    server.serve("/inner.bin", HttpTestServer::Response::text(200, "inner"));
    server.serve("/taken.bin", HttpTestServer::Response::text(200, "the body"));
    server.holdAnswers("/taken.bin");
    auto page = startPage();
    ASSERT_TRUE(page);
    callKiv(*page, "taken", "download",
        { { "url", server.url("/taken.bin") }, { "savePath", "fs://taken" }, { "cache", false },
            { "report", true } });
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    callKiv(*page, "folder", "download",
        { { "url", server.url("/inner.bin") }, { "savePath", "fs://taken/inner.bin" }, { "cache", false } });
    base::Value before = waitForFinals(*page, { "folder" });
    ASSERT_EQ(last(before["folder"])["ret"]["state"], 1) << before.dump();

    server.releaseAnswers("/taken.bin");
    base::Value answers = waitForFinals(*page, { "taken" });
    const base::Value& answer = last(answers["taken"]);
    ASSERT_TRUE(answer["ret"].is_object()) << answer.dump();
    EXPECT_EQ(answer["ret"]["state"], 2) << answer.dump();
    EXPECT_EQ(answer["err"]["code"], 0) << answer.dump();
    EXPECT_EQ(server.requestCount("/taken.bin"), 1u);
    auto folders = sandboxFiles("taken");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(base::FileUtils::isDirectory(folders[0]));
    EXPECT_EQ(base::FileUtils::readText(folders[0] + "/inner.bin").value_or(""), "inner");
    EXPECT_TRUE(sandboxFiles("taken.tmp").empty());
}

// A widget that switches "checkSslTrusted" off turns off the engine's own evaluation, not the
// platform's: a self-signed server is still refused for ajax, download and the mini-program
// request, and none of them reaches it. A server whose authority the device trusts is reached.
TEST_F(NetworkAnswersPageTest, OptOutKeepsThePlatformsTrustRules)
{
    auto page = startPage({ { "checkSslTrusted", "false" } });
    ASSERT_TRUE(page);
    xqtest::LoopbackServer selfSigned("{\"a\":1}", xqtest::selfSignedCertificatePEM());
    callKiv(*page, "ajax", "ajax", { { "url", selfSigned.url("/json") } });
    callKiv(*page, "download", "download", { { "url", selfSigned.url("/file.json") }, { "cache", false } });
    callKiv(*page, "request", "invokeKiv",
        { { "kivMethodName", "request" }, { "url", selfSigned.url("/json") } });
    base::Value answers = waitForFinals(*page, { "ajax", "download", "request" });
    EXPECT_EQ(last(answers["ajax"])["err"]["code"], 0) << answers.dump();
    EXPECT_EQ(last(answers["ajax"])["err"]["statusCode"], 0) << answers.dump();
    EXPECT_EQ(last(answers["download"])["ret"]["state"], 2) << answers.dump();
    EXPECT_TRUE(last(answers["request"])["ret"].is_null()) << answers.dump();
    EXPECT_FALSE(last(answers["request"])["err"].is_null()) << answers.dump();
    EXPECT_TRUE(selfSigned.requests.empty());
    for (const std::string& line : logLines())
        EXPECT_EQ(line.find("validatesServerCertificate is off"), std::string::npos) << line;

    // The device trusts the authority of this server: the platform's rules accept it.
    xqtest::TestCertificateAuthority authority;
    net::ServerTrust::addAnchorCertificates(authority.certificatePEM());
    HttpTestServer trusted(HttpTestServer::Options { authority.serverCertificatePEM(), false });
    trusted.serve("/json", HttpTestServer::Response::text(200, "{\"a\":1}", "application/json"));
    callKiv(*page, "trusted", "ajax", { { "url", trusted.url("/json") } });
    answers = waitForFinals(*page, { "trusted" });
    EXPECT_TRUE(last(answers["trusted"])["err"].is_null()) << answers.dump();
    EXPECT_EQ(last(answers["trusted"])["ret"], (base::Value { { "a", 1 } })) << answers.dump();
}

// A WebP image whose rewrite fails (the embedder's decoder gives an image that cannot be encoded)
// is answered once, as the file that came: the page hears {"status": true} with the cached file,
// which keeps the bytes the server sent, and never {"status": false} first.
TEST_F(NetworkAnswersPageTest, ImageCacheAnswersOnceWhenTheWebPRewriteFails)
{
    std::vector<uint8_t> webp = { 'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ' };
    HttpTestServer server;
    HttpTestServer::Response response;
    response.headers.set("Content-Type", "image/webp");
    response.body = webp;
    server.serve("/pic.webp", response);
    // An image of no pixels: neither PNG nor JPEG can encode it.
    auto previous = XQImageCache::webPDecoder().install([](const std::vector<uint8_t>&) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
        auto image = ui::Image::fromSurface(surface);
        cairo_surface_destroy(surface);
        return image;
    });
    auto page = startPage();
    ASSERT_TRUE(page);
    callKiv(*page, "image", "imageCache",
        { { "url", server.url("/pic.webp") }, { "policy", "no_cache" }, { "tag", "t" } });
    base::Value answers = waitForFinals(*page, { "image" });
    XQImageCache::webPDecoder().install(previous);
    ASSERT_EQ(answers["image"].size(), 1u) << answers.dump();
    std::string path = XQImageCacheManager::cachePathForURL(server.url("/pic.webp"));
    EXPECT_EQ(
        answers["image"][0]["ret"], (base::Value { { "status", true }, { "url", path }, { "tag", "t" } }))
        << answers.dump();
    EXPECT_EQ(base::FileUtils::readBytes(path).value_or(std::vector<uint8_t>()), webp);
    EXPECT_EQ(XQImageCacheManager::runningJobCount(), 0u);
}

} // namespace
