// The download task against a real loopback server: default file names, the destination and
// its temporary file, resume with Range, clean-up after error statuses, downloads to one
// destination running one at a time, and data from URLs with and without the cache.

#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using xqtest::HttpTestServer;

// A file that gives no text reads as "(none)", so a failed comparison prints something legible and
// no test touches an empty optional.
std::string readText(const std::string& path)
{
    return base::FileUtils::readText(path).value_or("(none)");
}

// One download and what its blocks reported.
struct Download {
    // The test's own reference. It may be reset while the transfer still runs, after which nothing
    // may go through it.
    std::shared_ptr<XQURLDownloadTask> task;
    bool completed = false;
    std::optional<net::URLError> error;
    std::shared_ptr<XQURLResponse> response;

    // Neither half becomes true for a cancelled download, so a test of cancellation checks that
    // this stays false and waits on something else.
    bool ended() const { return completed || error.has_value(); }
};

// Starts a transfer at once and returns the record its blocks fill in. The caller must keep that
// record for as long as a block may still run, because the blocks reach it through a plain
// pointer.
std::shared_ptr<Download> startDownload(const std::string& url, const std::string& savePath = {},
    bool resume = false, std::function<void(XQURLRequest&)> configure = {})
{
    auto download = std::make_shared<Download>();
    auto request = XQURLRequest::requestWithURL(url);
    // The hook changes the request before the task is made from it, so its changes are in place
    // when the task first sees the request.
    if (configure)
        configure(*request);
    download->task = XQURLDownloadTask::taskWithRequest(request);
    // An empty path is not handed on: the task then works out the default file from the URL, which
    // several tests rely on.
    if (!savePath.empty())
        download->task->setSavePath(savePath);
    download->task->setAllowResume(resume);
    // The record owns the task and the task is given the blocks, so a shared pointer captured here
    // could close a cycle and keep both alive. The plain pointer avoids that at the price of the
    // lifetime rule above.
    Download* raw = download.get();
    download->task->setCompletionBlock([raw](const std::shared_ptr<XQURLResponse>& response) {
        raw->completed = true;
        raw->response = response;
    });
    download->task->setFailedBlock([raw](const net::URLError& error) { raw->error = error; });
    download->task->start();
    return download;
}

class DownloadFixture : public ::testing::Test {
protected:
    // Only builds the path and creates nothing. With an empty name it gives the folder itself,
    // which tests create before they put files there by hand.
    std::string file(const std::string& name) const { return sandbox.root() + "/downloads/" + name; }

    // Declared before the server because members are destroyed in reverse order: the server goes
    // first, while the sandbox is still there.
    xqtest::SandboxScope sandbox;
    HttpTestServer server;
};

} // namespace

TEST(XQURLDownloadTask, DefaultFileNamesFollowTheURL)
{
    xqtest::SandboxScope sandbox;
    struct Case {
        std::string url;
        const char* suffix; // after the MD5 of the whole URL text
    };
    // The candidate extension is the text after the last dot, and its length is judged before it
    // is cut at "?" or "&". So "js?v" and "gz&k", 4 characters each, pass and become ".js" and
    // ".gz", while "museum" with 6 gives no extension. A host name counts like any other text,
    // hence ".com".
    const std::vector<Case> cases = {
        { "http://h/a/logo.png", ".png" },
        { "http://h/a/app.js?v=2", "" }, // the candidate js?v=2 is 6 characters
        { "http://h/a/app.js?v", ".js" },
        { "http://h/a/x.gz&k", ".gz" },
        { "http://example.com", ".com" },
        { "http://example.museum", "" },
        { "http://h/a/readme", "" },
        { "http://h/a/dir/", "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(XQURLDownloadTask::defaultSavePathForUrl(testCase.url),
            sandbox.root() + "/Library/Caches/Tessaryn/Cache/" + XQSecurityUtils::md5Value(testCase.url)
                + testCase.suffix);
    }
    // A folder given by the caller replaces the cache folder only; the name is still the MD5 of
    // the URL with its extension.
    EXPECT_EQ(XQURLDownloadTask::defaultSavePathForUrl("http://h/a.png", "/tmp/folder"),
        "/tmp/folder/" + XQSecurityUtils::md5Value("http://h/a.png") + ".png");

    auto task = XQURLDownloadTask::taskWithRequest(XQURLRequest::requestWithURL("http://h/a.png"));
    task->setStoragePath("/tmp/elsewhere");
    // This first read settles the path, so the storage folder has to be set before it. The later
    // folder must then change nothing.
    EXPECT_EQ(task->savePath(), XQURLDownloadTask::defaultSavePathForUrl("http://h/a.png", "/tmp/elsewhere"));
    task->setStoragePath("/tmp/later");
    EXPECT_EQ(task->savePath(), XQURLDownloadTask::defaultSavePathForUrl("http://h/a.png", "/tmp/elsewhere"))
        << "the save path is kept once read";
}

TEST_F(DownloadFixture, TheBodyReachesTheDestinationThroughTheTemporaryFile)
{
    server.serve("/file.txt", HttpTestServer::Response::text(200, "hello download"));
    // The folders a/b do not exist yet and the test does not create them, so the download has to.
    auto download = startDownload(server.url("/file.txt"), file("a/b/file.txt"));
    ASSERT_TRUE(xqtest::waitFor([&] { return download->ended(); }));
    // The message is evaluated only if the check fails. The download has ended by then, so without
    // completion there must be an error to describe.
    ASSERT_TRUE(download->completed) << download->error->description;
    EXPECT_EQ(readText(file("a/b/file.txt")), "hello download");
    EXPECT_FALSE(base::FileUtils::exists(file("a/b/file.txt.tmp")));
    EXPECT_EQ(download->response->savePath(), file("a/b/file.txt"));
    EXPECT_EQ(download->response->statusCode(), 200);
    EXPECT_FALSE(XQURLDownloadTask::isDestinationBusy(file("a/b/file.txt")));

    // Without a destination the file is the URL's default file.
    auto defaulted = startDownload(server.url("/file.txt"));
    ASSERT_TRUE(xqtest::waitFor([&] { return defaulted->ended(); }));
    EXPECT_EQ(readText(XQURLDownloadTask::defaultSavePathForUrl(server.url("/file.txt"))), "hello download");
}

TEST_F(DownloadFixture, AResumedDownloadContinuesItsTemporaryFile)
{
    const std::string body = "0123456789abcdefghij";
    server.serveWithRanges("/ranged.bin", body);
    ASSERT_TRUE(base::FileUtils::createDirectory(file("")));
    // Ten of the twenty bytes are already there, so the request must ask from offset 10 and the
    // answer supplies "abcdefghij".
    ASSERT_TRUE(base::FileUtils::writeAtomically(file("ranged.bin.tmp"), std::string_view("0123456789")));
    auto download = startDownload(server.url("/ranged.bin"), file("ranged.bin"), true);
    ASSERT_TRUE(xqtest::waitFor([&] { return download->ended(); }));
    ASSERT_TRUE(download->completed);
    // The finished file would look the same after a full download, so only the single request and
    // its Range header prove that the transfer was resumed.
    ASSERT_EQ(server.requestCount("/ranged.bin"), 1u);
    EXPECT_EQ(server.requestsFor("/ranged.bin")[0].header("Range"), "bytes=10-");
    EXPECT_EQ(readText(file("ranged.bin")), body);
    EXPECT_FALSE(base::FileUtils::exists(file("ranged.bin.tmp")));
}

TEST_F(DownloadFixture, ErrorStatusesRemoveTheFiles)
{
    ASSERT_TRUE(base::FileUtils::createDirectory(file("")));
    struct Case {
        const char* label;
        std::string path;
        int status;
    };
    // The body has 4 bytes but the temporary file below has 10. The resumed request therefore
    // starts beyond the end, and the server answers 416.
    server.serveWithRanges("/short.bin", "0123");
    server.serve("/missing.png", HttpTestServer::Response::text(404, "not here"));
    server.serve("/broken.png", HttpTestServer::Response::text(500, "oops"));
    const std::vector<Case> cases = {
        { "404 removes the earlier copy", "/missing.png", 404 },
        { "500: the temporary file holds the error page, not a part", "/broken.png", 500 },
        { "416 to a resumed download", "/short.bin", 416 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The status makes the name differ for each case (copy404, copy500, copy416), so no case
        // sees the files of another.
        std::string destination = file("copy" + std::to_string(testCase.status));
        ASSERT_TRUE(base::FileUtils::writeAtomically(destination, std::string_view("old copy")));
        // Both files exist before the start, so their absence at the end shows that they were
        // removed and not merely never written.
        ASSERT_TRUE(base::FileUtils::writeAtomically(destination + ".tmp", std::string_view("0123456789")));
        auto download = startDownload(server.url(testCase.path), destination, true);
        ASSERT_TRUE(xqtest::waitFor([&] { return download->ended(); }));
        ASSERT_TRUE(download->error);
        EXPECT_EQ(download->error->domain, XQHTTPRequestErrorDomain);
        // The status is read from the task because the record's own response is set only by the
        // completion block, which does not run here.
        EXPECT_EQ(download->task->response()->statusCode(), testCase.status);
        EXPECT_FALSE(base::FileUtils::exists(destination));
        EXPECT_FALSE(base::FileUtils::exists(destination + ".tmp"));
    }
}

TEST_F(DownloadFixture, DownloadsToOneDestinationRunOneAtATime)
{
    server.serve("/same.txt", HttpTestServer::Response::text(200, "the one body"));
    // Holding the answer keeps the first download running while the others are started and
    // checked.
    server.holdAnswers("/same.txt");
    auto first = startDownload(server.url("/same.txt"));
    auto second = startDownload(server.url("/same.txt"));
    // Read now because the first task's reference is given up further down, while the path is
    // needed to the end.
    std::string destination = first->task->savePath();
    ASSERT_EQ(second->task->savePath(), destination) << "one URL, one file";
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(XQURLDownloadTask::isDestinationBusy(destination));
    // The second waits for the first instead of writing the same temporary file.
    xqtest::runFor(0.2);
    EXPECT_EQ(server.requestCount("/same.txt"), 1u);
    EXPECT_FALSE(second->ended());

    // A third that gives up while waiting never runs.
    auto third = startDownload(server.url("/same.txt"));
    // Cancelled while still queued, it must not take its turn when the others are through. The
    // request count below would otherwise be 3.
    third->task->cancel();

    first->task.reset(); // the running download is kept alive by the registry
    server.releaseAnswers("/same.txt");
    ASSERT_TRUE(xqtest::waitFor([&] { return first->ended() && second->ended(); }));
    EXPECT_TRUE(first->completed);
    EXPECT_TRUE(second->completed);
    EXPECT_FALSE(third->ended());
    // The second download makes a transfer of its own after the first and does not share its
    // result, so there are two requests for one file.
    EXPECT_EQ(server.requestCount("/same.txt"), 2u);
    EXPECT_EQ(readText(destination), "the one body");
    EXPECT_FALSE(base::FileUtils::exists(destination + ".tmp"));
    EXPECT_FALSE(XQURLDownloadTask::isDestinationBusy(destination));
}

TEST_F(DownloadFixture, CancellingTheRunningDownloadLetsTheNextOneRun)
{
    server.serve("/slow.txt", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow.txt");
    auto first = startDownload(server.url("/slow.txt"), file("slow.txt"));
    auto second = startDownload(server.url("/slow.txt"), file("slow.txt"));
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    first->task->cancel();
    // The answers are still held when the second request arrives, so it was the cancellation that
    // freed the destination and not a finished transfer.
    ASSERT_TRUE(xqtest::waitFor([&] { return server.requestCount("/slow.txt") == 2; }));
    server.releaseAnswers("/slow.txt");
    ASSERT_TRUE(xqtest::waitFor([&] { return second->ended(); }));
    EXPECT_TRUE(second->completed);
    // Checked only after the second has ended, which leaves a late block of the first time to show
    // itself.
    EXPECT_FALSE(first->ended()) << "a cancelled download runs no block";
    EXPECT_EQ(readText(file("slow.txt")), "late");
}

TEST_F(DownloadFixture, DataFromURLsAnswersFromTheCacheThenTheServer)
{
    server.serveWithETag("/logo.png", "version one", "\"v1\"");
    std::string url = server.url("/logo.png");
    std::vector<std::string> answers;
    // Both the address and the list are captured by reference, so the expected address changes
    // with each assignment to url. Reassign it only when no earlier answer is still due.
    auto record = [&](std::optional<std::vector<uint8_t>> data, const std::string& answered) {
        EXPECT_EQ(answered, url);
        answers.push_back(data ? std::string(data->begin(), data->end()) : "(none)");
    };

    dataWithURL(url, record);
    ASSERT_TRUE(xqtest::waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], "version one");

    // A cached copy answers at once; the server's 304 adds no second answer.
    answers.clear();
    dataWithURL(url, record);
    // There is no wait before this check: the cached copy must have been delivered before
    // dataWithURL returned.
    EXPECT_EQ(answers, (std::vector<std::string> { "version one" }));
    ASSERT_TRUE(xqtest::waitFor([&] { return server.requestCount("/logo.png") == 2; }));
    EXPECT_EQ(server.requestsFor("/logo.png")[1].header("If-None-Match"), "\"v1\"");
    // Gives a wrong second answer time to arrive after the 304.
    xqtest::runFor(0.3);
    EXPECT_EQ(answers.size(), 1u);

    // New content on the server: the old copy first, then the new.
    server.serveWithETag("/logo.png", "version two", "\"v2\"");
    answers.clear();
    dataWithURL(url, record);
    ASSERT_TRUE(xqtest::waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string> { "version one", "version two" }));

    // Without the cache: one answer, after the server.
    answers.clear();
    dataWithURL(url, false, record);
    // A cached copy exists by now, so an empty list straight after the call shows that it was not
    // used.
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(xqtest::waitFor([&] { return answers.size() == 1; }));

    // A failed download answers none; a file URL answers once from the file.
    answers.clear();
    // Nothing is served under this path. The callback must still run once, without data, so that a
    // caller is not left waiting.
    url = server.url("/nothing");
    dataWithURL(url, false, record);
    ASSERT_TRUE(xqtest::waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], "(none)");
    ASSERT_TRUE(base::FileUtils::createDirectory(file("")));
    ASSERT_TRUE(base::FileUtils::writeAtomically(file("local.txt"), std::string_view("local")));
    answers.clear();
    url = "file://" + file("local.txt");
    dataWithURL(url, record);
    // Checked without a wait, since a local file is answered within the call.
    EXPECT_EQ(answers, (std::vector<std::string> { "local" }));
}

// The data of a URL is held in memory: a body that never ends stops at the limit of an answer
// held in memory, answers none, and leaves no file in the cache folder.
TEST_F(DownloadFixture, DataFromAnEndlessURLStopsAtTheMemoryLimit)
{
    HttpTestServer::Response endless;
    // 2 to the power of 40 bytes, 1 TiB, far more than could be held in memory. The cast comes
    // first because shifting a 32-bit int by 40 is undefined.
    endless.generatedBodySize = uint64_t(1) << 40;
    server.serve("/endless.png", endless);
    std::string url = server.url("/endless.png");
    std::vector<bool> answers;
    dataWithURL(url, false, [&](std::optional<std::vector<uint8_t>> data, const std::string&) {
        answers.push_back(data.has_value());
    });
    ASSERT_TRUE(xqtest::waitFor([&] { return !answers.empty(); }));
    // Time for a second answer, which the comparison with exactly one false would reveal.
    xqtest::runFor(0.2);
    EXPECT_EQ(answers, (std::vector<bool> { false }));
    std::string saved = XQURLDownloadTask::defaultSavePathForUrl(url);
    EXPECT_FALSE(base::FileUtils::exists(saved));
    EXPECT_FALSE(base::FileUtils::exists(saved + ".tmp"));
}

TEST_F(DownloadFixture, PageSavePathsResolveInsideTheEngineFolders)
{
    // The stack takes engine paths; a page's path reaches it only through the confined resolver,
    // which refuses a name that climbs out of its folder.
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("cache://../../../../../etc/passwd"), std::nullopt);
    // This path does not climb at all; it is refused because it lies outside the engine's folders.
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("file:///etc/passwd"), std::nullopt);
    auto resolved = XQPathResolver::getPathWithXQSchemeURL("cache://pictures/a.txt");
    ASSERT_TRUE(resolved);
    // The prefix alone proves nothing about the file, so the resolved path is then used as a real
    // destination below.
    EXPECT_TRUE(XQPathResolver::isPathInside(*resolved, sandbox.root()));

    server.serve("/a.txt", HttpTestServer::Response::text(200, "inside"));
    auto download = startDownload(server.url("/a.txt"), *resolved);
    ASSERT_TRUE(xqtest::waitFor([&] { return download->ended(); }));
    EXPECT_EQ(readText(*resolved), "inside");
}
