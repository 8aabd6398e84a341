/*
 * Stacks a picture, a poster, a control bar and a loading indicator in one player view and keeps
 * them in step with playback. QNTMediaPlayerView supplies the player and the control bar; the
 * overrides here react to loading, playing and reset by switching the poster and the indicator.
 * Full-screen presses change the view's own flag first and then go to the delegate, and that flag
 * decides whether taps count. Views must come from create(), which does the wiring the constructor
 * leaves out.
 */
#include "native/components/basic/media/QNTVideoView.h"

#include "XQEngine/foundation/XQURLUtils.h"
#include "native/components/basic/QNTImageView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

// ResizeAspect leaves the switch for the final return, which also serves as the fallback. A
// 1920x1080 picture in a 400x400 view becomes 400x225 with ResizeAspect, about 711x400 with its
// sides clipped under ResizeAspectFill, and 400x400, distorted, with Resize.
ui::ContentMode contentModeForGravity(QNTVideoView::Gravity gravity)
{
    switch (gravity) {
    case QNTVideoView::Gravity::Resize:
        return ui::ContentMode::ScaleToFill;
    case QNTVideoView::Gravity::ResizeAspectFill:
        return ui::ContentMode::ScaleAspectFill;
    case QNTVideoView::Gravity::ResizeAspect:
        break;
    }
    return ui::ContentMode::ScaleAspectFit;
}

constexpr double kControlFadeDuration = 0.25;

} // namespace

QNTVideoView::QNTVideoView(const ui::Rect& frame)
    : QNTMediaPlayerView(frame, true)
    , m_videoLayerView(ui::ImageView::create())
    , m_coverImageView(std::make_shared<QNTImageView>(ui::Rect(0, 0, frame.width(), frame.height())))
    , m_loadingView(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Medium))
{
    // The picture fills the view below everything, as the player's layer would.
    m_videoLayerView->setFrame(bounds());
    m_videoLayerView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_videoLayerView->setContentMode(contentModeForGravity(m_videoGravity));
    m_videoLayerView->setClipsToBounds(true);
    m_videoLayerView->setUserInteractionEnabled(false);

    m_coverImageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The poster keeps this mode whatever the gravity: setVideoGravity changes only the picture's
    // mode.
    m_coverImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_coverImageView->setClipsToBounds(true);
    m_loadingView->sizeToFit();
}

std::shared_ptr<QNTVideoView> QNTVideoView::create(const ui::Rect& frame)
{
    auto view = std::make_shared<QNTVideoView>(frame);
    // Bottom to top: the picture, the poster, the control bar, the loading indicator.
    view->addSubview(view->m_videoLayerView);
    view->addSubview(view->m_coverImageView);
    view->addSubview(view->controlView());
    view->addSubview(view->m_loadingView);
    view->setUp();
    view->player().setVideoView(view->m_videoLayerView);
    // The view holds the recognizer, so the recognizer's callback holds the view weakly; a strong
    // reference would form a cycle and keep both alive.
    std::weak_ptr<QNTVideoView> weak = view;
    view->m_tap = ui::TapGestureRecognizer::create([weak](ui::TapGestureRecognizer&) {
        if (auto self = weak.lock())
            self->handleTap();
    });
    view->m_tap->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(
        view, static_cast<ui::GestureRecognizerDelegate*>(view.get())));
    view->addGestureRecognizer(view->m_tap);
    return view;
}

std::shared_ptr<QNTVideoPlayerDelegate> QNTVideoView::videoDelegate() const
{
    return std::dynamic_pointer_cast<QNTVideoPlayerDelegate>(delegate());
}

void QNTVideoView::setPoster(std::optional<std::string> poster)
{
    if (poster == m_poster)
        return;
    m_poster = std::move(poster);
    m_coverImageView->setHidden(false);
    m_coverImageView->loadImageWithURL(m_poster ? toRequestUrl(*m_poster) : std::nullopt, std::nullopt, {});
}

void QNTVideoView::setVideoGravity(Gravity gravity)
{
    m_videoGravity = gravity;
    m_videoLayerView->setContentMode(contentModeForGravity(gravity));
}

void QNTVideoView::setControls(bool controls)
{
    QNTMediaPlayerView::setControls(controls);
    if (!controls)
        m_loadingView->stopAnimating();
}

void QNTVideoView::setIsFullScreen(bool fullScreen)
{
    // Controls hidden by a tap in full screen come back with the status bar when it ends: outside
    // full screen no tap could show them again.
    if (m_isFullScreen && !fullScreen && controlView()->alpha() == 0) {
        controlView()->setAlpha(1);
        ui::Application::shared().setStatusBarHidden(false);
    }
    m_isFullScreen = fullScreen;
    controlView()->setFullScreen(fullScreen);
}

void QNTVideoView::didStartLoad(const std::string& address)
{
    // A "file:" prefix or a leading slash marks a local file, which loads without the indicator.
    // The empty test guards address[0]; an empty address does start the indicator.
    if (controls() && address.rfind("file:", 0) != 0 && (address.empty() || address[0] != '/'))
        m_loadingView->startAnimating();
}

void QNTVideoView::itemWillPlay()
{
    // m_poster itself is kept, so itemWasReset can load the same image again.
    if (m_poster) {
        m_coverImageView->setImage(nullptr);
        m_coverImageView->setHidden(true);
    }
}

void QNTVideoView::itemWasReset()
{
    m_videoLayerView->setImage(nullptr);
    m_loadingView->stopAnimating();
    if (m_poster) {
        m_coverImageView->setHidden(false);
        m_coverImageView->loadImageWithURL(toRequestUrl(*m_poster), std::nullopt, {});
    }
}

void QNTVideoView::showsLoading(bool loading)
{
    if (loading)
        m_loadingView->startAnimating();
    else
        m_loadingView->stopAnimating();
}

void QNTVideoView::onFullScreen()
{
    setIsFullScreen(true);
    if (auto target = videoDelegate())
        target->requestFullScreen();
}

void QNTVideoView::onExitFullScreen()
{
    // The flag falls before the delegate is told, so hidden controls are already back when
    // exitFullScreenAction runs.
    setIsFullScreen(false);
    if (auto target = videoDelegate())
        target->exitFullScreenAction();
}

bool QNTVideoView::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&)
{
    return controls() && m_isFullScreen;
}

void QNTVideoView::handleTap()
{
    if (!controls() || !m_isFullScreen)
        return;
    auto bar = controlView();
    // Read once, before the animation, so that both bars move together: at alpha 1 shown is true,
    // the control bar fades to 0 and the status bar hides; the next tap reverses both.
    bool shown = bar->alpha() != 0;
    ui::View::animate(kControlFadeDuration, [bar, shown] { bar->setAlpha(shown ? 0 : 1); });
    ui::Application::shared().setStatusBarHidden(shown);
}

void QNTVideoView::layoutSubviews()
{
    QNTMediaPlayerView::layoutSubviews();
    ui::Size size = bounds().size;
    // The indicator got its size in the constructor and only needs centring: a 320x180 view puts
    // it at (160, 90).
    m_loadingView->setCenter(ui::Point { size.width / 2, size.height / 2 });
}
