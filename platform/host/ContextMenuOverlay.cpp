/*
 * Keeps one floating menu bar in step with the menus that web views hold. update() picks the
 * owner, works out titles and anchor, and calls show() or hide(); a tap comes back through
 * choose(), a press elsewhere through pointerPressed(). The window and the bar are built once and
 * reused, while the owner is held weakly, so the bar does not keep a page alive.
 */
#include "platform/host/ContextMenuOverlay.h"

#include "platform/host/ScreenCapture.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/web/WebView.h"

namespace host {

namespace {

    // The text line around the point the menu was asked for, which the bar keeps clear of.
    constexpr double lineHeight = 20;

    // Adds the window's origin to the point in the window: (20, 30) in a window at (0, 100) is
    // (20, 130) on the screen.
    ui::Point screenPoint(const web::WebView& view, const ui::Point& inView)
    {
        ui::Point inWindow = view.convertPointToView(inView, nullptr);
        if (auto* window = view.window())
            return { inWindow.x + window->frame().x(), inWindow.y + window->frame().y() };
        return inWindow;
    }

} // namespace

ContextMenuOverlay& ContextMenuOverlay::shared()
{
    // Never destroyed: its window must not outlive the toolkit's application at exit.
    static ContextMenuOverlay* overlay = new ContextMenuOverlay;
    return *overlay;
}

bool ContextMenuOverlay::isShown() const
{
    // A window left unhidden after its web view has died counts as not shown.
    return m_window && !m_window->isHidden() && !m_owner.expired();
}

ui::Rect ContextMenuOverlay::menuFrame() const
{
    return isShown() ? m_window->frame() : ui::Rect {};
}

void ContextMenuOverlay::update()
{
    std::shared_ptr<web::WebView> owner;
    for (const auto& view : ScreenCapture::visibleWebViews()) {
        if (view->shownContextMenu() && !view->shownContextMenu()->items.empty())
            owner = view; // back to front: the last one is in front
    }
    if (!owner) {
        hide();
        return;
    }
    const web::ContextMenu& menu = *owner->shownContextMenu();
    std::vector<std::string> titles;
    // One title per item, in order, since choose() passes the bar's index straight back to the web
    // view.
    for (const auto& item : menu.items)
        titles.push_back(item.title.empty() ? item.action : item.title);
    ui::Point inView = menu.location.value_or(owner->bounds().center());
    ui::Point anchor = screenPoint(*owner, inView);
    // Nothing changed since the last show(), so repeated calls leave the bar alone.
    if (isShown() && owner == m_owner.lock() && titles == m_titles && anchor == m_anchor)
        return;
    show(owner, std::move(titles), anchor);
}

void ContextMenuOverlay::show(
    const std::shared_ptr<web::WebView>& owner, std::vector<std::string> titles, const ui::Point& anchor)
{
    if (!m_menuView) {
        m_menuView = ui::SelectionMenuView::create();
        m_menuView->setChooseHandler([this](size_t index) { choose(index); });
    }
    m_menuView->setTitles(titles);
    // The zero-width strip to keep clear is centred on the anchor: y = 300 gives 290 to 310.
    ui::Rect frame = ui::SelectionMenuView::placement(m_menuView->bounds().size,
        ui::Rect(anchor.x, anchor.y - lineHeight / 2, 0, lineHeight), ui::Screen::main().bounds());
    if (!m_window) {
        m_window = ui::Window::create(frame);
        m_window->setWindowLevel(windowLevel);
        m_window->setBackgroundColor(ui::Color::clear());
        m_window->addSubview(m_menuView);
    }
    m_window->setFrame(frame);
    m_menuView->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
    m_window->setHidden(false);
    m_owner = owner;
    m_titles = std::move(titles);
    m_anchor = anchor;
}

void ContextMenuOverlay::hide()
{
    m_owner.reset();
    m_titles.clear();
    if (m_window && !m_window->isHidden())
        m_window->setHidden(true);
}

void ContextMenuOverlay::choose(size_t index)
{
    // Taken before hide(), which clears m_owner. The update() at the end brings up any menu still
    // kept after the choice.
    auto owner = m_owner.lock();
    hide();
    if (owner)
        owner->chooseContextMenuItem(index);
    update();
}

void ContextMenuOverlay::pointerPressed(const ui::Point& point)
{
    if (!isShown() || m_window->frame().contains(point))
        return;
    auto owner = m_owner.lock();
    hide();
    if (owner)
        owner->dismissContextMenu();
}

void ContextMenuOverlay::resetForTesting()
{
    hide();
    // Both go together: the bar is added to the window only when the window is made, so a new bar
    // would not reach an old window.
    m_window.reset();
    m_menuView.reset();
}

} // namespace host
