// The player-kit module's offline downloads from a real page, against a server whose body never
// ends: the page's own stopDownload ends the download at once and is answered once, progress
// comes a few times a second, the page's timer keeps firing, the partial file goes and threads
// and descriptors stay flat; a length past the sandbox's free space fails at once with a clear
// error; a playlist that never ends is cut at its limit; a page that closes stops what it
// downloads.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/SuperPlayerDownloadManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Sandbox.h"
#include "platform/base/Value.h"
#include "tests/modules/media/FlatProcessFigures.h"
#include "tests/modules/media/MediaPageFixture.h"
#include "tests/support/ThreadedHttpServer.h"
#include "tests/support/Waiting.h"

#include <filesystem>
#include <iostream>

namespace {

using xqtest::ThreadedHttpServer;

std::string parentOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

using xqtest::evaluate;
using xqtest::waitForScript;

class SuperPlayerDownloadPageTest : public moduletest::MediaPageFixture {
protected:
    // A page listening to the downloads (into "fs://dl"), with a timer every 20 ms that keeps the
    // largest gap between its ticks in `out.gap`.
    std::shared_ptr<KIVWebView> openDownloadPage()
    {
        auto page = openPage();
        if (!waitForScript(*page, "ready"))
            return nullptr;
        evaluate(*page,
            std::string(keepAnswersScript)
                + "var sp = kiv.require('VLSuperPlayer'); out.events = []; out.gap = 0; out.ticks = 0;"
                  "var lastTick = Date.now();"
                  "setInterval(function () { var now = Date.now();"
                  "  out.gap = Math.max(out.gap, now - lastTick); lastTick = now; out.ticks++; }, 20);"
                  "sp.addDownLoadListener({ downloadPath: 'fs://dl' }, function (ret, err) {"
                  "  out.events.push([ret, err, Date.now()]); if (out.onEvent) out.onEvent(ret); });"
                  "function count(type) { return out.events.filter(function (e) {"
                  "  return e[0].eventType == type; }).length; } 0");
        return page;
    }
    std::string folder() const { return XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/dl"; }
    // Downloads on their way out (moved into the sandbox's tmp folder, removed off the main thread).
    static size_t discardedDownloads()
    {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry :
            std::filesystem::directory_iterator(base::Sandbox::current().tmpPath(), error))
            count += entry.path().filename().string().starts_with("discarded-download-");
        return count;
    }
    // The bytes of the files in the download folder.
    uint64_t folderBytes() const
    {
        uint64_t total = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder(), error)) {
            if (entry.is_regular_file(error))
                total += entry.file_size(error);
        }
        return total;
    }
    static std::string text(KIVWebView& page, const std::string& script)
    {
        base::Value value = evaluate(page, script);
        return value.is_string() ? value.get<std::string>() : std::string();
    }

    // The err of each downloadError event, as JSON text.
    static std::string downloadErrors(KIVWebView& page)
    {
        return text(page,
            "JSON.stringify(out.events.filter(function (e) { return e[0].eventType == 'downloadError'; })"
            ".map(function (e) { return e[1]; }))");
    }

    // The page starts downloading `url`: its answers in out.answers.start, its record in out.record.
    static void startDownload(KIVWebView& page, const std::string& url)
    {
        evaluate(page,
            "sp.startDownloadUrl({ url: " + base::Value(url).dump()
                + " }, function (ret, err) { keep('start')(ret, err); out.record = ret.downloadMediaInfo; "
                  "}); 0");
    }

    // Starts a download of the endless body, lets the page's own timer stop it after 0.6 s, and
    // checks what the page saw; the seconds it ran.
    double downloadAndStop(KIVWebView& page, ThreadedHttpServer& server)
    {
        size_t connections = server.connectionsMade();
        uint64_t before = server.bytesSent();
        evaluate(page,
            "out.events = []; out.answers = {}; out.gap = 0; lastTick = Date.now(); out.onEvent = null; 0");
        startDownload(page, server.url("/endless.mp4"));
        evaluate(page,
            "out.startAt = Date.now(); setTimeout(function () { out.stopAt = Date.now();"
            "  sp.stopDownload({ downloadMediaInfo: out.record }, keep('stop')); }, 600); 0");
        EXPECT_TRUE(waitForScript(page, "out.answers.stop !== undefined && count('downloadStop') > 0"));
        // Answered once each, the stop with success.
        EXPECT_EQ(text(page, "JSON.stringify(out.answers.stop)"), R"([[{"success":true},null]])");
        EXPECT_EQ(evaluate(page, "out.answers.start.length"), 1);
        EXPECT_EQ(evaluate(page, "count('downloadStop')"), 1);
        EXPECT_EQ(evaluate(page, "count('downloadStart')"), 1);
        EXPECT_EQ(evaluate(page, "count('downloadFinish') + count('downloadError')"), 0);
        // The stop came while the body still flowed: its connection ends at once.
        EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
        EXPECT_EQ(server.connectionsMade(), connections + 1);
        uint64_t sent = server.bytesSent();
        std::string playPath = text(page, "out.record.playPath");
        EXPECT_EQ(playPath.rfind(folder() + "/", 0), 0u) << playPath;
        EXPECT_FALSE(base::FileUtils::exists(playPath));
        EXPECT_FALSE(base::FileUtils::exists(playPath + ".part"));
        EXPECT_LT(folderBytes(), 64u * 1024) << "only the list of downloads is left";
        // The partial file's bytes are removed off the main thread, soon after.
        EXPECT_TRUE(xqtest::waitFor([] { return discardedDownloads() == 0; }));

        // Progress at most once each interval (the first at once), with growing figures.
        double seconds = evaluate(page, "(out.stopAt - out.startAt) / 1000").get<double>();
        double progress = evaluate(page, "count('downloadProgress')").get<double>();
        EXPECT_LE(progress, 2 + seconds * 1000 / base::limits::minProgressIntervalMilliseconds);
        EXPECT_EQ(evaluate(page,
                      "out.events.filter(function (e) { return e[0].eventType == 'downloadProgress'; })"
                      ".every(function (e, i, all) { return i == 0 || e[0].downloadMediaInfo.downloadSize"
                      " > all[i - 1][0].downloadMediaInfo.downloadSize; })"),
            true);
        double gap = evaluate(page, "out.gap").get<double>();
        EXPECT_LT(gap, 1000);
        std::cout << "[ figures  ] endless download stopped after " << seconds << " s, " << progress
                  << " progress reports, " << (sent - before) / 1024 / 1024
                  << " MiB received, largest timer gap " << gap << " ms\n";
        // Nothing more arrives once stopped.
        xqtest::runFor(0.3);
        EXPECT_EQ(server.bytesSent(), sent);
        return seconds;
    }
};

TEST_F(SuperPlayerDownloadPageTest, ThePagesOwnStopEndsAnEndlessDownloadAtOnce)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::pacedEndlessBody());
    ASSERT_TRUE(server.isListening());
    auto page = openDownloadPage();
    ASSERT_TRUE(page);
    // The first run starts what every later one shares (the sessions' threads); then the
    // threads and descriptors stay where they are, run after run.
    moduletest::FlatProcessFigures figures;
    for (int run = 0; run < 3; ++run) {
        downloadAndStop(*page, server);
        figures.check();
    }
}

TEST_F(SuperPlayerDownloadPageTest, ALengthPastTheFreeSpaceFailsAtOnceWithAClearError)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::pacedEndlessBody(uint64_t(1) << 60));
    ASSERT_TRUE(server.isListening());
    auto page = openDownloadPage();
    ASSERT_TRUE(page);
    startDownload(*page, server.url("/huge.mp4"));
    ASSERT_TRUE(waitForScript(*page, "count('downloadError') > 0"));
    EXPECT_EQ(downloadErrors(*page),
        R"([{"code":)" + std::to_string(SuperPlayerDownloadManager::ErrorNoSpace)
            + R"(,"msg":"not enough free space for the download"}])");
    EXPECT_EQ(evaluate(*page, "out.answers.start.length"), 1);
    EXPECT_EQ(evaluate(*page, "count('downloadProgress') + count('downloadFinish')"), 0);
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
    std::string playPath = text(*page, "out.record.playPath");
    EXPECT_FALSE(base::FileUtils::exists(playPath));
    EXPECT_FALSE(base::FileUtils::exists(playPath + ".part"));
    EXPECT_LT(folderBytes(), 64u * 1024);
    EXPECT_LT(server.bytesSent(), 4u * 1024 * 1024) << "refused before it was written";
}

TEST_F(SuperPlayerDownloadPageTest, APlaylistThatNeverEndsIsCutAtItsLimit)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::pacedEndlessBody());
    ASSERT_TRUE(server.isListening());
    auto page = openDownloadPage();
    ASSERT_TRUE(page);
    startDownload(*page, server.url("/live.m3u8"));
    ASSERT_TRUE(waitForScript(*page, "count('downloadError') > 0"));
    EXPECT_EQ(downloadErrors(*page),
        R"([{"code":)" + std::to_string(SuperPlayerDownloadManager::ErrorBadPlaylist)
            + R"(,"msg":"the answer is too large"}])");
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
    EXPECT_FALSE(base::FileUtils::exists(parentOf(text(*page, "out.record.playPath"))));
    EXPECT_LT(server.bytesSent(), 4 * base::limits::videoDownloadPlaylistBytes + 8u * 1024 * 1024)
        << "what arrived past the limit was not read on";
}

TEST_F(SuperPlayerDownloadPageTest, AClosingPageStopsWhatItDownloads)
{
    ThreadedHttpServer server(ThreadedHttpServer::Options::pacedEndlessBody());
    ASSERT_TRUE(server.isListening());
    auto page = openDownloadPage();
    ASSERT_TRUE(page);
    startDownload(*page, server.url("/endless.mp4"));
    ASSERT_TRUE(waitForScript(*page, "count('downloadProgress') > 0"));
    std::string playPath = text(*page, "out.record.playPath");
    page->dispose();
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
    EXPECT_FALSE(base::FileUtils::exists(playPath));
    EXPECT_FALSE(base::FileUtils::exists(playPath + ".part"));
    EXPECT_LT(folderBytes(), 64u * 1024);
}

} // namespace
