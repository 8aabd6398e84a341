#pragma once

#include "native/components/basic/media/QNTMediaControlView.h"
#include "native/components/basic/media/QNTTimeRanges.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Timer;
}
namespace media {
class MediaPlayer;
}

// What a video or audio view reports to its component. Every method is optional (empty here);
// times are seconds.
class QNTMediaPlayerDelegate {
public:
    virtual ~QNTMediaPlayerDelegate() = default;
    // Playback is likely to keep up (the buffer holds enough).
    virtual void onCanPlay() { }
    // The item became ready and playback was started.
    virtual void onPlay() { }
    virtual void onPause() { }
    // Played to its end, not looping.
    virtual void onEnded() { }
    // Once a second while playing; the duration is not a number while unknown or indefinite.
    virtual void onTimeUpdate(float /*currentTime*/, float /*duration*/) { }
    // The buffer ran empty, or playback is not likely to keep up.
    virtual void onWaiting() { }
    // The item failed: its error text (none when there is none).
    virtual void onError(const std::optional<std::string>& /*error*/) { }
    // The buffered share, percent 0 to 100.
    virtual void onProgress(float /*buffered*/) { }
    // Once per item, when its duration (and, for video, its picture size) is known; width and
    // height are 0 for sound.
    virtual void onLoadedMetadata(float /*duration*/, float /*width*/, float /*height*/) { }
};

// The player logic the video view (QNTVideoView) and the audio view (QNTAudioView) share: one
// media::MediaPlayer for one media location, the control bar, the time observer (a one-second
// timer of the run loop), the item's reports (ready, buffering, end, error) turned into the
// delegate's, play, pause, seeking, rate and loop. Subclasses add the picture, the poster, the
// loading indicator and full screen. The delegate is held weakly. Main thread.
class QNTMediaPlayerView : public ui::View, public QNTMediaControlDelegate {
public:
    ~QNTMediaPlayerView() override;

    void setDelegate(std::weak_ptr<QNTMediaPlayerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The media location, already through the page's gate (MediaAddress::playableAddress): an
    // empty text stands for an address the gate refused, whose load fails with an error.
    const std::optional<std::string>& src() const { return m_src; }
    void setSrc(std::optional<std::string> src);
    bool controls() const { return m_controls; }
    virtual void setControls(bool controls);
    bool autoplay() const { return m_autoplay; }
    void setAutoplay(bool autoplay) { m_autoplay = autoplay; }
    bool loop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    bool muted() const { return m_muted; }
    void setMuted(bool muted);
    // Stored only.
    bool preload() const { return m_preload; }
    void setPreload(bool preload) { m_preload = preload; }
    // 0 until the metadata is reported.
    float duration() const { return m_duration; }
    // Sought to once, when the item becomes ready.
    float initialTime() const { return m_initialTime; }
    void setInitialTime(float seconds) { m_initialTime = seconds; }
    // The item's time; not a number without an item. Writing seeks to whole seconds (ignored
    // when negative or without an item).
    float currentTime() const;
    void setCurrentTime(float seconds);
    float playbackRate() const;
    // 0 and 1 always; slower, faster or reverse only when the item can play so.
    void setPlaybackRate(float rate);
    QNTTimeRanges buffered() const;
    bool isPlaying() const { return m_isPlaying; }
    bool hasItem() const { return m_hasItem; }
    bool haveLoadedMetadata() const { return m_haveLoadedMetadata; }

    void play();
    void pause();
    // Creates the item for `src` when there is none.
    void startLoad();
    // Detaches from the current item (its reports stop; its playback ends).
    void removeObserver();
    // The owning component is destroyed.
    void dispose();

    const std::shared_ptr<QNTMediaControlView>& controlView() const { return m_controlView; }
    media::MediaPlayer& player() { return *m_player; }
    // The time observer's tick (the run loop's one-second timer calls it).
    void timeObserverTick();

    // QNTMediaControlDelegate
    void onPlay() override { play(); }
    void onPause() override { pause(); }
    void onSliderValueChanged(double value) override;
    void onSliderEndTouch(double value) override;

    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override { updateControlViewFrame(); }
    void updateControlViewFrame();

protected:
    QNTMediaPlayerView(const ui::Rect& frame, bool showFullScreenBtn);
    // Wires the control bar and the player's reports to this view (after make_shared).
    void setUp();
    std::shared_ptr<QNTMediaPlayerDelegate> delegate() const { return m_delegate.lock(); }

    // What the subclasses add. The item started loading from `address` (the loading indicator).
    virtual void didStartLoad(const std::string& /*address*/) { }
    // The item became ready, before the initial time and play (the poster goes).
    virtual void itemWillPlay() { }
    // Whether the metadata waits for the picture size (video).
    virtual bool metadataNeedsPresentationSize() const { return false; }
    virtual void showsLoading(bool /*loading*/) { }
    // The source changed: what showed the old item goes (the picture; the poster comes back).
    virtual void itemWasReset() { }
    // The internal reports.
    void onWaitting();
    void reportError(const std::optional<std::string>& error);

private:
    void itemDidBecomeReady();
    void itemBufferingChanged(int percent);
    void itemDidPlayToEnd();
    void updateMetadata();
    void updateLoadedRanges();
    void likelyToKeepUpChanged(bool likely);
    bool durationIsIndefinite() const;

    std::weak_ptr<QNTMediaPlayerDelegate> m_delegate;
    std::unique_ptr<media::MediaPlayer> m_player;
    std::shared_ptr<QNTMediaControlView> m_controlView;
    std::shared_ptr<base::Timer> m_periodicTimeObserver;
    std::optional<std::string> m_src;
    bool m_controls { true };
    bool m_autoplay { false };
    bool m_loop { false };
    bool m_muted { false };
    bool m_preload { false };
    float m_duration { 0 };
    float m_initialTime { 0 };
    bool m_hasItem { false };
    bool m_haveLoadedMetadata { false };
    bool m_isPlaying { false };
    bool m_shouldPlayAfterSliderTouchEnd { false };
    // The last likely-to-keep-up state reported for the item (none yet).
    std::optional<bool> m_likelyToKeepUp;
    // Moves on with each item, so that a report queued for an earlier one is dropped.
    uint64_t m_itemGeneration { 0 };
};
