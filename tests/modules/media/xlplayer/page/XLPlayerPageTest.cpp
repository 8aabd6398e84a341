// The media-engine video player from a real page: kiv.require reaches it under the shipped name;
// a generated clip opens in the page with its size known at once, pauses, plays to its end and
// closes, every answer and event reaching the page script; a remote item that streams is let go
// of at once when the player closes or the page goes.

#include "modules/media/xlplayer/XLPlayer.h"
#include "platform/ui/View.h"
#include "tests/modules/media/FlatProcessFigures.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaPageFixture.h"
#include "tests/support/ThreadedHttpServer.h"
#include "tests/support/Waiting.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class XLPlayerPageTest : public moduletest::MediaPageFixture { };

TEST_F(XLPlayerPageTest, APageOpensPlaysAndClosesAClip)
{
    auto page = openPageWith(moduletest::clipFixture("xlplayer-page-clip.avi", 2), "clip.avi");
    ASSERT_TRUE(page);
    evaluate(*page,
        std::string(keepAnswersScript)
            + "var xl = kiv.require('XLPlayer'); out.events = [];"
              "xl.addEventListener({}, function (ret) { out.events.push(ret); });"
              "xl.open({ path: 'fs://clip.avi', rect: { x: 0, y: 64, w: 320, h: 240 } }, function (ret, err) "
              "{"
              "  keep('open')(ret, err);"
              "  xl.getVideoWidth({}, keep('width')); xl.getVideoHeight({}, keep('height'));"
              "  xl.getDuration({}, keep('duration'));"
              "}); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.duration !== undefined"));
    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify([out.answers.open, out.answers.width, out.answers.height, "
                  "out.answers.duration])"),
        R"([[[{"status":true},null]],[[{"width":160},null]],[[{"height":120},null]],[[{"duration":2000},null]]])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.events)"),
        R"([{"eventType":"buff","progress":100},{"eventType":"openSuccess"}])");

    // The views are in the page, at the page's rectangle.
    auto module = std::dynamic_pointer_cast<XLPlayer>(page->modules().instance("XLPlayer"));
    ASSERT_TRUE(module && module->backgroundView());
    EXPECT_TRUE(module->backgroundView()->superview());
    EXPECT_EQ(module->backgroundView()->frame(), ui::Rect(0, 64, 320, 240));

    evaluate(*page,
        "xl.pause({}, function (ret, err) { keep('pause')(ret, err); xl.getState({}, keep('paused')); }); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.paused !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify([out.answers.pause, out.answers.paused])"),
        R"([[[{"status":true},null]],[[{"state":3},null]]])");
    evaluate(*page, "xl.play({}, keep('play')); 0");
    ASSERT_TRUE(waitForScript(*page, "out.events.length == 3"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify([out.answers.play, out.events[2]])"),
        R"([[[{"status":true},null]],{"eventType":"playComplete"}])");

    evaluate(*page, "xl.close({}, keep('close')); 0");
    ASSERT_TRUE(waitForScript(*page, "out.answers.close !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.answers.close)"), R"([[{"status":true},null]])");
    EXPECT_FALSE(module->backgroundView());
}

// A remote item larger than the player's buffers, so that its server waits on the player: the
// player that closes, and the page that goes, let go of it at once, the close is answered once,
// and the threads and descriptors stay where they were, open after open.
TEST_F(XLPlayerPageTest, ClosingLetsGoOfARemoteStream)
{
    auto bytes = base::FileUtils::readBytes(moduletest::noiseClipFixture("remote-noise-clip-40s.avi", 40));
    ASSERT_TRUE(bytes);
    xqtest::ThreadedHttpServer server(xqtest::ThreadedHttpServer::Options::wholeBody(*bytes));
    ASSERT_TRUE(server.isListening());
    std::string open = "xl.open({ path: " + base::Value(server.url("/remote.avi")).dump()
        + ", rect: { x: 0, y: 64, w: 320, h: 240 } }, keep('open')); 0";

    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page, std::string(keepAnswersScript) + "var xl = kiv.require('XLPlayer'); 0");
    moduletest::FlatProcessFigures figures;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        evaluate(*page, "out.answers = {}; " + open);
        ASSERT_TRUE(waitForScript(*page, "out.answers.open !== undefined"));
        EXPECT_EQ(server.connectionsOpen(), 1u) << "the server waits on the player";
        evaluate(*page, "xl.close({}, keep('close')); 0");
        ASSERT_TRUE(waitForScript(*page, "out.answers.close !== undefined"));
        EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
        EXPECT_EQ(answers(*page, "close"), R"([[{"status":true},null]])");
        figures.check();
    }

    // The page goes while its player streams.
    evaluate(*page, "out.answers = {}; " + open);
    ASSERT_TRUE(waitForScript(*page, "out.answers.open !== undefined"));
    EXPECT_EQ(server.connectionsOpen(), 1u);
    page->dispose();
    EXPECT_TRUE(xqtest::waitFor([&] { return server.connectionsOpen() == 0; }));
}

} // namespace
