// The page's context menu: WebKit's "context-menu" signal turned into a ContextMenu that the
// view's owner edits and keeps, and the secondary click that asks WebKit for it.

#include "platform/web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <utility>

namespace web {

namespace {

    // Ties a WebKit stock action to the name put in ContextMenuItem::action. The name is also what
    // performEditingCommand() looks up later, so it decides how a chosen item runs.
    struct StockName {
        WebKitContextMenuAction action;
        const char* name;
    };
    // The first five names are spelled as in editingCommands. The others have no match there, so
    // their items run through WebKit's GAction instead.
    constexpr std::array stockNames {
        StockName { WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "selectAll" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "openLink" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "copyLink" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "copyImage" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "goBack" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "goForward" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_STOP, "stop" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "reload" },
        StockName { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "inspectElement" },
    };

    struct EditingCommand {
        const char* name;
        const char* command;
    };
    // "Delete" is written out because WebKitGTK defines no macro for that command.
    constexpr std::array editingCommands {
        EditingCommand { "copy", WEBKIT_EDITING_COMMAND_COPY },
        EditingCommand { "cut", WEBKIT_EDITING_COMMAND_CUT },
        EditingCommand { "paste", WEBKIT_EDITING_COMMAND_PASTE },
        EditingCommand { "delete", "Delete" },
        EditingCommand { "selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL },
    };

    // An action that is not in the table is named by its number, so that two unlisted actions
    // still get different names: value 7 would give "action7".
    std::string actionName(WebKitContextMenuAction action)
    {
        for (const auto& entry : stockNames) {
            if (entry.action == action)
                return entry.name;
        }
        return "action" + std::to_string(static_cast<int>(action));
    }

    std::string itemTitle(WebKitContextMenuItem* item)
    {
        // GtkAction is deprecated in GTK 3; the guards silence the warnings for these two calls.
        // The label belongs to the action and is copied into `title` at once.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkAction* action = webkit_context_menu_item_get_action(item);
        const char* label = action ? gtk_action_get_label(action) : nullptr;
        G_GNUC_END_IGNORE_DEPRECATIONS
        std::string title = label ? label : "";
        // GTK marks the access key with an underscore.
        std::string plain;
        // Drops an underscore that stands before another character: "_Copy" gives "Copy". Of a
        // doubled one the first is kept and the second dropped, so "a__b" gives "a_b". An
        // underscore at the end stays.
        for (size_t i = 0; i < title.size(); ++i) {
            if (title[i] == '_' && i + 1 < title.size() && title[i + 1] != '_')
                continue;
            plain += title[i];
        }
        return plain;
    }

    // Delivers a made-up secondary-button event straight to the widget. The widget must be
    // realized, since the event needs its GdkWindow.
    void sendButton(GtkWidget* widget, GdkEventType type, const ui::Point& at)
    {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free() releases the event's window, so the event needs a reference of its own.
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = at.x;
        event->button.y = at.y;
        event->button.button = GDK_BUTTON_SECONDARY;
        // GTK reads the pointer device from button events. With no display or seat the event goes
        // out without one.
        if (GdkDisplay* display = gdk_display_get_default()) {
            if (GdkSeat* seat = gdk_display_get_default_seat(display))
                gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        }
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }

} // namespace

// The result answers WebKit's signal: true keeps WebKit from showing its own menu, false leaves
// the menu to it.
bool WebView::handleContextMenu(
    WebKitContextMenu* menu, WebKitHitTestResult* hitTest, std::optional<ui::Point> location)
{
    if (!m_contextMenuHandler || m_closed)
        return false;
    ContextMenu shown;
    shown.location = location;
    if (hitTest) {
        shown.isSelection = webkit_hit_test_result_context_is_selection(hitTest);
        shown.isEditable = webkit_hit_test_result_context_is_editable(hitTest);
    }
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
        // The remaining entries are numbered without gaps: Copy, separator, Paste gives items 0
        // and 1, and chooseContextMenuItem() counts the same way.
        if (webkit_context_menu_item_is_separator(item) || webkit_context_menu_item_get_submenu(item))
            continue;
        ContextMenuItem shownItem;
        shownItem.action = actionName(webkit_context_menu_item_get_stock_action(item));
        shownItem.title = itemTitle(item);
        // WebKit's menu object goes when the signal returns; its action stays with the entry.
        GAction* action = webkit_context_menu_item_get_gaction(item);
        // A std::function must be copyable, so its copies share one GObject reference. The deleter
        // runs for a null action too, hence its check.
        std::shared_ptr<GAction> kept(action ? G_ACTION(g_object_ref(action)) : nullptr, [](GAction* held) {
            if (held)
                g_object_unref(held);
        });
        // Holds the lifeline and not the view, so an entry run after the view has gone does
        // nothing. Editing commands are tried first; other actions are activated if WebKit still
        // has them enabled.
        shownItem.perform = [lifeline = m_lifeline, name = shownItem.action, kept] {
            if (!lifeline->view)
                return;
            if (lifeline->view->performEditingCommand(name))
                return;
            if (kept && g_action_get_enabled(kept.get()))
                g_action_activate(kept.get(), nullptr);
        };
        shown.items.push_back(std::move(shownItem));
    }
    m_contextMenuHandler(*this, shown);
    // Stored after the handler returns, so that chooseContextMenuItem() works on the list as the
    // owner left it.
    m_shownContextMenu = std::move(shown);
    return true;
}

bool WebView::chooseContextMenuItem(size_t index)
{
    if (!m_shownContextMenu || index >= m_shownContextMenu->items.size())
        return false;
    // Taken out before the reset destroys the items. Resetting before the call means that one menu
    // gives one choice, and that a menu opened by the action itself is not cleared afterwards.
    auto perform = std::move(m_shownContextMenu->items[index].perform);
    m_shownContextMenu.reset();
    if (perform)
        perform();
    return true;
}

void WebView::requestContextMenu(const ui::Point& at)
{
    if (m_closed || !m_webView)
        return;
    GtkWidget* widget = GTK_WIDGET(m_webView);
    // An unrealized widget has no GdkWindow for sendButton() to use.
    if (!gtk_widget_get_realized(widget))
        return;
    // A whole click, so the button is not left pressed. WebKit answers with "context-menu", which
    // leads to handleContextMenu().
    sendButton(widget, GDK_BUTTON_PRESS, at);
    sendButton(widget, GDK_BUTTON_RELEASE, at);
}

// True means that the name was found and its command handed to WebKit, not that the page changed.
// "copy" matches; "reload" does not, and the menu entry then uses its GAction.
bool WebView::performEditingCommand(const std::string& name)
{
    if (m_closed || !m_webView)
        return false;
    for (const auto& entry : editingCommands) {
        if (name == entry.name) {
            webkit_web_view_execute_editing_command(m_webView, entry.command);
            return true;
        }
    }
    return false;
}

} // namespace web
