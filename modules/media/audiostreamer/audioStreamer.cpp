/*
 * Plays one audio stream at a time and reports on it through callback ids kept in members.
 * openPlayer replaces the current player, and the new player's ready, error and end handlers send
 * to the open call's id and the event listener's id. A separate repeating timer drives tick, which
 * sends the played share to the progress listener; pause invalidates that timer but keeps it,
 * which tells resume to start it again. The volume and the session category are shared by all
 * instances in the process.
 */
#include "modules/media/audiostreamer/audioStreamer.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/media/MediaPageAddress.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

XQ_REGISTER_CLASS(audioStreamer, XQModule)
{
    cls.instanceMethod("openPlayer:", &audioStreamer::openPlayer);
    cls.instanceMethod("setLoop:", &audioStreamer::setLoop);
    cls.instanceMethod("pause:", &audioStreamer::pause);
    cls.instanceMethod("resume:", &audioStreamer::resume);
    cls.instanceMethod("stop:", &audioStreamer::stop);
    cls.instanceMethod("seekToTime:", &audioStreamer::seekToTime);
    cls.instanceMethod("setVolume:", &audioStreamer::setVolume);
    cls.instanceMethod("getVolume:", &audioStreamer::getVolume);
    cls.instanceMethod("getCurrentTime:", &audioStreamer::getCurrentTime);
    cls.instanceMethod("getBufferingRatio:", &audioStreamer::getBufferingRatio);
    cls.instanceMethod("addEventListener:", &audioStreamer::addEventListener);
    cls.instanceMethod("addProgressListener:", &audioStreamer::addProgressListener);
    cls.instanceMethod("removeProgressListener:", &audioStreamer::removeProgressListener);
    cls.instanceMethod("onCall:", &audioStreamer::onCall);
    cls.instanceMethod("onNormal:", &audioStreamer::onNormal);
}

namespace {

// A function-local static, created on first use; callers change the shared category through the
// returned reference.
std::string& sessionCategory()
{
    static std::string category = "playback";
    return category;
}

double& volumeSlider()
{
    static double volume = 1;
    return volume;
}

// Numbers go to the page as text: 12.6 with "%.0f" becomes "13". Output beyond the buffer is cut
// and still terminated.
std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

int64_t callbackId(const base::Value& param)
{
    return integerValueForKey(param, "cbId", -1);
}

} // namespace

audioStreamer::audioStreamer() = default;

audioStreamer::~audioStreamer()
{
    stopTimer();
}

bool audioStreamer::initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView)
{
    if (!XQModule::initWithXQWebView(webView))
        return false;
    // Creating a module resets the category for the whole process, which also undoes an onCall
    // made through another instance.
    sessionCategory() = "playback";
    return true;
}

const std::string& audioStreamer::audioSessionCategory()
{
    return sessionCategory();
}

double audioStreamer::systemVolume()
{
    return volumeSlider();
}

void audioStreamer::setSystemVolume(double volume)
{
    // Kept within 0 to 1: 1.4 becomes 1 and -0.2 becomes 0.
    volumeSlider() = std::clamp(volume, 0.0, 1.0);
}

void audioStreamer::sendState(int64_t cbId, base::Value data)
{
    sendResultEventWithCallbackId(cbId, std::move(data), std::nullopt, false);
}

// The stream -------------------------------------------------------------------------------------------

void audioStreamer::openPlayer(const base::Value& param)
{
    m_openPlayCbId = callbackId(param);
    std::string path = stringValueForKey(param, "path", std::string());
    // Closed before the new path is examined, so a path that cannot be played still ends the
    // current stream. It also detaches the old handlers, which would otherwise answer to the id
    // just stored.
    closeStream();

    // A network stream as written; any other text names a file of the page's widget.
    std::string address = playableMediaAddress(*this, path);
    auto player = std::make_unique<media::MediaPlayer>();
    // A new player starts at the shared volume, so an earlier setVolume carries over to it.
    player->setVolume(volumeSlider());
    if (address.empty() || !player->open(address)) {
        // Nothing to play (a refused address included): answered like a stream that failed to
        // load.
        int64_t cbId = m_openPlayCbId;
        // Posted so that the failure arrives after openPlayer has returned. The id is captured by
        // value, so another openPlayer in the meantime does not redirect this answer.
        std::weak_ptr<XQModule> weakSelf = weak_from_this();
        base::post([weakSelf, cbId] {
            if (auto self = weakSelf.lock(); self && cbId > 0)
                self->sendResultEventWithCallbackId(
                    cbId, base::Value { { "status", false } }, std::nullopt, true);
        });
        // The local player is destroyed here and m_player stays empty.
        return;
    }
    std::weak_ptr<audioStreamer> weakSelf = std::static_pointer_cast<audioStreamer>(shared_from_this());
    // Tells the handlers which player they belong to. It is only compared, never dereferenced, so
    // events of a player that has been replaced are filtered out.
    media::MediaPlayer* own = player.get();
    player->setReadyHandler([weakSelf, own] {
        auto self = weakSelf.lock();
        if (!self || self->m_player.get() != own)
            return;
        base::Log::line("AVPlayerItemStatusReadyToPlay");
        // The length is known from here on; a stream without one is reported with the duration
        // "0".
        double total = self->totalTime();
        if (self->m_openPlayCbId > 0)
            self->sendState(self->m_openPlayCbId,
                base::Value { { "status", true }, { "duration", formatted("%.0f", total) } });
        if (self->m_listenerCbId > 0) {
            self->sendState(self->m_listenerCbId, base::Value { { "state", "prepare" } });
            // The player loads a file, or buffers a stream, as one range from the start.
            self->sendState(self->m_listenerCbId,
                base::Value { { "state", "buffering" }, { "BufferingTime", formatted("%.0f", total) } });
        }
    });
    player->setErrorHandler([weakSelf, own](const std::string&) {
        auto self = weakSelf.lock();
        if (!self || self->m_player.get() != own)
            return;
        // Final, unlike the ready answer, which keeps the callback open.
        if (self->m_openPlayCbId > 0)
            self->sendResultEventWithCallbackId(
                self->m_openPlayCbId, base::Value { { "status", false } }, std::nullopt, true);
    });
    // The end of this stream only: another player's end never restarts this one.
    player->setEndHandler([weakSelf, own] {
        auto self = weakSelf.lock();
        if (!self || self->m_player.get() != own)
            return;
        self->sendState(self->m_listenerCbId, base::Value { { "state", "finished" } });
        // Read when the stream ends, so setLoop works on a stream that is already playing.
        // "finished" is sent at the end of each pass.
        if (self->m_loop && self->m_player) {
            self->m_player->seek(0);
            self->m_player->play();
        }
    });
    // The member must hold the player before events arrive, because the handlers compare against
    // it.
    m_player = std::move(player);
    m_player->play();
}

void audioStreamer::closeStream()
{
    if (!m_player)
        return;
    // The handlers are removed before stop, so closing a stream on purpose is not reported as an
    // end or an error.
    m_player->setReadyHandler(nullptr);
    m_player->setErrorHandler(nullptr);
    m_player->setEndHandler(nullptr);
    m_player->stop();
    m_player.reset();
}

void audioStreamer::setLoop(const base::Value& param)
{
    // Turning looping off keeps the "finished" event of the open stream.
    m_loop = boolValueForKey(param, "loop", false);
}

void audioStreamer::pause(const base::Value& param)
{
    if (m_player)
        m_player->pause();
    if (m_avTimer)
        m_avTimer->invalidate(); // suspended: the listener stays, the timer waits for resume
    sendState(m_listenerCbId, base::Value { { "state", "pause" } });
    (void)param;
}

void audioStreamer::resume(const base::Value& param)
{
    if (m_player)
        m_player->play();
    // The timer is still held after pause, though invalid, and is empty when there is no progress
    // listener. Passing true sends the progress at once instead of half a second later.
    if (m_avTimer)
        startTimer(true);
    sendState(m_listenerCbId, base::Value { { "state", "resume" } });
    (void)param;
}

void audioStreamer::stop(const base::Value&)
{
    closeStream();
    // Drops the timer altogether, so resume does not bring it back; progress needs a new
    // addProgressListener, also for the next stream.
    stopTimer();
}

void audioStreamer::seekToTime(const base::Value& param)
{
    if (!m_player)
        return;
    double time = numberValueForKey(param, "time", base::NumberKind::Quantity, 0);
    // For a length of 200, a time of 250 becomes 199.5 and then 199, while -3 becomes 0. While the
    // length is unknown it counts as 0, so a positive time becomes -0.5 and then 0.
    double duration = totalTime();
    if (time > duration)
        time = duration - 0.5;
    if (time < 0)
        time = 0;
    double whole = std::floor(time);
    m_lastSeek = whole;
    m_player->seek(whole);
}

double audioStreamer::totalTime() const
{
    if (!m_player)
        return 0;
    double duration = m_player->duration();
    // An unknown length comes as NaN; turning it into 0 lets callers test for it with a plain
    // comparison.
    return std::isnan(duration) ? 0 : duration;
}

// Volume, time, buffering --------------------------------------------------------------------------------

void audioStreamer::setVolume(const base::Value& param)
{
    // A call without "volume" counts as 0 and so mutes.
    setSystemVolume(numberValueForKey(param, "volume", base::NumberKind::Ratio, 0));
    if (m_player)
        m_player->setVolume(volumeSlider());
}

void audioStreamer::getVolume(const base::Value& param)
{
    sendResultEventWithCallbackId(callbackId(param),
        base::Value { { "volume", formatted("%.1lf", volumeSlider()) } }, std::nullopt, false);
}

void audioStreamer::getCurrentTime(const base::Value& param)
{
    // In milliseconds: a position of 1.5 is sent as "1500.000000". Without a player the text is
    // that of a NaN.
    float current = m_player ? static_cast<float>(m_player->position() * 1000)
                             : std::numeric_limits<float>::quiet_NaN();
    sendResultEventWithCallbackId(
        callbackId(param), base::Value { { "current", formatted("%f", current) } }, std::nullopt, true);
}

void audioStreamer::getBufferingRatio(const base::Value& param)
{
    double total = totalTime();
    // A prerolled item is loaded to its end; before that nothing counts as buffered.
    double loaded = m_player && m_player->duration() > 0 ? total : 0;
    // The test for 0 avoids a division by zero. As loaded is either 0 or the total, a finite
    // length gives "0" or "100" and nothing between.
    double ratio = total == 0 ? 0 : loaded / total * 100;
    sendResultEventWithCallbackId(
        callbackId(param), base::Value { { "ratio", formatted("%.0f", ratio) } }, std::nullopt, true);
}

// Listeners and the progress timer ---------------------------------------------------------------------

void audioStreamer::addEventListener(const base::Value& param)
{
    // There is one listener: a later call replaces the id, and the stream that is open reports to
    // the new one.
    m_listenerCbId = callbackId(param);
}

void audioStreamer::addProgressListener(const base::Value& param)
{
    m_progressCbId = callbackId(param);
    // Restarts the half-second rhythm, so the new listener's first progress comes one full
    // interval after this call.
    stopTimer();
    startTimer(false);
}

void audioStreamer::removeProgressListener(const base::Value& param)
{
    m_removeProgressCbId = callbackId(param);
    stopTimer();
    if (m_removeProgressCbId > 0)
        sendState(m_removeProgressCbId, base::Value { { "status", true } });
}

bool audioStreamer::hasProgressTimer() const
{
    // False during a pause too, when the timer is held but no longer valid.
    return m_avTimer && m_avTimer->isValid();
}

void audioStreamer::startTimer(bool fireNow)
{
    // Ends a running schedule first, so that resume without a pause before it does not leave two
    // timers ticking.
    if (m_avTimer)
        m_avTimer->invalidate();
    std::weak_ptr<audioStreamer> weakSelf = std::static_pointer_cast<audioStreamer>(shared_from_this());
    m_avTimer = base::Timer::schedule(0.5, true, [weakSelf](base::Timer&) {
        if (auto self = weakSelf.lock())
            self->tick();
    });
    if (fireNow)
        tick();
}

void audioStreamer::stopTimer()
{
    if (m_avTimer)
        m_avTimer->invalidate();
    // Letting go of the timer is what sets this apart from pause: resume then finds nothing to
    // restart.
    m_avTimer.reset();
}

void audioStreamer::tick()
{
    double total = totalTime();
    // At 30 of 120 seconds the share is 0.25 and "25" is sent. Without a player or a length it is
    // NaN, which fails both comparisons below, so nothing is sent.
    double share = total > 0 && m_player ? m_player->position() / total : std::nan("");
    // At the end the timer is dropped, but this call still goes on to send "100".
    if (share == 1)
        stopTimer();
    if (m_progressCbId <= 0)
        return;
    if (share >= 0)
        sendState(m_progressCbId, base::Value { { "progress", formatted("%.0lf", share * 100) } });
}

// The audio session ------------------------------------------------------------------------------------

void audioStreamer::onCall(const base::Value&)
{
    // Changes only the shared name, which holds until onNormal or until another module is created.
    sessionCategory() = "playAndRecord";
}

void audioStreamer::onNormal(const base::Value&)
{
    sessionCategory() = "playback";
}

void audioStreamer::dispose()
{
    // The stream and the timer end before the listener's callback is deleted, so neither can send
    // to it afterwards.
    closeStream();
    stopTimer();
    if (m_listenerCbId >= 0) {
        deleteCallback(m_listenerCbId);
        // Marks the listener as gone, so a second dispose does not delete the callback again.
        m_listenerCbId = -1;
    }
}
