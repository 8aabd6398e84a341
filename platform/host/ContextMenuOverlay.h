#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class SelectionMenuView;
}

namespace web {
class WebView;
}

namespace host {

// Shows the context menu a page keeps instead of WebKit's popup (web::WebView::shownContextMenu,
// the text-selection menu of a page that edits its menu) as the toolkit's menu bar: a window of
// its own above every other, holding a ui::SelectionMenuView near the place the menu was asked
// for. Being a toolkit window, it is in the program's window and in headless screenshots alike
// (ScreenCapture::render brings it in step first). A tap on an entry chooses it
// (chooseContextMenuItem); a press anywhere else dismisses the menu. Main thread only.
class ContextMenuOverlay {
public:
    static constexpr ui::WindowLevel windowLevel = ui::WindowLevelAlert + 100;

    static ContextMenuOverlay& shared();

    // Shows the menu of the frontmost visible web view that keeps one, or hides the bar when
    // none does.
    void update();
    // The pointer went down at a screen point: a press off the bar dismisses the menu. Called
    // before the press reaches the toolkit and the page.
    void pointerPressed(const ui::Point& screenPoint);

    bool isShown() const;
    // The bar (null before the first menu) and its frame on the screen.
    std::shared_ptr<ui::SelectionMenuView> menuView() const { return m_menuView; }
    ui::Rect menuFrame() const;
    // The web view whose menu is shown, or null.
    std::shared_ptr<web::WebView> menuOwner() const { return m_owner.lock(); }

    // Tests: hides the bar and forgets its owner.
    void resetForTesting();

private:
    ContextMenuOverlay() = default;
    void show(
        const std::shared_ptr<web::WebView>& owner, std::vector<std::string> titles, const ui::Point& anchor);
    void hide();
    void choose(size_t index);

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::SelectionMenuView> m_menuView;
    std::weak_ptr<web::WebView> m_owner;
    std::vector<std::string> m_titles;
    ui::Point m_anchor;
};

} // namespace host
