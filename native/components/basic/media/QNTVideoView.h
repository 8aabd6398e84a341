#pragma once

#include "native/components/basic/media/QNTMediaPlayerView.h"
#include "platform/ui/GestureRecognizer.h"

#include <memory>
#include <optional>
#include <string>

class QNTImageView;
namespace ui {
class ActivityIndicatorView;
class ImageView;
class TapGestureRecognizer;
}

// What a video view reports beside a player's reports: its control bar's full-screen button.
class QNTVideoPlayerDelegate : public QNTMediaPlayerDelegate {
public:
    // The full-screen button was switched on.
    virtual void requestFullScreen() { }
    // The full-screen button was switched off.
    virtual void exitFullScreenAction() { }
};

// The native player of the "video" component: the picture (a view the player draws its frames
// into, scaled by the gravity), an optional poster until the media is ready, the control bar with
// its full-screen button and a loading indicator. It knows nothing of pages; the component moves
// this same view into full screen and back. Main thread.
class QNTVideoView : public QNTMediaPlayerView, public ui::GestureRecognizerDelegate {
public:
    // The gravity values.
    enum class Gravity { Resize, ResizeAspect, ResizeAspectFill };

    explicit QNTVideoView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTVideoView> create(const ui::Rect& frame = {});

    std::shared_ptr<QNTVideoPlayerDelegate> videoDelegate() const;

    const std::optional<std::string>& poster() const { return m_poster; }
    void setPoster(std::optional<std::string> poster);
    Gravity videoGravity() const { return m_videoGravity; }
    void setVideoGravity(Gravity gravity);
    void setControls(bool controls) override;
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool fullScreen);

    // The view the frames are drawn in, filling the view, below every other.
    const std::shared_ptr<ui::ImageView>& videoLayerView() const { return m_videoLayerView; }
    const std::shared_ptr<QNTImageView>& coverImageView() const { return m_coverImageView; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingView() const { return m_loadingView; }

    // QNTMediaControlDelegate
    void onFullScreen() override;
    void onExitFullScreen() override;

    // The tap of full screen: shows or hides the control bar (and the status bar).
    void handleTap();
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) override;

    void layoutSubviews() override;

protected:
    void didStartLoad(const std::string& address) override;
    void itemWillPlay() override;
    bool metadataNeedsPresentationSize() const override { return true; }
    void showsLoading(bool loading) override;
    void itemWasReset() override;

private:
    std::shared_ptr<ui::ImageView> m_videoLayerView;
    std::shared_ptr<QNTImageView> m_coverImageView;
    std::shared_ptr<ui::ActivityIndicatorView> m_loadingView;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    std::optional<std::string> m_poster;
    Gravity m_videoGravity { Gravity::ResizeAspect };
    bool m_isFullScreen { false };
};
