#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}

// The control layer over a player view's picture. A player view may be given any control view;
// the kit's own is SuperPlayerDefaultControlView.
class SuperPlayerControlView : public ui::View {
public:
    using ui::View::View;

    // What a control view reports to its player view.
    struct Actions {
        std::function<void()> back;
        std::function<void()> fullScreen;
    };
    void setActions(Actions actions) { m_actions = std::move(actions); }

    virtual void setTitle(const std::string& title) { m_title = title; }
    const std::string& title() const { return m_title; }
    // Seconds played and in all, shown as the player goes.
    virtual void setProgress(double currentTime, double duration);

protected:
    Actions m_actions;

private:
    std::string m_title;
};

// The kit's default control bar: a top bar with the back button, the title and the danmaku,
// capture, more and picture-in-picture buttons; a bottom bar with the time and the full-screen
// button. Each of the four top buttons can be disabled (hidden).
class SuperPlayerDefaultControlView : public SuperPlayerControlView {
public:
    explicit SuperPlayerDefaultControlView(const ui::Rect& frame = {});
    static std::shared_ptr<SuperPlayerDefaultControlView> create();

    void setTitle(const std::string& title) override;
    void setProgress(double currentTime, double duration) override;

    void setDisableDanmakuBtn(bool disable);
    void setDisableCaptureBtn(bool disable);
    void setDisableMoreBtn(bool disable);
    void setDisablePipBtn(bool disable);
    bool disableDanmakuBtn() const;
    bool disableCaptureBtn() const;
    bool disableMoreBtn() const;
    bool disablePipBtn() const;

    bool isFullScreen() const { return m_fullScreen; }
    // Full screen shows the top bar again, wherever it was moved.
    void setFullScreen(bool fullScreen);

    const std::shared_ptr<ui::View>& topBar() const { return m_topBar; }
    const std::shared_ptr<ui::Button>& backButton() const { return m_backButton; }
    const std::shared_ptr<ui::Button>& fullScreenButton() const { return m_fullScreenButton; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return m_timeLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> m_topBar;
    std::shared_ptr<ui::View> m_bottomBar;
    std::shared_ptr<ui::Button> m_backButton;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::Button> m_danmakuButton;
    std::shared_ptr<ui::Button> m_captureButton;
    std::shared_ptr<ui::Button> m_moreButton;
    std::shared_ptr<ui::Button> m_pipButton;
    std::shared_ptr<ui::Label> m_timeLabel;
    std::shared_ptr<ui::Button> m_fullScreenButton;
    bool m_fullScreen = false;
};
