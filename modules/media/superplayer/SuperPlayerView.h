#pragma once

#include "modules/media/superplayer/SuperPlayerModels.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {
class Timer;
}
namespace media {
class MediaPlayer;
}
namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}
class SuperPlayerControlView;

// The on-demand player kit's player view: plays one request on GStreamer into its picture, with a
// control view over it (the default control bar unless replaced), a cover image, a dynamic
// watermark, key-frame marks, a loop flag and a full-screen mode. It places itself in a parent
// view and follows that view's size. Main thread only; delegate calls come on later turns of the
// main loop, never inside a call.
class SuperPlayerView : public ui::View {
public:
    // The states the view reports (state()).
    enum State : int { Failed = 0, Buffering = 1, Prepared = 2, Playing = 3, Stopped = 4, Paused = 5 };
    // Error codes of the error callback.
    enum ErrorCode : int { ErrorLoadFailed = -2301, ErrorCloudUnavailable = -2302, ErrorNoAddress = -2303 };

    struct Delegate {
        std::function<void()> back;
        std::function<void()> fullScreenChanged;
        std::function<void()> didStart;
        std::function<void()> didEnd;
        std::function<void(int code, const std::string& message)> error;
    };
    using SpriteSource = std::function<std::shared_ptr<ui::Image>(double seconds)>;

    explicit SuperPlayerView(const ui::Rect& frame = {});
    ~SuperPlayerView() override;
    static std::shared_ptr<SuperPlayerView> create();

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    bool hasDelegate() const { return bool(m_delegate.error); }

    // The view the player places itself in, filling its bounds and following its size.
    void setFatherView(const std::shared_ptr<ui::View>& father);
    std::shared_ptr<ui::View> fatherView() const { return m_fatherView.lock(); }
    void setDisableGesture(bool disable) { m_disableGesture = disable; }
    bool disableGesture() const { return m_disableGesture; }
    // The folder the player keeps its play cache in (made when a play starts).
    void setPlayCachePath(std::string path) { m_playCachePath = std::move(path); }
    const std::string& playCachePath() const { return m_playCachePath; }

    std::shared_ptr<SuperPlayerControlView> controlView() const { return m_controlView; }
    void setControlView(std::shared_ptr<SuperPlayerControlView> controlView);

    void playWithModel(const SuperPlayerModel& model);
    void pause();
    void resume();
    // Stops playback and forgets the item.
    void resetPlayer();
    // Whole seconds, kept inside the item: past the end goes to its last second, before the start
    // to the start.
    void seekToTime(int64_t seconds);
    // The last second sought (-1 before any seek).
    int64_t lastSeekTime() const { return m_lastSeekTime; }

    bool loop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }
    const std::vector<SuperPlayerKeyFrame>& keyFrameDescList() const { return m_keyFrames; }
    void setKeyFrameDescList(std::vector<SuperPlayerKeyFrame> marks) { m_keyFrames = std::move(marks); }
    // Thumbnails of the item playing; none before a play. The source waits for the item (up to
    // its timeout for a slow server): a copy of it is called off the main thread (MediaProbe),
    // from any thread.
    const SpriteSource& spriteSource() const { return m_spriteSource; }

    const std::shared_ptr<ui::ImageView>& coverImageView() const { return m_coverImageView; }
    const std::shared_ptr<ui::ImageView>& videoView() const { return m_videoView; }
    const std::shared_ptr<ui::Label>& watermarkView() const { return m_watermarkView; }
    void showDynamicWatermark();
    void hideDynamicWatermark();
    const std::shared_ptr<ui::Button>& repeatBackButton() const { return m_repeatBackButton; }

    int state() const { return m_state; }
    // Seconds; 0 while unknown.
    double playDuration() const;
    double currentTime() const;
    bool isFullScreen() const { return m_fullScreen; }
    // The media address playing ("" before a play).
    const std::string& playingURL() const { return m_url; }
    bool hasProgressTimer() const;

    void layoutSubviews() override;

private:
    void fail(int code, const std::string& message);
    void toggleFullScreen();
    void startProgressTimer();
    void stopProgressTimer();
    void updateProgress();
    // Runs `work` on a later turn of the main loop while this view is alive.
    void later(std::function<void(SuperPlayerView&)> work);

    std::unique_ptr<media::MediaPlayer> m_player;
    std::shared_ptr<SuperPlayerControlView> m_controlView;
    std::shared_ptr<ui::ImageView> m_coverImageView;
    std::shared_ptr<ui::ImageView> m_videoView;
    std::shared_ptr<ui::Label> m_watermarkView;
    std::shared_ptr<ui::Button> m_repeatBackButton;
    std::shared_ptr<base::Timer> m_progressTimer;
    std::shared_ptr<SuperPlayerView*> m_alive;
    std::weak_ptr<ui::View> m_fatherView;
    Delegate m_delegate;
    SpriteSource m_spriteSource;
    std::vector<SuperPlayerKeyFrame> m_keyFrames;
    std::string m_playCachePath;
    std::string m_url;
    int m_state = Stopped;
    int64_t m_lastSeekTime = -1;
    bool m_loop = false;
    bool m_started = false;
    bool m_disableGesture = false;
    bool m_fullScreen = false;
};
