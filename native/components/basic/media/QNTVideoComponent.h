#pragma once

#include "native/components/basic/media/QNTMediaComponentSupport.h"
#include "native/components/basic/media/QNTVideoFullScreenViewController.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

class QNTVideoInternalViewComponent;
class QNTVideoView;

// "video": a QNTVideoView shown as the view of an inner view component, so that the video's
// children are laid out inside its area. It applies the tag's attributes and "object-fit", answers
// "duration" and "currentTime", offers "play", "pause", "requestFullScreen" and "exitFullScreen"
// (none of them answers), turns the view's reports into the page's events, and presents the
// full-screen controller, into which it hands the inner component.
class QNTVideoComponent : public QNTComponent,
                          public QNTMediaComponentEvents,
                          public QNTFullScreenViewControllerDelegate {
public:
    QNTVideoComponent();

    // Made on first use, on the video's page context.
    const std::shared_ptr<QNTVideoInternalViewComponent>& internalComponent();
    // The inner component's view (the view is loaded for it).
    std::shared_ptr<QNTVideoView> videoPlayerView();
    bool isFullScreen() const { return m_isFullScreen; }
    const std::shared_ptr<QNTVideoFullScreenViewController>& videoVC() const { return m_videoVC; }
    const ui::Size& metadataSize() const { return m_metadataSize; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void setStyle(const QNTStyleDictionary& style) override;
    void setAttribute(const base::Value& changed) override;
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    ui::Size intrinsicContentSize() const override;
    std::shared_ptr<ui::View> _eventTargetView() override;
    void dispose() override;

    void jsmethod_play(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_pause(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_requestFullScreen(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_exitFullScreen(const std::shared_ptr<QNTMethodContext>& context);

    // Enters full screen in the orientation `direction` asks for ("portrait" or "0",
    // "landscape", "90" or "-90"; anything else: the current one, free to rotate).
    void requestFullScreen(const std::string& direction);

    // QNTVideoPlayerDelegate
    void onLoadedMetadata(float duration, float width, float height) override;
    void requestFullScreen() override { requestFullScreen("auto"); }
    void exitFullScreenAction() override;
    // QNTFullScreenViewControllerDelegate
    void didExitFullScreen() override;

protected:
    QNTComponent& eventComponent() override { return *this; }

private:
    std::shared_ptr<QNTVideoInternalViewComponent> m_internalComponent;
    std::shared_ptr<QNTVideoView> m_videoPlayerView;
    bool m_isFullScreen { false };
    std::shared_ptr<QNTVideoFullScreenViewController> m_videoVC;
    ui::Size m_metadataSize;
};
