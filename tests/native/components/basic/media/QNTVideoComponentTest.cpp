#include "tests/native/components/basic/media/MediaComponentsFixture.h"
#include "tests/support/ProcessFigures.h"

#include "native/components/basic/QNTImageView.h"
#include "native/components/basic/QNTProgressView.h"
#include "native/components/basic/media/QNTMediaControlView.h"
#include "native/components/basic/media/QNTTimeRanges.h"
#include "native/components/basic/media/QNTVideoFullScreenViewController.h"
#include "native/components/basic/media/QNTVideoInternalViewComponent.h"
#include "native/components/lists/QNTSlider.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "tests/support/HookScope.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

using mediapagetest::kMediaEvents;

namespace {

// A poster: a PNG of one colour.
void writePoster(const std::string& path)
{
    auto image = ui::Image::create(16, 12);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, 0, 0.5, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
    image->writePNG(path);
}

} // namespace

class VideoComponentTest : public mediapagetest::MediaPageTest {
protected:
    // A "video" of 320 x 240 (unless `style` says otherwise) with the attributes (a JS object
    // text), its events recorded.
    void loadVideo(const std::string& attributes, const std::string& style = "width: 320px; height: 240px")
    {
        loadBody("var v = watch(document.createElement('video', Object.assign({ id: 'v', style: '" + style
            + "' }, " + attributes + ")), " + kMediaEvents + ");\nels.v = v;\nbody.appendChild(v);");
    }
    std::shared_ptr<QNTVideoView> videoView() { return video("v")->videoPlayerView(); }
    std::shared_ptr<QNTMediaControlView> bar() { return videoView()->controlView(); }
    void tapAt(const ui::Point& point)
    {
        m_window->layoutIfNeeded();
        ui::TouchScript(m_window).tap(point).wait(0.05);
        frame();
    }
};

TEST_F(VideoComponentTest, AnAutoplayingVideoPlaysToItsEndWithItsEventsInOrderAndTheBarFollowing)
{
    std::filesystem::create_directories(m_directory.file("W1"));
    writePoster(m_directory.file("W1") + "/poster.png");
    loadVideo("{ src: 'clip.avi', poster: 'poster.png', controls: '', autoplay: 'true' }");
    auto view = videoView();
    ASSERT_TRUE(view);
    // The poster (read and decoded off the main thread) shows until the media is ready.
    EXPECT_FALSE(view->coverImageView()->isHidden());
    EXPECT_TRUE(xqtest::waitFor([&] { return view->coverImageView()->image() != nullptr; }));
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_TRUE(bar()->fullScreenBtn());
    EXPECT_EQ(bar()->currentTimeLabel()->text(), "00:00");
    EXPECT_EQ(bar()->totalTimeLabel()->text(), "-:-");

    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    EXPECT_TRUE(view->coverImageView()->isHidden());
    EXPECT_TRUE(bar()->playBtn()->isSelected());
    EXPECT_EQ(bar()->totalTimeLabel()->text(), "00:03");
    auto tick = lastDetail("timeupdate");
    double now = tick["currentTime"].get<double>();
    EXPECT_GT(now, 0);
    EXPECT_NEAR(tick["duration"].get<double>(), 3, 0.1);
    EXPECT_NEAR(bar()->slider()->value(), now / bar()->totalTime() * 100, 0.01);
    EXPECT_EQ(bar()->currentTimeLabel()->text(), QNTMediaControlView::stringWithTime(unsigned(now)));

    ASSERT_TRUE(waitForEvent("ended")) << eventNames();
    // "play" (the media became ready), the time ticks while playing, then "ended".
    std::string names = eventNames();
    size_t play = names.find("play,");
    size_t firstTick = names.find("timeupdate");
    size_t ended = names.find("ended");
    ASSERT_NE(play, std::string::npos) << names;
    EXPECT_LT(play, firstTick) << names;
    EXPECT_LT(firstTick, ended) << names;
    EXPECT_EQ(names.find("error"), std::string::npos) << names;
    EXPECT_EQ(names.find("pause"), std::string::npos) << names;
    EXPECT_LT(names.find("loadedmetadata"), play) << names;
    EXPECT_NE(names.find("canplay"), std::string::npos) << names;
    auto metadata = lastDetail("loadedmetadata");
    EXPECT_NEAR(metadata["duration"].get<double>(), 3, 0.1);
    EXPECT_EQ(metadata["width"].get<double>(), 160);
    EXPECT_EQ(metadata["height"].get<double>(), 120);
    // A local file is loaded whole.
    EXPECT_EQ(lastDetail("progress")["buffered"].get<double>(), 100);
    EXPECT_EQ(bar()->progressView()->progress(), 1);
    EXPECT_FALSE(bar()->playBtn()->isSelected());
    EXPECT_FALSE(view->isPlaying());
    EXPECT_NEAR(eval("els.v.getAttribute('duration')").get<double>(), 3, 0.1);
}

TEST_F(VideoComponentTest, APlayingVideoDrawsTheTestPatternWithItsControls)
{
    loadVideo("{ src: 'clip.avi', controls: '', autoplay: 'true' }");
    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    frame();
    auto shown = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(shown);
    shown->writePNG(std::string(XQ_BINARY_DIR) + "/tests/native-video-playing.png");
    // The pattern's bars across the top: white, yellow, cyan, green (of seven).
    double bar = 320.0 / 7;
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*shown, bar * 0.5, 60), "#ebebeb", 24))
        << xqtest::colourAt(*shown, bar * 0.5, 60);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*shown, bar * 1.5, 60), "#ebeb10", 24))
        << xqtest::colourAt(*shown, bar * 1.5, 60);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*shown, bar * 2.5, 60), "#10ebeb", 24))
        << xqtest::colourAt(*shown, bar * 2.5, 60);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*shown, bar * 3.5, 60), "#10eb10", 24))
        << xqtest::colourAt(*shown, bar * 3.5, 60);
    // The control bar across the bottom: half-transparent black over the picture.
    std::string underBar = xqtest::colourAt(*shown, 300, 240 - 4);
    EXPECT_FALSE(xqtest::colourNear(underBar, xqtest::colourAt(*shown, 300, 60), 24)) << underBar;
}

TEST_F(VideoComponentTest, PauseSeekAndRateDriveThePlayer)
{
    loadVideo("{ src: 'clip.avi', controls: 'true' }");
    auto view = videoView();
    // Without autoplay nothing loads until play.
    EXPECT_FALSE(view->hasItem());
    EXPECT_TRUE(eval("isNaN(els.v.getAttribute('currentTime'))").get<bool>());
    EXPECT_EQ(eval("els.v.getAttribute('duration')").get<double>(), 0);
    eval("els.v.setAttribute('currentTime', 2)");
    EXPECT_FALSE(view->hasItem());

    eval("els.v.setAttribute('initial-time', -1)");
    EXPECT_EQ(view->initialTime(), 0);
    eval("els.v.setAttribute('initial-time', 2)");
    eval("var answered = 0; els.v.call('play', {}, function () { answered++; })");
    ASSERT_TRUE(waitForEvent("play")) << eventNames();
    eval("els.v.call('pause', {}, function () { answered++; })");
    // The initial time is sought to once, when the media is ready.
    EXPECT_EQ(view->initialTime(), 0);
    EXPECT_TRUE(playUntil([&] { return view->currentTime() >= 1.95; }, 10)) << view->currentTime();
    EXPECT_TRUE(hasEvent("pause"));
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->player().state(), media::MediaPlayer::State::Paused);
    EXPECT_EQ(view->playbackRate(), 0);

    // A seek goes to whole seconds; negative ones are ignored.
    eval("els.v.setAttribute('currentTime', 1.7)");
    ASSERT_TRUE(playUntil([&] { return std::fabs(view->currentTime() - 1) < 0.05; }, 20))
        << view->currentTime();
    eval("els.v.setAttribute('currentTime', -3)");
    playUntil([] { return false; }, 0.3);
    EXPECT_NEAR(view->currentTime(), 1, 0.05);

    // Rates: faster and slower apply, reverse does not; 0 pauses.
    eval("els.v.call('play', {})");
    eval("els.v.setAttribute('playbackRate', 2)");
    EXPECT_EQ(view->playbackRate(), 2);
    eval("els.v.setAttribute('playbackRate', -1)");
    EXPECT_EQ(view->playbackRate(), 2);
    eval("els.v.setAttribute('playbackRate', 0.5)");
    EXPECT_EQ(view->playbackRate(), 0.5f);
    eval("els.v.setAttribute('playbackRate', 2)");
    ASSERT_TRUE(waitForEvent("ended")) << eventNames();
    // Each call with a callback heard once (an empty result).
    EXPECT_EQ(eval("answered").get<double>(), 2);
    // Playing an item at its end starts it again from the start; "play" is not reported again.
    clearEvents();
    eval("els.v.call('play', {})");
    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    EXPECT_FALSE(hasEvent("play"));
    EXPECT_LT(lastDetail("timeupdate")["currentTime"].get<double>(), 2.5);
    // A destroyed video stops: nothing more is reported.
    eval("els.v.destroy()");
    clearEvents();
    playUntil([] { return false; }, 1.5);
    EXPECT_EQ(eventNames(), "");
    EXPECT_FALSE(view->hasItem());
}

// Page numbers of every size for the initial time, the position and the rate: the player keeps
// finite values, the page reads finite ones back and its calls go on being answered.
TEST_F(VideoComponentTest, TimesAndRatesOfAnySizeKeepThePlayerFinite)
{
    loadVideo("{ src: 'clip.avi', controls: 'true' }");
    auto view = videoView();
    eval("els.v.call('play', {})");
    ASSERT_TRUE(waitForEvent("play")) << eventNames();
    eval("els.v.call('pause', {})");
    const char* values[]
        = { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39", "1e300", "'1e19'", "'1e999'" };
    for (const char* name : { "initial-time", "currentTime", "playbackRate" }) {
        for (const char* value : values) {
            SCOPED_TRACE(std::string(name) + " = " + value);
            eval(std::string("els.v.setAttribute('") + name + "', " + value + ")");
            playUntil([] { return false; }, 0.05);
            EXPECT_TRUE(std::isfinite(view->initialTime()));
            EXPECT_TRUE(std::isfinite(view->playbackRate()));
            EXPECT_TRUE(std::isfinite(view->currentTime()));
            EXPECT_TRUE(eval("isFinite(els.v.getAttribute('currentTime'))").get<bool>());
            EXPECT_TRUE(eval("isFinite(els.v.getAttribute('duration'))").get<bool>());
        }
    }
    eval("els.v.setAttribute('playbackRate', 0); els.v.setAttribute('currentTime', 1)");
    EXPECT_TRUE(playUntil([&] { return std::fabs(view->currentTime() - 1) < 0.05; }, 20))
        << view->currentTime();
    eval("window.answered = 0; els.v.call('pause', {}, function () { answered++; })");
    EXPECT_TRUE(playUntil([&] { return eval("answered").get<int>() == 1; }, 10));
}

// A destroyed video takes its inner component and the children the page gave it along: a looping
// audio inside it stops, and the page's table of components is back where it was.
TEST_F(VideoComponentTest, ADestroyedVideoTakesItsInnerComponentAndChildrenAlong)
{
    loadBody("");
    size_t before = m_page->componentManager()->componentCount();
    eval(std::string("els.v = watch(document.createElement('video', { id: 'v', src: 'clip.avi', style: "
                     "'width: 160px; height: 120px' }), ")
        + kMediaEvents
        + ");\n"
          "els.a = watch(document.createElement('audio', { id: 'a', src: 'tone.wav', autoplay: '', loop: '' "
          "}), "
        + kMediaEvents + ");\nels.v.appendChild(els.a);\nels.body.appendChild(els.v);");
    frame();
    ASSERT_TRUE(video("v"));
    auto player = audio("a")->audioPlayerView();
    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    std::string inner = video("v")->internalComponent()->ref();

    eval("els.v.destroy()");
    frame();
    EXPECT_FALSE(m_page->componentManager()->_componentForRef(inner));
    EXPECT_FALSE(audio("a"));
    EXPECT_FALSE(player->hasItem());
    clearEvents();
    playUntil([] { return false; }, 1.5);
    EXPECT_EQ(eventNames(), "");
    EXPECT_EQ(m_page->componentManager()->componentCount(), before);
}

// Videos and audios made, played and destroyed in a loop leave no pipelines behind: the
// process's threads and descriptors are back where they were.
TEST_F(VideoComponentTest, MediaElementsMadeAndDestroyedInALoopLeaveNothingBehind)
{
    loadBody("");
    auto round = [&] {
        clearEvents();
        eval(std::string("els.v = watch(document.createElement('video', { id: 'v', src: 'clip.avi', "
                         "autoplay: '', controls: '', poster: 'clip.avi', style: 'width: 160px; height: "
                         "120px' }), ")
            + kMediaEvents
            + "); els.body.appendChild(els.v);\n"
              "els.a = watch(document.createElement('audio', { id: 'a', src: 'tone.wav', autoplay: '' }), "
            + kMediaEvents + "); els.body.appendChild(els.a);");
        frame();
        ASSERT_TRUE(playUntil([&] {
            return eval("events.filter(function (e) { return e[1] === 'play'; }).length").get<double>() >= 2;
        })) << eventNames();
        eval("els.v.destroy(); els.a.destroy()");
        frame();
    };
    round();
    playUntil([] { return false; }, 0.5);
    size_t threads = xqtest::threadCount();
    size_t fds = xqtest::openDescriptorCount();
    size_t components = m_page->componentManager()->componentCount();
    for (int index = 0; index < 12; ++index)
        round();
    EXPECT_TRUE(playUntil([&] { return xqtest::threadCount() <= threads + 2; }, 30))
        << xqtest::threadCount() << " threads, " << threads << " before";
    EXPECT_TRUE(playUntil([&] { return xqtest::openDescriptorCount() <= fds + 2; }, 30))
        << xqtest::openDescriptorCount() << " descriptors, " << fds << " before";
    EXPECT_EQ(m_page->componentManager()->componentCount(), components);
}

// A video leaving full screen shows its controls again; one destroyed in full screen takes the
// presentation down with it and gives the interface back its orientation and status bar.
TEST_F(VideoComponentTest, LeavingFullScreenOrDestroyedInItTheVideoRestoresTheInterface)
{
    loadVideo("{ src: 'clip.avi', controls: '' }", "width: 200px; height: 150px");
    auto view = videoView();
    // Controls hidden by a tap in full screen are shown again when it ends: outside it no tap
    // could bring them back.
    eval("els.v.call('requestFullScreen', {})");
    settle();
    tapAt(ui::TouchScript::centerOf(*view));
    settle();
    ASSERT_EQ(bar()->alpha(), 0);
    eval("els.v.call('exitFullScreen', {})");
    settle();
    EXPECT_EQ(bar()->alpha(), 1);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());

    eval("els.v.call('requestFullScreen', { direction: 90 })");
    settle();
    ASSERT_TRUE(m_host->presentedViewController());
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    // The controls hidden by a tap, which hides the status bar too.
    tapAt(ui::TouchScript::centerOf(*view));
    settle();
    ASSERT_TRUE(ui::Application::shared().isStatusBarHidden());

    eval("els.v.destroy()");
    settle();
    EXPECT_FALSE(m_host->presentedViewController());
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());

    // Destroyed while the presentation is still running: the dismissal follows it.
    loadVideo("{ src: 'clip.avi', controls: '' }", "width: 200px; height: 150px");
    eval("els.v.call('requestFullScreen', { direction: -90 }); els.v.destroy()");
    settle();
    settle();
    EXPECT_FALSE(m_host->presentedViewController());
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
}

TEST_F(VideoComponentTest, AStreamReportsItsBufferAndShowsLoadingUntilItCanPlay)
{
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    auto bytes = base::FileUtils::readText(moduletest::clipFixture("native-media-clip.avi", 3));
    ASSERT_TRUE(bytes);
    server.serveWithRanges("/clip.avi", *bytes);
    loadVideo("{ src: '" + server.url("/clip.avi") + "', controls: '', autoplay: '' }");
    // A stream shows the loading indicator until playback can keep up.
    EXPECT_TRUE(videoView()->loadingView()->isAnimating());
    ASSERT_TRUE(waitForEvent("canplay")) << eventNames();
    EXPECT_FALSE(videoView()->loadingView()->isAnimating());
    ASSERT_TRUE(waitForEvent("ended")) << eventNames();
    std::string names = eventNames();
    // Whether the buffer is reported short before it is full depends on how fast the loopback
    // delivers the first bytes; when it is, "waiting" comes before "canplay".
    if (names.find("waiting") != std::string::npos) {
        EXPECT_LT(names.find("waiting"), names.find("canplay")) << names;
    }
    EXPECT_NE(names.find("progress"), std::string::npos) << names;
    EXPECT_EQ(lastDetail("progress")["buffered"].get<double>(), 100);
    EXPECT_EQ(names.find("error"), std::string::npos) << names;
}

// Numbers a careless page gives (not a number, infinite, huge, tiny, negative, empty, not a number
// at all) neither crash nor stop the video: it still plays to its end, and answers its calls.
TEST_F(VideoComponentTest, CarelessNumbersLeaveTheVideoPlaying)
{
    loadVideo("{ src: 'clip.avi', autoplay: '', 'initial-time': '1e30' }");
    ASSERT_TRUE(waitForEvent("play")) << eventNames();
    const char* values[]
        = { "NaN", "Infinity", "-Infinity", "1e30", "1e300", "-1e30", "1e-30", "", "x", "0" };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        std::string text = base::Value(value).dump();
        eval("els.v.setAttribute('currentTime', " + text + "); els.v.setAttribute('playbackRate', " + text
            + "); els.v.setAttribute('initial-time', " + text + ")");
        playUntil([] { return false; }, 0.2);
    }
    eval("els.v.setAttribute('playbackRate', 1); els.v.setAttribute('currentTime', 0)");
    eval("var answered = 0; els.v.call('play', {}, function () { answered++; })");
    EXPECT_TRUE(waitForEvent("ended")) << eventNames();
    EXPECT_EQ(eval("answered").get<double>(), 1);
}

// A video whose server holds its answer is destroyed, and its source changed, without the page
// waiting for the server.
TEST_F(VideoComponentTest, AVideoWaitingForItsServerIsReleasedAtOnce)
{
    xqtest::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    server.holdAnswers("/held.avi");
    loadVideo("{ src: '" + server.url("/held.avi") + "', controls: '', autoplay: '' }");
    auto view = videoView();
    ASSERT_TRUE(xqtest::waitFor([&] { return server.requestCount("/held.avi") >= 1; }));
    eval("els.v.setAttribute('src', 'clip.avi')");
    ASSERT_TRUE(waitForEvent("play")) << eventNames();
    eval("els.v.setAttribute('src', " + base::Value(server.url("/held.avi")).dump() + ")");
    ASSERT_TRUE(xqtest::waitFor([&] { return server.requestCount("/held.avi") >= 2; }));
    eval("els.v.destroy()");
    EXPECT_FALSE(view->hasItem());
    server.releaseAnswers("/held.avi");
}

TEST_F(VideoComponentTest, TheBarsButtonsAndSliderDriveThePlayer)
{
    loadVideo("{ src: 'clip.avi', controls: '', autoplay: 'true' }");
    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    auto view = videoView();
    // The play button pauses and plays again (its icon changes at once).
    tapAt(ui::TouchScript::centerOf(*bar()->playBtn()));
    EXPECT_FALSE(bar()->playBtn()->isSelected());
    EXPECT_TRUE(hasEvent("pause"));
    EXPECT_FALSE(view->isPlaying());
    tapAt(ui::TouchScript::centerOf(*bar()->playBtn()));
    EXPECT_TRUE(bar()->playBtn()->isSelected());
    EXPECT_TRUE(view->isPlaying());

    // A drag of the slider pauses on every change, seeks, and plays on when it is let go.
    clearEvents();
    m_window->layoutIfNeeded();
    auto slider = bar()->slider();
    ui::Rect bounds = slider->bounds();
    ui::Rect thumb = slider->thumbRectForBounds(bounds, slider->trackRectForBounds(bounds), slider->value());
    double side = slider->currentThumbSize().width;
    ui::Point from = ui::TouchScript::pointIn(*slider, { thumb.midX(), bounds.midY() });
    ui::Point to
        = ui::TouchScript::pointIn(*slider, { side / 2 + 0.9 * (bounds.width() - side), bounds.midY() });
    ui::TouchScript drag(m_window);
    drag.down(from).wait(0.3).moveTo(to, 0.2, 5).wait(0.05);
    EXPECT_GT(slider->value(), 80);
    EXPECT_TRUE(hasEvent("pause"));
    EXPECT_FALSE(view->isPlaying());
    // While dragging the elapsed time shows where the slider is.
    EXPECT_EQ(bar()->currentTimeLabel()->text(),
        QNTMediaControlView::stringWithTime(unsigned(bar()->totalTime() * slider->value() / 100)));
    drag.up().wait(0.05);
    EXPECT_TRUE(view->isPlaying());
    EXPECT_TRUE(playUntil([&] { return view->currentTime() >= 2; }, 5)) << view->currentTime();
    ASSERT_TRUE(waitForEvent("ended")) << eventNames();
}

TEST_F(VideoComponentTest, FullScreenPresentsInTheAskedOrientationAndReturns)
{
    struct Case {
        const char* param;
        ui::InterfaceOrientation orientation;
        bool autoRotate;
    };
    const Case cases[] = {
        { "{ direction: 90 }", ui::InterfaceOrientation::LandscapeRight, false },
        { "{ direction: -90 }", ui::InterfaceOrientation::LandscapeLeft, false },
        { "{ orientation: 'landscape' }", ui::InterfaceOrientation::LandscapeRight, false },
        { "{ direction: 'portrait' }", ui::InterfaceOrientation::Portrait, false },
        { "{}", ui::InterfaceOrientation::Portrait, true },
    };
    loadVideo("{ src: 'clip.avi', controls: '' }", "width: 200px; height: 150px; margin-top: 50px");
    auto component = video("v");
    auto view = videoView();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.param);
        eval(std::string("var fullAnswers = 0; els.v.call('requestFullScreen', ") + test.param
            + ", function () { fullAnswers++; })");
        m_clock.drain();
        EXPECT_TRUE(component->isFullScreen());
        EXPECT_TRUE(view->isFullScreen());
        EXPECT_TRUE(bar()->fullScreenBtn()->isSelected());
        auto controller
            = std::dynamic_pointer_cast<QNTVideoFullScreenViewController>(m_host->presentedViewController());
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller, component->videoVC());
        EXPECT_EQ(ui::Application::shared().statusBarOrientation(), test.orientation);
        EXPECT_EQ(controller->autoRotate(), test.autoRotate);
        // A second request changes nothing.
        eval("els.v.call('requestFullScreen', { direction: -90 })");
        EXPECT_EQ(component->videoVC(), controller);
        settle();
        EXPECT_TRUE(component->isFullScreen());
        EXPECT_EQ(view->superview().get(), controller->containerView().get());
        EXPECT_EQ(controller->containerView()->frame(), controller->view()->bounds());
        EXPECT_EQ(view->frame().size, controller->view()->bounds().size);

        eval("els.v.call('exitFullScreen', {}, function () { fullAnswers++; })");
        m_clock.drain();
        EXPECT_FALSE(component->isFullScreen());
        settle();
        EXPECT_FALSE(m_host->presentedViewController());
        EXPECT_FALSE(component->videoVC());
        EXPECT_EQ(view->superview().get(), component->view().get());
        EXPECT_EQ(component->view()->subviews().front(), view);
        EXPECT_EQ(view->frame(), ui::Rect(0, 0, 200, 150));
        EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
        EXPECT_EQ(eval("fullAnswers").get<double>(), 2);
    }
    // In full screen a tap on the picture hides the bars and the next shows them again.
    eval("els.v.call('requestFullScreen', {})");
    settle();
    tapAt(ui::TouchScript::centerOf(*view));
    settle();
    EXPECT_EQ(bar()->alpha(), 0);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    tapAt(ui::TouchScript::centerOf(*view));
    settle();
    EXPECT_EQ(bar()->alpha(), 1);
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden());
    eval("els.v.call('exitFullScreen', {})");
    settle();
    // Outside full screen a tap on the picture changes nothing.
    tapAt(ui::TouchScript::centerOf(*view));
    settle();
    EXPECT_EQ(bar()->alpha(), 1);
    // Exiting outside full screen does nothing; the bar's button enters and leaves as well.
    eval("els.v.call('exitFullScreen', {})");
    EXPECT_FALSE(m_host->presentedViewController());
    tapAt(ui::TouchScript::centerOf(*bar()->fullScreenBtn()));
    EXPECT_TRUE(component->isFullScreen());
    EXPECT_TRUE(m_host->presentedViewController());
    settle();
    // In full screen the bar's button is on the screen: a tap there leaves.
    tapAt(ui::TouchScript::centerOf(*bar()->fullScreenBtn()));
    EXPECT_FALSE(component->isFullScreen());
    settle();
    EXPECT_EQ(view->superview().get(), component->view().get());
}

TEST_F(VideoComponentTest, InFullScreenTheDeviceTurnsTheVideoOnlyWhenRotationIsFree)
{
    loadVideo("{ src: 'clip.avi', controls: '' }", "width: 200px; height: 150px");
    auto view = videoView();
    auto& application = ui::Application::shared();
    std::optional<ui::InterfaceOrientation> device = ui::InterfaceOrientation::Portrait;
    xqtest::HookScope provider(ui::ViewController::deviceOrientationProvider(), [&] { return device; });

    // Locked in landscape: a device held in portrait does not turn it.
    eval("els.v.call('requestFullScreen', { direction: 90 })");
    m_clock.drain();
    settle();
    ASSERT_TRUE(video("v")->videoVC());
    ui::ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(application.statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    eval("els.v.call('exitFullScreen', {})");
    m_clock.drain();
    settle();
    EXPECT_EQ(application.statusBarOrientation(), ui::InterfaceOrientation::Portrait);

    // Free: turning the device turns the video, laid out to the new size.
    eval("els.v.call('requestFullScreen', {})");
    m_clock.drain();
    settle();
    auto controller = video("v")->videoVC();
    ASSERT_TRUE(controller);
    ui::Size before = controller->view()->bounds().size;
    device = ui::InterfaceOrientation::LandscapeLeft;
    ui::ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(application.statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    settle();
    ui::Size after = controller->view()->bounds().size;
    EXPECT_EQ(after, ui::Size(before.height, before.width));
    EXPECT_EQ(controller->containerView()->frame().size, after);
    EXPECT_EQ(view->frame().size, after);
    eval("els.v.call('exitFullScreen', {})");
    m_clock.drain();
    settle();
    EXPECT_EQ(view->superview().get(), video("v")->view().get());
}

TEST_F(VideoComponentTest, AnUnplayableSourceGivesTheErrorEvent)
{
    // A missing file fails in the player; an address outside the widget's areas or of a scheme
    // no player opens is refused by the page's gate, and fails the same way.
    const char* sources[] = { "missing.avi", "../../../../../../etc/hostname", "fd://0" };
    std::string build;
    for (int index = 0; index < 3; ++index) {
        std::string id = "e" + std::to_string(index);
        build += "els." + id + " = watch(document.createElement('video', { id: '" + id
            + "', controls: '', autoplay: 'true', src: '" + sources[index] + "' }), " + kMediaEvents
            + "); body.appendChild(els." + id + ");\n";
    }
    loadBody(build);
    auto errors = [&] {
        return eval("events.filter(function (e) { return e[1] === 'error'; }).length").get<double>();
    };
    ASSERT_TRUE(playUntil([&] { return errors() == 3; }, 30)) << eventNames();
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(sources[index]);
        std::string id = "e" + std::to_string(index);
        std::string message = eval(
            "events.filter(function (e) { return e[0] === '" + id + "' && e[1] === 'error'; })[0][2].msg")
                                  .get<std::string>();
        EXPECT_FALSE(message.empty());
        if (index > 0) {
            EXPECT_EQ(message, "The media address is not allowed.");
        }
        EXPECT_FALSE(video(id)->videoPlayerView()->controlView()->playBtn()->isSelected());
    }
    EXPECT_FALSE(hasEvent("play"));
}

TEST_F(VideoComponentTest, TheSizeFollowsTheMetadataAndObjectFitSetsTheGravity)
{
    loadBody(
        std::string(
            "var a = watch(document.createElement('video', { id: 'a', src: 'clip.avi', autoplay: '' }), ")
        + kMediaEvents
        + "); els.a = a; var row = document.createElement('view', { style: 'align-items: flex-start' });"
          "row.appendChild(a); var b = document.createElement('video', { id: 'b', style: 'width: 200px', "
          "src: 'clip.avi', autoplay: '', 'object-fit': 'cover' });"
          "row.appendChild(b); body.appendChild(row);"
          "var c = document.createElement('video', { id: 'c', style: 'width: 320px; height: 240px; "
          "justify-content: flex-end; align-items: flex-end' });"
          "c.appendChild(document.createElement('view', { id: 'child', style: 'width: 50px; height: 20px' "
          "}));"
          "body.appendChild(c);");
    EXPECT_EQ(video("a")->calculatedFrame().size, ui::Size(300, 150));
    // A video's children are laid out inside its area, by its flex container properties.
    frame();
    auto child = component("child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->supercomponent(), video("c")->internalComponent());
    EXPECT_EQ(child->calculatedFrame(), ui::Rect(270, 220, 50, 20));
    EXPECT_EQ(child->view()->superview(), video("c")->videoPlayerView());
    ASSERT_TRUE(waitForEvent("loadedmetadata")) << eventNames();
    ASSERT_TRUE(playUntil([&] { return video("b")->metadataSize().width > 0; }, 20));
    frame();
    frame();
    EXPECT_EQ(video("a")->calculatedFrame().size, ui::Size(160, 120));
    EXPECT_EQ(video("b")->calculatedFrame().size, ui::Size(200, 150));
    EXPECT_EQ(video("b")->videoPlayerView()->videoGravity(), QNTVideoView::Gravity::ResizeAspectFill);
    eval("els.a.setAttribute('object-fit', 'fill')");
    EXPECT_EQ(video("a")->videoPlayerView()->videoGravity(), QNTVideoView::Gravity::Resize);
    eval("els.a.setAttribute('object-fit', 'stretch')");
    EXPECT_EQ(video("a")->videoPlayerView()->videoGravity(), QNTVideoView::Gravity::Resize);
    eval("els.a.setAttribute('muted', '')");
    EXPECT_TRUE(video("a")->videoPlayerView()->player().isMuted());
    eval("els.a.setAttribute('muted', '0')");
    EXPECT_FALSE(video("a")->videoPlayerView()->player().isMuted());
    eval("els.a.setAttribute('controls', 'false')");
    EXPECT_TRUE(video("a")->videoPlayerView()->controlView()->isHidden());
    eval("els.a.setAttribute('controls', '')");
    EXPECT_FALSE(video("a")->videoPlayerView()->controlView()->isHidden());
}

TEST(MediaControlViewTest, TimesAndLayoutFollowTheBar)
{
    EXPECT_EQ(QNTMediaControlView::stringWithTime(0), "00:00");
    EXPECT_EQ(QNTMediaControlView::stringWithTime(65), "01:05");
    EXPECT_EQ(QNTMediaControlView::stringWithTime(600), "10:00");
    EXPECT_EQ(QNTMediaControlView::stringWithTime(3725), "1:02:05");
    EXPECT_EQ(QNTMediaControlView::stringWithTime(36000), "10:00:00");
    auto bar = QNTMediaControlView::create(ui::Rect(0, 0, 320, 44), false);
    EXPECT_FALSE(bar->fullScreenBtn());
    bar->setTotalTime(125.2f);
    EXPECT_EQ(bar->totalTimeLabel()->text(), "02:06");
    bar->setCurrentTime(125.0f);
    EXPECT_EQ(bar->currentTimeLabel()->text(), "02:05");
    bar->setCurrentTime(125.2f);
    EXPECT_EQ(bar->currentTimeLabel()->text(), "02:06");
    bar->layoutIfNeeded();
    // Without the full-screen button the total time keeps 16 points from the right edge.
    EXPECT_DOUBLE_EQ(bar->totalTimeLabel()->frame().maxX(), 320 - 16);
    EXPECT_EQ(bar->playBtn()->frame(), ui::Rect(8, 0, 36, 44));

    QNTTimeRanges ranges({ { 0, 4 }, { 10, 12.5 } });
    EXPECT_EQ(ranges.length(), 2u);
    EXPECT_EQ(ranges.start(1), 10);
    EXPECT_EQ(ranges.end(1), 12.5);
    EXPECT_EQ(ranges.end(2), 0);
}

// A new "src" starts the bar and the picture over: paused, 00:00 of -:-, the slider at 0, no
// picture of the old item and its poster back; before anything is loaded "currentTime" reads
// not a number; playback puts the audio session in the playback category.
TEST_F(VideoComponentTest, ANewSourceStartsTheBarAndThePictureOver)
{
    writePoster(m_directory.file("W1/poster.png"));
    device::SimulatedDevice::shared().audioSession().reset();
    loadVideo("{ controls: '', poster: 'poster.png' }");
    EXPECT_EQ(eval("var t = els.v.getAttribute('currentTime'); typeof t === 'number' && isNaN(t)"), true);
    eval("els.v.setAttributes({ autoplay: 'true', src: 'clip.avi' }); 0");
    ASSERT_TRUE(playUntil([&] { return hasEvent("timeupdate") && bar()->slider()->value() > 0; }))
        << eventNames();
    auto& session = device::SimulatedDevice::shared().audioSession();
    EXPECT_EQ(session.category(), "AVAudioSessionCategoryPlayback");
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(bar()->playBtn()->isSelected());
    EXPECT_EQ(bar()->totalTimeLabel()->text(), "00:03");
    EXPECT_TRUE(videoView()->videoLayerView()->image());
    EXPECT_TRUE(videoView()->coverImageView()->isHidden());

    eval("els.v.setAttributes({ autoplay: 'false', src: 'tone.wav' }); 0");
    frame();
    EXPECT_FALSE(bar()->playBtn()->isSelected());
    EXPECT_EQ(bar()->currentTimeLabel()->text(), "00:00");
    EXPECT_EQ(bar()->totalTimeLabel()->text(), "-:-");
    EXPECT_EQ(bar()->slider()->value(), 0);
    EXPECT_EQ(bar()->progressView()->progress(), 0);
    EXPECT_FALSE(videoView()->videoLayerView()->image());
    EXPECT_FALSE(videoView()->coverImageView()->isHidden());
    EXPECT_EQ(eval("[isNaN(els.v.getAttribute('currentTime')), els.v.getAttribute('duration')]"),
        (base::Value { true, 0 }));
    // Nothing of the old item goes on: no more time updates.
    eval("events = []");
    for (int i = 0; i < 15; ++i) {
        base::RunLoop::main().runUntil([] { return false; }, 0.05);
        m_clock.advance(0.1);
    }
    EXPECT_EQ(eventNames(), "");
}

// The control bar at 200, 300 and 375 points: its parts never overlap and stay inside it; a bar
// too narrow for both times drops the total, then the elapsed time, keeping a usable slider.
TEST_F(VideoComponentTest, TheBarLaysItsPartsOutAtAnyWidth)
{
    loadBody("[200, 300, 375].forEach(function (width) {\n"
             "  var v = watch(document.createElement('video', { id: 'v' + width, src: 'clip.avi', controls: '',\n"
             "    autoplay: 'true', style: 'width: ' + width + 'px; height: 150px' }), ['timeupdate']);\n"
             "  els['v' + width] = v; body.appendChild(v); });");
    ASSERT_TRUE(playUntil([&] {
        return eval("events.filter(function (e) { return e[1] === 'timeupdate'; }).length >= 3").get<bool>();
    })) << eventNames();
    eval("[200, 300, 375].forEach(function (width) { els['v' + width].call('pause'); })");
    frame();
    m_window->layoutIfNeeded();
    for (int width : { 200, 300, 375 }) {
        SCOPED_TRACE(width);
        auto shownBar = video("v" + std::to_string(width))->videoPlayerView()->controlView();
        ASSERT_EQ(shownBar->bounds().width(), width);
        std::vector<std::pair<std::string, ui::Rect>> parts;
        auto add = [&](const char* name, const std::shared_ptr<ui::View>& view) {
            if (view && !view->isHidden())
                parts.emplace_back(name, view->frame());
        };
        add("play", shownBar->playBtn());
        add("elapsed", shownBar->currentTimeLabel());
        add("slider", shownBar->slider());
        add("total", shownBar->totalTimeLabel());
        add("full screen", shownBar->fullScreenBtn());
        for (size_t i = 0; i < parts.size(); ++i) {
            const ui::Rect& a = parts[i].second;
            EXPECT_GE(a.x(), 0) << parts[i].first;
            EXPECT_LE(a.x() + a.width(), width) << parts[i].first;
            for (size_t j = i + 1; j < parts.size(); ++j) {
                const ui::Rect& b = parts[j].second;
                EXPECT_TRUE(a.x() + a.width() <= b.x() || b.x() + b.width() <= a.x())
                    << parts[i].first << " and " << parts[j].first << " overlap";
            }
        }
        EXPECT_GE(shownBar->slider()->frame().width(), QNTMediaControlView::minimumSliderWidth);
        EXPECT_EQ(shownBar->totalTimeLabel()->isHidden(), width < 230);
        EXPECT_FALSE(shownBar->currentTimeLabel()->isHidden());
        auto shown = ui::Renderer::render(*shownBar, 2);
        ASSERT_TRUE(shown);
        shown->writePNG("/tmp/canvas65_bar_" + std::to_string(width) + ".png");
    }
}
