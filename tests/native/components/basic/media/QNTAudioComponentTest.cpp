/*
 * Plays a short tone through audio elements and checks both the events the page hears and the
 * state of the native views. Script given to loadBody builds the elements and records their events
 * in one shared list; waitForEvent and playUntil then turn the run loop while real playback goes
 * on. The event helpers match by name alone, so a test clears the list or looks at the element's
 * id before crediting an event to one element.
 */
#include "tests/native/components/basic/media/MediaComponentsFixture.h"

#include "native/components/basic/media/QNTMediaControlView.h"
#include "platform/ui/Button.h"

using mediapagetest::kMediaEvents;

class AudioComponentTest : public mediapagetest::MediaPageTest { };

TEST_F(AudioComponentTest, AnAudioWithoutControlsIsHiddenYetPlaysWithTheVideosEvents)
{
    loadBody(
        std::string(
            "var a = watch(document.createElement('audio', { id: 'a', src: 'tone.wav', autoplay: '' }), ")
        + kMediaEvents
        + "); els.a = a; body.appendChild(a);"
          "var b = watch(document.createElement('audio', { id: 'b', src: 'tone.wav', controls: '' }), "
        + kMediaEvents + "); els.b = b; body.appendChild(b);");
    auto hidden = audio("a");
    auto shown = audio("b");
    EXPECT_TRUE(hidden->view()->isHidden());
    EXPECT_EQ(hidden->calculatedFrame().size.height, 0);
    EXPECT_FALSE(shown->view()->isHidden());
    EXPECT_EQ(shown->calculatedFrame().size.height, 44);
    EXPECT_FALSE(shown->audioPlayerView()->controlView()->fullScreenBtn());
    EXPECT_EQ(eval("els.a.getAttribute('duration')").get<double>(), 0);

    ASSERT_TRUE(waitForEvent("ended")) << eventNames();
    std::string names = eventNames();
    // An absent name gives npos, the largest size_t, so a missing "timeupdate" passes here but
    // fails the next check.
    EXPECT_LT(names.find("play,"), names.find("timeupdate")) << names;
    EXPECT_LT(names.find("timeupdate"), names.find("ended")) << names;
    auto metadata = lastDetail("loadedmetadata");
    EXPECT_NEAR(metadata["duration"].get<double>(), 2, 0.1);
    EXPECT_FALSE(metadata.contains("width"));
    EXPECT_NEAR(eval("els.a.getAttribute('duration')").get<double>(), 2, 0.1);
    // The one with controls loaded nothing until play.
    EXPECT_FALSE(shown->audioPlayerView()->hasItem());

    // Without this, the "timeupdate" left by "a" would end the wait below at once; "a" has ended,
    // so a new one comes from "b".
    clearEvents();
    eval("els.b.call('play', {})");
    ASSERT_TRUE(waitForEvent("timeupdate")) << eventNames();
    EXPECT_TRUE(shown->audioPlayerView()->controlView()->playBtn()->isSelected());
    eval("els.b.call('pause', {})");
    // No loop turn comes between the call and this check, so "pause" must be recorded before eval
    // returns.
    EXPECT_TRUE(hasEvent("pause"));
    EXPECT_FALSE(shown->audioPlayerView()->controlView()->playBtn()->isSelected());

    // "controls" false hides a shown audio; an empty value shows it again.
    eval("els.b.setAttribute('controls', 'false')");
    EXPECT_TRUE(shown->view()->isHidden());
    eval("els.b.setAttribute('controls', '')");
    EXPECT_FALSE(shown->view()->isHidden());
}

TEST_F(AudioComponentTest, ALoopingAudioRestartsWithoutEndedAndAMissingFileGivesAnError)
{
    loadBody(std::string("var a = watch(document.createElement('audio', { id: 'a', src: 'tone.wav', "
                         "autoplay: '', loop: '' }), ")
        + kMediaEvents
        + "); els.a = a; body.appendChild(a);"
          "var m = watch(document.createElement('audio', { id: 'm', src: 'nothing.wav', autoplay: '' }), "
        + kMediaEvents + "); body.appendChild(m);");
    ASSERT_TRUE(waitForEvent("error")) << eventNames();
    EXPECT_EQ(eval("events.filter(function (e) { return e[1] === 'error'; })[0][0]").get<std::string>(), "m");
    auto view = audio("a")->audioPlayerView();
    ASSERT_TRUE(playUntil([&] { return view->currentTime() > 1.5; }, 20));
    // Nothing here seeks, so falling from above 1.5 s to below 1 s means the two-second tone began
    // again; isPlaying then rules out a stop that merely reset the time.
    ASSERT_TRUE(playUntil([&] { return view->currentTime() < 1; }, 20));
    EXPECT_TRUE(view->isPlaying());
    EXPECT_FALSE(hasEvent("ended")) << eventNames();
}
