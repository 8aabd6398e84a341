// The page container's text-selection menu and its zoom refusal.

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"

#include <algorithm>

namespace {

// The platform actions a WebKit view carries out itself (its editing commands).
bool implementsAction(const std::string& name)
{
    // Names are compared exactly and without a trailing colon, so "copy" matches while "copy:"
    // does not; an action outside these five counts as not implemented.
    static const char* const own[] = { "copy", "cut", "paste", "delete", "selectAll" };
    return std::any_of(std::begin(own), std::end(own), [&](const char* action) { return name == action; });
}

} // namespace

void XQWebView::setMenuItems(const base::Value& customItems,
    std::optional<std::vector<std::string>> systemItems, XQMenuHandler::ActionHandler handler)
{
    // Anything but an array counts as zero items and passes the limit below, so such a call clears
    // the custom items instead of being refused.
    size_t count = customItems.is_array() ? customItems.size() : 0;
    // A list over the limit is dropped whole, not cut short, and the previous menu stays in force.
    if (count > XQMenuHandler::maximumCustomItems || !m_wkWebView)
        return;
    // The context menu callback is installed once; later calls only swap the fields it reads. It
    // holds the container weakly, since the container itself keeps the web view.
    if (!m_menuHandler) {
        m_menuHandler = std::make_shared<XQMenuHandler>();
        std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
        m_wkWebView->setContextMenuHandler([weakSelf](web::WebView&, web::ContextMenu& menu) {
            if (auto strong = weakSelf.lock())
                strong->editContextMenu(menu);
        });
    }
    m_menuHandler->customMenuItems = customItems.is_array() ? customItems : base::Value::array();
    m_menuHandler->systemMenuItems = std::move(systemItems);
    m_menuHandler->menuActionHandler = std::move(handler);
    // This list is shared by all containers, so the latest call from any page replaces it.
    XQMenuHandler::sharedMenuItems() = XQMenuHandler::menuItemsFor(m_menuHandler->customMenuItems);
}

void XQWebView::editContextMenu(web::ContextMenu& menu)
{
    const XQMenuHandler* handler = m_menuHandler.get();
    auto& items = menu.items;
    // Runs before the custom entries are appended, so those are not put through the platform
    // filter. An item named "copy" is tested as "copy:".
    items.erase(std::remove_if(items.begin(), items.end(),
                    [&](const web::ContextMenuItem& item) {
                        return !XQMenuHandler::canPerformAction(
                            handler, item.action + ":", true, implementsAction(item.action));
                    }),
        items.end());
    std::weak_ptr<XQWebView> weakSelf = sharedAs<XQWebView>();
    for (const auto& shared : XQMenuHandler::sharedMenuItems()) {
        auto index = XQMenuHandler::customActionIndex(shared.action);
        if (!index || !XQMenuHandler::canPerformAction(handler, shared.action, true, true))
            continue;
        web::ContextMenuItem item;
        item.action = shared.action.substr(0, shared.action.size() - 1);
        item.title = shared.title;
        // The index is taken by value because the loop variable is gone by the time the entry is
        // chosen.
        item.perform = [weakSelf, i = *index] {
            if (auto strong = weakSelf.lock())
                strong->handleMenuAction(i);
        };
        items.push_back(std::move(item));
    }
}

void XQWebView::handleMenuAction(unsigned index)
{
    if (m_wkWebView)
        m_wkWebView->performEditingCommand("copy");
    if (!m_menuHandler || !m_menuHandler->menuActionHandler)
        return;
    // The script answers later, so the handler is copied; a setMenuItems call in between cannot
    // swap it. An answer that is not a string reaches the handler as no text.
    auto handler = m_menuHandler->menuActionHandler;
    evaluateJavaScript("window.getSelection().toString()",
        [handler, index](const base::Value& answer, const std::optional<web::WebError>&) {
            std::optional<std::string> text;
            if (answer.is_string())
                text = answer.get<std::string>();
            handler(index, text);
        });
}

std::shared_ptr<ui::View> XQWebView::xq_viewForZoomingInScrollView(ui::ScrollView&)
{
    // Returning no view refuses the zoom. Past this test, zooming is granted only while the
    // keyboard is shown.
    if (m_autoMoveContentWhenKeyboardShow && !m_shouldHandleKeyboardEvent)
        return nullptr;
    return m_keyboardDidShow ? shared() : nullptr;
}
