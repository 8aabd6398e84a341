/*
 * Plays one request at a time through a media::MediaPlayer it owns, with picture, watermark,
 * controls and a back button stacked as subviews. playWithModel() chooses an address and opens it
 * in state Buffering; the player's ready, end and error handlers then move the state to Playing,
 * Stopped or Failed and tell the delegate. During playback a repeating timer copies position and
 * duration to the control view. Posted work and timer ticks reach the view through m_alive, which
 * the destructor clears. Methods that change the view's parent use shared_from_this(), so the view
 * must be owned by a shared_ptr, as create() arranges.
 */
#include "modules/media/superplayer/SuperPlayerView.h"

#include "modules/media/superplayer/SuperPlayerControlView.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// How often the control view's time is brought up to date while playing.
constexpr double progressInterval = 0.5;
// Seconds the thumbnail reader waits for an item before it gives up.
constexpr double thumbnailTimeout = 10;

} // namespace

SuperPlayerView::SuperPlayerView(const ui::Rect& frame)
    : ui::View(frame)
    , m_player(std::make_unique<media::MediaPlayer>())
    , m_coverImageView(ui::ImageView::create())
    , m_videoView(ui::ImageView::create())
    , m_watermarkView(ui::Label::create())
    , m_repeatBackButton(ui::Button::create())
    , m_alive(std::make_shared<SuperPlayerView*>(this))
{
    setBackgroundColor(ui::Color::black());
    setClipsToBounds(true);
    m_coverImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_videoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_videoView->setBackgroundColor(ui::Color::clear());
    m_watermarkView->setHidden(true);
    m_repeatBackButton->setTitle("<");
    m_repeatBackButton->setHidden(true);
    addSubview(m_coverImageView);
    addSubview(m_videoView);
    addSubview(m_watermarkView);
    setControlView(SuperPlayerDefaultControlView::create());
    // Added after the control view so that it lies on top; later control views are inserted below
    // it.
    addSubview(m_repeatBackButton);
    m_player->setVideoView(m_videoView);
    // Takes effect once per request: m_started stays set until playWithModel() or resetPlayer()
    // clears it. A ready event that comes after a failure is ignored.
    m_player->setReadyHandler([this] {
        if (m_started || m_state == Failed)
            return;
        m_started = true;
        m_state = Playing;
        m_player->play();
        startProgressTimer();
        if (m_delegate.didStart)
            m_delegate.didStart();
    });
    m_player->setEndHandler([this] {
        // A looping video starts again without leaving Playing: the timer keeps running and didEnd
        // is not called.
        if (m_loop) {
            m_player->play();
            return;
        }
        m_state = Stopped;
        stopProgressTimer();
        // The last tick may be up to half a second old, so the bar is brought to the final
        // position once more.
        updateProgress();
        m_repeatBackButton->setHidden(false);
        if (m_delegate.didEnd)
            m_delegate.didEnd();
    });
    m_player->setErrorHandler([this](const std::string& message) { fail(ErrorLoadFailed, message); });
}

// m_alive is emptied before anything else, so work still waiting in the run loop finds null
// instead of a view being destroyed.
SuperPlayerView::~SuperPlayerView()
{
    *m_alive = nullptr;
    stopProgressTimer();
    m_player->stop();
}

std::shared_ptr<SuperPlayerView> SuperPlayerView::create()
{
    return std::make_shared<SuperPlayerView>();
}

// Runs the work from the run loop, after the current call has returned, and drops it if the view
// is gone by then. playWithModel() uses this so that its own failures do not reach the delegate
// while the caller is still inside it.
void SuperPlayerView::later(std::function<void(SuperPlayerView&)> work)
{
    std::weak_ptr<SuperPlayerView*> alive = m_alive;
    base::post([alive, work = std::move(work)] {
        if (auto view = alive.lock(); view && *view)
            work(**view);
    });
}

// The father is kept weakly and is where toggleFullScreen() returns the view to. Passing null only
// forgets it: the view stays under its present parent.
void SuperPlayerView::setFatherView(const std::shared_ptr<ui::View>& father)
{
    m_fatherView = father;
    if (!father)
        return;
    setFrame(father->bounds());
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    father->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

// Null is accepted and leaves the player without controls, which is why the other methods test
// m_controlView before using it.
void SuperPlayerView::setControlView(std::shared_ptr<SuperPlayerControlView> controlView)
{
    if (m_controlView)
        m_controlView->removeFromSuperview();
    m_controlView = std::move(controlView);
    if (!m_controlView)
        return;
    SuperPlayerControlView::Actions actions;
    actions.back = [this] {
        if (m_delegate.back)
            m_delegate.back();
    };
    actions.fullScreen = [this] { toggleFullScreen(); };
    m_controlView->setActions(std::move(actions));
    m_controlView->setFrame(bounds());
    insertSubviewBelow(m_controlView, m_repeatBackButton.get());
    setNeedsLayout();
}

void SuperPlayerView::playWithModel(const SuperPlayerModel& model)
{
    stopProgressTimer();
    m_started = false;
    m_repeatBackButton->setHidden(true);
    m_spriteSource = nullptr;
    // Only fills the label; making it visible is left to showDynamicWatermark().
    if (model.dynamicWatermark) {
        m_watermarkView->setText(model.dynamicWatermark->tipText);
        m_watermarkView->setFont(ui::Font::systemFont(model.dynamicWatermark->tipTextSize));
        m_watermarkView->setTextColor(model.dynamicWatermark->tipTextColor);
        setNeedsLayout();
    }
    std::string url;
    // A list of addresses wins over a file id, and a file id over the single address.
    if (!model.multiVideoURLs.empty()) {
        // With three addresses, an index of 5 plays the last one (2) and -1 the first (0). The
        // list must not be empty here, or the upper bound would be -1, below the lower one.
        auto index = std::clamp<int64_t>(model.defaultPlayIndex, 0, int64_t(model.multiVideoURLs.size()) - 1);
        url = model.multiVideoURLs[size_t(index)].url;
    } else if (model.videoId) {
        // The cloud service that would turn a file id into an address is not part of this
        // platform: the request fails as one whose service cannot be reached.
        m_player->stop();
        m_url.clear();
        m_state = Buffering;
        later([](SuperPlayerView& view) {
            view.fail(ErrorCloudUnavailable, "the cloud video service is not reachable");
        });
        return;
    } else {
        url = model.videoURL;
    }
    m_url = url;
    m_state = Buffering;
    if (!m_playCachePath.empty())
        base::FileUtils::createDirectory(m_playCachePath);
    // The state stays Buffering until the posted failure runs, and no thumbnail source is set for
    // an address that did not open.
    if (url.empty() || !m_player->open(url)) {
        m_player->stop();
        later([empty = url.empty()](SuperPlayerView& view) {
            view.fail(empty ? ErrorNoAddress : ErrorLoadFailed,
                empty ? "no address to play" : "cannot open the address");
        });
        return;
    }
    // Captures the address by value and not the view, so a copy of the function keeps reading the
    // same video after another request begins.
    m_spriteSource
        = [url](double seconds) { return media::MediaInfo::frameAt(url, seconds, thumbnailTimeout); };
}

void SuperPlayerView::fail(int code, const std::string& message)
{
    // State and timer are settled before the delegate is called, so a new request started from the
    // callback is not overwritten afterwards.
    m_state = Failed;
    stopProgressTimer();
    if (m_delegate.error)
        m_delegate.error(code, message);
}

void SuperPlayerView::pause()
{
    // Other states are left alone, so a stopped or failed player cannot become Paused and then be
    // resumed.
    if (m_state != Playing && m_state != Buffering)
        return;
    m_player->pause();
    m_state = Paused;
    stopProgressTimer();
}

void SuperPlayerView::resume()
{
    if (m_state != Paused)
        return;
    m_player->play();
    // A request paused before its first ready event goes back to Buffering without a timer; the
    // ready handler starts one when playback begins.
    m_state = m_started ? Playing : Buffering;
    if (m_started)
        startProgressTimer();
}

void SuperPlayerView::resetPlayer()
{
    stopProgressTimer();
    m_player->stop();
    m_started = false;
    m_spriteSource = nullptr;
    m_url.clear();
    m_state = Stopped;
}

void SuperPlayerView::seekToTime(int64_t seconds)
{
    double duration = playDuration();
    // Keeps the target before the end. A duration of 90.4 gives ceil 91 - 1 = 90, so a seek to 120
    // goes to 90; a duration of exactly 90 gives 89. With no known duration only the lower bound
    // of 0 applies.
    if (duration > 0)
        seconds = std::min<int64_t>(seconds, std::max<int64_t>(0, int64_t(std::ceil(duration)) - 1));
    seconds = std::max<int64_t>(seconds, 0);
    // Remembers the clamped target, and only when the player accepted the seek.
    if (m_player->seek(double(seconds)))
        m_lastSeekTime = seconds;
    updateProgress();
}

void SuperPlayerView::showDynamicWatermark()
{
    m_watermarkView->setHidden(false);
}

void SuperPlayerView::hideDynamicWatermark()
{
    m_watermarkView->setHidden(true);
}

double SuperPlayerView::playDuration() const
{
    return m_player->duration();
}

double SuperPlayerView::currentTime() const
{
    return m_player->position();
}

bool SuperPlayerView::hasProgressTimer() const
{
    return m_progressTimer && m_progressTimer->isValid();
}

void SuperPlayerView::startProgressTimer()
{
    // An earlier timer is ended first so that two never run together. The update follows at once
    // because the first tick is half a second away.
    stopProgressTimer();
    updateProgress();
    std::weak_ptr<SuperPlayerView*> alive = m_alive;
    m_progressTimer = base::Timer::schedule(progressInterval, true, [alive](base::Timer& timer) {
        auto view = alive.lock();
        // The timer may fire after the view is gone, in which case it ends itself.
        if (!view || !*view) {
            timer.invalidate();
            return;
        }
        (*view)->updateProgress();
    });
}

void SuperPlayerView::stopProgressTimer()
{
    if (m_progressTimer)
        m_progressTimer->invalidate();
    m_progressTimer.reset();
}

void SuperPlayerView::updateProgress()
{
    if (m_controlView)
        m_controlView->setProgress(currentTime(), playDuration());
}

void SuperPlayerView::toggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    // Only the default control view is told of the change; for a control view of another type, the
    // delegate call below is the only notice.
    if (auto bar = std::dynamic_pointer_cast<SuperPlayerDefaultControlView>(m_controlView))
        bar->setFullScreen(m_fullScreen);
    // Holds a reference to the view while it changes parents.
    auto self = std::static_pointer_cast<ui::View>(shared_from_this());
    if (m_fullScreen) {
        // Over everything: the key window when there is one, else the parent at the screen's size.
        if (auto window = ui::Application::shared().keyWindow())
            window->addSubview(self);
        setFrame(ui::Rect { { 0, 0 }, ui::Screen::main().bounds().size });
    } else if (auto father = m_fatherView.lock()) {
        // The parent is set before the frame, which is measured in the parent's coordinates. If
        // the father no longer exists, the view keeps its place and size, but the flag has changed
        // and the delegate is still told.
        father->addSubview(self);
        setFrame(father->bounds());
    }
    setNeedsLayout();
    if (m_delegate.fullScreenChanged)
        m_delegate.fullScreenChanged();
}

void SuperPlayerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    ui::Rect area = bounds();
    m_coverImageView->setFrame(area);
    m_videoView->setFrame(area);
    if (m_controlView)
        m_controlView->setFrame(area);
    // In an area of 640 by 360 the label starts at 10, 120 and is 620 wide. In an area narrower
    // than 20 the width becomes 0 instead of negative.
    m_watermarkView->setFrame(
        ui::Rect { { 10, area.size.height / 3 }, { std::max(0.0, area.size.width - 20), 40 } });
    m_repeatBackButton->setFrame(ui::Rect { { 0, 0 }, { 40, 40 } });
}
