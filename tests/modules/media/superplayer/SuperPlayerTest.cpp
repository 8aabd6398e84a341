// The player-kit video module on real GStreamer playback of a generated clip, from the sandbox
// and from a loopback HTTP server: placement and the control bar's switches, the state table,
// seeking, thumbnails, player and error events, full screen, the progress timer on the manual
// clock, the floating window, the element hooks and dispose.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/superplayer/SuperPlayerControlView.h"
#include "modules/media/superplayer/SuperPlayerFloatWindow.h"
#include "modules/media/superplayer/SuperPlayerView.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/modules/media/superplayer/SuperPlayerFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ManualClock.h"

#include <cmath>

namespace {

using superplayertest::Reply;

ui::Rect rect(double x, double y, double w, double h)
{
    return ui::Rect { { x, y }, { w, h } };
}

class SuperPlayerTest : public superplayertest::SuperPlayerFixture {
protected:
    SuperPlayerTest()
    {
        std::string folder = XQPathResolver::filePathInXQFS(superplayertest::widgetId);
        base::FileUtils::createDirectory(folder);
        base::FileUtils::copy(clipFile(), folder + "/clip.avi");
    }
    // Needs a player view, so call it only between initPlayer and closePlayer or dispose. The
    // result is null if the control view is of another class.
    std::shared_ptr<SuperPlayerDefaultControlView> bar() const
    {
        return std::dynamic_pointer_cast<SuperPlayerDefaultControlView>(
            m_module->playerView()->controlView());
    }
    // The whole answer and not just the name in it. A missing result becomes a null value, which
    // fails a comparison without throwing.
    base::Value state() { return m_js->answer("getPlayerState").ret.value_or(base::Value()); }
    // Places and creates the player, listens and plays the sandbox clip until it started.
    int64_t playClip(base::Value config = base::Value::object())
    {
        // Replaces any "rect" the caller passes; callers use the parameter for switches only.
        config["rect"] = { { "x", 0 }, { "y", 0 }, { "w", 320 }, { "h", 180 } };
        m_js->quiet("configPlayerView", std::move(config));
        m_js->quiet("initPlayer");
        // The listener is added before playback begins, so the start event cannot be missed. The
        // returned id is what tests later read the events with.
        int64_t events = m_js->call("addPlayerListener");
        m_js->quiet("playWithUrl", { { "title", "clip" }, { "videoURL", "fs://clip.avi" } });
        EXPECT_TRUE(waitForEvent(events, "didStart"));
        return events;
    }
};

TEST_F(SuperPlayerTest, BeforeInitPlayerTheGettersAnswerEmptyValues)
{
    // Without a player the state reads as failed, not as stopped.
    EXPECT_EQ(state(), (base::Value { { "state", "failed" } }));
    EXPECT_EQ(m_js->answer("getPlayDuration").ret, (base::Value { { "playDuration", 0.0 } }));
    EXPECT_EQ(m_js->answer("getCurrentTime").ret, (base::Value { { "currentTime", 0.0 } }));
    EXPECT_EQ(m_js->answer("getKeyFrameDescList").ret,
        (base::Value { { "keyFrameDescList", base::Value::array() } }));
    Reply thumbnail = m_js->answer("getThumbnail");
    EXPECT_EQ(thumbnail.ret, (base::Value { { "status", false }, { "msg", "save fail" } }));
    // The callback is kept even for a failed thumbnail, so a page may get further answers on it.
    EXPECT_FALSE(thumbnail.final);
    // These calls answer nothing without a player. That includes getPlayerIsFullScreen, although
    // it is a getter like those above.
    for (const char* name : { "getPlayerIsFullScreen", "setPlayerFullScreen", "playWithUrl", "pausePlayer",
             "resumePlayer", "seekToTime", "closePlayer", "playFenestrule" })
        EXPECT_TRUE(m_js->quiet(name).empty()) << name;
    // None of the calls above may create the player as a side effect; only initPlayer does.
    EXPECT_FALSE(m_module->playerView());
}

TEST_F(SuperPlayerTest, ConfigPlayerViewAndInitPlayerApplyTheSwitches)
{
    // Switches may be booleans or text: "1" counts as on. Those left out, such as the one for the
    // "more" button, stay off, which the checks on the bar below confirm.
    m_js->quiet("configPlayerView",
        { { "rect", { { "x", 10 }, { "y", 20 }, { "w", 200 }, { "h", 150 } } }, { "isShowSnapshot", true },
            { "isShowPipBtn", "1" } });
    // The render view is the container that configPlayerView makes and places; the player is put
    // inside it later by initPlayer.
    auto render = m_module->playerRender();
    ASSERT_TRUE(render);
    EXPECT_EQ(render->frame(), rect(10, 20, 200, 150));
    EXPECT_EQ(render->backgroundColor(), ui::Color::black());
    m_js->quiet("initPlayer");
    auto player = m_module->playerView();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->superview(), render);
    // The player's frame is in the render view's coordinates, so its origin is 0,0 although the
    // container sits at 10,20.
    EXPECT_EQ(player->frame(), rect(0, 0, 200, 150));
    EXPECT_TRUE(player->disableGesture());
    EXPECT_TRUE(bar()->disableDanmakuBtn());
    EXPECT_FALSE(bar()->disableCaptureBtn());
    EXPECT_TRUE(bar()->disableMoreBtn());
    EXPECT_FALSE(bar()->disablePipBtn());
    EXPECT_EQ(bar()->topBar()->frame().origin.y, 0) << "the top bar shows by default";

    // A second initPlayer keeps the player view; resizing the render view resizes it.
    m_js->quiet("initPlayer");
    EXPECT_EQ(m_module->playerView(), player);
    m_js->quiet("resizePlayerView", { { "rect", { { "x", 5 }, { "y", 6 }, { "w", 100 }, { "h", 80 } } } });
    EXPECT_EQ(render->frame(), rect(5, 6, 100, 80));
    EXPECT_EQ(player->frame(), rect(0, 0, 100, 80));
    m_js->quiet("resizePlayerView");
    EXPECT_EQ(render->frame(), rect(5, 6, 100, 80)) << "no rect keeps the frame";
    m_js->quiet("hidePlayerView");
    EXPECT_TRUE(render->isHidden());
    m_js->quiet("showPlayerView");
    EXPECT_FALSE(render->isHidden());

    m_js->quiet("closePlayer");
    EXPECT_FALSE(m_module->playerView());
    // The test still holds the closed player, so it can check that the view was detached. Holding
    // it also makes the comparison after the next initPlayer meaningful, as the old object is
    // still alive.
    EXPECT_FALSE(player->superview());
    EXPECT_EQ(m_module->playerRender(), render) << "the render view is kept";
    m_js->quiet("initPlayer");
    EXPECT_NE(m_module->playerView(), player);
    EXPECT_EQ(m_module->playerView()->superview(), render);
}

TEST_F(SuperPlayerTest, AnElementWithoutConfigurationHasEverySwitchOff)
{
    // The other way to get the render view: as an element in a page, with no configPlayerView
    // call. It starts with a clear background where the configured one is black.
    auto view = m_module->loadViewWithAttribute(base::Value { { "id", "player" } });
    ASSERT_TRUE(view);
    EXPECT_EQ(view, m_module->playerRender());
    EXPECT_EQ(view->backgroundColor(), ui::Color::clear());
    view->setFrame(rect(7, 8, 10, 10));
    // Only the size comes from the hosting element; the origin 7,8 set above has to survive.
    m_module->onResize(ui::Size { 300, 200 });
    EXPECT_EQ(view->frame(), rect(7, 8, 300, 200));
    // The method table's form of the hook, as a hosting component calls it.
    XQRuntime::invokeNoReturnMethod(
        *m_module, "onResize:", base::Value { { "width", 240 }, { "height", 135 } });
    EXPECT_EQ(view->frame(), rect(7, 8, 240, 135));
    // The hooks are found by selector name at run time, so the method table must know them and the
    // element type below must map to this class.
    EXPECT_TRUE(m_module->xq_respondsSelector("addEvent:"));
    auto registered = QNTComponentRegistry::shared().infoForType("mo-videzorezerur");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->className(), "VLSuperPlayer");

    m_js->quiet("initPlayer");
    EXPECT_TRUE(bar()->disableCaptureBtn());
    EXPECT_TRUE(bar()->disableMoreBtn());
    EXPECT_TRUE(bar()->disablePipBtn());
    // With configPlayerView the bar shows unless it is switched off, but an element that was never
    // configured starts with it hidden.
    EXPECT_EQ(bar()->topBar()->frame().origin.y, -10000) << "the top bar is moved out of sight";
    m_module->onResize(ui::Size { 320, 180 });
    EXPECT_EQ(m_module->playerView()->frame(), rect(0, 0, 320, 180)) << "the player follows the element";
}

TEST_F(SuperPlayerTest, PlaysTheClipWithStatesSeeksAndThumbnails)
{
    // Turning the top bar off here also decides a check at the end of this test, where the repeat
    // screen's back button must be hidden.
    int64_t events = playClip({ { "isShowWindowLayoutTop", false } });
    auto player = m_module->playerView();
    EXPECT_EQ(bar()->title(), "clip");
    EXPECT_EQ(state(), (base::Value { { "state", "playing" } }));
    EXPECT_NEAR(m_js->answer("getPlayDuration").ret->value("playDuration", 0.0), 3.0, 0.1);
    EXPECT_TRUE(m_js->answer("getCurrentTime").ret->contains("currentTime"));

    // Paused so that the 3 s clip does not run to its end while the seeks are tried.
    m_js->quiet("pausePlayer");
    EXPECT_EQ(state(), (base::Value { { "state", "pause" } }));
    // Whole seconds, kept inside the 3 s item.
    const std::vector<std::pair<base::Value, int64_t>> seeks {
        { { { "toTime", 1.9 } }, 1 },
        { { { "toTime", "2.7" } }, 2 },
        { { { "toTime", 300 } }, 2 },
        { { { "toTime", -5 } }, 0 },
        { base::Value::object(), 1 },
    };
    // Fractions are cut, so 1.9 seeks to 1 and the text "2.7" to 2. A target of 300 is held at 2,
    // the last whole second before the end, -5 is held at 0, and a missing time means 1.
    for (const auto& [param, second] : seeks) {
        m_js->quiet("seekToTime", param);
        EXPECT_EQ(player->lastSeekTime(), second) << param.dump();
    }
    // The last case above already left the seek time at 1, so it is moved to 0 first. Otherwise
    // the check would pass even if setStartTime did nothing.
    m_js->quiet("seekToTime", { { "toTime", 0 } });
    m_js->quiet("setStartTime");
    EXPECT_EQ(player->lastSeekTime(), 1) << "setStartTime without parameters seeks to second 1";

    // A thumbnail of the frame at a time, as a PNG under Documents/VIDezorEzerur.
    Reply thumbnail = m_js->answer("getThumbnail", { { "time", 1.5 } });
    EXPECT_FALSE(thumbnail.final);
    ASSERT_TRUE(thumbnail.ret && thumbnail.ret->value("status", false)) << thumbnail.ret->dump();
    std::string path = thumbnail.ret->value("thumbnail", "");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(path.rfind(VLSuperPlayer::thumbnailPath() + "/", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    auto image = ui::Image::fromFile(path);
    ASSERT_TRUE(image);
    // The picture has the clip's own size, 160 x 120, and not that of the 320 x 180 view it plays
    // in.
    EXPECT_EQ(image->pixelWidth(), 160);
    EXPECT_EQ(image->pixelHeight(), 120);

    m_js->quiet("resumePlayer");
    EXPECT_EQ(state(), (base::Value { { "state", "playing" } }));
    ASSERT_TRUE(waitForEvent(events, "didEnd"));
    EXPECT_EQ(state(), (base::Value { { "state", "stopped" } }));
    EXPECT_TRUE(player->repeatBackButton()->isHidden()) << "hidden with the top bar";
    // Only these two events: pausing, seeking, taking a thumbnail and resuming must not reach the
    // listener.
    EXPECT_EQ(listened(events),
        (std::vector<base::Value> { { { "eventType", "didStart" } }, { { "eventType", "didEnd" } } }));

    // Resetting leaves the state at stopped but drops the item, which is why the thumbnail that
    // worked before now fails.
    m_js->quiet("resetPlayer");
    EXPECT_EQ(state(), (base::Value { { "state", "stopped" } }));
    EXPECT_EQ(m_js->answer("getThumbnail").ret, (base::Value { { "status", false }, { "msg", "save fail" } }))
        << "no item, no thumbnail";
}

TEST_F(SuperPlayerTest, FailuresArriveAsErrorEvents)
{
    // Nothing is served on it, so any address on this server is a missing file.
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    m_js->quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 120 } } } });
    m_js->quiet("initPlayer");
    int64_t events = m_js->call("addPlayerListener");
    struct Case {
        const char* method;
        base::Value param;
        int code;
    };
    // The codes tell two kinds of bad address apart: one that resolves but cannot be loaded, and
    // one for which no address is left to open.
    const std::vector<Case> cases {
        { "playWithUrl", { { "videoURL", "fs://missing.avi" } }, SuperPlayerView::ErrorLoadFailed },
        // A remote play failure is answered too.
        { "playWithUrl", { { "videoURL", server.url("/missing.avi") } }, SuperPlayerView::ErrorLoadFailed },
        // Outside the sandbox: the confined resolver gives no path, so nothing is opened.
        { "playWithUrl", { { "videoURL", "file:///etc/hosts" } }, SuperPlayerView::ErrorNoAddress },
        { "playWithUrl", { { "videoURL", "fs://../../../../etc/hosts" } }, SuperPlayerView::ErrorNoAddress },
        { "playWithTCloud", { { "appId", 1 }, { "fileId", "f" } }, SuperPlayerView::ErrorCloudUnavailable },
    };
    size_t count = 0;
    for (const Case& test : cases) {
        m_js->quiet(test.method, test.param);
        // One event per failing call, all on the same listener. The running count makes each case
        // wait for its own answer, which is then read at count - 1.
        ASSERT_TRUE(m_page->waitFor(events, ++count)) << test.param.dump();
        Reply reply = m_page->repliesFor(events)[count - 1];
        EXPECT_EQ(reply.ret, (base::Value { { "eventType", "error" } }));
        ASSERT_TRUE(reply.err) << test.param.dump();
        EXPECT_EQ(reply.err->value("code", 0), test.code) << test.param.dump();
        // Only the presence of a reason is checked, not its wording.
        EXPECT_FALSE(reply.err->value("why", "").empty()) << test.param.dump();
        // An error does not end the listener, so the next case can report on the same callback.
        EXPECT_FALSE(reply.final);
        EXPECT_EQ(state(), (base::Value { { "state", "failed" } }));
    }
    // The remote case asked the server exactly once, so a failed load is not tried again.
    EXPECT_EQ(server.requestCount("/missing.avi"), 1u);
}

TEST_F(SuperPlayerTest, PlaysRemoteAddressesAndTitledLists)
{
    xqtest::HttpTestServer server;
    auto bytes = base::FileUtils::readBytes(clipFile());
    ASSERT_TRUE(bytes);
    // Range requests are supported so that the player can fetch parts of the file as it needs
    // them.
    server.serveWithRanges("/clip.avi", std::string(bytes.value().begin(), bytes.value().end()));
    m_js->quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 120 } } } });
    m_js->quiet("initPlayer");
    int64_t events = m_js->call("addPlayerListener");
    auto player = m_module->playerView();

    // A list plays its entry at "defaultPlayIndex" and ignores "videoURL"; entry addresses are
    // used as they are.
    m_js->quiet("playWithUrl",
        { { "videoURL", "fs://clip.avi" },
            { "multiVideoURLs",
                { { { "title", "SD" }, { "url", server.url("/other.avi") } },
                    { { "url", server.url("/clip.avi") } } } },
            { "defaultPlayIndex", 1 } });
    // Index 1 counts from 0 and picks the second entry, which has no title; a title is therefore
    // optional.
    EXPECT_EQ(player->playingURL(), server.url("/clip.avi"));
    ASSERT_TRUE(waitForEvent(events, "didStart"));
    EXPECT_NEAR(player->playDuration(), 3.0, 0.1);
    // The entry that was not chosen is not even requested.
    EXPECT_EQ(server.requestCount("/other.avi"), 0u);

    // An empty list counts as no list: "videoURL" is used again and, unlike a list entry, is
    // resolved to a path in the widget's folder.
    m_js->quiet(
        "playWithUrl", { { "videoURL", "fs://clip.avi" }, { "multiVideoURLs", base::Value::array() } });
    EXPECT_EQ(player->playingURL(), XQPathResolver::filePathInXQFS(superplayertest::widgetId) + "/clip.avi");
    m_js->quiet("playWithUrl", { { "videoURL", "rtmp://127.0.0.1/live/a" } });
    EXPECT_EQ(player->playingURL(), "rtmp://127.0.0.1/live/a") << "other schemes pass unchanged";
}

TEST_F(SuperPlayerTest, FullScreenTogglesWithTheTopBar)
{
    // Full screen moves the player into the key window, so one has to exist first.
    auto window = ui::Window::create(rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    m_js->quiet("configPlayerView",
        { { "rect", { { "w", 160 }, { "h", 90 } } }, { "isShowWindowLayoutTop", false } });
    m_js->quiet("initPlayer");
    int64_t events = m_js->call("addPlayerListener");
    auto player = m_module->playerView();
    auto render = m_module->playerRender();

    // The same call without parameters enters full screen and, the second time, leaves it.
    m_js->quiet("setPlayerFullScreen");
    EXPECT_EQ(m_js->answer("getPlayerIsFullScreen").ret, (base::Value { { "isFullScreen", true } }));
    EXPECT_EQ(player->superview(), window);
    EXPECT_EQ(player->frame().size, ui::Screen::main().bounds().size);
    // The bar is switched off in the configuration, but full screen overrides that until the
    // player returns.
    EXPECT_EQ(bar()->topBar()->frame().origin.y, 0) << "full screen shows the top bar";

    m_js->quiet("setPlayerFullScreen");
    EXPECT_EQ(m_js->answer("getPlayerIsFullScreen").ret, (base::Value { { "isFullScreen", false } }));
    // Back in its container the player takes the container's size again, not the one it had in the
    // window.
    EXPECT_EQ(player->superview(), render);
    EXPECT_EQ(player->frame(), rect(0, 0, 160, 90));
    EXPECT_EQ(bar()->topBar()->frame().origin.y, -10000) << "half screen hides it again";
    // One event for each of the two toggles, with nothing in it to tell entering from leaving; a
    // page has to ask getPlayerIsFullScreen.
    EXPECT_EQ(listened(events),
        (std::vector<base::Value>(2, base::Value { { "eventType", "fullScreenChanged" } })));

    // The bar's back button is the page's "back".
    bar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(listened(events).back(), (base::Value { { "eventType", "back" } }));
    // Done here so that the player is gone before the window is hidden. The fixture's destructor
    // disposes the module again, so a second dispose has to be harmless.
    m_module->dispose();
    window->setHidden(true);
}

TEST_F(SuperPlayerTest, MarksLoopCoverAndWatermark)
{
    m_js->quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 120 } } } });
    m_js->quiet("initPlayer");
    auto player = m_module->playerView();
    m_js->quiet("setKeyFrameDescList",
        { { "frameDescList",
            { { { "where", 0.5 }, { "time", 2.5 }, { "text", "goal" } }, base::Value::object() } } });
    // The second mark was given as an empty object and comes back filled in: place 1.0, time 1.0
    // and an empty text.
    EXPECT_EQ(m_js->answer("getKeyFrameDescList").ret,
        (base::Value { { "keyFrameDescList",
            { { { "where", 0.5 }, { "time", 2.5 }, { "text", "goal" } },
                { { "where", 1.0 }, { "time", 1.0 }, { "text", "" } } } } }));
    // Calling without a list clears the marks and is not ignored.
    m_js->quiet("setKeyFrameDescList");
    EXPECT_TRUE(player->keyFrameDescList().empty());

    // Without a parameter this switches looping on, while isShowDynamicWater below, called the
    // same way, switches the mark off.
    m_js->quiet("setLoop");
    EXPECT_TRUE(player->loop());
    m_js->quiet("setLoop", { { "loop", false } });
    EXPECT_FALSE(player->loop());

    // An unusual size, 4 x 3, so the width check shows that this very file was loaded.
    auto cover = ui::Image::create(4, 3);
    std::string coverPath = XQPathResolver::filePathInXQFS(superplayertest::widgetId) + "/cover.png";
    ASSERT_TRUE(cover->writePNG(coverPath));
    m_js->quiet("setCoverImage", { { "coverImage", "fs://cover.png" } });
    ASSERT_TRUE(player->coverImageView()->image());
    EXPECT_EQ(player->coverImageView()->image()->pixelWidth(), 4);
    m_js->quiet("setCoverImage", { { "coverImage", "fs://none.png" } });
    EXPECT_FALSE(player->coverImageView()->image()) << "an unreadable file clears the cover";

    m_js->quiet("playWithUrl",
        { { "videoURL", "fs://clip.avi" },
            { "dynamicWaterConfig", { { "tipText", "mark" }, { "tipTextColor", "#FF0000" } } } });
    // The watermark's text arrives with the play call, but the mark stays hidden until
    // isShowDynamicWater shows it.
    EXPECT_EQ(player->watermarkView()->text(), "mark");
    EXPECT_TRUE(player->watermarkView()->isHidden());
    m_js->quiet("isShowDynamicWater", { { "isShow", true } });
    EXPECT_FALSE(player->watermarkView()->isHidden());
    m_js->quiet("isShowDynamicWater");
    EXPECT_TRUE(player->watermarkView()->isHidden());
}

TEST_F(SuperPlayerTest, CachedVideosListThePlayCacheFolder)
{
    // The folder may remain from an earlier test. Removing it also checks that a missing folder
    // gives an empty list and not an error.
    base::FileUtils::removeRecursively(VLSuperPlayer::playCachePath());
    EXPECT_EQ(
        m_js->answer("getCachedVideos").ret, (base::Value { { "cachedVideos", base::Value::array() } }));
    playClip();
    ASSERT_TRUE(base::FileUtils::isDirectory(VLSuperPlayer::playCachePath())) << "the player keeps it";
    ASSERT_TRUE(
        base::FileUtils::writeAtomically(VLSuperPlayer::playCachePath() + "/a.ts", std::string_view("x")));
    // The list holds full paths. It contains the hand-written file alone, so playing a clip from
    // the sandbox put nothing in the cache.
    EXPECT_EQ(m_js->answer("getCachedVideos").ret,
        (base::Value { { "cachedVideos", { VLSuperPlayer::playCachePath() + "/a.ts" } } }));
}

TEST_F(SuperPlayerTest, TheProgressTimerRunsWhilePlayingAndDisposeStopsIt)
{
    playClip();
    auto player = m_module->playerView();
    auto render = m_module->playerRender();
    // Takes the place of the page's view, so that the end of the test can see dispose remove the
    // render view from its parent.
    auto page = ui::View::create(rect(0, 0, 375, 667));
    page->addSubview(render);
    m_js->quiet("pausePlayer");
    EXPECT_FALSE(player->hasProgressTimer());
    m_js->quiet("seekToTime", { { "toTime", 2 } });
    // A seek completes some time after the call, so the test waits for the player to report second
    // 2. Rounding down accepts a position slightly past it.
    ASSERT_TRUE(xqtest::waitFor([&] { return std::floor(player->currentTime()) == 2; }));

    // Created before the resume, so that the progress timer started there runs on it and fires
    // only when the test advances the time.
    xqtest::ManualClock clock;
    m_js->quiet("resumePlayer");
    EXPECT_TRUE(player->hasProgressTimer());
    // Emptied so that the text found below can only have been written by the timer.
    bar()->timeLabel()->setText("");
    clock.advance(0.5);
    // The label's first five characters are the current position; what follows them is not
    // checked.
    EXPECT_EQ(bar()->timeLabel()->text().substr(0, 5), "00:02") << "the timer brought the time up to date";

    // Dispose has to stop the timer and the playback and detach both views. The local handles keep
    // the objects alive, so their state can be read afterwards.
    m_module->dispose();
    EXPECT_FALSE(player->hasProgressTimer());
    EXPECT_EQ(player->state(), SuperPlayerView::Stopped);
    EXPECT_FALSE(player->superview());
    EXPECT_FALSE(m_module->playerView());
    EXPECT_TRUE(page->subviews().empty());
}

TEST_F(SuperPlayerTest, TheFloatingWindowShowsThePlayerAndReportsItsButtons)
{
    auto window = ui::Window::create(rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    // A single instance shared by all tests, so what one test leaves in it would be seen by the
    // next.
    auto& floating = SuperPlayerFloatWindow::sharedInstance();
    m_js->quiet("configPlayerView", { { "rect", { { "w", 160 }, { "h", 90 } } } });
    m_js->quiet("initPlayer");
    int64_t events = m_js->call("addFenestruleListener");
    m_js->quiet("playFenestrule");
    // The player view itself moves into the floating window and is resized to fill it; no second
    // player is made.
    EXPECT_EQ(floating.superPlayer(), m_module->playerView());
    EXPECT_EQ(m_module->playerView()->superview(), floating.rootView());
    EXPECT_EQ(m_module->playerView()->frame().size, floating.rootView()->bounds().size);
    EXPECT_EQ(floating.rootView()->superview(), window);
    EXPECT_TRUE(floating.isShowing());

    floating.backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    floating.closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The button events reach the page through the main run loop, so it is drained before they are
    // read.
    base::RunLoop::main().drain();
    // The back button is reported as "click" and the close button as "close".
    EXPECT_EQ(listened(events),
        (std::vector<base::Value> { { { "eventType", "click" } }, { { "eventType", "close" } } }));

    // Going back to the page only hides the floating window, and backFenestrulePlay shows it
    // again. Closing goes further and takes its root view out of the window.
    m_js->quiet("backFramePlay");
    EXPECT_FALSE(floating.isShowing());
    m_js->quiet("backFenestrulePlay");
    EXPECT_TRUE(floating.isShowing());
    m_js->quiet("closeFenestrulePlay");
    EXPECT_FALSE(floating.rootView()->superview());

    // A gone page takes its player out of the floating window.
    m_js->quiet("playFenestrule");
    // The floating window outlives the module, so dispose has to clear its player and its
    // handlers. Otherwise a later tap would call into a page that is gone.
    m_module->dispose();
    EXPECT_FALSE(floating.superPlayer());
    EXPECT_FALSE(floating.rootView()->superview());
    floating.backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // Drained again so that an event queued by the tap would have arrived before the count is
    // checked.
    base::RunLoop::main().drain();
    EXPECT_EQ(listened(events).size(), 2u) << "no handler of the gone page is left";
    window->setHidden(true);
}

} // namespace
