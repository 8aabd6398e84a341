#include "XQEngine/operations/XQVideoPlayerController.h"

#include "platform/media/MediaPlayer.h"
#include "platform/ui/ImageView.h"

XQVideoPlayerController::XQVideoPlayerController(std::string uri)
    : m_uri(std::move(uri))
    , m_player(std::make_unique<media::MediaPlayer>())
    , m_videoView(ui::ImageView::create())
{
    setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    m_player->setVideoView(m_videoView);
}

XQVideoPlayerController::~XQVideoPlayerController() = default;

void XQVideoPlayerController::viewDidLoad()
{
    auto root = view();
    root->setBackgroundColor(ui::Color::black());
    m_videoView->setFrame(root->bounds());
    m_videoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_videoView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(m_videoView);
}

void XQVideoPlayerController::play()
{
    if (m_player->state() == media::MediaPlayer::State::Idle && !m_player->open(m_uri))
        return;
    m_player->play();
}
