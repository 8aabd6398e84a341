// The media-engine video player module on real GStreamer playback of a generated clip: the
// views and their rectangles, the open answer and events, answers from the engine's state
// reports, failures, close and dispose.

#include "modules/media/xlplayer/XLPlayer.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/xlplayer/XLMediaEngine.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "tests/modules/media/MediaFixtures.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using moduletest::MediaTestPage;
using moduletest::Reply;

// The suite's setup generates the clip under this file name, so the two names must stay equal.
std::string clipFile()
{
    return std::string(XQ_BINARY_DIR) + "/tests/media-fixtures/xlplayer-clip.avi";
}

class XLPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the first player exists; the last argument replaces a value already in the
        // environment. fakesink is GStreamer's element that discards its input, so playback needs
        // no sound device.
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        // The duration answer of 3000 below rests on these three seconds of clip; a different
        // length here changes that expectation too.
        ASSERT_FALSE(moduletest::clipFixture("xlplayer-clip.avi", 3).empty());
    }
    XLPlayerTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = MediaTestPage::create(m_widget);
        m_player = std::dynamic_pointer_cast<XLPlayer>(XQRuntime::createInstance("XLPlayer"));
        m_player->initWithXQWebView(m_page);
        m_js.emplace(m_player, m_page);
        // The clip plays from the widget's "fs://" folder: the build tree lies outside its areas.
        base::FileUtils::createDirectory(XQPathResolver::filePathInXQFS(widgetId));
        base::FileUtils::copy(clipFile(), sandboxClip());
    }
    static constexpr const char* widgetId = "A0000000000032";
    static std::string sandboxClip() { return XQPathResolver::filePathInXQFS(widgetId) + "/clip.avi"; }
    // Runs dispose a second time after the test that already called it, so dispose has to bear
    // being repeated.
    ~XLPlayerTest() override { m_player->dispose(); }
    static ui::Rect rect(double x, double y, double w, double h) { return ui::Rect { { x, y }, { w, h } }; }
    std::vector<base::Value> returns(int64_t cbId) { return m_page->listenerResults(cbId); }
    // Opens the clip with the event listener in place and waits for the open answer.
    int64_t openClip(base::Value param = base::Value::object())
    {
        param["path"] = "file://" + sandboxClip();
        // Registered before the open, because buff and openSuccess are already out when the open
        // answer arrives.
        m_events = m_js->call("addEventListener");
        int64_t open = m_js->call("open", std::move(param));
        EXPECT_TRUE(m_page->waitFor(open));
        return open;
    }

    // Declared first, so it is ready when the constructor builds the widget under its root, and
    // destroyed last, after the player, page and widget are released.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<MediaTestPage> m_page;
    std::shared_ptr<XLPlayer> m_player;
    // The caller needs the player and page, which the constructor's body makes; that is why this
    // is an optional filled late.
    std::optional<moduletest::JsCaller> m_js;
    int64_t m_events = 0;
};

TEST_F(XLPlayerTest, NothingAnswersBeforeAnOpen)
{
    // Before an open these calls give no reply at all, not even a false status, unlike pause on an
    // engine that has failed.
    for (const char* name : { "getState", "getDuration", "getPosition", "getVideoWidth", "pause", "play",
             "close", "setPosition" })
        EXPECT_TRUE(m_js->quiet(name).empty()) << name;
    EXPECT_FALSE(m_player->backgroundView());
}

TEST_F(XLPlayerTest, OpenPlacesTheViewsAndPlays)
{
    double width = ui::Screen::main().bounds().size.width;
    int64_t open = openClip();
    EXPECT_EQ(returns(open), (std::vector<base::Value> { { { "status", true } } }));
    // The size is the clip's from the open answer on, before its frames play.
    EXPECT_EQ(m_js->answer("getVideoWidth").ret, (base::Value { { "width", 160 } }));
    EXPECT_EQ(m_js->answer("getVideoHeight").ret, (base::Value { { "height", 120 } }));
    ASSERT_TRUE(m_player->backgroundView());
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(0, 0, width, width * 3 / 4));
    EXPECT_EQ(m_player->videoView()->frame(), rect(0, 0, width, width * 3 / 4));
    EXPECT_EQ(m_player->videoView()->superview(), m_player->backgroundView());
    // An exact comparison: by the time the open is answered both events have come, in this order,
    // and nothing else.
    EXPECT_EQ(returns(m_events),
        (std::vector<base::Value> {
            { { "eventType", "buff" }, { "progress", 100.0 } }, { { "eventType", "openSuccess" } } }));
    EXPECT_TRUE(xqtest::waitFor([&] { return m_player->engine()->state() == XLMediaEngine::Playing; }));

    EXPECT_EQ(m_js->answer("getDuration").ret, (base::Value { { "duration", 3000 } }));
    EXPECT_EQ(m_js->answer("getVideoWidth").ret, (base::Value { { "width", 160 } }));
    EXPECT_EQ(m_js->answer("getVideoHeight").ret, (base::Value { { "height", 120 } }));
    EXPECT_EQ(
        m_js->answer("setPosition", { { "position", 1000 } }).ret, (base::Value { { "status", true } }));

    // Pause and play answer from the engine's reports.
    EXPECT_EQ(m_js->answer("pause").ret, (base::Value { { "status", true } }));
    // The script sees a number for the state: 3 once paused, and 4 after play.
    EXPECT_EQ(m_js->answer("getState").ret, (base::Value { { "state", 3 } }));
    EXPECT_EQ(m_js->answer("play").ret, (base::Value { { "status", true } }));
    EXPECT_EQ(m_js->answer("getState").ret, (base::Value { { "state", 4 } }));
    // The clip has to run to its end here; playComplete is the third event, after buff and
    // openSuccess, hence index 2.
    ASSERT_TRUE(m_page->waitFor(m_events, 3));
    EXPECT_EQ(m_page->repliesFor(m_events)[2].ret, (base::Value { { "eventType", "playComplete" } }));

    int64_t close = m_js->call("close");
    ASSERT_TRUE(m_page->waitFor(close));
    EXPECT_EQ(returns(close), (std::vector<base::Value> { { { "status", true } } }));
    EXPECT_FALSE(m_player->backgroundView());
}

TEST_F(XLPlayerTest, RectanglesFullScreenAndReset)
{
    double width = ui::Screen::main().bounds().size.width;
    // No h is given, and the default comes from the screen, not from the w of 200: a screen 375
    // wide makes it 281.25, not 150.
    openClip({ { "rect", { { "x", 10 }, { "y", 20 }, { "w", 200 } } } });
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(10, 20, 200, width * 3 / 4))
        << "the height is three quarters of the screen width";

    // A second open keeps the views where they are and stores its rectangle for cancleFull.
    int64_t again = m_js->call("open",
        { { "rect", { { "x", 1 }, { "y", 2 }, { "w", 30 }, { "h", 40 } } },
            { "path", "file://" + sandboxClip() } });
    ASSERT_TRUE(m_page->waitFor(again));
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(10, 20, 200, width * 3 / 4));

    EXPECT_EQ(m_js->answer("full").ret, (base::Value { { "status", true } }));
    ui::Rect screen = ui::Screen::main().bounds();
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(0, 0, screen.size.width, screen.size.height));
    EXPECT_EQ(m_player->imageView()->frame(), rect(0, 0, screen.size.width, screen.size.height));
    EXPECT_EQ(m_js->answer("cancleFull").ret, (base::Value { { "status", true } }));
    // Leaving full screen goes to the second open's rectangle, although that open did not move the
    // views there.
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(1, 2, 30, 40));
    // A partial rectangle changes just the keys it has: 1, 2, 30, 40 with a w of 50 becomes 1, 2,
    // 50, 40. The call gives no reply.
    EXPECT_TRUE(m_js->quiet("resetView", { { "rect", { { "w", 50 } } } }).empty());
    EXPECT_EQ(m_player->backgroundView()->frame(), rect(1, 2, 50, 40));
    EXPECT_EQ(m_player->videoView()->frame(), rect(0, 0, 50, 40));
}

TEST_F(XLPlayerTest, AFailedEngineAnswersFalseAndTheOpenNever)
{
    // Two ways to fail: a file that is missing, and one that exists but lies outside the widget's
    // areas.
    for (const std::string& path : { std::string("fs://missing.avi"), "file://" + clipFile() }) {
        int64_t open = m_js->call("open", { { "path", path } });
        ASSERT_TRUE(xqtest::waitFor([&] {
            return m_player->engine() && m_player->engine()->state() == XLMediaEngine::Failed;
        })) << path;
        EXPECT_EQ(m_js->answer("pause").ret, (base::Value { { "status", false } })) << path;
        EXPECT_TRUE(m_page->repliesFor(open).empty()) << path;
    }
}

TEST_F(XLPlayerTest, DisposeClosesTheEngineAndTakesTheViewsAway)
{
    auto page = ui::View::create(rect(0, 0, 375, 667));
    openClip();
    // The test puts the view into a parent of its own, so that the empty list at the end shows
    // dispose took it out of its superview.
    page->addSubview(m_player->backgroundView());
    m_player->dispose();
    EXPECT_FALSE(m_player->engine());
    EXPECT_TRUE(page->subviews().empty());
}

} // namespace
