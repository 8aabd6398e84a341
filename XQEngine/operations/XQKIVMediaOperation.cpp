/*
 * Carries out the recording and playback calls a page makes, and registers them, together with the
 * picture calls, under the names the page uses. Each call brings a context that holds its
 * parameters and takes its answer. Recording waits for the microphone permission, confines the
 * file to where the calling module may write and drives a recorder kept by the object; stopping
 * hands the recording to a background queue, which answers. Playback goes through one shared
 * player, so the object lends it a delegate and keeps the context of the pending call until the
 * player reports the end or a failure.
 */
#include "XQEngine/operations/XQKIVMediaOperation.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQPlayerManager.h"
#include "XQEngine/operations/XQRecorderManager.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/media/MediaAddress.h"

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

base::Value errorMessage(const char* text)
{
    return base::Value { { "msg", text } };
}

void answerError(const Context& context, base::Value error)
{
    context->callbackWithRet(std::nullopt, std::move(error), true);
}

} // namespace

// The player's delegate, held by the operation and weakly by the player, so that a page gone
// hears nothing.
class XQKIVMediaOperation::PlayDelegate : public XQPlayManagerDelegate {
public:
    explicit PlayDelegate(XQKIVMediaOperation* owner)
        : m_owner(owner)
    {
    }
    void didFinishPlaying() override { m_owner->didFinishPlaying(); }
    void decodeErrorDidOccur(const std::string&) override { m_owner->decodeErrorDidOccur(); }

private:
    // Not owning: the operation holds this delegate, and an owning pointer back would keep both
    // alive for good.
    XQKIVMediaOperation* m_owner;
};

XQ_REGISTER_CLASS(XQKIVMediaOperation, XQObject)
{
    // These nine methods share one signature, so a table of member pointers registers them.
    // dispose takes no context and therefore needs a registration of its own below.
    for (auto [name, method] :
        std::initializer_list<std::pair<const char*, void (XQKIVMediaOperation::*)(const Context&)>> {
            { "startRecord:", &XQKIVMediaOperation::startRecord },
            { "stopRecord:", &XQKIVMediaOperation::stopRecord },
            { "startPlay:", &XQKIVMediaOperation::startPlay },
            { "pausePlay:", &XQKIVMediaOperation::pausePlay },
            { "stopPlay:", &XQKIVMediaOperation::stopPlay },
            { "getPicture:", &XQKIVMediaOperation::getPicture },
            { "saveMediaToAlbum:", &XQKIVMediaOperation::saveMediaToAlbum },
            { "screenCapture:", &XQKIVMediaOperation::screenCapture },
            { "openVideo:", &XQKIVMediaOperation::openVideo },
        })
        cls.instanceMethod(name, method);
    cls.instanceMethod("dispose", [](XQKIVMediaOperation& self) { self.dispose(); });
}

XQKIVMediaOperation::XQKIVMediaOperation()
    : m_playDelegate(std::make_shared<PlayDelegate>(this))
{
}

XQKIVMediaOperation::~XQKIVMediaOperation() = default;

void XQKIVMediaOperation::dispose()
{
    auto& player = XQPlayerManager::sharedManager();
    // Other objects use the same player. Playback is stopped only while this object's delegate is
    // the installed one, so that a closing page does not silence somebody else's sound.
    if (player.isDelegate(m_playDelegate.get()))
        player.stop();
    if (m_recorderManager)
        m_recorderManager->stopRecord();
}

std::optional<std::string> XQKIVMediaOperation::pathForReading(
    const XQModuleMethodContext& context, const std::string& path)
{
    // A context without a module gives the same empty result as a refused path, so callers need
    // one test for both.
    auto module = context.module();
    return module ? module->pathForReading(path) : std::nullopt;
}

std::optional<std::string> XQKIVMediaOperation::pathForWriting(
    const XQModuleMethodContext& context, const std::string& path)
{
    auto module = context.module();
    return module ? module->pathForWriting(path) : std::nullopt;
}

void XQKIVMediaOperation::startRecord(const Context& context)
{
    if (!context)
        return;
    // The answer comes on a later turn: the page may be gone by then.
    XQPermissionManager::requestMicrophonePermission([this, alive = std::weak_ptr<int>(m_alive), context](
                                                         bool granted) {
        // This test must stay ahead of any use of a member, because the lambda holds the operation
        // as a plain pointer. The context is owned by the lambda and needs no such test.
        if (alive.expired())
            return;
        if (!granted) {
            answerError(context, base::Value { { "code", 4 }, { "msg", "microphone permission denied" } });
            return;
        }
        const auto& param = context->param();
        int64_t format = stringValueForKey(param, "format", std::string()) == "wav" ? XQRecorderManager::WAVE
                                                                                    : XQRecorderManager::AMR;
        std::string path = stringValueForKey(param, "path", std::string());
        std::string file;
        if (path.empty()) {
            file = base::FileUtils::joinPath(XQPlayerManager::engineCacheDirectory(),
                XQPlayerManager::uniqueFileName(format == XQRecorderManager::WAVE ? ".wav" : ".amr"));
        } else if (auto confined = pathForWriting(*context, path)) {
            file = *confined;
        } else {
            // The page's widget may not write there.
            answerError(context, errorMessage("param error"));
            return;
        }
        // AMR is recorded into a WAVE file beside the path first: it must be writable too.
        if (format == XQRecorderManager::AMR && !pathForWriting(*context, file + ".wav")) {
            answerError(context, errorMessage("param error"));
            return;
        }
        // Made on the first granted call and kept for later ones. stopRecord and dispose read a
        // null recorder as "nothing was recorded yet".
        if (!m_recorderManager)
            m_recorderManager = std::make_shared<XQRecorderManager>();
        m_recorderManager->setAudioFormatType(format);
        if (!m_recorderManager->startToRecord(file))
            answerError(context, errorMessage("an error occurred"));
    });
}

void XQKIVMediaOperation::stopRecord(const Context& context)
{
    if (!context || !m_recorderManager)
        return;
    // The recording leaves the recorder here, so that a startRecord made while this one is being
    // converted starts a recording of its own.
    auto take = m_recorderManager->takeRecording();
    // The task owns the context and the take and touches no member, so it can finish and answer
    // after the operation has gone.
    base::BackgroundQueue::global().async([context, take = std::move(take)] {
        auto path = XQRecorderManager::finishRecording(take);
        if (path)
            context->callbackWithRet(
                base::Value { { "path", *path }, { "duration", XQRecorderManager::durationOfFile(*path) } },
                std::nullopt, true);
        else
            answerError(context, errorMessage("an error occurred"));
    });
}

void XQKIVMediaOperation::startPlay(const Context& context)
{
    if (!context)
        return;
    auto& player = XQPlayerManager::sharedManager();
    const auto& param = context->param();
    std::string path = stringValueForKey(param, "path", std::string());
    if (path.empty()) {
        // Resuming leaves m_startPlayContext as it is: the end of the item is answered to the call
        // that started it, not to this one.
        if (player.isPaused())
            player.resume();
        else
            answerError(context, errorMessage("param error"));
        return;
    }
    // Stored before play is called, since decodeErrorDidOccur answers through this member and may
    // be needed at once.
    m_startPlayContext = context;
    player.setCategory(
        stringValueForKey(param, "category", std::string()) == "play" ? "play" : "playAndRecord");
    if (media::MediaAddress::isWebAddress(path)) {
        player.setDelegate(m_playDelegate);
        if (!player.play(path))
            decodeErrorDidOccur();
        return;
    }
    auto file = pathForReading(*context, path);
    if (!file || !base::FileUtils::isFile(*file)) {
        // Dropped before the answer, or a later report from the player would answer this call a
        // second time.
        m_startPlayContext.reset();
        answerError(context, errorMessage("file does not exist"));
        return;
    }
    player.setDelegate(m_playDelegate);
    if (!player.play(*file))
        decodeErrorDidOccur();
}

void XQKIVMediaOperation::pausePlay(const Context&)
{
    XQPlayerManager::sharedManager().pause();
}

void XQKIVMediaOperation::stopPlay(const Context&)
{
    XQPlayerManager::sharedManager().stop();
}

void XQKIVMediaOperation::didFinishPlaying()
{
    // Taken out before the callback runs, so that a startPlay made in response can store its own
    // context without this method clearing it.
    auto context = std::move(m_startPlayContext);
    m_startPlayContext.reset();
    if (context)
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

void XQKIVMediaOperation::decodeErrorDidOccur()
{
    // Reached from the delegate and from a play call that fails at once. The first report takes
    // the context, so a second one for the same item finds none and answers nothing.
    auto context = std::move(m_startPlayContext);
    m_startPlayContext.reset();
    if (context)
        answerError(context, errorMessage("an error occurred"));
}
