// The resumable download job against the loopback server: its states and what it reports
// through pause and resume, the totals file across a restart and the space check, the file name
// and type from the headers, a 404, unzipping, the properties dictionary, and starts and pauses
// on connection changes of the settable reachability source.

#include "XQEngine/network/XQDownloadCore.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "platform/base/FileUtils.h"
#include "platform/net/NetworkMonitor.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

using xqtest::HttpTestServer;
using State = XQDownloadCore::State;

// Every state the job reported, in order.
class StateRecorder : public DownloadDelegate {
public:
    void didDownloadStateChanged(XQDownloadCore& download) override { states.push_back(download.state()); }
    std::vector<int64_t> states;
};

class XQDownloadCoreTest : public ::testing::Test {
protected:
    XQDownloadCoreTest() { XQReachabilitySource::setReachable(true, "wifi"); }
    ~XQDownloadCoreTest() override
    {
        // The machine's own network state for the suites after this one.
        GNetworkMonitor* gio = g_network_monitor_get_default();
        net::NetworkMonitor::shared().networkChanged(gio && g_network_monitor_get_network_available(gio));
    }

    std::shared_ptr<XQDownloadCore> job(const std::string& path, const std::string& name)
    {
        auto download = XQDownloadCore::init();
        download->setRequestUrl(server.url(path));
        download->setSavePath(file(name));
        download->setDelegate(recorder);
        return download;
    }
    std::string file(const std::string& name) const { return sandbox.root() + "/jobs/" + name; }
    bool waitForState(const std::shared_ptr<XQDownloadCore>& download, int64_t state)
    {
        return xqtest::waitFor([&] { return download->state() == state; });
    }

    xqtest::SandboxScope sandbox;
    HttpTestServer server;
    std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
};

// Without reporting of bytes the delegate hears the start and the end; the headers give the
// file name and type, and the length goes into the totals file. A finished job stays finished.
TEST_F(XQDownloadCoreTest, StatesFileNameAndTotals)
{
    std::string body(64 * 1024, 'r');
    auto response = HttpTestServer::Response::text(200, body, "application/pdf");
    response.headers.set("Content-Disposition", "attachment; filename=\"report%20final.pdf\"");
    server.serve("/report", response);
    auto download = job("/report", "report.bin");
    download->start();
    EXPECT_EQ(download->state(), State::Waiting);
    ASSERT_TRUE(waitForState(download, State::Finished));
    EXPECT_EQ(recorder->states, (std::vector<int64_t> { State::Waiting, State::Finished }));
    EXPECT_EQ(download->fileName(), "report final.pdf");
    EXPECT_EQ(download->mimeType(), "application/pdf");
    EXPECT_EQ(download->fileTotalLength(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(download->receivedLength(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(base::FileUtils::readText(file("report.bin")).value_or(""), body);
    auto info = XQDownloadCore::readDownloadInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[server.url("/report")], static_cast<int64_t>(body.size()));

    download->remove();
    EXPECT_EQ(download->state(), State::Finished);
    EXPECT_EQ(recorder->states.size(), 2u);

    // With reporting, the bytes are heard too; a name from the save path without the header.
    server.serve("/plain.txt", HttpTestServer::Response::text(200, body));
    auto reporting = XQDownloadCore::init();
    reporting->setRequestUrl(server.url("/plain.txt"));
    reporting->setShouldReport(true);
    std::vector<int64_t> heard;
    reporting->setStateChangedBlock([&](XQDownloadCore& changed) { heard.push_back(changed.state()); });
    reporting->start();
    ASSERT_TRUE(waitForState(reporting, State::Finished));
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), State::Waiting);
    EXPECT_EQ(heard[1], State::Downloading);
    EXPECT_EQ(heard.back(), State::Finished);
    EXPECT_EQ(reporting->savePath(), XQURLDownloadTask::defaultSavePathForUrl(server.url("/plain.txt")));
    // The default file of the address: its MD5 and extension.
    ASSERT_TRUE(reporting->fileName());
    EXPECT_EQ(*reporting->fileName(), reporting->savePath()->substr(reporting->savePath()->rfind('/') + 1));
    EXPECT_TRUE(reporting->fileName()->ends_with(".txt"));
}

// Pause drops the transfer and reports the pause; resume starts it again and it finishes.
TEST_F(XQDownloadCoreTest, PauseAndResume)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "slow body"));
    server.holdAnswers("/slow");
    auto download = job("/slow", "slow.txt");
    download->start();
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    download->pause();
    EXPECT_EQ(download->state(), State::Paused);
    EXPECT_FALSE(download->downloadTask());
    server.releaseAnswers("/slow");
    xqtest::runFor(0.3);
    EXPECT_EQ(download->state(), State::Paused);
    download->resume();
    ASSERT_TRUE(waitForState(download, State::Finished));
    EXPECT_EQ(recorder->states,
        (std::vector<int64_t> { State::Waiting, State::Paused, State::Waiting, State::Finished }));
    EXPECT_EQ(base::FileUtils::readText(file("slow.txt")).value_or(""), "slow body");
}

// A job written out in one run and read back in the next continues its partial file with a
// range request and takes its total from the totals file at the start.
TEST_F(XQDownloadCoreTest, ResumesAcrossARestart)
{
    std::string body;
    for (int i = 0; i < 4000; ++i)
        body += std::to_string(i % 10);
    server.serveWithRanges("/big", body);
    base::Value propertys;
    {
        auto first = job("/big", "big.txt");
        first->setAllowResume(true);
        first->setDownloadId("one");
        first->setUserInfo(base::Value { { "who", "holder" } });
        first->setReceivedLength(1000);
        first->setState(State::Paused);
        propertys = first->propertys();
    }
    // What the earlier run left: half a file beside the destination and the total it learnt.
    ASSERT_TRUE(base::FileUtils::createDirectory(sandbox.root() + "/jobs"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(file("big.txt") + ".tmp", body.substr(0, 1000)));
    XQDownloadCore::writeDownloadInfo(
        base::Value { { server.url("/big"), static_cast<int64_t>(body.size()) } });

    auto again = XQDownloadCore::downloadWithPropertys(propertys);
    again->setDelegate(recorder);
    EXPECT_EQ(again->downloadId(), "one");
    EXPECT_EQ(again->userInfo(), (base::Value { { "who", "holder" } }));
    again->start();
    EXPECT_EQ(again->state(), State::Downloading);
    EXPECT_EQ(again->fileTotalLength(), static_cast<int64_t>(body.size()));
    ASSERT_TRUE(waitForState(again, State::Finished));
    // Started with bytes received: state 1 is not reported without shouldReport.
    EXPECT_EQ(recorder->states, (std::vector<int64_t> { State::Finished }));
    auto requests = server.requestsFor("/big");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=1000-");
    EXPECT_EQ(base::FileUtils::readText(file("big.txt")).value_or(""), body);
    EXPECT_EQ(again->receivedLength(), static_cast<int64_t>(body.size()));
}

// A recorded total that the disk cannot hold fails at once, without a transfer; a 404 fails
// with its own code, reported once; a transfer failure with "1000".
TEST_F(XQDownloadCoreTest, Failures)
{
    XQDownloadCore::writeDownloadInfo(base::Value { { server.url("/huge"), int64_t { 1 } << 60 } });
    auto huge = job("/huge", "huge.bin");
    huge->start();
    EXPECT_EQ(huge->state(), State::Failed);
    EXPECT_EQ(huge->errorMsg(), XQDownloadCore::noSpaceError);
    EXPECT_FALSE(huge->downloadTask());
    EXPECT_EQ(recorder->states, (std::vector<int64_t> { State::Failed }));

    recorder->states.clear();
    auto missing = job("/missing", "missing.bin");
    missing->start();
    ASSERT_TRUE(waitForState(missing, State::Failed));
    xqtest::runFor(0.3);
    EXPECT_EQ(missing->errorMsg(), XQDownloadCore::notFoundError);
    EXPECT_EQ(recorder->states, (std::vector<int64_t> { State::Waiting, State::Failed }));

    unsigned closedPort;
    {
        HttpTestServer closed;
        closedPort = closed.port();
    }
    auto refused = XQDownloadCore::init();
    refused->setRequestUrl("http://127.0.0.1:" + std::to_string(closedPort) + "/file");
    refused->start();
    ASSERT_TRUE(waitForState(refused, State::Failed));
    EXPECT_EQ(refused->errorMsg(), XQDownloadCore::transferFailedError);
}

// A finished archive is unzipped into the folder of the save path less its extension.
TEST_F(XQDownloadCoreTest, UnzipsTheFinishedFile)
{
    std::string archivePath = sandbox.root() + "/source.zip";
    {
        int error = 0;
        zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        static const char content[] = "inside the archive";
        zip_source_t* source = zip_source_buffer(archive, content, sizeof content - 1, 0);
        ASSERT_GE(zip_file_add(archive, "note.txt", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    auto bytes = base::FileUtils::readBytes(archivePath);
    ASSERT_TRUE(bytes);
    HttpTestServer::Response response;
    response.body = *bytes;
    response.headers.set("Content-Type", "application/zip");
    server.serve("/pack.zip", response);
    auto download = job("/pack.zip", "pack.zip");
    download->setUncompress(true);
    download->start();
    ASSERT_TRUE(waitForState(download, State::Finished));
    EXPECT_EQ(download->uncompressPath(), file("pack"));
    EXPECT_EQ(base::FileUtils::readText(file("pack/note.txt")).value_or(""), "inside the archive");
}

// The dictionary keeps the state, the booleans and the texts; "errorMsg" is written only.
TEST_F(XQDownloadCoreTest, PropertysRoundTrip)
{
    auto download = XQDownloadCore::init();
    download->setDownloadId("id");
    download->setRequestUrl("http://127.0.0.1/x");
    download->setSavePath(file("x"));
    download->setFileName("x");
    download->setMimeType("text/plain");
    download->setAllowResume(true);
    download->setUseCache(true);
    download->setNetworkTypes("WiFi");
    download->setHeaders(base::Value { { "A", "b" } });
    download->setErrorMsg("1000");
    download->setState(State::Failed);
    base::Value written = download->propertys();
    EXPECT_EQ(written["networkTypes"], "wifi");
    EXPECT_EQ(written["errorMsg"], "1000");
    EXPECT_FALSE(written.contains("fileTotalLength"));

    auto read = XQDownloadCore::downloadWithPropertys(written);
    EXPECT_EQ(read->state(), State::Failed);
    EXPECT_EQ(read->downloadId(), "id");
    EXPECT_EQ(read->requestUrl(), "http://127.0.0.1/x");
    EXPECT_EQ(read->savePath(), file("x"));
    EXPECT_EQ(read->fileName(), "x");
    EXPECT_EQ(read->mimeType(), "text/plain");
    EXPECT_TRUE(read->allowResume());
    EXPECT_TRUE(read->useCache());
    EXPECT_FALSE(read->uncompress());
    EXPECT_EQ(read->networkTypes(), "wifi");
    EXPECT_EQ(read->headers(), (base::Value { { "A", "b" } }));
    EXPECT_FALSE(read->errorMsg());
    EXPECT_EQ(read->policy(), 72);
    EXPECT_TRUE(read->shouldSaveDownloadInfo());

    EXPECT_EQ(XQDownloadCore::fileNameFromContentDisposition("inline"), std::nullopt);
    EXPECT_EQ(XQDownloadCore::fileNameFromContentDisposition("attachment; filename=a.txt"), "a.txt");
    EXPECT_EQ(XQDownloadCore::fileNameFromContentDisposition("attachment; filename=\"\"; filename*=b"), "b");
}

// Which connections a job may use, and what connection changes do to running, waiting and
// paused jobs.
TEST_F(XQDownloadCoreTest, ConnectionChanges)
{
    struct Case {
        std::optional<std::string> types;
        bool wifi;
        bool cellular;
    };
    const std::vector<Case> cases = {
        { std::nullopt, true, true },
        { "wifi", true, false },
        { "mobile", false, true },
        { "wifi,mobile", true, true },
        { "all", true, true },
        { "WIFI", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types.value_or("(none)"));
        EXPECT_EQ(XQDownloadCore::networkTypesPermit(c.types, XQNetworkManager::WiFi), c.wifi);
        EXPECT_EQ(XQDownloadCore::networkTypesPermit(c.types, XQNetworkManager::Cellular4G), c.cellular);
    }

    server.serve("/a", HttpTestServer::Response::text(200, "a"));
    server.serve("/b", HttpTestServer::Response::text(200, "b"));
    server.serve("/c", HttpTestServer::Response::text(200, "c"));
    server.holdAnswers("/a");
    server.holdAnswers("/b");
    server.holdAnswers("/c");

    // On a cellular connection a Wi-Fi job does not start: no change, no report, no request.
    XQReachabilitySource::setReachable(true, "4g");
    auto wifiOnly = job("/a", "a.txt");
    wifiOnly->setNetworkTypes("wifi");
    wifiOnly->start();
    EXPECT_EQ(wifiOnly->state(), State::Waiting);
    EXPECT_FALSE(wifiOnly->downloadTask());
    EXPECT_TRUE(recorder->states.empty());

    auto both = job("/b", "b.txt");
    both->setNetworkTypes("wifi,mobile");
    both->start();
    auto unrestricted = job("/c", "c.txt");
    unrestricted->start();
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 2; }));

    // Wi-Fi starts the Wi-Fi job; the others may use it too and are not paused (a job still
    // waiting for its answer is started again).
    auto runsOn = [](const std::shared_ptr<XQDownloadCore>& download) {
        return download->state() != State::Paused && download->downloadTask() != nullptr;
    };
    XQReachabilitySource::setReachable(true, "wifi");
    ASSERT_TRUE(wifiOnly->downloadTask());
    EXPECT_TRUE(runsOn(both));
    EXPECT_TRUE(runsOn(unrestricted));

    // Back on cellular: the Wi-Fi job pauses, the others run on.
    XQReachabilitySource::setReachable(true, "5g");
    EXPECT_EQ(wifiOnly->state(), State::Paused);
    EXPECT_FALSE(wifiOnly->downloadTask());
    EXPECT_TRUE(runsOn(both));
    EXPECT_TRUE(runsOn(unrestricted));

    // A job without network types that its holder paused is not paused for good: the next
    // change starts it again.
    unrestricted->pause();
    EXPECT_EQ(unrestricted->state(), State::Paused);
    XQReachabilitySource::setReachable(true, "wifi");
    EXPECT_NE(unrestricted->state(), State::Paused);
    EXPECT_TRUE(unrestricted->downloadTask());

    server.releaseAnswers("/a");
    server.releaseAnswers("/b");
    server.releaseAnswers("/c");
    ASSERT_TRUE(waitForState(wifiOnly, State::Finished));
    ASSERT_TRUE(waitForState(both, State::Finished));
    ASSERT_TRUE(waitForState(unrestricted, State::Finished));
    EXPECT_EQ(base::FileUtils::readText(file("c.txt")).value_or(""), "c");
}

} // namespace
