/*
 * Keeps a small black root view near the bottom right of the screen and lends it to a player view.
 * The player lies at the bottom, a back button covers it, and a close button sits in the corner
 * above both. The player is held weakly here, so its life depends on its parent view and other
 * owners. Attaching a player and showing the window are separate steps.
 */
#include "modules/media/superplayer/SuperPlayerFloatWindow.h"

#include "modules/media/superplayer/SuperPlayerView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

constexpr double floatWidth = 200;
constexpr double floatHeight = 112;
constexpr double closeSize = 30;
constexpr double margin = 10;

} // namespace

SuperPlayerFloatWindow& SuperPlayerFloatWindow::sharedInstance()
{
    // Never deleted, so the button actions that capture `this` stay valid and no view is destroyed
    // while the process exits.
    static SuperPlayerFloatWindow* window = new SuperPlayerFloatWindow;
    return *window;
}

SuperPlayerFloatWindow::SuperPlayerFloatWindow()
    : m_rootView(ui::View::create())
    , m_backButton(ui::Button::create())
    , m_closeButton(ui::Button::create())
{
    ui::Size screen = ui::Screen::main().bounds().size;
    // On a screen of 800 by 600 the origin is 800 - 200 - 10 = 590 across and 600 - 112 - 30 = 458
    // down. The size is read once, at construction.
    m_rootView->setFrame(
        ui::Rect { { screen.width - floatWidth - margin, screen.height - floatHeight - 3 * margin },
            { floatWidth, floatHeight } });
    m_rootView->setBackgroundColor(ui::Color::black());
    m_rootView->setHidden(true);
    // The back button lies over the picture, so that a tap anywhere on it goes back; the close
    // button over that, in the corner.
    m_backButton->setFrame(ui::Rect { { 0, 0 }, { floatWidth, floatHeight } });
    m_backButton->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_closeButton->setFrame(ui::Rect { { floatWidth - closeSize, 0 }, { closeSize, closeSize } });
    m_closeButton->setAutoresizingMask(ui::FlexibleLeftMargin);
    m_closeButton->setTitle("x");
    m_closeButton->setTitleColor(ui::Color::white());
    m_rootView->addSubview(m_backButton);
    m_rootView->addSubview(m_closeButton);
    m_backButton->addTarget(
        [this](ui::Control&) {
            // Called through a copy, so the handler may replace or clear itself while it runs.
            if (auto handler = m_backHandler)
                handler();
        },
        ui::ControlEventTouchUpInside);
    m_closeButton->addTarget(
        [this](ui::Control&) {
            if (auto handler = m_closeHandler)
                handler();
        },
        ui::ControlEventTouchUpInside);
}

void SuperPlayerFloatWindow::setSuperPlayer(const std::shared_ptr<SuperPlayerView>& player)
{
    // The previous player is removed only while it still lies in this window; one that has moved
    // to another parent is left there.
    if (auto previous = m_superPlayer.lock();
        previous && previous != player && previous->superview() == m_rootView)
        previous->removeFromSuperview();
    m_superPlayer = player;
    if (!player)
        return;
    player->setFatherView(m_rootView);
    // setFatherView() has just added the player as a subview, so it is moved below the back button
    // to leave the taps to the buttons.
    m_rootView->insertSubviewBelow(player, m_backButton.get());
}

void SuperPlayerFloatWindow::show()
{
    // Also moves the root view when the key window has changed since the last call.
    if (auto window = ui::Application::shared().keyWindow(); window && m_rootView->superview() != window)
        window->addSubview(m_rootView);
    m_rootView->setHidden(false);
}

void SuperPlayerFloatWindow::hide()
{
    m_rootView->setHidden(true);
}

bool SuperPlayerFloatWindow::isShowing() const
{
    // Reflects the hidden flag alone, so it is true after show() even when there was no key window
    // to attach to.
    return !m_rootView->isHidden();
}
