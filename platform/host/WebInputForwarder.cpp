/*
 * Rebuilds pointer and key input as GDK events addressed to a web view's own WebKit widget. Each
 * pointer method picks a web view, converts the screen point to that view's coordinates, fills in
 * a new event and delivers it synchronously. A press sets two weak references: the grabbed view
 * gets the following moves and the release, and the focused view gets keys until another press
 * changes it. Being weak, they don't keep a page alive, so each use locks them again and does
 * nothing if the view is gone, closed or not realized.
 */
#include "platform/host/WebInputForwarder.h"

#include "platform/host/PointerTouches.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace host {

namespace {

    // Null for a view that is closed, has no WebKit widget, or whose widget isn't realized. An
    // unrealized widget has no GdkWindow, which the events built below must name.
    GtkWidget* widgetOf(const web::WebView& view)
    {
        WebKitWebView* webView = view.webkitWebView();
        if (!webView || view.isClosed())
            return nullptr;
        GtkWidget* widget = GTK_WIDGET(webView);
        return gtk_widget_get_realized(widget) ? widget : nullptr;
    }

    GdkSeat* defaultSeat()
    {
        GdkDisplay* display = gdk_display_get_default();
        // Null without a display; the device helpers pass the null on, and deliver() then leaves
        // the event's device unset.
        return display ? gdk_display_get_default_seat(display) : nullptr;
    }

    GdkDevice* pointerDevice()
    {
        GdkSeat* seat = defaultSeat();
        return seat ? gdk_seat_get_pointer(seat) : nullptr;
    }

    GdkDevice* keyboardDevice()
    {
        GdkSeat* seat = defaultSeat();
        return seat ? gdk_seat_get_keyboard(seat) : nullptr;
    }

    // Sends a new event of the widget's own window and frees it.
    void deliver(GtkWidget* widget, GdkEvent* event, GdkDevice* device)
    {
        if (device)
            gdk_event_set_device(event, device);
        // The widget handles the event before this call returns, so the event can be freed right
        // after. The result is dropped: callers learn only that the event was sent.
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }

    // Fills in what every pointer event of the widget carries (GdkEventButton, GdkEventMotion and
    // GdkEventScroll name these fields alike): the widget's own window, the point, the modifiers.
    template <typename PointerEvent>
    void fillPointerEvent(PointerEvent& event, GtkWidget* widget, const ui::Point& at, unsigned modifiers)
    {
        // The event owns a reference to its window, which gdk_event_free() drops in deliver();
        // without the extra reference here the widget's window would be released once too often.
        event.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event.send_event = TRUE;
        event.time = GDK_CURRENT_TIME;
        event.x = at.x;
        event.y = at.y;
        event.state = modifiers;
    }

    // GDK uses the same GdkEventButton layout for presses and releases, so `type` alone tells them
    // apart.
    void sendButton(
        GdkEventType type, GtkWidget* widget, const ui::Point& at, unsigned button, unsigned modifiers)
    {
        GdkEvent* event = gdk_event_new(type);
        fillPointerEvent(event->button, widget, at, modifiers);
        event->button.button = button;
        deliver(widget, event, pointerDevice());
    }

} // namespace

std::shared_ptr<web::WebView> WebInputForwarder::webViewAt(const ui::Point& screenPoint)
{
    // The hit may be a view inside the web view, so the search climbs until it meets one. A closed
    // web view ends the search with null instead of passing on to one further out.
    for (auto view = PointerTouches::viewAt(screenPoint); view; view = view->superview()) {
        if (auto webView = std::dynamic_pointer_cast<web::WebView>(view))
            return webView->isClosed() ? nullptr : webView;
    }
    return nullptr;
}

// Goes from screen to window to view. With the window at (0, 20) and the view at (100, 200) in it,
// the screen point (120, 260) becomes (120, 240), then (20, 40). A view in no window gets the
// point unchanged.
ui::Point WebInputForwarder::pointInView(const web::WebView& view, const ui::Point& screenPoint)
{
    ui::Window* window = view.window();
    ui::Point inWindow = screenPoint;
    if (window)
        inWindow = ui::Point { screenPoint.x - window->frame().x(), screenPoint.y - window->frame().y() };
    return window ? view.convertPointFromView(inWindow, window) : inWindow;
}

void WebInputForwarder::press(const ui::Point& screenPoint, unsigned button, unsigned modifiers)
{
    auto view = webViewAt(screenPoint);
    // Set before the widget is checked: a press away from any page clears both, so later keys stop
    // going to the page pressed before.
    m_grabbed = view;
    m_focused = view;
    GtkWidget* widget = view ? widgetOf(*view) : nullptr;
    if (!widget)
        return;
    // The page's widget takes GTK focus before the press reaches it, as it would under a real
    // click.
    gtk_widget_grab_focus(widget);
    sendButton(GDK_BUTTON_PRESS, widget, pointInView(*view, screenPoint), button, modifiers);
}

void WebInputForwarder::move(const ui::Point& screenPoint, unsigned modifiers)
{
    // The grabbed page keeps getting moves after the pointer leaves its frame, with coordinates
    // that may be negative or past its size, so a text selection can go on. With no grab, the page
    // under the pointer gets the move as a hover.
    auto view = m_grabbed.lock();
    if (!view)
        view = webViewAt(screenPoint);
    GtkWidget* widget = view ? widgetOf(*view) : nullptr;
    if (!widget)
        return;
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    fillPointerEvent(event->motion, widget, pointInView(*view, screenPoint), modifiers);
    deliver(widget, event, pointerDevice());
}

void WebInputForwarder::release(const ui::Point& screenPoint, unsigned button, unsigned modifiers)
{
    auto view = m_grabbed.lock();
    // The grab ends even if the page can't take the release. A release whose press began on no
    // page is sent nowhere.
    m_grabbed.reset();
    GtkWidget* widget = view ? widgetOf(*view) : nullptr;
    if (!widget)
        return;
    sendButton(GDK_BUTTON_RELEASE, widget, pointInView(*view, screenPoint), button, modifiers);
}

void WebInputForwarder::scroll(const ui::Point& screenPoint, double deltaX, double deltaY, unsigned modifiers)
{
    // The wheel goes by the pointer's position and ignores the grab.
    auto view = webViewAt(screenPoint);
    GtkWidget* widget = view ? widgetOf(*view) : nullptr;
    if (!widget)
        return;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    fillPointerEvent(event->scroll, widget, pointInView(*view, screenPoint), modifiers);
    // Smooth is the direction that makes GDK's readers use the deltas, so stepwise and smooth
    // wheels travel alike: a notch down arrives here as (0, 1).
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_x = deltaX;
    event->scroll.delta_y = deltaY;
    deliver(widget, event, pointerDevice());
}

bool WebInputForwarder::key(const GdkEvent* original)
{
    auto view = m_focused.lock();
    GtkWidget* widget = view ? widgetOf(*view) : nullptr;
    if (!widget || !original)
        return false;
    if (original->type != GDK_KEY_PRESS && original->type != GDK_KEY_RELEASE)
        return false;
    // A copy keeps the key value, hardware code and modifiers, and leaves the caller's event as it
    // was.
    GdkEvent* event = gdk_event_copy(original);
    // The copy holds its own reference to the program's window; that is dropped before the page's
    // window takes its place with a new one.
    if (event->key.window)
        g_object_unref(event->key.window);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.send_event = TRUE;
    deliver(widget, event, keyboardDevice());
    return true;
}

} // namespace host
