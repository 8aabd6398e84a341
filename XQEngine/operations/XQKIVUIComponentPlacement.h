#pragma once

// What the interface operation's files share: the calling page's views, where its HUDs and
// toasts go, and button texts. Main thread only.

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

class XQModuleMethodContext;

namespace ui {
class View;
class ViewController;
} // namespace ui

namespace xqkivui {

// The calling page's window as a view controller; none for a page without one.
std::shared_ptr<ui::ViewController> pageController(const XQModuleMethodContext& context);
// The calling page's own container view (a frame's page is not its window's main page).
std::shared_ptr<ui::View> pageWebView(const XQModuleMethodContext& context);
// The entries of an array as texts: strings as they are, other values by their description.
std::vector<std::string> texts(const base::Value& array);
// The application's window that sheets and global toasts cover: the application delegate's
// window (never an alert's or a banner's window).
std::shared_ptr<ui::View> applicationWindow();
// Where a global toast goes while the keyboard is shown: the last visible window of the
// application below the alert level.
std::shared_ptr<ui::View> windowAboveKeyboard();

// Where a box of the HUD's kind goes: with `cover`, over the whole page area of the window
// (touches blocked); otherwise a side x side square centred on the page area, moved into the
// page's container and centred across it.
struct BoxPlacement {
    std::shared_ptr<ui::View> container;
    ui::Rect frame;
};
BoxPlacement boxPlacement(const XQModuleMethodContext& context, bool cover, double side);

} // namespace xqkivui
