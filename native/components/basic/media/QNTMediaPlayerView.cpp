/*
 * Runs one media item at a time for a player view and keeps the control bar and the delegate in
 * step with it. setSrc drops the old item, and startLoad opens the new one, at once with autoplay
 * or otherwise when play() is called. The player's handlers then report readiness, buffering,
 * metadata, end and errors, while a repeating timer reports the position. Most steps depend on
 * m_hasItem, and the item generation ties a delayed callback to the load that posted it. setUp
 * must run once a shared_ptr owns the view, before anything is loaded.
 */
#include "native/components/basic/media/QNTMediaPlayerView.h"

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/media/MediaPlayer.h"

#include <cmath>
#include <limits>

namespace {

// In seconds.
constexpr double kTimeObserverInterval = 1;
// The error text of an address the page's gate refused.
constexpr const char* kRefusedAddressMessage = "The media address is not allowed.";
constexpr const char* kPlaybackCategory = "AVAudioSessionCategoryPlayback";

} // namespace

QNTMediaPlayerView::QNTMediaPlayerView(const ui::Rect& frame, bool showFullScreenBtn)
    : ui::View(frame)
    , m_player(std::make_unique<media::MediaPlayer>())
    , m_controlView(QNTMediaControlView::create(ui::Rect(), showFullScreenBtn))
{
}

QNTMediaPlayerView::~QNTMediaPlayerView()
{
    // The timer's callback holds the view weakly and would stop itself at its next tick; this ends
    // it at once.
    if (m_periodicTimeObserver)
        m_periodicTimeObserver->invalidate();
}

// Connects the callbacks outside the constructor because sharedAs needs an owned view.
void QNTMediaPlayerView::setUp()
{
    auto self = sharedAs<QNTMediaPlayerView>();
    m_controlView->setDelegate(
        std::shared_ptr<QNTMediaControlDelegate>(self, static_cast<QNTMediaControlDelegate*>(this)));
    // The view owns the player and the player keeps these handlers, so a strong pointer in them
    // would keep the view alive forever.
    std::weak_ptr<QNTMediaPlayerView> weak = self;
    m_player->setReadyHandler([weak] {
        if (auto view = weak.lock())
            view->itemDidBecomeReady();
    });
    m_player->setBufferingHandler([weak](int percent) {
        if (auto view = weak.lock())
            view->itemBufferingChanged(percent);
    });
    m_player->setEndHandler([weak] {
        if (auto view = weak.lock())
            view->itemDidPlayToEnd();
    });
    m_player->setErrorHandler([weak](const std::string& message) {
        if (auto view = weak.lock())
            view->reportError(message);
    });
    // A duration or a picture size known only after the item is ready reports the metadata then.
    m_player->setMetadataHandler([weak] {
        if (auto view = weak.lock(); view && view->m_hasItem)
            view->updateMetadata();
    });
}

void QNTMediaPlayerView::setSrc(std::optional<std::string> src)
{
    // Setting the same source again neither reloads nor restarts it.
    if (src == m_src)
        return;
    m_src = std::move(src);
    // The old item must go first, since startLoad does nothing while one is held.
    removeObserver();
    // The new source starts from nothing: not playing, no time, no duration, no picture.
    m_isPlaying = false;
    // Otherwise a drag begun on the old source would start the new one when released.
    m_shouldPlayAfterSliderTouchEnd = false;
    m_duration = 0;
    m_controlView->reset();
    itemWasReset();
    if (m_autoplay)
        startLoad();
}

void QNTMediaPlayerView::setControls(bool controls)
{
    m_controls = controls;
    m_controlView->setHidden(!controls);
}

void QNTMediaPlayerView::setMuted(bool muted)
{
    m_muted = muted;
    m_player->setMuted(muted);
}

void QNTMediaPlayerView::startLoad()
{
    if (!m_src || m_hasItem)
        return;
    // Media plays through the playback category, whatever the silent switch says.
    auto& session = device::SimulatedDevice::shared().audioSession();
    // The session is left untouched when it already has the category.
    if (session.category() != kPlaybackCategory) {
        (void)session.setCategory(kPlaybackCategory, 0);
        (void)session.setActive(true);
    }
    // Set before opening, so a refused address also counts as an item and the posted error below
    // passes its test.
    m_hasItem = true;
    // Unknown differs from both true and false, so the first buffering report of each item gets
    // through.
    m_likelyToKeepUp.reset();
    // Suppose a refused load posts its error with generation 5. If the source changes before that
    // runs, removeObserver makes it 6 and a new load 7, so the old error is dropped.
    uint64_t generation = ++m_itemGeneration;
    std::weak_ptr<QNTMediaPlayerView> weak = sharedAs<QNTMediaPlayerView>();
    m_periodicTimeObserver = base::Timer::schedule(kTimeObserverInterval, true, [weak](base::Timer& timer) {
        auto view = weak.lock();
        if (!view) {
            timer.invalidate();
            return;
        }
        view->timeObserverTick();
    });
    // An empty source is a refused address, not an absent one. Posting the error lets the caller
    // finish before the delegate hears it.
    if (m_src->empty() || !m_player->open(*m_src)) {
        // No item can be made for the address: it fails as an item does, on the run loop.
        base::post([weak, generation] {
            auto view = weak.lock();
            if (view && view->m_itemGeneration == generation && view->m_hasItem)
                view->reportError(std::string(kRefusedAddressMessage));
        });
        return;
    }
    didStartLoad(*m_src);
}

void QNTMediaPlayerView::removeObserver()
{
    // The generation moves only when an item is really dropped, which voids its posted callbacks.
    if (m_hasItem) {
        m_player->stop();
        m_hasItem = false;
        ++m_itemGeneration;
    }
    if (m_periodicTimeObserver) {
        m_periodicTimeObserver->invalidate();
        m_periodicTimeObserver.reset();
    }
    m_haveLoadedMetadata = false;
}

void QNTMediaPlayerView::dispose()
{
    removeObserver();
}

bool QNTMediaPlayerView::durationIsIndefinite() const
{
    return m_player->isLive();
}

void QNTMediaPlayerView::itemDidBecomeReady()
{
    // What the item tells once it is loaded: its duration and size, then its status, then how
    // much of it is loaded and whether playback will keep up.
    updateMetadata();
    itemWillPlay();
    // The start position is used once and cleared, so a later source does not inherit it.
    if (m_initialTime > 0) {
        setCurrentTime(m_initialTime);
        m_initialTime = 0;
    }
    play();
    // play() does not tell the delegate itself, so the report is made here.
    if (auto target = delegate())
        target->onPlay();
    updateLoadedRanges();
    // Buffering may have finished before the item became ready; a repeat of a known state is
    // ignored by likelyToKeepUpChanged.
    if (m_player->bufferingPercent() >= 100)
        likelyToKeepUpChanged(true);
}

void QNTMediaPlayerView::itemBufferingChanged(int percent)
{
    updateLoadedRanges();
    likelyToKeepUpChanged(percent >= 100);
}

void QNTMediaPlayerView::likelyToKeepUpChanged(bool likely)
{
    // Only changes are reported, so a run of percentages below 100 gives one waiting event.
    if (m_likelyToKeepUp == likely)
        return;
    m_likelyToKeepUp = likely;
    if (!likely) {
        onWaitting();
        return;
    }
    if (auto target = delegate())
        target->onCanPlay();
    showsLoading(false);
}

void QNTMediaPlayerView::updateMetadata()
{
    // Metadata is reported once for each item, and not for a live stream.
    if (m_haveLoadedMetadata || durationIsIndefinite())
        return;
    double duration = m_player->duration();
    ui::Size size = m_player->videoSize();
    // Returning without setting the flag leaves the report to a later call from the metadata
    // handler.
    if (duration <= 0 || (metadataNeedsPresentationSize() && (size.width <= 0 || size.height <= 0)))
        return;
    // Set before the delegate is called, so a nested call cannot report twice.
    m_haveLoadedMetadata = true;
    m_duration = static_cast<float>(duration);
    if (auto target = delegate()) {
        target->onLoadedMetadata(m_duration, static_cast<float>(size.width), static_cast<float>(size.height));
        m_controlView->setTotalTime(m_duration);
    }
}

void QNTMediaPlayerView::updateLoadedRanges()
{
    auto ranges = m_player->bufferedRanges();
    double duration = m_player->duration();
    if (ranges.empty() || durationIsIndefinite() || duration <= 0 || !delegate())
        return;
    const auto& last = ranges.back();
    // The end of the last range counts as the loaded share, gaps before it included: with 0 to 30
    // and 60 to 90 loaded of 120 seconds, the share is 0.75.
    double share = (static_cast<float>(last.first) + static_cast<float>(last.second - last.first)) / duration;
    // Absorbs rounding, so a full buffer reads as exactly 1.
    if (share > 0.999)
        share = 1;
    // The delegate gets 0 to 100, the bar 0 to 1.
    delegate()->onProgress(static_cast<float>(share * 100));
    m_controlView->setProgressValue(share);
}

void QNTMediaPlayerView::onWaitting()
{
    if (auto target = delegate())
        target->onWaiting();
    // The loading indicator appears only with the controls.
    if (m_controls)
        showsLoading(true);
}

void QNTMediaPlayerView::reportError(const std::optional<std::string>& error)
{
    if (auto target = delegate())
        target->onError(error);
    m_controlView->setPlaying(false);
}

void QNTMediaPlayerView::timeObserverTick()
{
    // No time is reported while paused, or while the player is in another state than playing.
    if (!m_isPlaying || m_player->state() != media::MediaPlayer::State::Playing)
        return;
    float time = static_cast<float>(m_player->position());
    double duration = m_player->duration();
    // Not a number stands for an unknown or endless duration.
    float total = duration > 0 && !durationIsIndefinite() ? static_cast<float>(duration)
                                                          : std::numeric_limits<float>::quiet_NaN();
    if (auto target = delegate())
        target->onTimeUpdate(time, total);
    m_controlView->setCurrentTime(time);
}

void QNTMediaPlayerView::play()
{
    // Without an item this only begins the load; itemDidBecomeReady calls back here to start the
    // playback.
    m_isPlaying = true;
    if (!m_hasItem) {
        startLoad();
    } else {
        // The item at its end starts again from the beginning.
        if (!durationIsIndefinite() && m_player->state() == media::MediaPlayer::State::Ended)
            m_player->seek(0);
        m_player->play();
    }
    m_controlView->setPlaying(true);
}

void QNTMediaPlayerView::pause()
{
    m_isPlaying = false;
    m_player->pause();
    if (auto target = delegate())
        target->onPause();
    m_controlView->setPlaying(false);
}

void QNTMediaPlayerView::itemDidPlayToEnd()
{
    // A looping item tells the delegate nothing and stays in the playing state.
    if (m_loop) {
        m_player->seek(0);
        m_player->play();
        return;
    }
    if (auto target = delegate())
        target->onEnded();
    m_isPlaying = false;
    m_controlView->setPlaying(false);
}

float QNTMediaPlayerView::currentTime() const
{
    if (!m_hasItem)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(m_player->position());
}

void QNTMediaPlayerView::setCurrentTime(float seconds)
{
    // Written as a negation so that not a number is refused along with negatives.
    if (!(seconds >= 0) || !m_hasItem)
        return;
    // Seeks go to whole seconds: 12.7 becomes 12.
    m_player->seek(std::floor(seconds));
}

float QNTMediaPlayerView::playbackRate() const
{
    return static_cast<float>(m_player->rate());
}

void QNTMediaPlayerView::setPlaybackRate(float rate)
{
    if (std::isfinite(rate))
        m_player->setRate(rate);
}

QNTTimeRanges QNTMediaPlayerView::buffered() const
{
    return QNTTimeRanges(m_hasItem ? m_player->bufferedRanges() : std::vector<QNTTimeRanges::Range> {});
}

void QNTMediaPlayerView::onSliderValueChanged(double value)
{
    // Must be read before pause() clears it. Later moves of the same drag find it false, and the
    // flag keeps the answer from the first.
    if (m_isPlaying)
        m_shouldPlayAfterSliderTouchEnd = true;
    pause();
    // A value of 25 in an item of 200 seconds seeks to 50.
    if (!durationIsIndefinite())
        setCurrentTime(static_cast<float>(m_player->duration() * value / 100));
}

void QNTMediaPlayerView::onSliderEndTouch(double /*value*/)
{
    // A drag that began while paused stays paused. The value is not needed, as the last move has
    // already sought there.
    if (!m_shouldPlayAfterSliderTouchEnd)
        return;
    m_shouldPlayAfterSliderTouchEnd = false;
    play();
}

void QNTMediaPlayerView::layoutSubviews()
{
    ui::View::layoutSubviews();
    updateControlViewFrame();
}

void QNTMediaPlayerView::updateControlViewFrame()
{
    ui::Size size = bounds().size;
    double bottom = safeAreaInsets().bottom;
    // Pins the bar above the bottom safe area: in a view 200 high with an inset of 20, its top is
    // at 200 - 44 - 20 = 136.
    m_controlView->setFrame(ui::Rect(0, size.height - QNTMediaControlView::barHeight - bottom, size.width,
        QNTMediaControlView::barHeight));
}
