#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleComponentSupport.h"
#include "modules/media/superplayer/SuperPlayerDownloadManager.h"
#include "modules/media/superplayer/SuperPlayerModels.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <map>
#include <memory>
#include <string>

class XQModuleMethodContext;
class SuperPlayerView;
class SuperPlayerDefaultControlView;
struct SuperPlayerDownloadMedia;
namespace ui {
class View;
}

// The video player module on the on-demand player kit: a render view in the page (or the view of
// a native "mo-videzorezerur" element) that holds the kit's player view, play requests from
// addresses, titled lists and cloud file ids, state, thumbnails, key-frame marks, player events,
// the kit's floating window and its offline downloads.
//
// Every address a page gives to play (the video, each entry of a list) goes through
// playableMediaAddress: a network stream as written, else a file its widget may read; one refused
// plays nothing and the player reports its error event ("no address to play"). The cover is a file
// its widget may read (pathForReading); a thumbnail is written atomically as a regular file only
// (XQPathConfinement::writeFile). A thumbnail is read, encoded and written off the main thread, on
// the media probe queue (MediaProbe: a few threads however many a page asks for), and answered on
// the main thread; a module gone by then answers nothing. Download addresses must be web
// addresses, and the download folder one the widget may write (pathForWriting). Disposing the
// module closes its player (which stops its timers) and takes its views out of the page and of
// the floating window, so a gone page leaves nothing playing.
class VLSuperPlayer : public XQModule, public XQModuleComponentSupport, public SuperPlayerDownloadDelegate {
public:
    using Context = std::shared_ptr<XQModuleMethodContext>;

    VLSuperPlayer();
    ~VLSuperPlayer() override;
    void dispose() override;

    // Placement and playback.
    void jsmethod_configPlayerView(const Context& context);
    void jsmethod_resizePlayerView(const Context& context);
    void jsmethod_initPlayer(const Context& context);
    void jsmethod_closePlayer(const Context& context);
    void jsmethod_hidePlayerView(const Context& context);
    void jsmethod_showPlayerView(const Context& context);
    void jsmethod_playWithUrl(const Context& context);
    void jsmethod_playWithTCloud(const Context& context);
    void jsmethod_isShowDynamicWater(const Context& context);
    void jsmethod_setPlayerFullScreen(const Context& context);
    void jsmethod_getPlayerIsFullScreen(const Context& context);
    void jsmethod_addPlayerListener(const Context& context);
    void jsmethod_resetPlayer(const Context& context);
    void jsmethod_pausePlayer(const Context& context);
    void jsmethod_resumePlayer(const Context& context);
    void jsmethod_seekToTime(const Context& context);
    void jsmethod_setStartTime(const Context& context);
    void jsmethod_setKeyFrameDescList(const Context& context);
    void jsmethod_getKeyFrameDescList(const Context& context);
    void jsmethod_getThumbnail(const Context& context);
    void jsmethod_getPlayerState(const Context& context);
    void jsmethod_setCoverImage(const Context& context);
    void jsmethod_setLoop(const Context& context);
    void jsmethod_getPlayDuration(const Context& context);
    void jsmethod_getCurrentTime(const Context& context);
    void jsmethod_getCachedVideos(const Context& context);
    void jsmethod_enterPictureInPicture(const Context& context);

    // The floating window.
    void jsmethod_playFenestrule(const Context& context);
    void jsmethod_backFenestrulePlay(const Context& context);
    void jsmethod_backFramePlay(const Context& context);
    void jsmethod_closeFenestrulePlay(const Context& context);
    void jsmethod_addFenestruleListener(const Context& context);

    // Downloads.
    void jsmethod_addDownLoadListener(const Context& context);
    void jsmethod_setDownloadPath(const Context& context);
    void jsmethod_startDownLoad(const Context& context);
    void jsmethod_startDownloadUrl(const Context& context);
    void jsmethod_stopDownload(const Context& context);
    void jsmethod_deleteDownloadFile(const Context& context);
    void jsmethod_getDownloadList(const Context& context);

    // The hooks of the native element that hosts the module: the element's view (a new render
    // view with a clear background), its size after each layout, and its events (ignored).
    std::shared_ptr<ui::View> loadViewWithAttribute(const base::Value& attributes) override;
    void onResize(const ui::Size& size) override;
    void addEvent(const base::Value& event) override;

    // The kit's download manager reports here once addDownLoadListener made this its delegate.
    void onDownloadStart(const std::shared_ptr<SuperPlayerDownloadMedia>& media) override;
    void onDownloadProgress(const std::shared_ptr<SuperPlayerDownloadMedia>& media) override;
    void onDownloadStop(const std::shared_ptr<SuperPlayerDownloadMedia>& media) override;
    void onDownloadFinish(const std::shared_ptr<SuperPlayerDownloadMedia>& media) override;
    void onDownloadError(const std::shared_ptr<SuperPlayerDownloadMedia>& media, int code,
        const std::string& message) override;
    int hlsKeyVerify(const std::shared_ptr<SuperPlayerDownloadMedia>& media, const std::string& url,
        const std::vector<uint8_t>& key) override;

    // The media record answered to pages.
    static base::Value mediaRecord(const SuperPlayerDownloadMedia& media);
    // The quality number of a quality name ("flu" 1 ... "4k" 6, anything else 0).
    static int qualityNumber(const std::string& name);

    // Tests.
    std::shared_ptr<ui::View> playerRender() const { return m_playerRender; }
    std::shared_ptr<SuperPlayerView> playerView() const { return m_playerView; }
    bool isShowSnapshot() const { return m_isShowSnapshot; }
    bool isShowMoreButton() const { return m_isShowMoreButton; }
    bool isShowPiP() const { return m_isShowPiP; }
    bool isShowWindowLayoutTop() const { return m_isShowWindowLayoutTop; }
    const std::map<std::string, std::shared_ptr<SuperPlayerDownloadMedia>>& allDownloadMedia() const
    {
        return m_allDownloadMedia;
    }
    // The play cache folder ("Quorvale" under Library/Caches) and the thumbnail folder
    // ("VIDezorEzerur" under Documents).
    static std::string playCachePath();
    static std::string thumbnailPath();

private:
    std::shared_ptr<SuperPlayerDefaultControlView> defaultControlBar() const;
    void sendPlayerEvent(base::Value event, std::optional<base::Value> err = std::nullopt);
    void sendDownloadEvent(base::Value event, std::optional<base::Value> err = std::nullopt);
    void fullScreenChanged();
    void playbackEnded();
    // Sets the control bar's title and the watermark from the parameters and plays the request.
    void play(const base::Value& param, SuperPlayerModel model);
    void startDownloadByAddress(const Context& context, const std::string& url);
    // Answers the media record (an empty one for none) and remembers the media by play path.
    void answerDownload(const Context& context, const std::shared_ptr<SuperPlayerDownloadMedia>& media);
    // Sets the manager's download folder to the page's folder; false when the page's widget may
    // not write there.
    bool useDownloadPath(const std::string& pagePath);
    void forgetDownload(const Context& context, bool deleteFiles);
    void closePlayerView();

    std::shared_ptr<ui::View> m_playerRender;
    std::shared_ptr<SuperPlayerView> m_playerView;
    bool m_isShowSnapshot = false;
    bool m_isShowMoreButton = false;
    bool m_isShowPiP = false;
    bool m_isShowWindowLayoutTop = false;
    Context m_playerContext;
    Context m_fenestruleContext;
    Context m_downloadContext;
    std::map<std::string, std::shared_ptr<SuperPlayerDownloadMedia>> m_allDownloadMedia;
};
