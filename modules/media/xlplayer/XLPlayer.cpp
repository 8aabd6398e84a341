/*
 * Connects page calls to one engine and a stack of three views. Opening builds whatever is
 * missing, wires the engine's reports back to the page and starts the path; the engine is then
 * kept until dispose, while close discards the views. Pause, play and close keep their call and
 * are answered later, when the engine reports the matching state, whereas the getters answer at
 * once. Before the first open there is no engine, and calls that need one return without an
 * answer. The stored rectangle is what the view returns to after full screen.
 */
#include "modules/media/xlplayer/XLPlayer.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/media/MediaPageAddress.h"
#include "modules/media/xlplayer/XLMediaEngine.h"
#include "platform/base/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <cstdio>

XQ_REGISTER_CLASS(XLPlayer, XQModule)
{
    cls.instanceMethod("jsmethod_open:", &XLPlayer::jsmethod_open);
    cls.instanceMethod("jsmethod_addEventListener:", &XLPlayer::jsmethod_addEventListener);
    cls.instanceMethod("jsmethod_removeEventListener:", &XLPlayer::jsmethod_removeEventListener);
    cls.instanceMethod("jsmethod_pause:", &XLPlayer::jsmethod_pause);
    cls.instanceMethod("jsmethod_play:", &XLPlayer::jsmethod_play);
    cls.instanceMethod("jsmethod_close:", &XLPlayer::jsmethod_close);
    cls.instanceMethod("jsmethod_getState:", &XLPlayer::jsmethod_getState);
    cls.instanceMethod("jsmethod_getDuration:", &XLPlayer::jsmethod_getDuration);
    cls.instanceMethod("jsmethod_getPosition:", &XLPlayer::jsmethod_getPosition);
    cls.instanceMethod("jsmethod_setPosition:", &XLPlayer::jsmethod_setPosition);
    cls.instanceMethod("jsmethod_getVideoWidth:", &XLPlayer::jsmethod_getVideoWidth);
    cls.instanceMethod("jsmethod_getVideoHeight:", &XLPlayer::jsmethod_getVideoHeight);
    cls.instanceMethod("jsmethod_full:", &XLPlayer::jsmethod_full);
    cls.instanceMethod("jsmethod_cancleFull:", &XLPlayer::jsmethod_cancleFull);
    cls.instanceMethod("jsmethod_resetView:", &XLPlayer::jsmethod_resetView);
}

namespace {

// The format must take exactly one long long, as %lld does. Text beyond 95 characters is cut off.
void logValue(const char* format, long long value)
{
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    base::Log::line(line);
}

// An empty context is normal here: a failure answers the pause, play and close calls alike, even
// those the page has not made.
void answer(const XLPlayer::Context& context, base::Value ret)
{
    if (context)
        context->callbackWithRet(std::move(ret), std::nullopt, false);
}

} // namespace

// Both are defined here, where XLMediaEngine is a complete type, because the header only declares
// it and the unique_ptr needs the full type to delete it.
XLPlayer::XLPlayer() = default;
XLPlayer::~XLPlayer() = default;

void XLPlayer::jsmethod_open(const Context& context)
{
    m_openContext = context;
    const base::Value& param = context->param();
    base::Value rect = dictValueForKey(param, "rect", base::Value::object());
    double screenWidth = ui::Screen::main().bounds().size.width;
    m_bgViewX = numberValueForKey(rect, "x", base::NumberKind::Coordinate, 0);
    m_bgViewY = numberValueForKey(rect, "y", base::NumberKind::Coordinate, 0);
    m_bgViewW = numberValueForKey(rect, "w", base::NumberKind::Length, screenWidth);
    // The default height is three quarters of the screen width, not of the given width: on a
    // screen 400 wide, a rect with only w = 200 gives 200 by 300.
    m_bgViewH = numberValueForKey(rect, "h", base::NumberKind::Length, screenWidth * 3 / 4);
    // Position, parent and fixing are applied only when the view is created. A later open without
    // a close in between reuses the view in its current frame.
    if (!m_bgView) {
        m_bgView = ui::View::create(ui::Rect { { m_bgViewX, m_bgViewY }, { m_bgViewW, m_bgViewH } });
        m_bgView->setBackgroundColor(ui::Color::black());
        auto fixedOn = stringValueForKey(param, "fixedOn");
        addSubview(
            m_bgView, fixedOn ? base::Value(*fixedOn) : base::Value(), boolValueForKey(param, "fixed", true));
    }
    ui::Rect inner { { 0, 0 }, m_bgView->frame().size };
    std::string imageText = stringValueForKey(param, "imagePath", std::string());
    auto imagePath = imageText.empty() ? std::nullopt : pathForReading(imageText);
    if (!m_bgImageView) {
        m_bgImageView = ui::ImageView::create();
        m_bgImageView->setFrame(inner);
    }
    // A missing or refused image sets null, which also clears the picture left by an earlier open.
    m_bgImageView->setImage(imagePath ? ui::Image::fromFile(*imagePath) : nullptr);
    m_bgView->addSubview(m_bgImageView);
    // Added after the still image so that it lies over it; the clear background lets the image
    // show wherever no video is drawn.
    if (!m_videoView) {
        m_videoView = ui::ImageView::create();
        m_videoView->setFrame(inner);
        m_videoView->setBackgroundColor(ui::Color::clear());
        m_bgView->addSubview(m_videoView);
    }
    // Refused (or empty), the path is opened as nothing: the engine fails as on an unplayable
    // item, which answers the kept calls and leaves the open call unanswered.
    std::string path = playableMediaAddress(*this, stringValueForKey(param, "path", std::string()));
    if (!m_engine)
        m_engine = std::make_unique<XLMediaEngine>();
    // Handed over on each open, because a close drops the old video view while the engine lives on
    // and would otherwise keep rendering into the old one.
    m_engine->setRenderView(m_videoView);
    XLMediaEngine* engine = m_engine.get();
    // The callbacks are stored in the engine, which this module owns, so a strong reference would
    // form a cycle and neither would be freed. shared_from_this requires the module to be held by
    // a shared_ptr.
    std::weak_ptr<XLPlayer> weakSelf = std::static_pointer_cast<XLPlayer>(shared_from_this());
    XLMediaEngine::Delegate delegate;
    delegate.stateChanged = [weakSelf](int, int newState) {
        if (auto self = weakSelf.lock())
            self->engineStateChanged(newState);
    };
    delegate.openSucceeded = [weakSelf, engine] {
        auto self = weakSelf.lock();
        // The pointer comparison makes sure the captured engine is still the module's own before
        // it is used, since dispose releases it.
        if (!self || self->m_engine.get() != engine)
            return;
        // Opening starts playback by itself. The Playing report is posted, so the open call is
        // answered before any kept play call.
        engine->play();
        answer(self->m_openContext, base::Value { { "status", true } });
        self->sendEvent(base::Value { { "eventType", "openSuccess" } });
    };
    delegate.seekCompleted = [](int64_t position) { logValue("OnSeekCompleted, nPosition %lld", position); };
    delegate.playComplete = [weakSelf](int) {
        if (auto self = weakSelf.lock())
            self->sendEvent(base::Value { { "eventType", "playComplete" } });
    };
    delegate.bufferProgress = [weakSelf](double progress) {
        char line[64];
        std::snprintf(line, sizeof line, "OnBufferProgress nProgress %g", progress);
        base::Log::line(line);
        if (auto self = weakSelf.lock())
            self->sendEvent(base::Value { { "eventType", "buff" }, { "progress", progress } });
    };
    delegate.event = [](int64_t code, int64_t parameter) {
        char line[96];
        std::snprintf(line, sizeof line, "OnEvent, nEventCode %lld, nEventParam %lld",
            static_cast<long long>(code), static_cast<long long>(parameter));
        base::Log::line(line);
    };
    // The delegate is in place before the open, so that none of the open's reports is lost.
    m_engine->setDelegate(std::move(delegate));
    m_engine->open(path);
}

// The kept calls are not cleared after an answer, so a play call is answered again each time the
// engine re-enters Playing, for example after a pause. States outside these cases answer nothing
// here.
void XLPlayer::engineStateChanged(int newState)
{
    switch (newState) {
    case XLMediaEngine::Paused:
        answer(m_pauseContext, base::Value { { "status", true } });
        break;
    case XLMediaEngine::Playing:
        answer(m_playContext, base::Value { { "status", true } });
        break;
    case XLMediaEngine::Closed:
        answer(m_closeContext, base::Value { { "status", true } });
        break;
    case XLMediaEngine::Failed:
        answer(m_pauseContext, base::Value { { "status", false } });
        answer(m_playContext, base::Value { { "status", false } });
        answer(m_closeContext, base::Value { { "status", false } });
        break;
    default:
        break;
    }
}

void XLPlayer::sendEvent(base::Value event)
{
    answer(m_addEventListenerContext, std::move(event));
}

void XLPlayer::jsmethod_addEventListener(const Context& context)
{
    // There is one listener slot: a second call replaces the first, and events sent while it is
    // empty are dropped.
    m_addEventListenerContext = context;
}

void XLPlayer::jsmethod_removeEventListener(const Context&)
{
    m_addEventListenerContext.reset();
}

void XLPlayer::jsmethod_pause(const Context& context)
{
    if (!m_engine)
        return;
    // Kept before the engine is asked, so the context is there when the Paused or Failed report
    // arrives.
    m_pauseContext = context;
    m_engine->pause();
}

void XLPlayer::jsmethod_play(const Context& context)
{
    if (!m_engine)
        return;
    m_playContext = context;
    m_engine->play();
}

// The engine is closed but not released: its Closed report is posted, and destroying the engine
// here would drop that report and leave the call unanswered. The views go at once, without waiting
// for it.
void XLPlayer::jsmethod_close(const Context& context)
{
    if (m_engine) {
        m_closeContext = context;
        m_engine->close();
    }
    for (const std::shared_ptr<ui::View>& view :
        { std::shared_ptr<ui::View>(m_bgImageView), std::shared_ptr<ui::View>(m_videoView), m_bgView }) {
        if (view)
            view->removeFromSuperview();
    }
    // Clearing the pointers makes the next open build new views, as it creates only those that are
    // missing.
    m_bgImageView.reset();
    m_videoView.reset();
    m_bgView.reset();
}

void XLPlayer::jsmethod_getState(const Context& context)
{
    if (!m_engine)
        return;
    logValue("---%lld---", m_engine->state());
    answer(context, base::Value { { "state", m_engine->state() } });
}

void XLPlayer::jsmethod_getDuration(const Context& context)
{
    if (!m_engine)
        return;
    logValue("---%lld---", m_engine->duration());
    answer(context, base::Value { { "duration", m_engine->duration() } });
}

void XLPlayer::jsmethod_getPosition(const Context& context)
{
    if (!m_engine)
        return;
    logValue("---%lld---", m_engine->position());
    answer(context, base::Value { { "position", m_engine->position() } });
}

// The answer tells only that the seek was requested. A refused seek shows up in the log as event 1
// with parameter -1. A missing position seeks to 0, the start.
void XLPlayer::jsmethod_setPosition(const Context& context)
{
    if (!m_engine)
        return;
    m_engine->seek(integerValueForKey(context->param(), "position", base::NumberKind::Quantity, 0));
    answer(context, base::Value { { "status", true } });
}

void XLPlayer::jsmethod_getVideoWidth(const Context& context)
{
    if (m_engine)
        answer(context, base::Value { { "width", m_engine->videoWidth() } });
}

void XLPlayer::jsmethod_getVideoHeight(const Context& context)
{
    if (m_engine)
        answer(context, base::Value { { "height", m_engine->videoHeight() } });
}

void XLPlayer::layoutChildren()
{
    if (!m_bgView)
        return;
    // Child frames are relative to the background view, so the origin is zero wherever that view
    // stands. This has to run after each change of its frame.
    ui::Rect inner { { 0, 0 }, m_bgView->frame().size };
    if (m_bgImageView)
        m_bgImageView->setFrame(inner);
    if (m_videoView)
        m_videoView->setFrame(inner);
}

void XLPlayer::applyStoredRect()
{
    if (m_bgView)
        m_bgView->setFrame(ui::Rect { { m_bgViewX, m_bgViewY }, { m_bgViewW, m_bgViewH } });
    layoutChildren();
}

// Leaves the stored rectangle untouched, which is what lets jsmethod_cancleFull put the view back.
// The screen bounds are read after the orientation request, since reading them earlier would give
// the size before the turn.
void XLPlayer::jsmethod_full(const Context& context)
{
    setScreenOrientation(base::Value { { "orientation", "landscape_left" } });
    ui::Rect screen = ui::Screen::main().bounds();
    if (m_bgView)
        m_bgView->setFrame(ui::Rect { { 0, 0 }, screen.size });
    layoutChildren();
    answer(context, base::Value { { "status", true } });
}

void XLPlayer::jsmethod_cancleFull(const Context& context)
{
    setScreenOrientation(base::Value { { "orientation", "portrait_up" } });
    applyStoredRect();
    answer(context, base::Value { { "status", true } });
}

// Fields left out keep the current frame's values: with a frame at 0, 0 of 400 by 300, a rect
// holding only y = 50 gives 0, 50, 400, 300. The call itself gets no answer.
void XLPlayer::jsmethod_resetView(const Context& context)
{
    base::Value rect = dictValueForKey(context->param(), "rect", base::Value::object());
    ui::Rect current = m_bgView ? m_bgView->frame() : ui::Rect {};
    m_bgViewX = numberValueForKey(rect, "x", base::NumberKind::Coordinate, current.origin.x);
    m_bgViewY = numberValueForKey(rect, "y", base::NumberKind::Coordinate, current.origin.y);
    m_bgViewW = numberValueForKey(rect, "w", base::NumberKind::Length, current.size.width);
    m_bgViewH = numberValueForKey(rect, "h", base::NumberKind::Length, current.size.height);
    applyStoredRect();
}

void XLPlayer::dispose()
{
    // The page is gone: nothing of this module plays or stays on screen.
    if (m_engine) {
        // Emptied before the close so that nothing the close sets off reaches the page.
        m_engine->setDelegate({});
        m_engine->close();
    }
    // Unlike jsmethod_close, this destroys the engine, so reports still queued find it gone and do
    // nothing.
    m_engine.reset();
    for (const std::shared_ptr<ui::View>& view :
        { std::shared_ptr<ui::View>(m_bgImageView), std::shared_ptr<ui::View>(m_videoView), m_bgView }) {
        if (view)
            view->removeFromSuperview();
    }
}
