// File sync and page preview over the IDE link: a scripted IDE sends command 7, then 1, gets
// command 2, then command 3 with the files, fetched from a loopback HTTP server into the widget
// folder; a file answered with an error status fails the transfer; paths are kept inside the
// widget folder; the timestamps; the preview requests.

#include "tests/XQEngine/app/ide/IDETestSupport.h"

#include "XQEngine/elements/XQAlertToast.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"

#include <chrono>
#include <filesystem>

namespace {

using idetest::IDETest;
using xqtest::HttpTestServer;
using xqtest::waitFor;

// Plays the IDE's side of a transfer and checks the answers, the files on disk and the recorded
// restarts and alerts. The transfer tests connect first, then call syncRequest, which announces
// the file server before asking for a timestamp, and then send command 3 with the list. A finished
// transfer shows as a restart in reboots and a failed one as an entry in alerts, so these are what
// the tests look at before the files. The link's messages and the file downloads use separate
// servers, ide and files.
class XQIDEFileSyncTest : public IDETest {
protected:
    // Command 7 naming the file server, then the sync request and its answer.
    base::Value syncRequest(const base::Value& request)
    {
        // The port has to reach the link before a list does, because files are fetched from it.
        // The version decides whether native pages are on.
        ideSends({ { "command", 7 }, { "port", files.port() }, { "version", version } });
        // Drops what the IDE has received so far, such as the greeting sent on connecting, so that
        // the first message left is the answer to this request.
        ide.clearReceived();
        ideSends(request);
        EXPECT_TRUE(waitFor([&] { return !ideReceived().empty(); }));
        auto answers = ideReceived();
        // On a time-out the expectation above has already failed; the null value then avoids
        // indexing an empty vector.
        return answers.empty() ? base::Value() : answers[0];
    }

    std::string inWidgetFolder(const std::string& path) const
    {
        return XQPathResolver::filePathInDocument("xqfs/wgt") + path;
    }

    // A missing file gives nullopt, which equals no string, so comparing the result with the
    // expected text also checks that the file exists.
    std::optional<std::string> read(const std::string& path) const
    {
        auto text = base::FileUtils::readText(path);
        return text ? std::optional(*text) : std::nullopt;
    }

    std::string startInfoPath() const
    {
        return *XQPathResolver::getPathWithXQSchemeURL("fs://startInfo.txt");
    }

    // Below 3, native pages stay off. A test that needs them sets this before syncRequest, which
    // sends it.
    double version = 2;
};

TEST_F(XQIDEFileSyncTest, FetchesTheListedFilesThenRestarts)
{
    files.serve("/A6001/config.xml", HttpTestServer::Response::text(200, "<widget id=\"A6001\"/>"));
    files.serve("/A6001/html/main.html", HttpTestServer::Response::text(200, "<p>main</p>"));
    connect();
    auto answer = syncRequest({ { "command", 1 }, { "appid", "A6001" }, { "updateAll", false } });
    EXPECT_EQ(answer, (base::Value { { "command", 2 }, { "appid", "A6001" }, { "timestamp", 0 } }));

    ideSends(
        { { "command", 3 }, { "list", base::Value::array({ "/A6001/config.xml", "/A6001/html/main.html" }) },
            { "timestamp", 1700000000 } });
    // These checks on the running transfer must come before the wait for the restart: by then
    // isDownloadFiles is false again.
    EXPECT_TRUE(manager()->isDownloadFiles());
    EXPECT_EQ(manager()->totalCount(), 2u);
    ASSERT_TRUE(manager()->progressView());
    EXPECT_EQ(manager()->progressView()->title(), "已完成：0/2");
    EXPECT_EQ(manager()->progressView()->message(), "正在同步：/A6001/config.xml");
    ASSERT_TRUE(waitFor([&] { return reboots == 1; }));

    EXPECT_FALSE(manager()->isDownloadFiles());
    EXPECT_EQ(manager()->finishedCount(), 2);
    EXPECT_EQ(read(inWidgetFolder("/A6001/config.xml")), "<widget id=\"A6001\"/>");
    EXPECT_EQ(read(inWidgetFolder("/A6001/html/main.html")), "<p>main</p>");
    EXPECT_EQ(read(startInfoPath()), "A6001");
    EXPECT_TRUE(alerts.empty());
    for (const auto& request : files.requests())
        EXPECT_EQ(request.method, "GET");

    // The timestamp file: the IDE's timestamp and the folder's modification time.
    auto info = base::parseJSON(read(manager()->requestTimestampInfoSavePath()).value_or("{}"));
    EXPECT_EQ(info["A6001"], 1700000000);
    EXPECT_TRUE(info["A6001_modDate"].is_number());
    // The next sync request sends changes from there, unless all are asked for.
    EXPECT_EQ(syncRequest({ { "command", 1 }, { "appid", "A6001" } })["timestamp"], 1700000000);
    // The stored 1700000000 is still there; updateAll alone brings the answer back to 0.
    EXPECT_EQ(syncRequest({ { "command", 1 }, { "appid", "A6001" }, { "updateAll", true } })["timestamp"], 0);
    // A folder changed on the device since then is fetched whole.
    // (moved back in time: a change within the file system's clock tick would look the same)
    std::filesystem::path folder = inWidgetFolder("/A6001");
    // The folder's time no longer matches the recorded A6001_modDate. Being older is enough: a
    // difference counts, not just a later time.
    std::filesystem::last_write_time(
        folder, std::filesystem::last_write_time(folder) - std::chrono::seconds(10));
    EXPECT_EQ(syncRequest({ { "command", 1 }, { "appid", "A6001" } })["timestamp"], 0);
}

TEST_F(XQIDEFileSyncTest, AnEmptyListRestartsAtOnceAndKeepsTheTimestamps)
{
    connect();
    syncRequest({ { "command", 1 }, { "appid", "A6001" } });
    ideSends({ { "command", 3 }, { "list", base::Value::array() }, { "timestamp", 5 } });
    // No wait is needed: with nothing to fetch, the restart happens while the frame is handled.
    EXPECT_EQ(reboots, 1);
    // The list names no widget, so the id comes from the sync request before it.
    EXPECT_EQ(read(startInfoPath()), "A6001");
    // The timestamp 5 is not recorded, so no timestamp file appears.
    EXPECT_FALSE(base::FileUtils::exists(manager()->requestTimestampInfoSavePath()));
}

TEST_F(XQIDEFileSyncTest, AFileAnsweredWithAnErrorStatusFailsTheTransfer)
{
    files.serve("/A6001/config.xml", HttpTestServer::Response::text(200, "<widget id=\"A6001\"/>"));
    // "/A6001/missing.js" is not served: 404.
    connect();
    syncRequest({ { "command", 1 }, { "appid", "A6001" } });
    ideSends({ { "command", 3 }, { "list", base::Value::array({ "/A6001/config.xml", "/A6001/missing.js" }) },
        { "timestamp", 9 } });
    // The alert marks the end of the failed transfer; the checks below would prove nothing before
    // it.
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].title, "同步失败");
    EXPECT_EQ(alerts[0].message, "/A6001/missing.js 同步失败，请检查网络设置，重新进行同步");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "好" });
    EXPECT_FALSE(manager()->isDownloadFiles());
    EXPECT_EQ(reboots, 0);
    EXPECT_FALSE(base::FileUtils::exists(inWidgetFolder("/A6001/missing.js")));
    // Without a recorded timestamp, 9 cannot be taken as the starting point of a later sync, which
    // would leave out the file that failed.
    EXPECT_FALSE(base::FileUtils::exists(manager()->requestTimestampInfoSavePath()));
    EXPECT_FALSE(base::FileUtils::exists(startInfoPath()));
    // One request means the failed file was not tried again.
    EXPECT_EQ(files.requestCount("/A6001/missing.js"), 1u);

    // The next list runs again.
    ideSends(
        { { "command", 3 }, { "list", base::Value::array({ "/A6001/config.xml" }) }, { "timestamp", 10 } });
    ASSERT_TRUE(waitFor([&] { return reboots == 1; }));
    // Still the alert of the first list; the second added none.
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(XQIDEFileSyncTest, PathsStayInsideTheWidgetFolder)
{
    struct Case {
        const char* path;
        bool inside;
    };
    // Dots are resolved before judging: "/A6001/./html/../config.xml" becomes "/A6001/config.xml"
    // and stays inside. "/../wgt2/a.js" lands in "xqfs/wgt2", which begins with the same
    // characters as "xqfs/wgt", so a bare prefix comparison would wrongly accept it. "/" and ""
    // name the widget folder itself, not a file in it.
    const Case cases[] = {
        { "/A6001/config.xml", true },
        { "/A6001/./html/../config.xml", true },
        { "/A6001/../../escape.txt", false },
        { "/../wgt2/a.js", false },
        { "/..", false },
        { "/", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XQIDESyncManager::localPathForIDEPath(c.path).has_value(), c.inside) << c.path;

    files.serve("/A6001/config.xml", HttpTestServer::Response::text(200, "ok"));
    files.serve("/A6001/../../escape.txt", HttpTestServer::Response::text(200, "escaped"));
    connect();
    syncRequest({ { "command", 1 }, { "appid", "A6001" } });
    ideSends({ { "command", 3 },
        { "list", base::Value::array({ "/A6001/config.xml", "/A6001/../../escape.txt" }) } });
    // The refusal comes while the frame is handled, without a wait.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "/A6001/../../escape.txt 同步失败，请检查网络设置，重新进行同步");
    EXPECT_FALSE(manager()->isDownloadFiles());
    // One bad path refuses the whole list before the first download: even config.xml, listed ahead
    // of it, is not requested.
    EXPECT_TRUE(files.requests().empty());
    EXPECT_FALSE(base::FileUtils::exists(XQPathResolver::filePathInDocument("escape.txt")));
    EXPECT_EQ(reboots, 0);
}

TEST_F(XQIDEFileSyncTest, NativePagesComeFromTheCompiledFolder)
{
    files.serve("/A6001/.bin/main/main.js", HttpTestServer::Response::text(200, "compiled"));
    files.serve("/A6001/config.xml", HttpTestServer::Response::text(200, "config"));
    // Has to precede syncRequest, which sends it in command 7; with 2 the page would not be taken
    // from ".bin".
    version = 3;
    connect();
    syncRequest({ { "command", 1 }, { "appid", "A6001" } });
    ideSends({ { "command", 3 },
        { "list", base::Value::array({ "/A6001/pages/main/main.qnt", "/A6001/config.xml" }) },
        { "timestamp", 1 } });
    ASSERT_TRUE(waitFor([&] { return reboots == 1; }));
    // The address and the local path differ: "/A6001/pages/main/main.qnt" is fetched from
    // "/A6001/.bin/main/main.js" but saved as "/A6001/pages/main/main.js". On disk only the
    // extension changes, and config.xml keeps its path in both places.
    EXPECT_EQ(read(inWidgetFolder("/A6001/pages/main/main.js")), "compiled");
    EXPECT_EQ(read(inWidgetFolder("/A6001/config.xml")), "config");
    EXPECT_FALSE(base::FileUtils::exists(inWidgetFolder("/A6001/pages/main/main.qnt")));
}

TEST_F(XQIDEFileSyncTest, PreviewsOnePageAndReplacesTheLastPreview)
{
    connect();
    std::string base = "http://127.0.0.1:" + std::to_string(files.port());
    // Previews need the port and version but no sync request, so command 7 is sent directly.
    ideSends({ { "command", 7 }, { "port", files.port() }, { "version", 3 } });
    struct Case {
        const char* path;
        std::string url;
        bool native;
    };
    // Under "pages", both ".js" and ".qnt" map to a ".js" below ".bin", and "ovz" is true. The
    // HTML page keeps its path and gets false.
    const Case cases[] = {
        { "/A6001/pages/a.js", base + "/A6001/.bin/a.js", true },
        { "/A6001/pages/main/b.qnt", base + "/A6001/.bin/main/b.js", true },
        { "/A6001/html/a.html", base + "/A6001/html/a.html", false },
    };
    for (const auto& c : cases) {
        size_t before = previews.size();
        ideSends({ { "command", 6 }, { "appid", "A6001" }, { "path", c.path } });
        // Stops the test if no preview was made, since previews.back() on an empty vector is
        // undefined.
        ASSERT_EQ(previews.size(), before + 1) << c.path;
        EXPECT_EQ(
            previews.back(), (base::Value { { "url", c.url }, { "bgColor", "#fff" }, { "ovz", c.native } }))
            << c.path;
    }
    // Each new preview dismissed the one before; the status button closes the last.
    EXPECT_EQ(presented, 3);
    // One fewer than presented: the first preview had none to replace.
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(manager()->previewContainer());
    manager()->didFloatBoxClicked();
    EXPECT_EQ(dismissed, 3);
    EXPECT_FALSE(manager()->previewContainer());
    // No path: nothing.
    ideSends({ { "command", 6 }, { "appid", "A6001" } });
    // Still the three from the loop.
    EXPECT_EQ(previews.size(), 3u);
}

} // namespace
