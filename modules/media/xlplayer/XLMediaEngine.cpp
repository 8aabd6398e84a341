/*
 * Drives a platform media player and turns its callbacks and the outcome of each command into
 * numbered states and delegate reports. A command acts on the player at once but posts its report
 * through later, so its caller has control back before the delegate hears of it. The stored state
 * therefore trails the player until the posted report runs. The player's own ready, end and error
 * callbacks report directly.
 */
#include "modules/media/xlplayer/XLMediaEngine.h"

#include "platform/base/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/ImageView.h"

#include <cmath>

XLMediaEngine::XLMediaEngine()
    : m_player(std::make_unique<media::MediaPlayer>())
    , m_alive(std::make_shared<XLMediaEngine*>(this))
{
    m_player->setReadyHandler([this] {
        changeState(Opened);
        if (m_delegate.bufferProgress)
            m_delegate.bufferProgress(100);
        if (m_delegate.openSucceeded)
            m_delegate.openSucceeded();
    });
    m_player->setEndHandler([this] {
        if (m_delegate.playComplete)
            m_delegate.playComplete(0);
        changeState(Completed);
    });
    m_player->setErrorHandler([this](const std::string&) { changeState(Failed); });
}

XLMediaEngine::~XLMediaEngine()
{
    *m_alive = nullptr;
    m_player->stop();
}

// The queued task holds only a weak reference, so a waiting report neither keeps the engine alive
// nor touches one that has been destroyed.
void XLMediaEngine::later(std::function<void(XLMediaEngine&)> report)
{
    std::weak_ptr<XLMediaEngine*> alive = m_alive;
    base::post([alive, report = std::move(report)] {
        if (auto engine = alive.lock(); engine && *engine)
            report(**engine);
    });
}

// Pausing a paused engine goes from 3 to 3 and reports nothing, while 100 to 100 is reported
// again.
void XLMediaEngine::changeState(int state)
{
    int old = m_state;
    m_state = state;
    // A failure is reported each time, so every call made on a failed engine hears of it.
    if ((old != state || state == Failed) && m_delegate.stateChanged)
        m_delegate.stateChanged(old, state);
}

void XLMediaEngine::setRenderView(const std::shared_ptr<ui::ImageView>& view)
{
    m_player->setVideoView(view);
}

void XLMediaEngine::open(const std::string& pathOrAddress)
{
    if (!m_player->open(pathOrAddress)) {
        later([](XLMediaEngine& engine) { engine.changeState(Failed); });
        return;
    }
    later([](XLMediaEngine& engine) { engine.changeState(Opening); });
}

bool XLMediaEngine::canPlay() const
{
    // The player's own state is checked too, because m_state changes only when a report runs and
    // can lag behind it.
    auto state = m_player->state();
    return m_state != Failed && state != media::MediaPlayer::State::Idle
        && state != media::MediaPlayer::State::Failed;
}

void XLMediaEngine::play()
{
    if (!canPlay()) {
        later([](XLMediaEngine& engine) { engine.changeState(Failed); });
        return;
    }
    m_player->play();
    later([](XLMediaEngine& engine) { engine.changeState(Playing); });
}

void XLMediaEngine::pause()
{
    if (!canPlay()) {
        later([](XLMediaEngine& engine) { engine.changeState(Failed); });
        return;
    }
    m_player->pause();
    later([](XLMediaEngine& engine) { engine.changeState(Paused); });
}

void XLMediaEngine::close()
{
    m_player->stop();
    later([](XLMediaEngine& engine) { engine.changeState(Closed); });
}

void XLMediaEngine::seek(int64_t position)
{
    // The cast comes before the division to keep the fraction: 1500 milliseconds become 1.5
    // seconds, not 1.
    if (!m_player->seek(static_cast<double>(position) / 1000)) {
        later([](XLMediaEngine& engine) {
            if (engine.m_delegate.event)
                engine.m_delegate.event(1, -1); // the seek was refused
        });
        return;
    }
    // Reports the requested position once the player accepts the seek, without reading back where
    // it landed.
    later([position](XLMediaEngine& engine) {
        if (engine.m_delegate.seekCompleted)
            engine.m_delegate.seekCompleted(position);
    });
}

int64_t XLMediaEngine::duration() const
{
    // Rounds to the nearest millisecond: 12.3456 seconds give 12346.
    return std::llround(m_player->duration() * 1000);
}

int64_t XLMediaEngine::position() const
{
    return std::llround(m_player->position() * 1000);
}

int64_t XLMediaEngine::videoWidth() const
{
    return std::llround(m_player->videoSize().width);
}

int64_t XLMediaEngine::videoHeight() const
{
    return std::llround(m_player->videoSize().height);
}
