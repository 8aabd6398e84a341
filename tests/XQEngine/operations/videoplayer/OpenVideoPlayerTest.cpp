// kiv.openVideo in the engine the program starts: a widget's page opens a movie full screen, the
// user taps the player's drawn controls or presses the device's back key through the program's
// input, and the page hears one answer once the player has gone. A movie that is not there shows
// the player's failed state, answered at once, and closes the same way.

#include "XQEngine/operations/XQVideoPlayerController.h"
#include "apps/xqshell/ShellBundle.h"
#include "apps/xqshell/ShellContext.h"
#include "apps/xqshell/ShellStart.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/host/DeviceKeys.h"
#include "platform/host/PointerTouches.h"
#include "platform/host/ScreenCapture.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/platform/media/MediaClips.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebViewScripts.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The page calls kiv.openVideo when asked and keeps every answer.
constexpr const char* openVideoPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><p>movies</p>
<script>
var answers = [];
// As a widget does once its page is up: the launch screen goes.
window.kivready = function () { kiv.removeLaunchView(); };
function openMovie(url) {
    kiv.openVideo({ url: url }, function (ret, err) { answers.push({ ret: ret, err: err }); });
}
</script></body></html>
)";

// One engine for the suite, started as the program starts it, on a headless screen.
class OpenVideoPlayerTest : public testing::Test {
protected:
    // Runs once before the first test. The order matters: the page and the movie must lie in the
    // widget folder before the bundle is prepared from it, and the main bundle path is set before
    // the engine starts. An assertion that fails here ends the function early, so later steps such
    // as startEngine are not reached.
    static void SetUpTestSuite()
    {
        // Set before the engine starts, so the movie's sound goes to GStreamer's fakesink, which
        // discards it. The last argument replaces a value already in the environment.
        setenv("XQ_AUDIO_SINK", "fakesink", 1);
        folder = new xqtest::TemporaryDirectory();
        std::string widget = folder->file("app");
        ASSERT_TRUE(xqtest::writeFiles(widget,
            { { "config.xml", xqtest::widgetConfigXML("A6000000000001", "movies", "<access origin=\"*\"/>") },
                { "index.html", openVideoPage } }));
        ASSERT_TRUE(mediatest::makeTestClip(widget + "/movie.avi", 10));
        auto prepared = ShellBundle::prepare(widget, EngineResources::builtIn());
        ASSERT_TRUE(prepared) << prepared.error();
        // Takes the bundle out of the result, which ends with this function. The static pointer
        // keeps it for TearDownTestSuite, which removes it.
        bundle = (*prepared).release();
        base::Bundle::setMainBundlePath(bundle->path());
        ShellContext context;
        context.options.app = widget;
        context.options.headless = true;
        context.bundlePath = bundle->path();
        context.widgetPath = bundle->widgetPath();
        context.sandboxPath = folder->file("sandbox");
        ASSERT_TRUE(startEngine(context));
    }

    // The bundle and the sandbox leave nothing behind.
    static void TearDownTestSuite()
    {
        // The pointer is still null when the set-up stopped before the bundle was made. The folder
        // goes last, since the widget and the sandbox lie inside it.
        if (bundle)
            bundle->remove();
        delete folder;
        folder = nullptr;
    }

    // Brings the shared engine to the same starting point for each test: the page is loaded, its
    // script and the kiv object are there, the launch screen is gone and no answers are kept.
    void SetUp() override
    {
        // GoogleTest calls TearDown after a skip as well, so TearDown has to cope with a page that
        // was not set.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(xqtest::waitFor([&] { return !host::ScreenCapture::visibleWebViews().empty(); }));
        // Taken while the page is still on the screen. Once the player covers it, this list would
        // no longer hold it.
        pageView = host::ScreenCapture::visibleWebViews().back();
        ASSERT_TRUE(xqtest::waitForLoad(*page()));
        // The expression gives false while kiv is missing, "undefined" while the page's script has
        // not run, and "function" when both are ready. Just the last one ends the wait.
        ASSERT_TRUE(xqtest::waitFor([&] {
            return xqtest::evaluate(*page(), "typeof kiv === 'object' && typeof openMovie") == "function";
        }));
        ASSERT_TRUE(xqtest::waitFor([] { return onlyTheMainWindowShows(); }));
        // The page lives on from test to test. Without this, answers of an earlier test would
        // count in the checks that expect exactly one.
        xqtest::evaluate(*page(), "answers = []");
    }

    // The start page (held here: the full-screen player takes it off the screen).
    static const std::shared_ptr<web::WebView>& page() { return pageView; }

    // The launch screen has gone: one window shows.
    static bool onlyTheMainWindowShows()
    {
        // Adds one for a window that is not hidden and nothing for a hidden one. A count of zero,
        // before a window shows, is refused just as two are.
        int shown = 0;
        for (const auto& window : ui::Application::shared().windows())
            shown += !window->isHidden();
        return shown == 1;
    }

    // The player the screen shows now, if any.
    static std::shared_ptr<XQVideoPlayerController> shownPlayer()
    {
        // Looks at what the root controller of a visible window presents directly. A window that
        // presents nothing, or presents another kind of controller, gives a null cast and the
        // search goes on.
        for (const auto& window : ui::Application::shared().windows()) {
            auto root = window->rootViewController();
            if (!root || window->isHidden())
                continue;
            if (auto player
                = std::dynamic_pointer_cast<XQVideoPlayerController>(root->presentedViewController()))
                return player;
        }
        return nullptr;
    }

    // Closing is followed by a wait because the player leaves the screen later than the call. The
    // outcome of the wait is not asserted here.
    void TearDown() override
    {
        // A test that failed half-way leaves no player for the next one.
        if (auto player = shownPlayer())
            player->close();
        waitUntilGone();
    }

    // The answers as JSON text, which reads "[]" until the first callback. The tests wait for the
    // text to differ from that.
    static base::Value answers() { return xqtest::evaluate(*page(), "JSON.stringify(answers)"); }
    static base::Value parsedAnswers()
    {
        base::Value text = answers();
        return text.is_string() ? base::parseJSON(text.get<std::string>()) : base::Value();
    }

    // A tap at the middle of a drawn control, through the mouse of the program's window.
    static void tap(const ui::View& control)
    {
        // Turns the control's own bounds into the coordinates the mouse uses. A control of 40 by
        // 20 placed at (100, 200) is tapped at (120, 210).
        ui::Rect frame = control.convertRectToView(control.bounds(), nullptr);
        ui::Point middle { frame.midX(), frame.midY() };
        host::PointerTouches mouse;
        mouse.press(middle);
        mouse.release(middle);
    }

    // True as soon as no visible window presents a player, false when the wait runs out, so
    // callers assert it before they look at the answers.
    static bool waitUntilGone()
    {
        return xqtest::waitFor([] { return shownPlayer() == nullptr; });
    }

    static inline xqtest::TemporaryDirectory* folder = nullptr;
    static inline ShellBundle* bundle = nullptr;
    static inline std::shared_ptr<web::WebView> pageView;
};

TEST_F(OpenVideoPlayerTest, TheDrawnControlsPlayPauseAndCloseThePlayer)
{
    xqtest::evaluate(*page(), "openMovie('widget://movie.avi')");
    ASSERT_TRUE(xqtest::waitFor([] { return shownPlayer() != nullptr; }));
    // This reference keeps the controller alive after it has closed, which the checks at the end
    // of the test need.
    auto player = shownPlayer();
    ASSERT_TRUE(xqtest::waitFor([&] { return player->player().isPlaying(); }))
        << int(player->player().state()) << " failed " << player->hasFailed() << " uri " << player->uri();
    // Playing can begin before the first picture has arrived. The wait also guards the next line,
    // which reads the image through its pointer.
    ASSERT_TRUE(xqtest::waitFor([&] { return player->videoView()->image() != nullptr; }));
    EXPECT_EQ(player->videoView()->image()->pixelWidth(), 160);
    EXPECT_TRUE(player->playButton()->isSelected()) << "the pause icon shows while it plays";
    EXPECT_FALSE(player->closeButton()->isHidden());
    // The mark may not exist while nothing has failed, so a null pointer passes as well as a
    // hidden mark.
    EXPECT_FALSE(player->failureMark() && !player->failureMark()->isHidden());
    // The label counts down with a leading minus, such as "-0:07" with seven seconds left. The
    // "--:--" of a movie without a known length does not match, so this waits until the length is
    // known.
    ASSERT_TRUE(xqtest::waitFor([&] {
        return player->remainingLabel()->text().starts_with("-0:")
            || player->remainingLabel()->text() == "-0:10";
    }));
    // Leaves a second of slack below the clip's ten.
    EXPECT_EQ(player->player().duration() > 9, true);
    EXPECT_EQ(answers(), "[]") << "nothing is answered while the player shows";

    std::string screenshot = folder->file("player.png");
    ASSERT_TRUE(host::ScreenCapture::writePNG(screenshot));
    // The picture goes away with the temporary folder. The variable names a place to copy it to
    // for a look after the run.
    if (const char* keep = std::getenv("XQ_KEEP_SCREENSHOT"))
        std::system(("cp '" + screenshot + "' '" + keep + "'").c_str());

    // The same button pauses and resumes. The change of state is waited for after each tap, so the
    // second tap starts from a paused player.
    tap(*player->playButton());
    ASSERT_TRUE(xqtest::waitFor([&] { return !player->player().isPlaying(); }));
    EXPECT_FALSE(player->playButton()->isSelected());
    tap(*player->playButton());
    ASSERT_TRUE(xqtest::waitFor([&] { return player->player().isPlaying(); }));

    tap(*player->closeButton());
    ASSERT_TRUE(waitUntilGone());
    // The answer reaches the page after the player has left, so it needs a wait of its own.
    ASSERT_TRUE(xqtest::waitFor([] { return answers() != "[]"; }));
    base::Value got = parsedAnswers();
    ASSERT_TRUE(got.is_array());
    ASSERT_EQ(got.size(), 1u) << got.dump();
    // A missing "ret" would come back as null and fail here; success is an empty object.
    EXPECT_EQ(got[0].value("ret", base::Value()), base::Value::object());
    // JSON.stringify drops an undefined err and keeps a null one, so both count as no error.
    EXPECT_FALSE(got[0].contains("err") && !got[0]["err"].is_null()) << got.dump();
    EXPECT_EQ(player->player().state(), media::MediaPlayer::State::Idle)
        << "the movie stopped with the player";
    EXPECT_FALSE(player->closeButton()->window()) << "the player's views left the screen";
}

TEST_F(OpenVideoPlayerTest, TheBackKeyClosesThePlayer)
{
    xqtest::evaluate(*page(), "openMovie('widget://movie.avi')");
    ASSERT_TRUE(xqtest::waitFor([] { return shownPlayer() != nullptr; }));
    auto player = shownPlayer();
    ASSERT_TRUE(xqtest::waitFor([&] { return player->player().isPlaying(); }));
    host::DeviceKeys keys;
    // Goes in through the device's keys and not through the player's close(), so it also proves
    // that the key finds the player.
    keys.back();
    ASSERT_TRUE(waitUntilGone());
    ASSERT_TRUE(xqtest::waitFor([] { return answers() != "[]"; }));
    base::Value got = parsedAnswers();
    ASSERT_EQ(got.size(), 1u) << got.dump();
    EXPECT_EQ(got[0].value("ret", base::Value()), base::Value::object());
    // Another movie opens again afterwards: the page's window presents nothing any more.
    xqtest::evaluate(*page(), "openMovie('widget://movie.avi')");
    ASSERT_TRUE(xqtest::waitFor([] { return shownPlayer() != nullptr; }));
    auto again = shownPlayer();
    ASSERT_TRUE(xqtest::waitFor([&] { return again->player().isPlaying(); }));
    tap(*again->closeButton());
    ASSERT_TRUE(waitUntilGone());
    // The answers are not cleared within a test, so the second movie's answer makes two.
    ASSERT_TRUE(xqtest::waitFor([] { return parsedAnswers().size() == 2; }));
}

TEST_F(OpenVideoPlayerTest, AMissingMovieShowsTheFailedPlayerAnsweredOnceAndClosable)
{
    xqtest::evaluate(*page(), "openMovie('widget://missing.mp4')");
    ASSERT_TRUE(xqtest::waitFor([] { return shownPlayer() != nullptr; }));
    auto player = shownPlayer();
    // The player is shown first and learns of the missing file later, hence two waits.
    ASSERT_TRUE(xqtest::waitFor([&] { return player->hasFailed(); }));
    EXPECT_FALSE(player->failureMark()->isHidden());
    EXPECT_FALSE(player->playButton()->isEnabled());
    EXPECT_FALSE(player->slider()->isEnabled());
    EXPECT_EQ(player->remainingLabel()->text(), "--:--");
    // Here the answer comes while the player still shows, unlike a movie that plays, which is
    // answered after closing.
    ASSERT_TRUE(xqtest::waitFor([] { return answers() != "[]"; }));
    base::Value got = parsedAnswers();
    ASSERT_EQ(got.size(), 1u) << got.dump();
    EXPECT_EQ(got[0].value("err", base::Value()), (base::Value { { "msg", "an error occurred" } }));

    std::string screenshot = folder->file("failed.png");
    ASSERT_TRUE(host::ScreenCapture::writePNG(screenshot));
    if (const char* keep = std::getenv("XQ_KEEP_FAILED_SCREENSHOT"))
        std::system(("cp '" + screenshot + "' '" + keep + "'").c_str());

    tap(*player->playButton()); // disabled: nothing happens
    tap(*player->closeButton());
    ASSERT_TRUE(waitUntilGone());
    // The close after the failure answers nothing more.
    base::RunLoop::main().runUntil([] { return false; }, 0.5);
    // The wait above has a condition that is never true, so the loop runs its full half second. A
    // late second answer would arrive in that time and make the count two.
    EXPECT_EQ(parsedAnswers().size(), 1u);
}

TEST_F(OpenVideoPlayerTest, AddressesThatAreNoMovieAreAnsweredWithoutAPlayer)
{
    // The empty address fails as a parameter, and the plain path without a scheme fails as an
    // address. Both calls go out in one script, and the checks below expect the answers in the
    // order of the calls.
    xqtest::evaluate(*page(), "openMovie(''); openMovie('/etc/movie.mp4')");
    ASSERT_TRUE(xqtest::waitFor([] { return parsedAnswers().size() == 2; }));
    base::Value got = parsedAnswers();
    EXPECT_EQ(got[0].value("err", base::Value()), (base::Value { { "msg", "param error" } }));
    EXPECT_EQ(got[1].value("err", base::Value()), (base::Value { { "msg", "url was malformed" } }));
    // Looked at after both answers are in, so a player that either call had put up by then would
    // be found.
    EXPECT_EQ(shownPlayer(), nullptr);
}

} // namespace
