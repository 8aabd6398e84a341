/*
 * Puts a video player, its floating window and a download list under the control of page calls. A
 * container view comes first, from jsmethod_configPlayerView or from loadViewWithAttribute;
 * jsmethod_initPlayer then creates the player inside it, and the play, seek and state calls act on
 * that player. Listener calls store a context through which later events are reported. The float
 * window and the download manager are shared instances, so this object clears from the window only
 * its own player and keeps a map of the downloads it started. dispose() closes the player and
 * stops those downloads.
 */
#include "modules/media/superplayer/VLSuperPlayer.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPathConfinement.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/media/MediaPageAddress.h"
#include "modules/media/superplayer/SuperPlayerControlView.h"
#include "modules/media/superplayer/SuperPlayerFloatWindow.h"
#include "modules/media/superplayer/SuperPlayerView.h"
#include "native/core/QNTComponentRegistry.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/media/MediaAddress.h"
#include "platform/media/MediaProbe.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

#include <chrono>
#include <cstdio>

// Each jsmethod_ entry pairs a selector-style name, trailing colon included, with a member
// function. The name is a plain string, so renaming a function in C++ neither changes it nor gives
// a compile error when the two drift apart.
XQ_REGISTER_CLASS(VLSuperPlayer, XQModule)
{
    cls.instanceMethod("jsmethod_configPlayerView:", &VLSuperPlayer::jsmethod_configPlayerView);
    cls.instanceMethod("jsmethod_resizePlayerView:", &VLSuperPlayer::jsmethod_resizePlayerView);
    cls.instanceMethod("jsmethod_initPlayer:", &VLSuperPlayer::jsmethod_initPlayer);
    cls.instanceMethod("jsmethod_closePlayer:", &VLSuperPlayer::jsmethod_closePlayer);
    cls.instanceMethod("jsmethod_hidePlayerView:", &VLSuperPlayer::jsmethod_hidePlayerView);
    cls.instanceMethod("jsmethod_showPlayerView:", &VLSuperPlayer::jsmethod_showPlayerView);
    cls.instanceMethod("jsmethod_playWithUrl:", &VLSuperPlayer::jsmethod_playWithUrl);
    cls.instanceMethod("jsmethod_playWithTCloud:", &VLSuperPlayer::jsmethod_playWithTCloud);
    cls.instanceMethod("jsmethod_isShowDynamicWater:", &VLSuperPlayer::jsmethod_isShowDynamicWater);
    cls.instanceMethod("jsmethod_setPlayerFullScreen:", &VLSuperPlayer::jsmethod_setPlayerFullScreen);
    cls.instanceMethod("jsmethod_getPlayerIsFullScreen:", &VLSuperPlayer::jsmethod_getPlayerIsFullScreen);
    cls.instanceMethod("jsmethod_addPlayerListener:", &VLSuperPlayer::jsmethod_addPlayerListener);
    cls.instanceMethod("jsmethod_resetPlayer:", &VLSuperPlayer::jsmethod_resetPlayer);
    cls.instanceMethod("jsmethod_pausePlayer:", &VLSuperPlayer::jsmethod_pausePlayer);
    cls.instanceMethod("jsmethod_resumePlayer:", &VLSuperPlayer::jsmethod_resumePlayer);
    cls.instanceMethod("jsmethod_seekToTime:", &VLSuperPlayer::jsmethod_seekToTime);
    cls.instanceMethod("jsmethod_setStartTime:", &VLSuperPlayer::jsmethod_setStartTime);
    cls.instanceMethod("jsmethod_setKeyFrameDescList:", &VLSuperPlayer::jsmethod_setKeyFrameDescList);
    cls.instanceMethod("jsmethod_getKeyFrameDescList:", &VLSuperPlayer::jsmethod_getKeyFrameDescList);
    cls.instanceMethod("jsmethod_getThumbnail:", &VLSuperPlayer::jsmethod_getThumbnail);
    cls.instanceMethod("jsmethod_getPlayerState:", &VLSuperPlayer::jsmethod_getPlayerState);
    cls.instanceMethod("jsmethod_setCoverImage:", &VLSuperPlayer::jsmethod_setCoverImage);
    cls.instanceMethod("jsmethod_setLoop:", &VLSuperPlayer::jsmethod_setLoop);
    cls.instanceMethod("jsmethod_getPlayDuration:", &VLSuperPlayer::jsmethod_getPlayDuration);
    cls.instanceMethod("jsmethod_getCurrentTime:", &VLSuperPlayer::jsmethod_getCurrentTime);
    cls.instanceMethod("jsmethod_getCachedVideos:", &VLSuperPlayer::jsmethod_getCachedVideos);
    cls.instanceMethod("jsmethod_enterPictureInPicture:", &VLSuperPlayer::jsmethod_enterPictureInPicture);
    cls.instanceMethod("jsmethod_playFenestrule:", &VLSuperPlayer::jsmethod_playFenestrule);
    cls.instanceMethod("jsmethod_backFenestrulePlay:", &VLSuperPlayer::jsmethod_backFenestrulePlay);
    cls.instanceMethod("jsmethod_backFramePlay:", &VLSuperPlayer::jsmethod_backFramePlay);
    cls.instanceMethod("jsmethod_closeFenestrulePlay:", &VLSuperPlayer::jsmethod_closeFenestrulePlay);
    cls.instanceMethod("jsmethod_addFenestruleListener:", &VLSuperPlayer::jsmethod_addFenestruleListener);
    cls.instanceMethod("jsmethod_addDownLoadListener:", &VLSuperPlayer::jsmethod_addDownLoadListener);
    cls.instanceMethod("jsmethod_setDownloadPath:", &VLSuperPlayer::jsmethod_setDownloadPath);
    cls.instanceMethod("jsmethod_startDownLoad:", &VLSuperPlayer::jsmethod_startDownLoad);
    cls.instanceMethod("jsmethod_startDownloadUrl:", &VLSuperPlayer::jsmethod_startDownloadUrl);
    cls.instanceMethod("jsmethod_stopDownload:", &VLSuperPlayer::jsmethod_stopDownload);
    cls.instanceMethod("jsmethod_deleteDownloadFile:", &VLSuperPlayer::jsmethod_deleteDownloadFile);
    cls.instanceMethod("jsmethod_getDownloadList:", &VLSuperPlayer::jsmethod_getDownloadList);
    // The element hooks that take and give values; loadViewWithAttribute hands a view and is
    // called directly by the hosting component.
    cls.instanceMethod("onResize:", [](VLSuperPlayer& self, const base::Value& size) {
        // A width or height left out of the value becomes 0, and onResize applies it as given, so
        // a caller has to send both.
        self.onResize(ui::Size { floatValueForKey(size, "width", 0), floatValueForKey(size, "height", 0) });
    });
    cls.instanceMethod(
        "addEvent:", [](VLSuperPlayer& self, const base::Value& event) { self.addEvent(event); });
}

// The same class also serves as a native element. In that role loadViewWithAttribute supplies the
// container that jsmethod_configPlayerView would otherwise build, and onResize keeps its size up
// to date.
QNT_REGISTER_COMPONENT("mo-videzorezerur", VLSuperPlayer);

namespace {

// Subtracted from the top bar's y to push it off the screen: a bar at y 0 ends at -10000, one at y
// 20 at -9980.
constexpr double topBarHideOffset = 10000;
constexpr const char* notStartedMessage = "尚未开始对本资源的下载";

// Answers a single call. A null context is skipped, and no error value is ever sent this way; a
// reply that needs one calls callbackWithRet itself, as forgetDownload does. The listener events
// pass false for the last argument, because their context is called again and again.
void answer(const VLSuperPlayer::Context& context, base::Value ret, bool final = true)
{
    if (context)
        context->callbackWithRet(std::move(ret), std::nullopt, final);
}

// Gives text such as {{0, 20}, {320, 44}} for the log. %g drops trailing zeros and keeps six
// significant digits, so the text is for reading and not for restoring a frame.
std::string rectText(const ui::Rect& rect)
{
    char text[128];
    // snprintf cuts the text at the buffer's size, so extreme values shorten the log text and do
    // not write past the end.
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.origin.x, rect.origin.y, rect.size.width,
        rect.size.height);
    return text;
}

// Shifts the bar relative to where it is now and leaves its x and size alone. The bar is moved
// rather than hidden, so its hidden flag stays untouched.
void moveTopBarAway(ui::View& topBar)
{
    ui::Rect frame = topBar.frame();
    frame.origin.y -= topBarHideOffset;
    topBar.setFrame(frame);
}

ui::Rect rectOf(const XQRect& rect)
{
    return ui::Rect { { rect.x, rect.y }, { rect.width, rect.height } };
}

} // namespace

VLSuperPlayer::VLSuperPlayer() = default;
// The destructor closes nothing by itself: stopping the player, clearing the float window and
// stopping the downloads is the work of dispose().
VLSuperPlayer::~VLSuperPlayer() = default;

// The one place that names the cache folder. jsmethod_initPlayer hands it to the player and
// jsmethod_getCachedVideos lists it, so both must go on using this function or the list would show
// another folder than the one written.
std::string VLSuperPlayer::playCachePath()
{
    return XQPathResolver::joinPathComponent(XQPathResolver::appLibraryCachesPath(), "Quorvale");
}

// Only builds the path; jsmethod_getThumbnail creates the folder when it has a picture to store.
std::string VLSuperPlayer::thumbnailPath()
{
    return XQPathResolver::filePathInDocument("VIDezorEzerur");
}

// Null without a player, and also when the player's control view is not the default one. Callers
// have to check the result, since a replaced control view has no known buttons or full-screen flag
// here.
std::shared_ptr<SuperPlayerDefaultControlView> VLSuperPlayer::defaultControlBar() const
{
    if (!m_playerView)
        return nullptr;
    return std::dynamic_pointer_cast<SuperPlayerDefaultControlView>(m_playerView->controlView());
}

// Events that occur before a page has registered a listener are dropped, not queued. The last
// argument is false because the same context serves the events that follow.
void VLSuperPlayer::sendPlayerEvent(base::Value event, std::optional<base::Value> err)
{
    if (m_playerContext)
        m_playerContext->callbackWithRet(std::move(event), std::move(err), false);
}

void VLSuperPlayer::sendDownloadEvent(base::Value event, std::optional<base::Value> err)
{
    if (m_downloadContext)
        m_downloadContext->callbackWithRet(std::move(event), std::move(err), false);
}

// Placement and playback --------------------------------------------------------------------------

void VLSuperPlayer::jsmethod_configPlayerView(const Context& context)
{
    // A missing fixedOn becomes a null value, which is then used both for looking up the parent
    // and for adding the view, so that the size measured and the parent chosen belong together.
    const base::Value& param = context->param();
    auto fixedOn = stringValueForKey(param, "fixedOn");
    base::Value target = fixedOn ? base::Value(*fixedOn) : base::Value();
    bool fixed = boolValueForKey(param, "fixed", true);
    // The rect is resolved against the parent's bounds; the main screen's size stands in when no
    // parent view is found under that name.
    ui::Size area = ui::Screen::main().bounds().size;
    if (auto superview = getViewByName(target, fixed))
        area = superview->bounds().size;
    XQRect rect = rectValueForKey(param, "rect", XQRect {}, area.width, area.height);
    // Each call makes a new container. A player that already exists stays in the old one, because
    // jsmethod_initPlayer sets the father view only when it creates the player; close the player
    // before configuring another place for it.
    m_playerRender = ui::View::create(rectOf(rect));
    m_playerRender->setBackgroundColor(ui::Color::black());
    // These four flags are only stored here. They reach the control bar in jsmethod_initPlayer, so
    // a change shows after the next initPlayer call.
    m_isShowSnapshot = boolValueForKey(param, "isShowSnapshot", false);
    m_isShowMoreButton = boolValueForKey(param, "isShowMoreButton", false);
    m_isShowPiP = boolValueForKey(param, "isShowPipBtn", false);
    m_isShowWindowLayoutTop = boolValueForKey(param, "isShowWindowLayoutTop", true);
    addSubview(m_playerRender, target, fixed);
}

void VLSuperPlayer::jsmethod_resizePlayerView(const Context& context)
{
    if (!m_playerRender)
        return;
    // The current frame is the fallback for a rect the page leaves out, and the parent's bounds
    // are the area it is resolved against. A container without a parent uses its own size as that
    // area.
    ui::Rect current = m_playerRender->frame();
    ui::Size area = current.size;
    if (auto superview = m_playerRender->superview())
        area = superview->bounds().size;
    XQRect fallback { current.origin.x, current.origin.y, current.size.width, current.size.height };
    m_playerRender->setFrame(
        rectOf(rectValueForKey(context->param(), "rect", fallback, area.width, area.height)));
}

void VLSuperPlayer::jsmethod_initPlayer(const Context&)
{
    // The player is created once. Further calls skip the wiring and only apply the button settings
    // below, until closePlayerView drops the player and the next call creates a new one.
    if (!m_playerView) {
        m_playerView = SuperPlayerView::create();
        // The player holds these callbacks and this object holds the player, so capturing a shared
        // pointer would form a cycle and neither would be freed. shared_from_this needs the object
        // to be owned by a shared_ptr already.
        std::weak_ptr<VLSuperPlayer> weakSelf = std::static_pointer_cast<VLSuperPlayer>(shared_from_this());
        SuperPlayerView::Delegate delegate;
        delegate.back = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->sendPlayerEvent(base::Value { { "eventType", "back" } });
        };
        delegate.fullScreenChanged = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->fullScreenChanged();
        };
        delegate.didStart = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->sendPlayerEvent(base::Value { { "eventType", "didStart" } });
        };
        delegate.didEnd = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->playbackEnded();
        };
        // The event type goes out as the result, while code and text go out as the error value.
        // The text is under "why" here; download errors carry theirs under "msg".
        delegate.error = [weakSelf](int code, const std::string& message) {
            if (auto self = weakSelf.lock())
                self->sendPlayerEvent(base::Value { { "eventType", "error" } },
                    base::Value { { "code", code }, { "why", message } });
        };
        m_playerView->setDelegate(std::move(delegate));
        m_playerView->setPlayCachePath(playCachePath());
        // The container has to exist by now: the father view is set at this one point, and a
        // container configured later is not picked up by a player already created.
        m_playerView->setFatherView(m_playerRender);
        m_playerView->setDisableGesture(true);
    }
    // Runs on repeated calls as well. With a replaced control view there is nothing to set up, and
    // the player stays usable without these buttons.
    auto bar = defaultControlBar();
    if (!bar)
        return;
    // The bar takes "disable" flags while the page gives "show" flags, hence the negations. The
    // danmaku button is off whatever the page asks for.
    bar->setDisableDanmakuBtn(true);
    bar->setDisableCaptureBtn(!m_isShowSnapshot);
    bar->setDisableMoreBtn(!m_isShowMoreButton);
    bar->setDisablePipBtn(!m_isShowPiP);
    if (!m_isShowWindowLayoutTop) {
        // The bar has no direct access to its top strip in use here, so the strip is reached as
        // the parent of the back button. Moving that button to another parent in the control view
        // would move the wrong view.
        auto topBar = bar->backButton()->superview();
        if (topBar) {
            base::Log::line("进入导航条位置：" + rectText(topBar->frame()));
            moveTopBarAway(*topBar);
        }
    }
}

// Reports the change to the page first and then, for pages that turned the top bar off, deals with
// the bar. In full screen its frame is only logged; back in the small layout it is shifted off the
// screen again.
void VLSuperPlayer::fullScreenChanged()
{
    sendPlayerEvent(base::Value { { "eventType", "fullScreenChanged" } });
    auto bar = defaultControlBar();
    if (m_isShowWindowLayoutTop || !bar)
        return;
    auto topBar = bar->backButton()->superview();
    if (!topBar)
        return;
    // The direction of the change is read from the bar, as the callback itself carries none.
    if (bar->isFullScreen()) {
        base::Log::line("全屏导航条位置：" + rectText(topBar->frame()));
    } else {
        base::Log::line("半屏导航条位置：" + rectText(topBar->frame()));
        moveTopBarAway(*topBar);
    }
}

// A page that turned the top bar off also gets the repeat back button hidden once play ends, so
// that it does not bring back the control the page did without.
void VLSuperPlayer::playbackEnded()
{
    sendPlayerEvent(base::Value { { "eventType", "didEnd" } });
    if (!m_isShowWindowLayoutTop && m_playerView)
        m_playerView->repeatBackButton()->setHidden(true);
}

// Shared by jsmethod_closePlayer and dispose(). A second call finds no player and just detaches
// the container again. The listener contexts are kept, so a player created later reports to the
// same listeners.
void VLSuperPlayer::closePlayerView()
{
    if (m_playerView) {
        // Playback is stopped before the delegate is emptied and the view removed. Delegate calls
        // arrive on later turns of the main loop, so an empty delegate keeps events caused by this
        // pause and reset from reaching the page after the close.
        m_playerView->pause();
        m_playerView->resetPlayer();
        m_playerView->setDelegate({});
        auto& window = SuperPlayerFloatWindow::sharedInstance();
        // The window is shared and may by now show the player of another object. Its player,
        // handlers and root view are touched only if it still holds this one; without the
        // comparison, closing one page would take down another page's floating video.
        if (window.superPlayer() == m_playerView) {
            window.setSuperPlayer(nullptr);
            window.setBackHandler(nullptr);
            window.setCloseHandler(nullptr);
            window.rootView()->removeFromSuperview();
        }
        m_playerView->removeFromSuperview();
    }
    if (m_playerRender)
        m_playerRender->removeFromSuperview();
    // The container is detached but kept. A later initPlayer without a new configPlayerView would
    // therefore place its player in a view that has no parent until something adds it again.
    m_playerView.reset();
}

void VLSuperPlayer::jsmethod_closePlayer(const Context&)
{
    closePlayerView();
}

void VLSuperPlayer::jsmethod_hidePlayerView(const Context&)
{
    if (m_playerRender)
        m_playerRender->setHidden(true);
}

void VLSuperPlayer::jsmethod_showPlayerView(const Context&)
{
    if (m_playerRender)
        m_playerRender->setHidden(false);
}

namespace {

// Null when dynamicWaterConfig is absent or not an object, and the model then carries no
// watermark.
std::shared_ptr<SuperPlayerDynamicWatermark> watermarkOf(const base::Value& param)
{
    const base::Value* config = objectForKey(param, "dynamicWaterConfig");
    if (!config || !config->is_object())
        return nullptr;
    auto model = std::make_shared<SuperPlayerDynamicWatermark>();
    model->tipText = stringValueForKey(*config, "tipText", std::string());
    model->tipTextSize = numberValueForKey(*config, "tipTextSize", base::NumberKind::Length, 30);
    std::string color = stringValueForKey(*config, "tipTextColor", std::string("#80FFFF"));
    // There are two fallbacks: #80FFFF when the page gives no colour, and white when it gives one
    // that cannot be parsed.
    model->tipTextColor = XQColor::colorFromNSString(color).value_or(ui::Color::white());
    return model;
}

} // namespace

void VLSuperPlayer::jsmethod_playWithUrl(const Context& context)
{
    if (!m_playerView)
        return;
    const base::Value& param = context->param();
    SuperPlayerModel model;
    // A non-empty multiVideoURLs wins and videoURL is then not read at all. Because refused
    // entries stay in the list, the page's index still fits: with the first of three addresses
    // refused, defaultPlayIndex 1 still means the second entry.
    base::Value list = arrayValueForKey(param, "multiVideoURLs", base::Value::array());
    for (const base::Value& entry : list) {
        // An entry without an address, or with one refused, is kept and fails when chosen: there
        // is no sample to play.
        model.multiVideoURLs.push_back({ stringValueForKey(entry, "title", std::string("高清")),
            playableMediaAddress(*this, stringValueForKey(entry, "url", std::string())) });
    }
    if (!model.multiVideoURLs.empty())
        model.defaultPlayIndex = integerValueForKey(param, "defaultPlayIndex", 0);
    else
        model.videoURL = playableMediaAddress(*this, stringValueForKey(param, "videoURL", std::string()));
    play(param, std::move(model));
}

// Last step of both ways to play. It uses m_playerView unchecked, so callers must have tested it.
// A title left out sets an empty one, which clears the title of the item before.
void VLSuperPlayer::play(const base::Value& param, SuperPlayerModel model)
{
    if (auto bar = m_playerView->controlView())
        bar->setTitle(stringValueForKey(param, "title", std::string()));
    model.dynamicWatermark = watermarkOf(param);
    m_playerView->playWithModel(model);
}

void VLSuperPlayer::jsmethod_playWithTCloud(const Context& context)
{
    if (!m_playerView)
        return;
    const base::Value& param = context->param();
    SuperPlayerModel model;
    model.appId = integerValueForKey(param, "appId", 0);
    SuperPlayerVideoId videoId;
    videoId.fileId = stringValueForKey(param, "fileId", std::string());
    std::string psign = stringValueForKey(param, "psign", std::string());
    // An empty psign leaves pSign unassigned rather than set to an empty string, so the two cases
    // do not look alike to the player.
    if (!psign.empty())
        videoId.pSign = psign;
    model.videoId = videoId;
    play(param, std::move(model));
}

void VLSuperPlayer::jsmethod_isShowDynamicWater(const Context& context)
{
    if (!m_playerView)
        return;
    if (boolValueForKey(context->param(), "isShow", false))
        m_playerView->showDynamicWatermark();
    else
        m_playerView->hideDynamicWatermark();
}

void VLSuperPlayer::jsmethod_setPlayerFullScreen(const Context&)
{
    // Sends the button its own tap event, so a request from the page runs the same code as a
    // finger on the button. The call carries no wanted mode; a page that needs one should ask
    // jsmethod_getPlayerIsFullScreen first.
    if (auto bar = defaultControlBar())
        bar->fullScreenButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

void VLSuperPlayer::jsmethod_getPlayerIsFullScreen(const Context& context)
{
    if (auto bar = defaultControlBar())
        answer(context, base::Value { { "isFullScreen", bar->isFullScreen() } });
}

void VLSuperPlayer::jsmethod_addPlayerListener(const Context& context)
{
    // The newest listener replaces the one before it. It may be registered before or after the
    // player is created, since events look the context up when they are sent.
    m_playerContext = context;
}

void VLSuperPlayer::jsmethod_resetPlayer(const Context&)
{
    if (m_playerView)
        m_playerView->resetPlayer();
}

void VLSuperPlayer::jsmethod_pausePlayer(const Context&)
{
    if (m_playerView)
        m_playerView->pause();
}

void VLSuperPlayer::jsmethod_resumePlayer(const Context&)
{
    if (m_playerView)
        m_playerView->resume();
}

void VLSuperPlayer::jsmethod_seekToTime(const Context& context)
{
    // toTime falls back to 1 when absent. The range is not checked here because the player keeps
    // the target inside the item: 500 in an item of 60 seconds goes to its last second.
    if (m_playerView)
        m_playerView->seekToTime(
            integerValueForKey(context->param(), "toTime", base::NumberKind::Quantity, 1));
}

void VLSuperPlayer::jsmethod_setStartTime(const Context& context)
{
    // Seeks at once, just as jsmethod_seekToTime does, with only the parameter's name differing.
    // No start time is stored in this object for a later play.
    if (m_playerView)
        m_playerView->seekToTime(
            integerValueForKey(context->param(), "startTime", base::NumberKind::Quantity, 1));
}

void VLSuperPlayer::jsmethod_setKeyFrameDescList(const Context& context)
{
    if (!m_playerView)
        return;
    // The new marks replace the whole list, so an absent or empty frameDescList clears it.
    std::vector<SuperPlayerKeyFrame> marks;
    for (const base::Value& entry :
        arrayValueForKey(context->param(), "frameDescList", base::Value::array())) {
        // The values are filled by position: time, text, where. Reordering the fields of
        // SuperPlayerKeyFrame could swap time and where without a compile error, as both come from
        // the same number getter.
        marks.push_back({ numberValueForKey(entry, "time", base::NumberKind::Quantity, 1),
            stringValueForKey(entry, "text", std::string()),
            numberValueForKey(entry, "where", base::NumberKind::Quantity, 1) });
    }
    m_playerView->setKeyFrameDescList(std::move(marks));
}

void VLSuperPlayer::jsmethod_getKeyFrameDescList(const Context& context)
{
    // Without a player the page still gets an answer, with an empty list.
    base::Value list = base::Value::array();
    if (m_playerView) {
        for (const SuperPlayerKeyFrame& mark : m_playerView->keyFrameDescList())
            list.push_back(
                base::Value { { "where", mark.where }, { "time", mark.time }, { "text", mark.text } });
    }
    answer(context, base::Value { { "keyFrameDescList", std::move(list) } });
}

void VLSuperPlayer::jsmethod_getThumbnail(const Context& context)
{
    double seconds = numberValueForKey(context->param(), "time", base::NumberKind::Quantity, 1);
    // A copy of the source is taken on the main thread and moved into the work below, so the probe
    // queue does not touch the player, which may be closed meanwhile. The source is empty before
    // the first play, and the call then fails at once.
    SuperPlayerView::SpriteSource source = m_playerView ? m_playerView->spriteSource() : nullptr;
    if (!source) {
        answer(context, base::Value { { "status", false }, { "msg", "save fail" } }, false);
        return;
    }
    // Reading the frame waits for the item (a remote one as long as its server), and encoding it
    // takes a while: both run on the probe queue, the answer comes back on the main thread.
    std::weak_ptr<VLSuperPlayer> weakSelf = std::static_pointer_cast<VLSuperPlayer>(shared_from_this());
    // The work gets all it needs by value: the source, the time and the folder path, which is
    // computed here before the work is queued. Keep it free of this object's members, as those
    // belong to the main thread.
    media::MediaProbe::run<std::optional<std::string>>(
        weakSelf,
        [source = std::move(source), seconds, folder = thumbnailPath()]() -> std::optional<std::string> {
            std::shared_ptr<ui::Image> image = source(seconds);
            // The picture is fetched before the folder is created, so a failed read leaves no
            // empty folder behind.
            if (!image || !base::FileUtils::createDirectory(folder))
                return std::nullopt;
            double milliseconds = std::chrono::duration<double, std::milli>(
                std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            char name[64];
            // The name is the wall-clock time rounded to whole milliseconds: 1234.6 gives
            // 1235.png. Two pictures finished within the same millisecond would get the same name.
            std::snprintf(name, sizeof name, "%.0f.png", milliseconds);
            std::string path = base::FileUtils::joinPath(folder, name);
            std::vector<uint8_t> data = image->pngData();
            // JPEG at quality 0.8 is tried only when PNG encoding yields no bytes; if both are
            // empty the call reports a failure and writes nothing.
            if (data.empty())
                data = image->jpegData(0.8);
            if (data.empty() || !XQPathConfinement::writeFile(path, std::span<const uint8_t>(data), false))
                return std::nullopt;
            return path;
        },
        [context](std::optional<std::string> path) {
            if (path)
                answer(context, base::Value { { "status", true }, { "thumbnail", *path } }, false);
            else
                answer(context, base::Value { { "status", false }, { "msg", "save fail" } }, false);
        });
}

void VLSuperPlayer::jsmethod_getPlayerState(const Context& context)
{
    // A page without a player is told "failed", not "stopped".
    int state = m_playerView ? m_playerView->state() : SuperPlayerView::Failed;
    // The default covers Stopped and also Prepared, which has no name of its own for pages. Paused
    // is reported as "pause", the exact word pages compare with.
    const char* name = "stopped";
    switch (state) {
    case SuperPlayerView::Failed:
        name = "failed";
        break;
    case SuperPlayerView::Buffering:
        name = "buffering";
        break;
    case SuperPlayerView::Playing:
        name = "playing";
        break;
    case SuperPlayerView::Paused:
        name = "pause";
        break;
    default:
        break;
    }
    answer(context, base::Value { { "state", name } });
}

void VLSuperPlayer::jsmethod_setCoverImage(const Context& context)
{
    if (!m_playerView)
        return;
    std::string path = stringValueForKey(context->param(), "coverImage", std::string());
    // An empty path, or one that pathForReading refuses, sets a null image, so a page removes the
    // cover by sending an empty coverImage.
    auto file = path.empty() ? std::nullopt : pathForReading(path);
    m_playerView->coverImageView()->setImage(file ? ui::Image::fromFile(*file) : nullptr);
}

void VLSuperPlayer::jsmethod_setLoop(const Context& context)
{
    // A call without the loop parameter switches looping on.
    if (m_playerView)
        m_playerView->setLoop(boolValueForKey(context->param(), "loop", true));
}

void VLSuperPlayer::jsmethod_getPlayDuration(const Context& context)
{
    answer(context, base::Value { { "playDuration", m_playerView ? m_playerView->playDuration() : 0.0 } });
}

void VLSuperPlayer::jsmethod_getCurrentTime(const Context& context)
{
    answer(context, base::Value { { "currentTime", m_playerView ? m_playerView->currentTime() : 0.0 } });
}

void VLSuperPlayer::jsmethod_getCachedVideos(const Context& context)
{
    base::Value list = base::Value::array();
    std::string folder = playCachePath();
    // A folder that cannot be listed, for example because nothing has been played yet, gives an
    // empty list and no error. The entries are not filtered: whatever lies in the folder is
    // returned, as a full path.
    if (auto entries = base::FileUtils::listDirectory(folder)) {
        for (const std::string& entry : entries.value())
            list.push_back(folder + "/" + entry);
    }
    answer(context, base::Value { { "cachedVideos", std::move(list) } });
}

void VLSuperPlayer::jsmethod_enterPictureInPicture(const Context&)
{
}

// The floating window --------------------------------------------------------------------------------

void VLSuperPlayer::jsmethod_playFenestrule(const Context&)
{
    auto& window = SuperPlayerFloatWindow::sharedInstance();
    // The window now refers to the same player object, not to a copy; closePlayerView relies on
    // that when it compares the two pointers.
    window.setSuperPlayer(m_playerView);
    std::weak_ptr<VLSuperPlayer> weakSelf = std::static_pointer_cast<VLSuperPlayer>(shared_from_this());
    // The shared window can outlive this object, so both handlers hold it weakly. They read
    // m_fenestruleContext when they fire, which lets a page add its listener after opening the
    // window. Setting them replaces the handlers of whoever used the window before.
    window.setBackHandler([weakSelf] {
        if (auto self = weakSelf.lock(); self && self->m_fenestruleContext)
            self->m_fenestruleContext->callbackWithRet(
                base::Value { { "eventType", "click" } }, std::nullopt, false);
    });
    window.setCloseHandler([weakSelf] {
        if (auto self = weakSelf.lock(); self && self->m_fenestruleContext)
            self->m_fenestruleContext->callbackWithRet(
                base::Value { { "eventType", "close" } }, std::nullopt, false);
    });
    window.show();
    window.setOrigin(viewController());
}

void VLSuperPlayer::jsmethod_backFenestrulePlay(const Context&)
{
    SuperPlayerFloatWindow::sharedInstance().show();
}

void VLSuperPlayer::jsmethod_backFramePlay(const Context&)
{
    SuperPlayerFloatWindow::sharedInstance().hide();
}

void VLSuperPlayer::jsmethod_closeFenestrulePlay(const Context&)
{
    auto& window = SuperPlayerFloatWindow::sharedInstance();
    // Only pauses and takes the window's view off the screen. The window keeps its player and
    // handlers, which closePlayerView clears later.
    if (auto player = window.superPlayer())
        player->pause();
    window.rootView()->removeFromSuperview();
}

void VLSuperPlayer::jsmethod_addFenestruleListener(const Context& context)
{
    m_fenestruleContext = context;
}

// Downloads ------------------------------------------------------------------------------------------

int VLSuperPlayer::qualityNumber(const std::string& name)
{
    // Names match exactly and in lower case: "hd" gives 3, while "HD", an unknown name or an empty
    // one gives 0. The map is built once, on the first call.
    static const std::map<std::string, int> numbers { { "flu", 1 }, { "sd", 2 }, { "hd", 3 }, { "fhd", 4 },
        { "2k", 5 }, { "4k", 6 } };
    auto found = numbers.find(name);
    return found == numbers.end() ? 0 : found->second;
}

// Turns a download into the record pages receive in answers, lists and progress events. Its
// playPath matters most: a page hands it back in downloadMediaInfo to stop or delete the download.
base::Value VLSuperPlayer::mediaRecord(const SuperPlayerDownloadMedia& media)
{
    // Stands in for a download without a data source, such as one started from a plain address may
    // be, so the fields below can be read without a null check each. It must outlive the reference
    // bound to it.
    SuperPlayerDataSource empty;
    const SuperPlayerDataSource& source = media.dataSource ? *media.dataSource : empty;
    const SuperPlayerAuthParams& auth = source.auth;
    // An unset exper is reported as 0. The inner records are built first because each is moved
    // into the one around it.
    base::Value authRecord { { "exper", auth.exper.value_or(0) }, { "appId", auth.appId },
        { "https", auth.https }, { "sign", auth.sign }, { "us", auth.us }, { "timeout", auth.timeout },
        { "fileId", auth.fileId } };
    // appId, fileId and the signature are repeated from the auth part, the last as pSign here and
    // as sign there, so pages can read them at either level.
    base::Value sourceRecord { { "appId", auth.appId }, { "quality", source.quality },
        { "overlayIv", source.overlayIv }, { "overlayKey", source.overlayKey },
        { "userName", source.userName }, { "pSign", auth.sign }, { "fileId", auth.fileId },
        { "templateName", source.templateName }, { "token", source.token },
        { "auth", std::move(authRecord) } };
    return base::Value { { "dataSource", std::move(sourceRecord) }, { "userName", media.userName },
        { "url", media.url }, { "playPath", media.playPath }, { "speed", media.speed },
        { "progress", media.progress }, { "downloadSegments", media.downloadSegments },
        { "segments", media.segments }, { "downloadSize", media.downloadSize }, { "size", media.size },
        { "duration", media.duration }, { "downloadState", media.downloadState },
        { "playableDuration", media.playableDuration } };
}

bool VLSuperPlayer::useDownloadPath(const std::string& pagePath)
{
    // The downloads are written there: a folder the page's widget may not write sets nothing.
    auto folder = pathForWriting(pagePath);
    if (!folder)
        return false;
    // Sets the folder of the shared manager, so it holds for downloads of the whole process and
    // not just this page. On the false return above the earlier folder stays in force.
    SuperPlayerDownloadManager::sharedInstance().setDownloadPath(XQPathResolver::normalizedPath(*folder));
    return true;
}

void VLSuperPlayer::jsmethod_addDownLoadListener(const Context& context)
{
    // The context is stored before the manager gets its delegate, so that the first event already
    // finds a listener.
    m_downloadContext = context;
    auto& manager = SuperPlayerDownloadManager::sharedInstance();
    manager.setDelegate(std::static_pointer_cast<VLSuperPlayer>(shared_from_this()));
    // The result is not needed: if the folder is refused the listener is still registered, and
    // startDownloadByAddress checks the folder again before it starts anything.
    useDownloadPath(stringValueForKey(context->param(), "downloadPath", std::string("fs://VLSuperPlayer")));
}

void VLSuperPlayer::jsmethod_setDownloadPath(const Context& context)
{
    std::string path = stringValueForKey(context->param(), "downloadPath", std::string());
    if (!path.empty())
        useDownloadPath(path);
}

void VLSuperPlayer::startDownloadByAddress(const Context& context, const std::string& url)
{
    // The downloads are fetched over the web only; anything else starts nothing.
    if (!media::MediaAddress::isWebAddress(url)) {
        answerDownload(context, nullptr);
        return;
    }
    auto& manager = SuperPlayerDownloadManager::sharedInstance();
    // The manager's folder is the process's: without one, or with one set by a page of another
    // widget, this page's downloads go to its own default folder.
    bool writable = !manager.downloadPath().empty() && pathForWriting(manager.downloadPath());
    // Falling back also changes the shared manager's folder. If the default is refused as well,
    // nothing is started and the page receives an empty downloadMediaInfo.
    if (!writable && !useDownloadPath("fs://VLSuperPlayer")) {
        answerDownload(context, nullptr);
        return;
    }
    answerDownload(
        context, manager.startDownload(stringValueForKey(context->param(), "username", std::string()), url));
}

// Both ways to start a download end here. A null media means that nothing was started and is
// answered with an empty object, which pages must check for, as no error value is sent.
void VLSuperPlayer::answerDownload(
    const Context& context, const std::shared_ptr<SuperPlayerDownloadMedia>& media)
{
    if (!media) {
        answer(context, base::Value { { "downloadMediaInfo", base::Value::object() } });
        return;
    }
    base::Value record = mediaRecord(*media);
    // Remembering the download by its playPath is what lets forgetDownload find it and dispose()
    // stop it. Starting one with the same playPath again replaces the entry.
    m_allDownloadMedia[media->playPath] = media;
    answer(context, base::Value { { "downloadMediaInfo", std::move(record) } });
}

void VLSuperPlayer::jsmethod_startDownLoad(const Context& context)
{
    const base::Value& param = context->param();
    std::string url = stringValueForKey(param, "url", std::string());
    // An address wins: when url is given, the appId, fileId and signature fields are ignored.
    if (!url.empty()) {
        startDownloadByAddress(context, url);
        return;
    }
    SuperPlayerDataSource source;
    SuperPlayerAuthParams& auth = source.auth;
    auth.appId = integerValueForKey(param, "appId", 0);
    auth.fileId = stringValueForKey(param, "fileId", std::string());
    auth.timeout = stringValueForKey(param, "timeout", std::string());
    // Only values above 0 are stored. Absent, 0 and negative all leave exper unset, and
    // mediaRecord shows that as 0.
    int64_t exper = integerValueForKey(param, "exper", -1);
    if (exper > 0)
        auth.exper = exper;
    auth.us = stringValueForKey(param, "us", std::string());
    auth.https = boolValueForKey(param, "https", false);
    auth.sign = stringValueForKey(param, "psign", std::string());
    source.quality = qualityNumber(stringValueForKey(param, "quality", std::string()));
    source.token = stringValueForKey(param, "token", std::string());
    answerDownload(context, SuperPlayerDownloadManager::sharedInstance().startDownload(source));
}

void VLSuperPlayer::jsmethod_startDownloadUrl(const Context& context)
{
    std::string url = stringValueForKey(context->param(), "url", std::string());
    if (!url.empty())
        startDownloadByAddress(context, url);
}

// Looks the download up among those this object started, by the playPath of the record the page
// sends back. Downloads of other pages appear in jsmethod_getDownloadList but are not found here,
// so one page cannot stop another's through this call.
void VLSuperPlayer::forgetDownload(const Context& context, bool deleteFiles)
{
    base::Value info = dictValueForKey(context->param(), "downloadMediaInfo", base::Value::object());
    std::string playPath = stringValueForKey(info, "playPath", std::string("defaultPath"));
    auto found = m_allDownloadMedia.find(playPath);
    if (found == m_allDownloadMedia.end()) {
        // Sends a result and an error value together, which answer() cannot do.
        if (context)
            context->callbackWithRet(
                base::Value { { "success", false } }, base::Value { { "msg", notStartedMessage } }, true);
        return;
    }
    auto& manager = SuperPlayerDownloadManager::sharedInstance();
    if (deleteFiles)
        manager.deleteDownloadMedia(found->second);
    else
        manager.stopDownload(found->second);
    // Erased only after the manager call, because found and the media it points to are no longer
    // valid through the map afterwards. A second stop or delete for the same playPath is answered
    // as not started.
    m_allDownloadMedia.erase(found);
    answer(context, base::Value { { "success", true } });
}

void VLSuperPlayer::jsmethod_stopDownload(const Context& context)
{
    forgetDownload(context, false);
}

void VLSuperPlayer::jsmethod_deleteDownloadFile(const Context& context)
{
    forgetDownload(context, true);
}

void VLSuperPlayer::jsmethod_getDownloadList(const Context& context)
{
    base::Value list = base::Value::array();
    // The list comes from the shared manager, so it can hold downloads that are not in
    // m_allDownloadMedia.
    for (const auto& media : SuperPlayerDownloadManager::sharedInstance().downloadList())
        list.push_back(mediaRecord(*media));
    answer(context, base::Value { { "downloadInfoList", std::move(list) } });
}

// Start, stop and finish tell the page only the kind of event, not which download it concerns; a
// page with several can ask jsmethod_getDownloadList. None of these callbacks removes the entry
// from m_allDownloadMedia, so a finished download can still be deleted.
void VLSuperPlayer::onDownloadStart(const std::shared_ptr<SuperPlayerDownloadMedia>&)
{
    sendDownloadEvent(base::Value { { "eventType", "downloadStart" } });
}

void VLSuperPlayer::onDownloadProgress(const std::shared_ptr<SuperPlayerDownloadMedia>& media)
{
    // The record is built anew for each event, so the page sees the numbers as they stand at that
    // moment.
    sendDownloadEvent(
        base::Value { { "eventType", "downloadProgress" }, { "downloadMediaInfo", mediaRecord(*media) } });
}

void VLSuperPlayer::onDownloadStop(const std::shared_ptr<SuperPlayerDownloadMedia>&)
{
    sendDownloadEvent(base::Value { { "eventType", "downloadStop" } });
}

void VLSuperPlayer::onDownloadFinish(const std::shared_ptr<SuperPlayerDownloadMedia>&)
{
    sendDownloadEvent(base::Value { { "eventType", "downloadFinish" } });
}

void VLSuperPlayer::onDownloadError(
    const std::shared_ptr<SuperPlayerDownloadMedia>&, int code, const std::string& message)
{
    sendDownloadEvent(base::Value { { "eventType", "downloadError" } },
        base::Value { { "code", code }, { "msg", message } });
}

int VLSuperPlayer::hlsKeyVerify(
    const std::shared_ptr<SuperPlayerDownloadMedia>&, const std::string&, const std::vector<uint8_t>&)
{
    // Trusting by design: every key of an encrypted HLS download is accepted, as the kit needs
    // for the streams pages download. The key is not checked against anything.
    return 0;
}

// The native element ---------------------------------------------------------------------------------

std::shared_ptr<ui::View> VLSuperPlayer::loadViewWithAttribute(const base::Value&)
{
    // Transparent, unlike the black container of jsmethod_configPlayerView, so the element shows
    // what lies behind it until a player is placed inside. The view is kept as well as returned,
    // because jsmethod_initPlayer needs it as the player's parent.
    m_playerRender = ui::View::create();
    m_playerRender->setBackgroundColor(ui::Color::clear());
    return m_playerRender;
}

void VLSuperPlayer::onResize(const ui::Size& size)
{
    if (!m_playerRender)
        return;
    // Only the size changes; the origin stays as whoever placed the element set it.
    ui::Rect frame = m_playerRender->frame();
    frame.size = size;
    m_playerRender->setFrame(frame);
}

void VLSuperPlayer::addEvent(const base::Value&)
{
}

void VLSuperPlayer::dispose()
{
    // The page or element is gone: its player stops (with its timers) and leaves the screen, and
    // the downloads it started that still run stop with their partial files, since nothing is
    // left that could stop them.
    closePlayerView();
    auto& manager = SuperPlayerDownloadManager::sharedInstance();
    // Goes through every remembered download, finished ones included, since entries leave the map
    // only through forgetDownload.
    for (const auto& [playPath, media] : m_allDownloadMedia)
        manager.stopDownload(media);
}
