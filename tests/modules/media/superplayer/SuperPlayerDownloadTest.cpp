// The player-kit module's offline downloads against a loopback HTTP server: a file and an HLS
// playlist (master, key and segments) fetched into the confined download folder, a failure
// (404), a stop with the partial download removed, the remembered downloads and the list that
// includes earlier runs.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/SuperPlayerDownloadManager.h"
#include "platform/base/FileUtils.h"
#include "tests/modules/media/superplayer/SuperPlayerFixture.h"
#include "tests/support/HttpTestServer.h"

namespace {

using superplayertest::Reply;
using xqtest::HttpTestServer;

// Text of the error that stopDownload and deleteDownloadFile answer for a record the module does
// not remember. expectNotStarted compares the whole error value, so one changed character here or
// in the module fails every check that uses it.
constexpr const char* notStarted = "尚未开始对本资源的下载";

// Cuts the path at its last slash, so "/dl/x/index.m3u8" gives "/dl/x". A path without a slash
// comes back whole, because rfind then returns npos.
std::string parentOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// Adds a loopback server and one download listener to the player fixture. Every download a test
// starts reports to that single listener, so tests read events by their position in the order of
// arrival.
class SuperPlayerDownloadTest : public superplayertest::SuperPlayerFixture {
protected:
    SuperPlayerDownloadTest()
    {
        // EXPECT is used because gtest's ASSERT macros return from the function and do not compile
        // in a constructor.
        EXPECT_TRUE(m_server.isListening());
        m_events = m_js->call("addDownLoadListener", { { "downloadPath", "fs://dl" } });
    }
    // The manager outlives the test: what it still downloads for this one stops with its server.
    ~SuperPlayerDownloadTest() override
    {
        // This body runs before m_server is destroyed and before the base destructor disposes the
        // module, so the downloads are stopped while both still exist.
        for (const auto& [playPath, media] : m_module->allDownloadMedia())
            SuperPlayerDownloadManager::sharedInstance().stopDownload(media);
    }
    static std::string folder() { return XQPathResolver::filePathInXQFS(superplayertest::widgetId) + "/dl"; }
    // Starts a download by address; its media record.
    base::Value start(const std::string& path, const char* method = "startDownLoad")
    {
        // An answer without a result falls back to an empty object here and on the next lines, so
        // a failed start shows up as an empty playPath in the caller's checks and not as an
        // exception.
        Reply reply = m_js->answer(method, { { "url", m_server.url(path) }, { "username", "ann" } });
        EXPECT_TRUE(reply.final);
        return reply.ret.value_or(base::Value::object()).value("downloadMediaInfo", base::Value::object());
    }
    std::vector<std::string> eventTypes()
    {
        std::vector<std::string> types;
        // An event without a type is kept as an empty string, which leaves the positions in this
        // list equal to those in listened(m_events).
        for (const base::Value& event : listened(m_events))
            types.push_back(event.value("eventType", ""));
        return types;
    }
    // Hands a record back in the form the page received it. Both stopDownload and
    // deleteDownloadFile take it this way, and after either succeeds the module no longer
    // remembers the download.
    Reply forget(const char* method, const base::Value& record)
    {
        return m_js->answer(method, { { "downloadMediaInfo", record } });
    }
    static base::Value success() { return base::Value { { "success", true } }; }
    // The refusal comes as a result and an error together, and it is the last answer to the call.
    static void expectNotStarted(const Reply& reply)
    {
        EXPECT_EQ(reply.ret, (base::Value { { "success", false } }));
        EXPECT_EQ(reply.err, (base::Value { { "msg", notStarted } }));
        EXPECT_TRUE(reply.final);
    }

    HttpTestServer m_server;
    int64_t m_events = 0;
};

TEST_F(SuperPlayerDownloadTest, AFileDownloadFinishesInTheDownloadFolder)
{
    HttpTestServer::Response movie;
    // 614400 bytes, generated by the server; the size checks below all repeat this figure.
    movie.generatedBodySize = 600 * 1024;
    m_server.serve("/movie.mp4", movie);
    base::Value record = start("/movie.mp4");
    std::string playPath = record.value("playPath", "");
    // A single file lies directly in the download folder, unlike a playlist, which gets a folder
    // of its own.
    EXPECT_EQ(parentOf(playPath), folder());
    EXPECT_EQ(record.value("url", ""), m_server.url("/movie.mp4"));
    EXPECT_EQ(record.value("userName", ""), "ann");
    // A download started by address still carries the complete data source, filled with defaults.
    // The name "ann" goes to the record's own userName, while the one in here stays empty.
    EXPECT_EQ(record["dataSource"],
        (base::Value { { "appId", 0 }, { "quality", 0 }, { "overlayIv", "" }, { "overlayKey", "" },
            { "userName", "" }, { "pSign", "" }, { "fileId", "" }, { "templateName", "" }, { "token", "" },
            { "auth",
                { { "exper", 0 }, { "appId", 0 }, { "https", false }, { "sign", "" }, { "us", "" },
                    { "timeout", "" }, { "fileId", "" } } } }));
    // Already remembered under its play path when the start is answered, before the finish is
    // waited for.
    EXPECT_EQ(m_module->allDownloadMedia().count(playPath), 1u);

    ASSERT_TRUE(waitForEvent(m_events, "downloadFinish"));
    // Progress on the first bytes, and then at most once each interval (a fast loopback gives
    // few), however the body arrives in pieces.
    std::vector<std::string> types = eventTypes();
    // At least a start, one progress and a finish. The loop below leaves out the first and last
    // entry, so with three events it checks index 1 alone.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "downloadStart");
    EXPECT_EQ(types.back(), "downloadFinish");
    for (size_t index = 1; index + 1 < types.size(); ++index)
        EXPECT_EQ(types[index], "downloadProgress");
    // Event 0 is the start, so index 1 is the first progress report. Its downloaded size depends
    // on how the body arrives, so only a range is checked, while the total is exact.
    base::Value progress = listened(m_events)[1]["downloadMediaInfo"];
    EXPECT_GT(progress.value("downloadSize", 0), 0);
    EXPECT_LE(progress.value("downloadSize", 0), 600 * 1024);
    EXPECT_EQ(progress.value("size", 0), 600 * 1024);
    // A fraction from 0 to 1, not a percentage: 61440 bytes of 614400 would be 0.1.
    EXPECT_DOUBLE_EQ(progress.value("progress", 0.0), progress.value("downloadSize", 0) / (600.0 * 1024));
    auto size = base::FileUtils::fileSize(playPath);
    ASSERT_TRUE(size);
    EXPECT_EQ(size.value(), 600u * 1024);
    EXPECT_FALSE(base::FileUtils::exists(playPath + ".part"));

    // Listed with its figures; a stop after the finish still finds it, then it is forgotten.
    base::Value list = m_js->answer("getDownloadList").ret->value("downloadInfoList", base::Value::array());
    // Looked up by play path and not by position or count, because the manager is shared and its
    // list may hold other entries.
    auto listed = std::find_if(list.begin(), list.end(),
        [&](const base::Value& entry) { return entry.value("playPath", "") == playPath; });
    ASSERT_NE(listed, list.end());
    EXPECT_EQ(listed->value("downloadState", -1), SuperPlayerDownloadMedia::Finish);
    EXPECT_EQ(listed->value("downloadSize", 0), 600 * 1024);
    EXPECT_EQ(listed->value("progress", 0.0), 1.0);
    // Stopping a finished download succeeds but only drops the module's record. That is why the
    // delete two lines down is refused although the file is still on disk.
    EXPECT_EQ(forget("stopDownload", record).ret, success());
    EXPECT_TRUE(base::FileUtils::isFile(playPath)) << "a stop keeps a finished file";
    expectNotStarted(forget("deleteDownloadFile", record));
}

TEST_F(SuperPlayerDownloadTest, ADownloadedClipReportsItsDuration)
{
    auto clip = base::FileUtils::readBytes(clipFile());
    ASSERT_TRUE(clip);
    HttpTestServer::Response movie;
    // Real media bytes are needed here, since a generated body would have no duration to read.
    movie.body = *clip;
    m_server.serve("/clip.avi", movie);
    base::Value record = start("/clip.avi");
    std::string playPath = record.value("playPath", "");
    // The duration is read from the finished file off the main thread; the finish waits for it.
    ASSERT_TRUE(waitForEvent(m_events, "downloadFinish"));
    std::vector<std::string> types = eventTypes();
    EXPECT_EQ(types.back(), "downloadFinish");
    // Exactly one finish: the end of the transfer and the end of the duration reading must not
    // each report it.
    EXPECT_EQ(std::count(types.begin(), types.end(), "downloadFinish"), 1);
    base::Value list = m_js->answer("getDownloadList").ret->value("downloadInfoList", base::Value::array());
    auto listed = std::find_if(list.begin(), list.end(),
        [&](const base::Value& entry) { return entry.value("playPath", "") == playPath; });
    ASSERT_NE(listed, list.end());
    EXPECT_EQ(listed->value("downloadState", -1), SuperPlayerDownloadMedia::Finish);
    // Whole seconds, matching the 3 s the fixture clip is made with.
    EXPECT_EQ(listed->value("duration", 0), 3);
    EXPECT_EQ(listed->value("playableDuration", 0), 3);
    EXPECT_TRUE(base::FileUtils::isFile(playPath));
}

TEST_F(SuperPlayerDownloadTest, AnHLSDownloadFetchesTheKeyAndSegmentsUnderItsOwnNames)
{
    // The variant's address is relative to the master, so "media/index.m3u8" leads to
    // /hls/media/index.m3u8.
    m_server.serve("/hls/master.m3u8",
        HttpTestServer::Response::text(
            200, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nmedia/index.m3u8\n"));
    // Covers several ways of giving an address, each resolved against /hls/media/: "../keys/k.bin"
    // becomes /hls/keys/k.bin, "../../elsewhere/s1.ts" climbs to /elsewhere/s1.ts and has a query,
    // and the last segment is absolute with another host name. The lines end in CRLF to check that
    // the parser strips the carriage return.
    m_server.serve("/hls/media/index.m3u8",
        HttpTestServer::Response::text(200,
            "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"../keys/k.bin\",IV=0x01\r\n"
            "#EXTINF:2.0,\r\ns0.ts\r\n#EXTINF:2.0,\r\n../../elsewhere/s1.ts?token=1\r\n#EXTINF:1.5,\r\n"
                + m_server.url("/hls/media/s2.ts", "localhost") + "\r\n#EXT-X-ENDLIST\r\n"));
    m_server.serve("/hls/keys/k.bin", HttpTestServer::Response::text(200, "0123456789abcdef"));
    m_server.serve("/hls/media/s0.ts", HttpTestServer::Response::text(200, "segment zero"));
    m_server.serve("/elsewhere/s1.ts", HttpTestServer::Response::text(200, "segment one"));
    m_server.serve("/hls/media/s2.ts", HttpTestServer::Response::text(200, "segment two"));

    base::Value record = start("/hls/master.m3u8", "startDownloadUrl");
    std::string playPath = record.value("playPath", "");
    std::string storage = parentOf(playPath);
    // The playlist gets its own folder below the download folder, which keeps its fixed file names
    // apart from other downloads and lets a delete remove them together.
    EXPECT_EQ(parentOf(storage), folder());
    EXPECT_EQ(playPath, storage + "/index.m3u8");
    ASSERT_TRUE(waitForEvent(m_events, "downloadFinish"));
    // The first and the last segment are reported; the one between comes within the progress
    // interval on a loopback, and is reported only when it comes later.
    std::vector<std::string> types = eventTypes();
    ASSERT_GE(types.size(), 4u);
    ASSERT_LE(types.size(), 5u);
    EXPECT_EQ(types.front(), "downloadStart");
    EXPECT_EQ(types.back(), "downloadFinish");
    // Everything but the first and last event is progress: two reports when four events came,
    // three when five came.
    EXPECT_EQ(std::count(types.begin(), types.end(), "downloadProgress"), int(types.size()) - 2);
    EXPECT_EQ(listened(m_events)[1]["downloadMediaInfo"].value("downloadSegments", 0), 1);
    // The report just before the finish, index 2 of four events or 3 of five. It must carry the
    // final totals even when the middle segment went unreported.
    base::Value last = listened(m_events)[types.size() - 2]["downloadMediaInfo"];
    EXPECT_EQ(last.value("segments", 0), 3);
    EXPECT_EQ(last.value("downloadSegments", 0), 3);
    // The segment lengths add up to 2.0 + 2.0 + 1.5 = 5.5 s, which is reported as 6.
    EXPECT_EQ(last.value("duration", 0), 6);
    // Only segment bodies count: "segment zero" has 12 bytes and the other two 11 each, 34 in all.
    // The 16 key bytes and the playlists are left out.
    EXPECT_EQ(last.value("downloadSize", 0), 12 + 11 + 11);

    auto playlist = base::FileUtils::readText(playPath);
    ASSERT_TRUE(playlist);
    // The stored playlist has to play offline, so each address is replaced by a local file name
    // numbered from 0. Tags and key attributes such as the IV are kept, and line ends become plain
    // line feeds.
    EXPECT_EQ(playlist.value(),
        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"key0.key\",IV=0x01\n"
        "#EXTINF:2.0,\nseg0.ts\n#EXTINF:2.0,\nseg1.ts\n#EXTINF:1.5,\nseg2.ts\n#EXT-X-ENDLIST\n");
    EXPECT_EQ(base::FileUtils::readText(storage + "/key0.key").value(), "0123456789abcdef");
    EXPECT_EQ(base::FileUtils::readText(storage + "/seg1.ts").value(), "segment one");
    auto entries = base::FileUtils::listDirectory(storage);
    // The exact listing also shows that neither the master playlist nor a partial file stays
    // behind.
    EXPECT_EQ(entries.value(),
        (std::vector<std::string> { "index.m3u8", "key0.key", "seg0.ts", "seg1.ts", "seg2.ts" }));
    EXPECT_EQ(m_server.requestCount("/hls/keys/k.bin"), 1u);

    // Deleting removes the whole download and its entry.
    EXPECT_EQ(forget("deleteDownloadFile", record).ret, success());
    EXPECT_FALSE(base::FileUtils::exists(storage));
    base::Value list = m_js->answer("getDownloadList").ret->value("downloadInfoList", base::Value::array());
    for (const base::Value& entry : list)
        EXPECT_NE(entry.value("playPath", ""), playPath);
}

TEST_F(SuperPlayerDownloadTest, FailuresAreErrorEventsAndLeaveNoFile)
{
    m_server.serve(
        "/bad.m3u8", HttpTestServer::Response::text(200, "#EXTM3U\n#EXTINF:1,\nfile:///etc/hosts\n"));
    m_server.serve("/notalist.m3u8", HttpTestServer::Response::text(200, "<html></html>"));
    // A null message means that only the code is compared, for errors whose wording this test does
    // not fix.
    struct Case {
        const char* path;
        int code;
        const char* message;
    };
    const std::vector<Case> cases {
        { "/missing.mp4", 404, "HTTP 404" },
        { "/missing.m3u8", 404, "HTTP 404" },
        // A segment that is no web address is never fetched.
        { "/bad.m3u8", SuperPlayerDownloadManager::ErrorBadPlaylist, nullptr },
        { "/notalist.m3u8", SuperPlayerDownloadManager::ErrorBadPlaylist, nullptr },
    };
    // Counts events over all cases, since they share one listener. Each failing download adds a
    // start and an error, so the first case waits for 2 events and the fourth for 8.
    size_t count = 0;
    for (const Case& test : cases) {
        base::Value record = start(test.path);
        std::string playPath = record.value("playPath", "");
        count += 2;
        ASSERT_TRUE(m_page->waitFor(m_events, count)) << test.path;
        Reply reply = m_page->repliesFor(m_events)[count - 1];
        // The result carries nothing but the event type; the code and message come in the error
        // part of the same answer.
        EXPECT_EQ(reply.ret, (base::Value { { "eventType", "downloadError" } })) << test.path;
        ASSERT_TRUE(reply.err) << test.path;
        EXPECT_EQ(reply.err->value("code", 0), test.code) << test.path;
        if (test.message) {
            EXPECT_EQ(reply.err->value("msg", ""), test.message) << test.path;
        }
        EXPECT_FALSE(base::FileUtils::exists(playPath)) << test.path;
        EXPECT_FALSE(base::FileUtils::exists(playPath + ".part")) << test.path;
        // Only playlist downloads own their parent folder. For the .mp4 case the parent is the
        // download folder itself, so it is not checked.
        if (playPath.ends_with("/index.m3u8")) {
            EXPECT_FALSE(base::FileUtils::exists(parentOf(playPath))) << test.path;
        }
        // A failed download stays remembered.
        EXPECT_EQ(forget("stopDownload", record).ret, success()) << test.path;
    }
}

TEST_F(SuperPlayerDownloadTest, AStoppedDownloadRemovesWhatItFetched)
{
    m_server.serve("/slow/index.m3u8",
        HttpTestServer::Response::text(200, "#EXTM3U\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n#EXT-X-ENDLIST\n"));
    m_server.serve("/slow/a.ts", HttpTestServer::Response::text(200, "first"));
    m_server.serve("/slow/b.ts", HttpTestServer::Response::text(200, "second"));
    // Holding the second segment's answer freezes the download half way, with one segment on disk
    // and one request open.
    m_server.holdAnswers("/slow/b.ts");
    base::Value record = start("/slow/index.m3u8");
    std::string storage = parentOf(record.value("playPath", ""));
    // These waits fix the moment of the stop: the progress event shows that the first segment is
    // done, and the held request shows that the second is under way. Stopping earlier would leave
    // nothing to remove or no late answer to ignore.
    ASSERT_TRUE(waitForEvent(m_events, "downloadProgress"));
    ASSERT_TRUE(xqtest::waitFor([&] { return m_server.heldCount() == 1; }));
    ASSERT_TRUE(base::FileUtils::isFile(storage + "/seg0.ts"));

    EXPECT_EQ(forget("stopDownload", record).ret, success());
    // Read without waiting, so the stop event has to be delivered by the time the stop is
    // answered.
    EXPECT_EQ(eventTypes().back(), "downloadStop");
    EXPECT_FALSE(base::FileUtils::exists(storage));
    m_server.releaseAnswers("/slow/b.ts");
    // Gives the released answer time to arrive; without this the checks below would pass before it
    // could do harm.
    xqtest::runFor(0.2);
    EXPECT_FALSE(base::FileUtils::exists(storage)) << "the held segment's late answer writes nothing";
    EXPECT_NE(eventTypes().back(), "downloadFinish");
    expectNotStarted(forget("deleteDownloadFile", record));
}

TEST_F(SuperPlayerDownloadTest, RememberedDownloadsByPlayPath)
{
    m_server.serve("/twice.mp4", HttpTestServer::Response::text(200, "bytes"));
    // Keeps the first download unfinished while the second is started for the same address.
    m_server.holdAnswers("/twice.mp4");
    base::Value first = start("/twice.mp4");
    // Copied out before the second start, because that start replaces the entry under the same
    // key.
    auto firstMedia = m_module->allDownloadMedia().at(first.value("playPath", ""));
    base::Value second = start("/twice.mp4");
    // The play path follows from the address, so the same address gives the same key and the map
    // stays at one entry.
    EXPECT_EQ(first.value("playPath", ""), second.value("playPath", ""));
    ASSERT_EQ(m_module->allDownloadMedia().size(), 1u);
    EXPECT_NE(m_module->allDownloadMedia().begin()->second, firstMedia) << "the second replaced the first";
    m_server.releaseAnswers("/twice.mp4");

    // A call without a record and a record with an unknown play path are refused alike.
    expectNotStarted(m_js->answer("stopDownload"));
    expectNotStarted(forget("stopDownload", { { "playPath", folder() + "/other.mp4" } }));
    // A cloud download is not started here: an empty record, no error.
    EXPECT_EQ(m_js->answer("startDownLoad", { { "appId", 1 }, { "fileId", "f" }, { "quality", "hd" } }).ret,
        (base::Value { { "downloadMediaInfo", base::Value::object() } }));
    // An empty address gets no answer at all, neither a result nor an error.
    EXPECT_TRUE(m_js->quiet("startDownloadUrl", { { "url", "" } }).empty());

    const std::vector<std::pair<std::string, int>> qualities { { "flu", 1 }, { "sd", 2 }, { "hd", 3 },
        { "fhd", 4 }, { "2k", 5 }, { "4k", 6 }, { "HD", 0 }, { "", 0 }, { "8k", 0 } };
    // Names are matched with their case: "hd" gives 3 but "HD" gives 0, the value for every
    // unknown or empty name in this table.
    for (const auto& [name, number] : qualities)
        EXPECT_EQ(VLSuperPlayer::qualityNumber(name), number) << name;
}

TEST_F(SuperPlayerDownloadTest, TheDownloadFolderIsConfinedAndListsEarlierRuns)
{
    auto& manager = SuperPlayerDownloadManager::sharedInstance();
    EXPECT_EQ(manager.downloadPath(), folder());
    // An absolute path outside the sandbox, a climb out of it and a web address. Each is refused
    // by keeping the earlier folder, so a running setup is not lost to a bad call.
    for (const char* path : { "file:///tmp", "fs://../../../../tmp", "http://127.0.0.1/dl" }) {
        m_js->quiet("setDownloadPath", { { "downloadPath", path } });
        EXPECT_EQ(manager.downloadPath(), folder()) << path;
    }

    // A folder written by an earlier run: its downloads are listed, a running one as stopped, and
    // this module remembers none of them.
    std::string earlier = XQPathResolver::filePathInXQFS(superplayertest::widgetId) + "/earlier";
    ASSERT_TRUE(base::FileUtils::createDirectory(earlier));
    base::Value index = base::Value::array();
    index.push_back({ { "url", "http://127.0.0.1/old.mp4" }, { "playPath", earlier + "/old.mp4" },
        { "downloadState", SuperPlayerDownloadMedia::Start }, { "size", 10 } });
    // Entries whose files would not lie inside the folder are not taken: deleting them would
    // remove the folder itself or something outside it.
    index.push_back({ { "url", "http://127.0.0.1/a.m3u8" }, { "playPath", earlier + "/index.m3u8" } });
    // This path begins with the folder's own text but leads to its sibling, so comparing prefixes
    // without resolving ".." would let it through.
    index.push_back({ { "url", "http://127.0.0.1/b.mp4" }, { "playPath", earlier + "/../b.mp4" } });
    index.push_back({ { "url", "http://127.0.0.1/c.mp4" }, { "playPath", m_sandbox.root() + "/c.mp4" } });
    // Written before the folder is selected, so the index is in place whenever the manager comes
    // to read it.
    ASSERT_TRUE(base::FileUtils::writeAtomically(earlier + "/downloads.json", base::toJSON(index)));
    m_js->quiet("setDownloadPath", { { "downloadPath", "fs://earlier" } });
    EXPECT_EQ(manager.downloadPath(), earlier);
    base::Value list = m_js->answer("getDownloadList").ret->value("downloadInfoList", base::Value::array());
    auto listed = std::find_if(list.begin(), list.end(),
        [&](const base::Value& entry) { return entry.value("playPath", "") == earlier + "/old.mp4"; });
    ASSERT_NE(listed, list.end());
    // Stored as started, but no transfer survives the run that began it, so it is listed as
    // stopped.
    EXPECT_EQ(listed->value("downloadState", -1), SuperPlayerDownloadMedia::Stop);
    EXPECT_EQ(listed->value("size", 0), 10);
    expectNotStarted(forget("stopDownload", *listed));
    // Searched by address and not by play path, so a refused entry would be found even if its path
    // had been rewritten on loading.
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                  [](const base::Value& entry) {
                      std::string url = entry.value("url", "");
                      return url == "http://127.0.0.1/a.m3u8" || url == "http://127.0.0.1/b.mp4"
                          || url == "http://127.0.0.1/c.mp4";
                  }),
        0);
}

} // namespace
