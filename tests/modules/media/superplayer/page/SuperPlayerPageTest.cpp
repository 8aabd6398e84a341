// The player-kit video module's thumbnails from a real page: a generated clip gives a PNG
// thumbnail; a remote item whose server holds its answer keeps the page's other calls and timers
// running while its thumbnail waits, and is answered "save fail" once the server lets go; a remote
// item that streams is let go of at once when the player closes or the page goes.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/VLSuperPlayer.h"
#include "platform/base/Value.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Image.h"
#include "tests/modules/media/FlatProcessFigures.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaPageFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ThreadedHttpServer.h"
#include "tests/support/Waiting.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using SuperPlayerPageTest = moduletest::MediaPageFixture;

TEST_F(SuperPlayerPageTest, ThumbnailsComeWithoutHoldingThePage)
{
    auto page = openPageWith(moduletest::clipFixture("superplayer-page-clip.avi", 2), "clip.avi");
    ASSERT_TRUE(page);
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.holdAnswers("/slow.avi");
    evaluate(*page,
        std::string(keepAnswersScript)
            + "var sp = kiv.require('VLSuperPlayer'); out.events = [];"
              "sp.configPlayerView({ rect: { x: 0, y: 0, w: 160, h: 120 } }); sp.initPlayer({});"
              "sp.addPlayerListener({}, function (ret, err) { out.events.push([ret, err]); });"
              "sp.playWithUrl({ videoURL: 'fs://clip.avi' }); 0");
    ASSERT_TRUE(
        waitForScript(*page, "out.events.some(function (e) { return e[0].eventType == 'didStart'; })"));

    // The local clip: a PNG of its frame under Documents/VIDezorEzerur.
    ASSERT_TRUE(run(*page, "sp.getThumbnail({ time: 1 }, keep('local'))", "out.answers.local !== undefined"));
    base::Value local = base::parseJSON(answers(*page, "local"));
    ASSERT_TRUE(local.is_array() && local.size() == 1) << local.dump();
    EXPECT_TRUE(local[0][1].is_null());
    EXPECT_EQ(local[0][0].value("status", false), true) << local.dump();
    std::string path = local[0][0].value("thumbnail", std::string());
    EXPECT_TRUE(path.starts_with(VLSuperPlayer::thumbnailPath() + "/")) << path;
    auto image = ui::Image::fromFile(path);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->pixelWidth(), 160);

    // A remote item whose server holds its answer: the thumbnail waits, the page does not.
    ASSERT_TRUE(run(*page,
        "sp.playWithUrl({ videoURL: " + base::Value(server.url("/slow.avi")).dump()
            + " }); sp.getThumbnail({ time: 1 }, keep('slow'))",
        "true"));
    ASSERT_TRUE(xqtest::waitFor([&] { return server.requestCount("/slow.avi") >= 2; }))
        << "the player and the thumbnail reach the server";
    ASSERT_TRUE(
        run(*page, "sp.getPlayerState({}, keep('state')); setTimeout(function () { out.timer = true; }, 0)",
            "out.answers.state !== undefined && out.timer === true"));
    EXPECT_EQ(answers(*page, "state"), R"([[{"state":"buffering"},null]])");
    EXPECT_EQ(answers(*page, "slow"), "null") << "the thumbnail still waits for the server";
    EXPECT_GT(media::MediaProbe::pending(), 0u);

    server.releaseAnswers("/slow.avi");
    ASSERT_TRUE(waitForScript(*page, "out.answers.slow !== undefined"));
    EXPECT_EQ(answers(*page, "slow"), R"([[{"msg":"save fail","status":false},null]])");
    EXPECT_TRUE(xqtest::waitFor([] { return media::MediaProbe::pending() == 0; }));
    evaluate(*page, "sp.closePlayer({}); 0");
}

// A remote item larger than the player's buffers, so that its server waits on the player: the
// player that closes, and the page that goes, let go of it at once, and the threads and
// descriptors stay where they were, play after play.
TEST_F(SuperPlayerPageTest, ClosingLetsGoOfARemoteStream)
{
    auto bytes = base::FileUtils::readBytes(moduletest::noiseClipFixture("remote-noise-clip-40s.avi", 40));
    ASSERT_TRUE(bytes);
    xqtest::ThreadedHttpServer server(xqtest::ThreadedHttpServer::Options::wholeBody(*bytes));
    ASSERT_TRUE(server.isListening());
    std::string play = "out.events = []; sp.configPlayerView({ rect: { x: 0, y: 0, w: 320, h: 240 } });"
                       "sp.initPlayer({}); sp.playWithUrl({ videoURL: "
        + base::Value(server.url("/remote.avi")).dump() + " }); 0";
    const char* started = "out.events.some(function (e) { return e[0].eventType == 'didStart'; })";

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page,
        std::string(keepAnswersScript)
            + "var sp = kiv.require('VLSuperPlayer'); out.events = [];"
              "sp.addPlayerListener({}, function (ret, err) { out.events.push([ret, err]); }); 0");
    moduletest::FlatProcessFigures figures;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        evaluate(*page, play);
        ASSERT_TRUE(waitForScript(*page, started));
        EXPECT_EQ(server.connectionsOpen(), 1u) << "the server waits on the player";
        evaluate(*page, "sp.closePlayer({}); 0");
        EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
        figures.check();
    }

    // The page goes while its player streams.
    evaluate(*page, play);
    ASSERT_TRUE(waitForScript(*page, started));
    EXPECT_EQ(server.connectionsOpen(), 1u);
    page->dispose();
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
}

} // namespace
