#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Timer;
}
namespace media {
class MediaPlayer;
}
namespace ui {
class Button;
class ImageView;
class Label;
class Slider;
class View;
}

// The full-screen movie player of "openVideo", drawn as the system's player: the movie's frames
// fill a black view (aspect fit); a close button sits at the top left; a bar at the bottom holds
// the play/pause button, the elapsed time, a seek slider and the time left. A movie that cannot
// be loaded or played shows a crossed-out play mark, its play button and slider disabled; the
// close button still works. The close button and the back gesture (a slide from the left edge)
// dismiss the player. play() starts it once presented. Main thread.
class XQVideoPlayerController : public ui::ViewController {
public:
    // How a shown player ended: closed by the user, or the movie failed (the player stays on
    // screen in its failed state until closed).
    enum class Outcome { Closed, Failed };
    using OutcomeHandler = std::function<void(Outcome)>;

    explicit XQVideoPlayerController(std::string uri);
    ~XQVideoPlayerController() override;

    const std::string& uri() const { return m_uri; }
    media::MediaPlayer& player() { return *m_player; }
    const std::shared_ptr<ui::ImageView>& videoView() const { return m_videoView; }
    // Runs once, at the first failure or close; a player released without either (its
    // presentation refused) reports Failed.
    void setOutcomeHandler(OutcomeHandler handler) { m_outcomeHandler = std::move(handler); }
    void play();
    // Stops the movie and dismisses the player (animated); the outcome is Closed unless reported.
    void close();
    bool hasFailed() const { return m_failed; }

    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<ui::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<ui::Slider>& slider() const { return m_slider; }
    const std::shared_ptr<ui::Label>& elapsedLabel() const { return m_elapsedLabel; }
    const std::shared_ptr<ui::Label>& remainingLabel() const { return m_remainingLabel; }
    const std::shared_ptr<ui::ImageView>& failureMark() const { return m_failureMark; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // "m:ss", with the hours before when there are any ("1:02:05").
    static std::string timeText(double seconds);

private:
    void togglePlay();
    void seekToSlider();
    void showFailure();
    void updateControls();
    void report(Outcome outcome);

    std::string m_uri;
    std::unique_ptr<media::MediaPlayer> m_player;
    std::shared_ptr<ui::ImageView> m_videoView;
    std::shared_ptr<ui::Button> m_closeButton;
    std::shared_ptr<ui::View> m_bar;
    std::shared_ptr<ui::Button> m_playButton;
    std::shared_ptr<ui::Label> m_elapsedLabel;
    std::shared_ptr<ui::Slider> m_slider;
    std::shared_ptr<ui::Label> m_remainingLabel;
    std::shared_ptr<ui::ImageView> m_failureMark;
    std::shared_ptr<base::Timer> m_progressTimer;
    OutcomeHandler m_outcomeHandler;
    bool m_failed = false;
    bool m_closing = false;
};
