// What big and endless inputs cost the engine, from real WebKit pages of a started engine: an
// ajax answer whose body never ends, a small gzip body that inflates far past the limit of an
// answer held in memory, downloads bounded by the free space of their folder, stopped when the
// page asks and reporting progress a few times a second, an upload of a large file streamed as it
// is sent, and a long certificate list. Through all of them the page's own timer keeps firing
// (each tick makes a synchronous kiv call, which waits for the engine's main thread), memory
// stays bounded and every call is answered once.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/ThreadedHttpServer.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/operations/XQKIVNetworkOperation.h"
#include "platform/base/Limits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using xqtest::ThreadedHttpServer;
constexpr int64_t mebibyte = 1024 * 1024;

class BodyBudgetPageTest : public kivtest::KIVPageTest {
protected:
    void TearDown() override
    {
        XQKIVNetworkOperation::downloadTable().clear();
        XQCertificate::removeAllCertificates();
        KIVPageTest::TearDown();
    }

    std::shared_ptr<XQWebView> startPage()
    {
        auto page = startWithBridge();
        if (page) {
            EXPECT_TRUE(installCallHelper(*page));
        }
        return page;
    }

    // The page's timer: every 20 ms a synchronous kiv call, which the engine's main thread answers;
    // the longest time between two ticks is kept.
    void startTicker(XQWebView& page)
    {
        evaluate(page,
            "window.ticks = 0; window.longestGap = 0; window.lastTick = performance.now();"
            "window.ticker = setInterval(function () { kiv.getPrefs({ key: 'tick', sync: true });"
            "  var now = performance.now(); longestGap = Math.max(longestGap, now - lastTick);"
            "  lastTick = now; ++ticks; }, 20); true");
        m_residentBefore = xqtest::residentBytes();
        m_peakBefore = xqtest::peakResidentBytes();
    }
    // The page kept ticking (its longest gap below a second, which holds on a busy machine) and
    // the process's peak memory stayed within `bound` of what it held when the ticker started.
    void expectResponsiveAndBounded(XQWebView& page, int64_t bound, const char* what)
    {
        // A few more ticks after the work, so that a gap the work caused is counted.
        double ticks = evaluate(page, "ticks").get<double>();
        EXPECT_TRUE(xqtest::waitFor([&] { return evaluate(page, "ticks").get<double>() >= ticks + 5; }));
        double gap = evaluate(page, "longestGap").get<double>();
        int64_t peak = xqtest::peakResidentBytes();
        int64_t grown = peak > m_peakBefore ? peak - m_residentBefore : 0;
        std::printf("[figures] %s: longest tick gap %.0f ms, peak memory above the start %.1f MiB\n", what,
            gap, static_cast<double>(grown) / mebibyte);
        RecordProperty(std::string(what) + " longest tick gap ms", std::to_string(static_cast<int>(gap)));
        EXPECT_LT(gap, 1000) << what;
        EXPECT_LT(grown, bound) << what;
    }

    // The files under the sandbox whose name begins with `prefix`.
    std::vector<std::string> sandboxFiles(const std::string& prefix)
    {
        std::vector<std::string> found;
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(m_scope.root(), ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->path().filename().string().rfind(prefix, 0) == 0)
                found.push_back(it->path().string());
        }
        return found;
    }

    int64_t m_residentBefore = 0;
    int64_t m_peakBefore = 0;
};

// gzip bytes that inflate to `size` zero bytes.
std::vector<uint8_t> gzipOfZeros(size_t size)
{
    z_stream stream {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(1 << 16);
    for (size_t done = 0; done < size;) {
        size_t piece = std::min(zeros.size(), size - done);
        done += piece;
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(piece);
        int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// An answer whose body never ends fails once the body passes the limit of an answer held in
// memory: ajax with its code 0 error, the mini-program request with the limit's message. The
// transfer ends there (the server sees its client go) and memory stays bounded.
TEST_F(BodyBudgetPageTest, EndlessBodyEndsAtTheMemoryLimit)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::endlessBody(
        ThreadedHttpServer::head({ "Content-Type: text/plain", "Connection: close" })));
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    auto started = std::chrono::steady_clock::now();
    callKiv(*page, "ajax", "ajax", { { "url", server.url() }, { "dataType", "text" } });
    callKiv(*page, "request", "invokeKiv", { { "kivMethodName", "request" }, { "url", server.url() } });
    base::Value answers = waitForAnswers(*page, 2);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(answers["ajax"].size(), 1u) << answers.dump();
    EXPECT_TRUE(answers["ajax"][0]["ret"].is_null());
    EXPECT_EQ(answers["ajax"][0]["err"]["code"], 0) << answers.dump();
    EXPECT_EQ(answers["ajax"][0]["err"]["statusCode"], 200) << answers.dump();
    ASSERT_EQ(answers["request"].size(), 1u) << answers.dump();
    EXPECT_NE(answers["request"][0]["err"]["errMsg"].get<std::string>().find(
                  std::to_string(base::limits::maxInMemoryBodyBytes)),
        std::string::npos)
        << answers.dump();
    // Both transfers ended with the answer: the server's writes failed as its clients went.
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsClosed() == 2; }));
    std::printf("[figures] endless body: answered in %.2f s, %.1f MiB sent by the server for two requests\n",
        seconds, static_cast<double>(server.bytesSent()) / mebibyte);
    EXPECT_LT(server.bytesSent(), 2 * (base::limits::maxInMemoryBodyBytes + 64 * mebibyte));
    expectResponsiveAndBounded(*page, 512 * mebibyte, "endless body");
    xqtest::runFor(0.3);
    EXPECT_EQ(evaluate(*page, "answers.ajax.length + answers.request.length"), base::Value(2));
}

// A gzip body of a few hundred kilobytes that inflates to twice the limit fails the same way:
// the limit counts the inflated bytes.
TEST_F(BodyBudgetPageTest, GzipBombEndsAtTheMemoryLimit)
{
    std::vector<uint8_t> bomb = gzipOfZeros(2 * base::limits::maxInMemoryBodyBytes);
    ASSERT_LT(bomb.size(), 1u * mebibyte);
    ThreadedHttpServer server(ThreadedHttpServer::Options::fixedBody(
        ThreadedHttpServer::head({ "Content-Type: application/json", "Content-Encoding: gzip",
            "Content-Length: " + std::to_string(bomb.size()), "Connection: close" }),
        bomb));
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    callKiv(*page, "bomb", "ajax", { { "url", server.url() } });
    base::Value answers = waitForAnswers(*page, 1);
    ASSERT_EQ(answers["bomb"].size(), 1u) << answers.dump();
    // Not a data type error of 128 MiB of zeros parsed as JSON: the body never got that far.
    EXPECT_EQ(answers["bomb"][0]["err"]["code"], 0) << answers.dump();
    EXPECT_EQ(answers["bomb"][0]["err"]["statusCode"], 200) << answers.dump();
    std::printf("[figures] gzip bomb: %zu bytes inflating to %zu\n", bomb.size(),
        static_cast<size_t>(2 * base::limits::maxInMemoryBodyBytes));
    expectResponsiveAndBounded(*page, 512 * mebibyte, "gzip bomb");
}

// A download whose announced length is past the free space of its folder fails at once, leaves
// no file, and its transfer ends.
TEST_F(BodyBudgetPageTest, DownloadPastTheFreeSpaceFailsAndLeavesNoFile)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::endlessBody(
        ThreadedHttpServer::head({ "Content-Type: application/octet-stream",
            "Content-Length: 1125899906842624", "Connection: close" })));
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    callKiv(*page, "huge", "download",
        { { "url", server.url("/huge.bin") }, { "savePath", "fs://huge.bin" }, { "cache", false },
            { "report", true } });
    base::Value answers = waitForAnswers(*page, 1);
    ASSERT_TRUE(xqtest::waitFor([&] {
        base::Value list = evaluate(*page, "JSON.stringify(answers.huge)");
        return list.is_string() && list.get<std::string>().find("\"state\":2") != std::string::npos;
    }));
    answers = waitForAnswers(*page, 1);
    const base::Value& last = answers["huge"][answers["huge"].size() - 1];
    EXPECT_EQ(last["ret"]["state"], 2) << answers.dump();
    EXPECT_EQ(last["err"]["code"], 0) << answers.dump();
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsClosed() == 1; }));
    EXPECT_TRUE(sandboxFiles("huge.bin").empty());
    std::printf("[figures] download past the free space: %.1f MiB sent before the end\n",
        static_cast<double>(server.bytesSent()) / mebibyte);
    expectResponsiveAndBounded(*page, 256 * mebibyte, "download past the free space");
    xqtest::runFor(0.3);
    int finals = 0;
    for (const base::Value& answer : evaluate(*page, "JSON.stringify(answers.huge)").is_string()
            ? base::Value::parse(evaluate(*page, "JSON.stringify(answers.huge)").get<std::string>())
            : base::Value::array())
        finals += answer["ret"].is_object() && answer["ret"]["state"] != 0 ? 1 : 0;
    EXPECT_EQ(finals, 1);
}

// A download of 48 MiB with progress reports: a few reports a second (not one per piece read),
// then one success answer, and the whole file.
TEST_F(BodyBudgetPageTest, DownloadProgressComesAFewTimesASecond)
{
    const size_t size = 48 * mebibyte;
    ThreadedHttpServer server(ThreadedHttpServer::Options::fixedBody(
        ThreadedHttpServer::head({ "Content-Type: application/octet-stream",
            "Content-Length: " + std::to_string(size), "Connection: close" }),
        std::vector<uint8_t>(size, 'b')));
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    evaluate(*page,
        "window.reports = []; kiv.download({ url: " + base::Value(server.url("/fixed.bin")).dump()
            + ", savePath: 'fs://fixed.bin', cache: false, report: true }, function (ret, err) {"
              " reports.push({ at: performance.now(), ret: ret, err: err || null }); }); true");
    ASSERT_TRUE(xqtest::waitFor([&] {
        return evaluate(*page, "reports.some(function (r) { return r.ret && r.ret.state !== 0; })")
            == base::Value(true);
    }));
    xqtest::runFor(0.3);
    base::Value reports = base::Value::parse(evaluate(*page, "JSON.stringify(reports)").get<std::string>());
    size_t progress = 0;
    size_t finals = 0;
    for (const base::Value& report : reports) {
        if (report["ret"]["state"] == 0)
            ++progress;
        else
            ++finals;
    }
    ASSERT_EQ(finals, 1u) << reports.dump();
    const base::Value& final = reports[reports.size() - 1]["ret"];
    EXPECT_EQ(final["state"], 1) << final.dump();
    EXPECT_EQ(final["fileSize"], size);
    ASSERT_TRUE(final["savePath"].is_string());
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::file_size(final["savePath"].get<std::string>(), ignored), size);
    double span = reports[reports.size() - 1]["at"].get<double>() - reports[0]["at"].get<double>();
    std::printf("[figures] 48 MiB download: %zu progress reports over %.0f ms (%zu pieces of 64 KiB)\n",
        progress, span, size / (64 * 1024));
    EXPECT_LE(static_cast<double>(progress), span / base::limits::minProgressIntervalMilliseconds + 3);
    expectResponsiveAndBounded(*page, 256 * mebibyte, "48 MiB download");
}

// The page stops a download whose body never ends at its first progress report: the transfer
// ends at once (the server sees its client go), no answer comes after, and the partial file goes.
TEST_F(BodyBudgetPageTest, CancelDownloadStopsTheTransfer)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::endlessBody(
        ThreadedHttpServer::head({ "Content-Type: application/octet-stream", "Connection: close" })));
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    std::string url = base::Value(server.url("/endless.bin")).dump();
    evaluate(*page,
        "window.reports = []; kiv.download({ url: " + url
            + ", savePath: 'fs://endless.bin', cache: false, report: true }, function (ret, err) {"
              " reports.push(ret); if (!window.stopped) { window.stopped = true; kiv.cancelDownload({ url: "
            + url + " }); } }); true");
    ASSERT_TRUE(xqtest::waitFor([&] { return server.connectionsClosed() == 1; }));
    uint64_t sentAtEnd = server.bytesSent();
    xqtest::runFor(0.5);
    base::Value reports = base::Value::parse(evaluate(*page, "JSON.stringify(reports)").get<std::string>());
    for (const base::Value& report : reports)
        EXPECT_EQ(report["state"], 0) << reports.dump();
    EXPECT_LE(reports.size(), 2u) << reports.dump();
    EXPECT_TRUE(sandboxFiles("endless.bin").empty());
    EXPECT_EQ(server.bytesSent(), sentAtEnd);
    std::printf("[figures] cancelled endless download: %.1f MiB sent before the stop\n",
        static_cast<double>(sentAtEnd) / mebibyte);
    expectResponsiveAndBounded(*page, 256 * mebibyte, "cancelled download");
}

// An upload of a 384 MiB file (sparse, made by the test) is streamed as it is sent: the page
// keeps ticking, memory stays far below the file's size, and the one answer is the server's,
// which received the whole multipart body.
TEST_F(BodyBudgetPageTest, LargeUploadIsStreamed)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::uploadSink());
    auto page = startPage();
    ASSERT_TRUE(page);
    const off_t size = 384 * mebibyte;
    std::string path = m_scope.bundlePath() + "/widget/large.bin";
    int file = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, size), 0);
    ::close(file);
    startTicker(*page);
    auto started = std::chrono::steady_clock::now();
    callKiv(*page, "upload", "ajax",
        { { "url", server.url("/upload") }, { "method", "post" }, { "timeout", 600 },
            { "data",
                { { "values", { { "name", "large" } } },
                    { "files", { { "file", "widget://large.bin" } } } } } });
    base::Value answers = waitForAnswers(*page, 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(answers["upload"].size(), 1u) << answers.dump();
    ASSERT_TRUE(answers["upload"][0]["ret"].is_object()) << answers.dump();
    EXPECT_GT(answers["upload"][0]["ret"]["received"].get<double>(), static_cast<double>(size));
    EXPECT_LT(answers["upload"][0]["ret"]["received"].get<double>(), static_cast<double>(size) + 1024);
    std::printf("[figures] 384 MiB upload: answered in %.2f s\n", seconds);
    expectResponsiveAndBounded(*page, 128 * mebibyte, "384 MiB upload");
    std::filesystem::remove(path);
}

// A list of 4,000 client certificates (a host given twice among them) is taken in one pass: the
// page's timer keeps firing, one entry per host is kept, the later one last, and nothing is
// answered.
TEST_F(BodyBudgetPageTest, LongCertificateListIsTakenInOnePass)
{
    auto page = startPage();
    ASSERT_TRUE(page);
    startTicker(*page);
    auto started = std::chrono::steady_clock::now();
    evaluate(*page,
        "var list = []; for (var i = 0; i < 4000; ++i)"
        "  list.push({ host: 'h' + i + '.example', path: 'fs://c' + i + '.p12', password: 'pw' });"
        "list.push({ host: 'h7.example', path: 'fs://again.p12', password: 'again' });"
        "call('certificates', 'applyCertificates', { certificates: list }); true");
    ASSERT_TRUE(xqtest::waitFor([] { return XQCertificate::certificates().size() == 4000; }));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto list = XQCertificate::certificates();
    EXPECT_EQ(list.front()["host"], "h0.example");
    EXPECT_EQ(list.back()["host"], "h7.example");
    EXPECT_EQ(list.back()["password"], "again");
    std::printf("[figures] 4,000 certificates: in the list %.2f s after the call\n", seconds);
    expectResponsiveAndBounded(*page, 256 * mebibyte, "4,000 certificates");
    EXPECT_EQ(evaluate(*page, "Object.keys(answers).length"), base::Value(0));
}

} // namespace
