#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <string>

class QNTProgressView;
class QNTSlider;
namespace ui {
class Button;
class Label;
}

// What the user does with a media control bar. Every method is optional (empty here).
class QNTMediaControlDelegate {
public:
    virtual ~QNTMediaControlDelegate() = default;
    virtual void onPlay() { }
    virtual void onPause() { }
    // The slider's value, 0 to 100.
    virtual void onSliderValueChanged(double /*value*/) { }
    virtual void onSliderEndTouch(double /*value*/) { }
    virtual void onFullScreen() { }
    virtual void onExitFullScreen() { }
};

// The control bar of the video and audio views: a play/pause button, the elapsed time, a seek
// slider (0 to 100) over the buffered share, the total time and, for video, a full-screen button.
// The player view drives it through the setters and hears the user through the delegate (held
// weakly). It keeps no playback state but the total time it shows. Main thread.
class QNTMediaControlView : public ui::View {
public:
    // The bar with its controls (make bars with this: a view's subviews can only be added once
    // it is owned).
    static std::shared_ptr<QNTMediaControlView> create(const ui::Rect& frame, bool showFullScreenBtn);
    QNTMediaControlView(const ui::Rect& frame, bool showFullScreenBtn);

    void setDelegate(std::weak_ptr<QNTMediaControlDelegate> delegate) { m_delegate = std::move(delegate); }

    // The play button selected stands for playing (the pause icon shows).
    void setPlaying(bool playing);
    void setFullScreen(bool fullScreen);
    // Moves the slider to t of the total time and shows t as the elapsed time.
    void setCurrentTime(float seconds);
    void setTotalTime(float seconds);
    float totalTime() const { return m_totalTime; }
    // The buffered share, 0 to 1.
    void setProgressValue(double value);
    void updateCurrentTimeLabel(float seconds);
    // As a new bar: paused, "00:00" of "-:-", the slider and the buffered share at 0.
    void reset();
    // "mm:ss", with the hours before when there are any ("1:02:05").
    static std::string stringWithTime(unsigned seconds);

    const std::shared_ptr<ui::Button>& playBtn() const { return m_playBtn; }
    const std::shared_ptr<ui::Label>& currentTimeLabel() const { return m_currentTimeLabel; }
    const std::shared_ptr<ui::Label>& totalTimeLabel() const { return m_totalTimeLabel; }
    const std::shared_ptr<QNTProgressView>& progressView() const { return m_progressView; }
    const std::shared_ptr<QNTSlider>& slider() const { return m_slider; }
    // Null without the full-screen button.
    const std::shared_ptr<ui::Button>& fullScreenBtn() const { return m_fullScreenBtn; }
    bool showFullScreenBtn() const { return m_showFullScreenBtn; }

    void layoutSubviews() override;

    static constexpr double barHeight = 44;
    // The narrowest slider the layout keeps: a narrower bar drops the total time, then the
    // elapsed time, before the slider would shrink below it or run under them.
    static constexpr double minimumSliderWidth = 40;

private:
    void onPlayBtnAction();
    void onFullScreenBtnAction();
    void onSliderValueChanged();
    void onSliderEndTouch();
    std::shared_ptr<QNTMediaControlDelegate> delegate() const { return m_delegate.lock(); }

    std::weak_ptr<QNTMediaControlDelegate> m_delegate;
    std::shared_ptr<ui::Button> m_playBtn;
    std::shared_ptr<ui::Label> m_currentTimeLabel;
    std::shared_ptr<ui::Label> m_totalTimeLabel;
    std::shared_ptr<QNTProgressView> m_progressView;
    std::shared_ptr<QNTSlider> m_slider;
    std::shared_ptr<ui::Button> m_fullScreenBtn;
    bool m_showFullScreenBtn;
    float m_totalTime { 0 };
};
