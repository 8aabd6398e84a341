#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <memory>

class XQModuleMethodContext;
class XLMediaEngine;
namespace ui {
class ImageView;
class View;
}

// The video player module on the media-player engine: a black background view in the page with
// a still image and the video view over it, a path opened in the engine, the engine's state
// reports answering the page's pause, play and close calls, three events, and a landscape full
// screen. Every answer has the final flag off, so a kept call may be answered again.
//
// "path" goes through playableMediaAddress (a network stream as written, else a file its widget
// may read) and "imagePath" through pathForReading. A refused "path" opens nothing: the engine
// fails as on an unplayable item (state 100, answering the kept calls {"status": false}) and the
// open call stays unanswered, as for any failed open. Dispose closes the engine and takes
// the views out of the page, so a gone page leaves no playback.
class XLPlayer : public XQModule {
public:
    using Context = std::shared_ptr<XQModuleMethodContext>;

    XLPlayer();
    ~XLPlayer() override;
    void dispose() override;

    void jsmethod_open(const Context& context);
    void jsmethod_addEventListener(const Context& context);
    void jsmethod_removeEventListener(const Context& context);
    void jsmethod_pause(const Context& context);
    void jsmethod_play(const Context& context);
    void jsmethod_close(const Context& context);
    void jsmethod_getState(const Context& context);
    void jsmethod_getDuration(const Context& context);
    void jsmethod_getPosition(const Context& context);
    void jsmethod_setPosition(const Context& context);
    void jsmethod_getVideoWidth(const Context& context);
    void jsmethod_getVideoHeight(const Context& context);
    void jsmethod_full(const Context& context);
    void jsmethod_cancleFull(const Context& context);
    void jsmethod_resetView(const Context& context);

    // Tests.
    std::shared_ptr<ui::View> backgroundView() const { return m_bgView; }
    std::shared_ptr<ui::ImageView> imageView() const { return m_bgImageView; }
    std::shared_ptr<ui::ImageView> videoView() const { return m_videoView; }
    XLMediaEngine* engine() const { return m_engine.get(); }

private:
    void engineStateChanged(int newState);
    void sendEvent(base::Value event);
    void layoutChildren();
    void applyStoredRect();

    std::shared_ptr<ui::View> m_bgView;
    std::shared_ptr<ui::ImageView> m_bgImageView;
    std::shared_ptr<ui::ImageView> m_videoView;
    std::unique_ptr<XLMediaEngine> m_engine;
    double m_bgViewX = 0;
    double m_bgViewY = 0;
    double m_bgViewW = 0;
    double m_bgViewH = 0;
    Context m_openContext;
    Context m_addEventListenerContext;
    Context m_pauseContext;
    Context m_playContext;
    Context m_closeContext;
};
