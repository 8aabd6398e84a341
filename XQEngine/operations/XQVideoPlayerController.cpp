/*
 * Shows one movie full screen with a close button, a play and pause button, a slider and two time
 * labels. The media player draws into the video view; its handlers and a repeating timer lead to
 * updateControls(), which derives the state of the controls from the player and the failure flag.
 * Button, slider and edge slide act on the player and then refresh the same way. The outcome
 * handler is told once, with whichever comes first: a failure, the closing, or destruction without
 * either.
 */
#include "XQEngine/operations/XQVideoPlayerController.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Slider.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double playerButtonSide = 44;
constexpr double playerIconSide = 20;
constexpr double playerBarHeight = 48;
constexpr double playerMargin = 8;
constexpr double playerTimeWidth = 52;
constexpr double playerFailureSide = 64;
// How often the elapsed time and the slider follow the movie.
constexpr double playerProgressInterval = 0.25;

enum class PlayerGlyph { Play, Pause, Close, PlayFailed };

// The player's icons, drawn in white at the screen's scale.
std::shared_ptr<ui::Image> playerGlyph(PlayerGlyph glyph, double side)
{
    // Pixels are the points times the screen's scale, rounded up so the edge is not cut: 20 points
    // at scale 3 make 60 pixels. The same scale is set on the context, so the drawing below is in
    // points.
    double scale = ui::Screen::main().scale();
    int pixels = int(std::ceil(side * scale));
    auto image = ui::Image::create(pixels, pixels, scale);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double s = side;
    switch (glyph) {
    case PlayerGlyph::Play:
    // Both glyphs share the triangle. Play fills it; the failure mark strokes its outline and then
    // adds a slash from bottom left to top right. The stroke clears the path, so the slash starts
    // a new one.
    case PlayerGlyph::PlayFailed:
        cairo_move_to(cr, s * 0.25, s * 0.15);
        cairo_line_to(cr, s * 0.85, s * 0.5);
        cairo_line_to(cr, s * 0.25, s * 0.85);
        cairo_close_path(cr);
        if (glyph == PlayerGlyph::Play) {
            cairo_fill(cr);
            break;
        }
        cairo_set_line_width(cr, s * 0.06);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.1, s * 0.9);
        cairo_line_to(cr, s * 0.9, s * 0.1);
        cairo_stroke(cr);
        break;
    case PlayerGlyph::Pause:
        cairo_rectangle(cr, s * 0.22, s * 0.15, s * 0.18, s * 0.7);
        cairo_rectangle(cr, s * 0.6, s * 0.15, s * 0.18, s * 0.7);
        cairo_fill(cr);
        break;
    case PlayerGlyph::Close:
        cairo_set_line_width(cr, s * 0.12);
        cairo_move_to(cr, s * 0.2, s * 0.2);
        cairo_line_to(cr, s * 0.8, s * 0.8);
        cairo_move_to(cr, s * 0.8, s * 0.2);
        cairo_line_to(cr, s * 0.2, s * 0.8);
        cairo_stroke(cr);
        break;
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return image;
}

// The translucent plates the controls sit on.
void makePlate(ui::View& view, double radius)
{
    view.setBackgroundColor(ui::Color(0.12, 0.12, 0.12, 0.75));
    view.layer()->setCornerRadius(radius);
}

std::shared_ptr<ui::Label> timeLabel(ui::TextAlignment alignment)
{
    auto label = ui::Label::create();
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(alignment);
    return label;
}

} // namespace

XQVideoPlayerController::XQVideoPlayerController(std::string uri)
    : m_uri(std::move(uri))
    , m_player(std::make_unique<media::MediaPlayer>())
    , m_videoView(ui::ImageView::create())
{
    setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // The movie is not opened here but at the first play(). The video view exists from the start,
    // so play() may come before the controller's view is loaded.
    m_player->setVideoView(m_videoView);
}

XQVideoPlayerController::~XQVideoPlayerController()
{
    // The timer and the player are halted before the members go. The report matters only when the
    // controller vanishes without a failure or a close; otherwise the handler has already been
    // used and nothing happens.
    if (m_progressTimer)
        m_progressTimer->invalidate();
    m_player->stop();
    report(Outcome::Failed);
}

void XQVideoPlayerController::viewDidLoad()
{
    auto root = view();
    root->setBackgroundColor(ui::Color::black());
    m_videoView->setFrame(root->bounds());
    m_videoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_videoView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Added first, so that the failure mark and the controls added later lie above the picture.
    root->addSubview(m_videoView);

    m_failureMark = ui::ImageView::create();
    m_failureMark->setImage(playerGlyph(PlayerGlyph::PlayFailed, playerFailureSide));
    m_failureMark->setHidden(true);
    root->addSubview(m_failureMark);

    // The controller owns the controls, the timer and the player whose callbacks these are; a
    // strong pointer in them would keep it alive forever. shared_from_this() needs an owning
    // shared pointer, which is not there yet in the constructor.
    std::weak_ptr<XQVideoPlayerController> weakSelf
        = std::static_pointer_cast<XQVideoPlayerController>(shared_from_this());
    m_closeButton = ui::Button::create();
    m_closeButton->setImage(playerGlyph(PlayerGlyph::Close, playerIconSide * 0.8));
    // A radius of half the side makes the plate a circle.
    makePlate(*m_closeButton, playerButtonSide / 2);
    m_closeButton->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->close();
        },
        ui::ControlEventTouchUpInside);
    root->addSubview(m_closeButton);

    m_bar = std::make_shared<ui::View>();
    makePlate(*m_bar, 12);
    root->addSubview(m_bar);
    m_playButton = ui::Button::create();
    m_playButton->setImage(playerGlyph(PlayerGlyph::Play, playerIconSide));
    // The pause icon belongs to the selected state, so updateControls() changes icons just by
    // selecting the button while the movie plays.
    m_playButton->setImage(playerGlyph(PlayerGlyph::Pause, playerIconSide), ui::ControlStateSelected);
    m_playButton->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->togglePlay();
        },
        ui::ControlEventTouchUpInside);
    m_bar->addSubview(m_playButton);
    m_elapsedLabel = timeLabel(ui::TextAlignment::center);
    m_bar->addSubview(m_elapsedLabel);
    m_slider = ui::Slider::create();
    // Without continuous changes the value is reported when the thumb is let go, so a drag leads
    // to one seek instead of many.
    m_slider->setContinuous(false);
    m_slider->setMinimumTrackTintColor(ui::Color::white());
    m_slider->setMaximumTrackTintColor(ui::Color(1, 1, 1, 0.3));
    m_slider->addTarget(
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->seekToSlider();
        },
        ui::ControlEventValueChanged);
    m_bar->addSubview(m_slider);
    m_remainingLabel = timeLabel(ui::TextAlignment::center);
    m_bar->addSubview(m_remainingLabel);

    // The back key of the device: a slide from the left edge closes the player.
    auto back
        = ui::ScreenEdgePanGestureRecognizer::create([weakSelf](ui::ScreenEdgePanGestureRecognizer& pan) {
              // A slide that is cancelled does not reach Ended and leaves the player open.
              if (pan.state() != ui::GestureRecognizerState::Ended)
                  return;
              // After the touch has ended: the dismissal then takes the view the touch was on.
              base::RunLoop::main().post([weakSelf] {
                  // Locked again, because the controller may be gone by the time the posted block
                  // runs.
                  if (auto self = weakSelf.lock())
                      self->close();
              });
          });
    back->setEdges(ui::RectEdgeLeft);
    root->addGestureRecognizer(back);

    m_player->setReadyHandler([weakSelf] {
        if (auto self = weakSelf.lock())
            self->updateControls();
    });
    m_player->setEndHandler([weakSelf] {
        if (auto self = weakSelf.lock())
            self->updateControls();
    });
    m_player->setErrorHandler([weakSelf](const std::string&) {
        if (auto self = weakSelf.lock())
            self->showFailure();
    });
    // Playback position is polled, as the handlers above tell only of readiness, end and error.
    m_progressTimer = base::Timer::schedule(playerProgressInterval, true, [weakSelf](base::Timer&) {
        if (auto self = weakSelf.lock())
            self->updateControls();
    });
    updateControls();
}

void XQVideoPlayerController::viewDidLayoutSubviews()
{
    ui::Rect bounds = view()->bounds();
    ui::EdgeInsets safe = ui::Screen::main().safeAreaInsets();
    // The larger of the two counts: with no inset and a 20-point status bar, the close button
    // starts at 28.
    double top = std::max(safe.top, ui::Screen::main().statusBarHeight());
    m_closeButton->setFrame(
        ui::Rect(playerMargin + safe.left, top + playerMargin, playerButtonSide, playerButtonSide));
    double barWidth = bounds.width() - 2 * playerMargin - safe.left - safe.right;
    m_bar->setFrame(ui::Rect(playerMargin + safe.left,
        bounds.height() - safe.bottom - playerMargin - playerBarHeight, barWidth, playerBarHeight));
    double middle = playerBarHeight / 2;
    m_playButton->setFrame(ui::Rect(2, middle - playerButtonSide / 2, playerButtonSide, playerButtonSide));
    double x = 2 + playerButtonSide;
    m_elapsedLabel->setFrame(ui::Rect(x, 0, playerTimeWidth, playerBarHeight));
    // The slider gets what the button, both labels and a 4-point end gap leave. In a view 375 wide
    // without side insets the bar is 359 and the slider 359 - 46 - 104 - 4 = 205. A bar too narrow
    // gives 0, not a negative width.
    double sliderWidth = std::max(0.0, barWidth - x - 2 * playerTimeWidth - 4);
    m_slider->setFrame(
        ui::Rect(x + playerTimeWidth, middle - ui::Slider::height / 2, sliderWidth, ui::Slider::height));
    m_remainingLabel->setFrame(
        ui::Rect(x + playerTimeWidth + sliderWidth, 0, playerTimeWidth, playerBarHeight));
    m_failureMark->setFrame(ui::Rect(bounds.midX() - playerFailureSide / 2,
        bounds.midY() - playerFailureSide / 2, playerFailureSide, playerFailureSide));
}

std::string XQVideoPlayerController::timeText(double seconds)
{
    // Negative, infinite and undefined times count as 0, since converting such a non-finite value
    // to an integer is undefined. Fractions are cut: 65.9 gives "1:05" and 3725 gives "1:02:05".
    long whole = std::isfinite(seconds) && seconds > 0 ? long(seconds) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

void XQVideoPlayerController::play()
{
    // After a failure or the start of closing the player stays stopped; without this check a late
    // tap could start it again.
    if (m_failed || m_closing)
        return;
    // The address is opened only while the player is idle, so play() after a pause goes on with
    // the movie already open. An address refused at once ends as a failure like a later error.
    if (m_player->state() == media::MediaPlayer::State::Idle && !m_player->open(m_uri)) {
        showFailure();
        return;
    }
    // A movie that ran to its end starts over from the beginning.
    if (m_player->state() == media::MediaPlayer::State::Ended)
        m_player->seek(0);
    m_player->play();
    updateControls();
}

void XQVideoPlayerController::togglePlay()
{
    if (m_player->isPlaying()) {
        m_player->pause();
        updateControls();
        return;
    }
    play();
}

void XQVideoPlayerController::seekToSlider()
{
    double duration = m_player->duration();
    // The slider holds a fraction from 0 to 1: 0.25 of a 120-second movie seeks to 30. While the
    // length is unknown there is nothing to seek to, and the refresh below puts the thumb back to
    // 0.
    if (duration > 0)
        m_player->seek(double(m_slider->value()) * duration);
    updateControls();
}

void XQVideoPlayerController::showFailure()
{
    if (m_failed)
        return;
    // Set before the refresh, which reads it to show the mark and disable the controls, and before
    // the report, so a further error returns early. The screen stays up until the user closes it.
    m_failed = true;
    m_player->stop();
    updateControls();
    report(Outcome::Failed);
}

void XQVideoPlayerController::updateControls()
{
    // The controls are made in viewDidLoad(); a play() before that has nothing to refresh, and
    // viewDidLoad() catches up at its end.
    if (!m_playButton)
        return;
    m_playButton->setSelected(!m_failed && m_player->isPlaying());
    m_playButton->setEnabled(!m_failed);
    m_slider->setEnabled(!m_failed);
    m_failureMark->setHidden(!m_failed);
    double duration = m_failed ? 0 : m_player->duration();
    // Capped so the slider cannot pass 1 and the time left cannot turn negative. With a length of
    // 0 the elapsed time shows 0:00 as well.
    double position = m_failed ? 0 : std::min(m_player->position(), duration);
    if (m_player->state() == media::MediaPlayer::State::Ended)
        position = duration;
    // While a finger holds the thumb it is left alone; otherwise the timer would pull it back to
    // the playing position four times a second.
    if (!m_slider->isTracking())
        m_slider->setValue(duration > 0 ? float(position / duration) : 0);
    // Disabled controls are dimmed; an unknown length shows no time left.
    m_playButton->setAlpha(m_failed ? 0.4 : 1);
    m_slider->setAlpha(m_failed ? 0.4 : 1);
    m_elapsedLabel->setText(timeText(position));
    // The time left is rounded up where the elapsed time is cut, so the two add up to a whole
    // length: at 30.4 of 90 seconds they show "0:30" and "-1:00".
    m_remainingLabel->setText(duration > 0 ? "-" + timeText(std::ceil(duration - position)) : "--:--");
}

void XQVideoPlayerController::close()
{
    // The button and the edge slide can both lead here; the second call must not dismiss again.
    if (m_closing)
        return;
    m_closing = true;
    if (m_progressTimer)
        m_progressTimer->invalidate();
    m_player->stop();
    // After an earlier failure the handler is already used up, so closing then reports nothing
    // more.
    report(Outcome::Closed);
    dismissViewController(true);
}

void XQVideoPlayerController::report(Outcome outcome)
{
    if (!m_outcomeHandler)
        return;
    // The handler is taken out before it is called, so a report made from within it finds none,
    // and the handler stays alive for the length of the call. The member is cleared explicitly
    // because a moved-from std::function is not guaranteed to be empty.
    auto handler = std::move(m_outcomeHandler);
    m_outcomeHandler = nullptr;
    handler(outcome);
}
