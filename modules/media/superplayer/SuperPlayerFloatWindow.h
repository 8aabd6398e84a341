#pragma once

#include <functional>
#include <memory>

namespace ui {
class Button;
class View;
}
class SuperPlayerView;
class XQPageWindow;

// The player kit's floating window, one per process: a small view over the application's key
// window that shows a player view while the user is elsewhere. A tap on it calls the back
// handler, its close button the close handler.
class SuperPlayerFloatWindow {
public:
    static SuperPlayerFloatWindow& sharedInstance();

    // Moves the player view into the window (its parent becomes the window's root view).
    void setSuperPlayer(const std::shared_ptr<SuperPlayerView>& player);
    std::shared_ptr<SuperPlayerView> superPlayer() const { return m_superPlayer.lock(); }
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }
    // The page window to go back to.
    void setOrigin(const std::shared_ptr<XQPageWindow>& origin) { m_origin = origin; }
    std::shared_ptr<XQPageWindow> origin() const { return m_origin.lock(); }

    // Puts the root view over the key window (when there is one) and shows it.
    void show();
    void hide();
    bool isShowing() const;

    const std::shared_ptr<ui::View>& rootView() const { return m_rootView; }
    const std::shared_ptr<ui::Button>& backButton() const { return m_backButton; }
    const std::shared_ptr<ui::Button>& closeButton() const { return m_closeButton; }

private:
    SuperPlayerFloatWindow();

    std::shared_ptr<ui::View> m_rootView;
    std::shared_ptr<ui::Button> m_backButton;
    std::shared_ptr<ui::Button> m_closeButton;
    std::weak_ptr<SuperPlayerView> m_superPlayer;
    std::weak_ptr<XQPageWindow> m_origin;
    std::function<void()> m_backHandler;
    std::function<void()> m_closeHandler;
};
