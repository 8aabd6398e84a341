#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace media {
class MediaPlayer;
}
namespace ui {
class ImageView;
}

// The full-screen movie player of "openVideo": the movie's frames fill a black view (aspect fit);
// play() starts it once presented. Main thread.
class XQVideoPlayerController : public ui::ViewController {
public:
    explicit XQVideoPlayerController(std::string uri);
    ~XQVideoPlayerController() override;

    const std::string& uri() const { return m_uri; }
    media::MediaPlayer& player() { return *m_player; }
    const std::shared_ptr<ui::ImageView>& videoView() const { return m_videoView; }
    void play();

    void viewDidLoad() override;

private:
    std::string m_uri;
    std::unique_ptr<media::MediaPlayer> m_player;
    std::shared_ptr<ui::ImageView> m_videoView;
};
