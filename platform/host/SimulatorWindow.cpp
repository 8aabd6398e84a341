/*
 * Runs the GTK side of the simulator: show() builds a window holding one drawing area, wires its
 * signals and starts two timers, and close() takes it all down again. The callbacks are static
 * functions that get the object back through their user data pointer. Redrawing is polled: the
 * frame timer refits the window and queues a draw, and onDraw paints whatever ScreenCapture
 * renders, while the snapshot timer separately asks for fresh web snapshots. Input goes the other
 * way, from a GTK event to a point or key that is offered to the touch, page, typing and device
 * key handlers in a fixed order.
 */
#include "platform/host/SimulatorWindow.h"

#include "platform/host/ContextMenuOverlay.h"
#include "platform/host/ScreenCapture.h"
#include "platform/host/WheelScrolling.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace host {

namespace {

    // Every signal and timer is registered with `this` as its data, so the cast holds only while
    // the object stays at one address and close() runs before it goes.
    SimulatorWindow& self(void* data)
    {
        return *static_cast<SimulatorWindow*>(data);
    }

    // Event coordinates serve as screen points without scaling, because fitToScreen() gives the
    // area one logical pixel per point.
    ui::Point pointOf(double x, double y)
    {
        return ui::Point { x, y };
    }

} // namespace

SimulatorWindow::SimulatorWindow(std::string title)
    : m_title(std::move(title))
{
}

SimulatorWindow::~SimulatorWindow()
{
    // The timers and signals hold a bare pointer to this object, so they must be gone before its
    // members are.
    close();
}

const char* SimulatorWindow::keyHelp()
{
    return "  Escape   back (keyback)\n"
           "  Ctrl+H   home: to the background and back\n"
           "  Ctrl+K   shake\n"
           "  Ctrl+S   screenshot\n";
}

std::string SimulatorWindow::screenshotPath() const
{
    if (!m_screenshotPath.empty())
        return m_screenshotPath;
    // The stamp takes 15 characters and a terminator, well within the 32.
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("xqshell-screenshot-") + stamp + ".png";
}

bool SimulatorWindow::show()
{
    // A second call while shown changes nothing, so signals and timers are not registered twice.
    if (m_window)
        return true;
    if (!web::WebView::isAvailable())
        return false;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes a reference of our own beside the one GTK keeps for a toplevel; close() drops it after
    // destroying the window.
    g_object_ref_sink(m_window);
    gtk_window_set_title(GTK_WINDOW(m_window), m_title.c_str());
    // The user can't resize the window; its size comes from fitToScreen() alone.
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    m_area = gtk_drawing_area_new();
    gtk_widget_set_can_focus(m_area, TRUE);
    // A drawing area gets no button, motion or scroll events unless they are asked for here. The
    // focus set above lets it take the keyboard focus.
    gtk_widget_add_events(m_area,
        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK
            | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    gtk_container_add(GTK_CONTAINER(m_window), m_area);
    // Needs both widgets to exist, and comes before the window is shown so that it opens at the
    // screen's size.
    fitToScreen();

    g_signal_connect(m_area, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_area, "button-release-event", G_CALLBACK(onButton), this);
    g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(onMotion), this);
    g_signal_connect(m_area, "scroll-event", G_CALLBACK(onScroll), this);
    // Keys are taken on the toplevel rather than the area, so onKey sees them ahead of GTK's own
    // key handling for the window.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(onKey), this);
    g_signal_connect(m_window, "key-release-event", G_CALLBACK(onKey), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(onDelete), this);

    gtk_widget_show_all(m_window);
    gtk_widget_grab_focus(m_area);
    m_typing.attach(m_window);
    // Real-time GLib timers, not the run loop's: the window repaints whatever the loop's clock.
    m_frameTimer = g_timeout_add(frameIntervalMs, reinterpret_cast<GSourceFunc>(onFrame), this);
    m_snapshotTimer = g_timeout_add(snapshotIntervalMs, reinterpret_cast<GSourceFunc>(onSnapshot), this);
    return true;
}

void SimulatorWindow::close()
{
    // Makes close() harmless before show() and when repeated, as when the destructor follows
    // onDelete.
    if (!m_window)
        return;
    // Input helpers let go first, while the window still exists.
    m_pointer.cancel();
    m_typing.attach(nullptr);
    if (m_frameTimer)
        g_source_remove(std::exchange(m_frameTimer, 0));
    if (m_snapshotTimer)
        g_source_remove(std::exchange(m_snapshotTimer, 0));
    // The members are cleared before the widget is destroyed, so isShown() is already false and a
    // nested close() returns at once during the destruction.
    GtkWidget* window = std::exchange(m_window, nullptr);
    m_area = nullptr;
    // Without this, destroying the window could still call back into this object.
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
    g_object_unref(window);
}

void SimulatorWindow::fitToScreen()
{
    ui::Rect bounds = ui::Screen::main().bounds();
    // Rounds to whole pixels, halves away from zero, and never below 1: a width of 390.5 gives
    // 391, and an empty screen gives 1 by 1.
    int width = std::max(1, static_cast<int>(std::lround(bounds.width())));
    int height = std::max(1, static_cast<int>(std::lround(bounds.height())));
    // onFrame calls this on each tick, so an unchanged size must not cause a new layout.
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    gtk_widget_set_size_request(m_area, width, height);
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
}

int SimulatorWindow::onDraw(GtkWidget* widget, void* context, void*)
{
    auto* cr = static_cast<cairo_t*>(context);
    // The image is rendered at the display's pixel density; at scale 2 each point is covered by 2
    // by 2 device pixels.
    int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    // Black goes down first, so the area is still defined when no image comes back or the image
    // doesn't cover it.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    auto image = ScreenCapture::render(scale);
    if (image)
        image->draw(cr, ui::Rect(0, 0, image->size().width, image->size().height));
    return TRUE;
}

int SimulatorWindow::onFrame(void* data)
{
    auto& window = self(data);
    // Returning G_SOURCE_REMOVE ends the timer should it fire with no window.
    if (!window.m_window)
        return G_SOURCE_REMOVE;
    // Checked each frame, so a change of the screen's bounds shows up within about one tick of 33
    // ms.
    window.fitToScreen();
    gtk_widget_queue_draw(window.m_area);
    return G_SOURCE_CONTINUE;
}

int SimulatorWindow::onSnapshot(void* data)
{
    auto& window = self(data);
    // One refresh at a time: a slow page must not pile up snapshot requests.
    if (*window.m_refreshing)
        return G_SOURCE_CONTINUE;
    *window.m_refreshing = true;
    // The callback shares ownership of the flag instead of holding `this`, so it may finish after
    // the window object is gone. With ticks every 100 ms, a refresh that takes 250 ms makes the
    // ticks at 100 and 200 pass idle, and the next one starts at 300.
    ScreenCapture::refreshWebSnapshots([refreshing = window.m_refreshing] { *refreshing = false; });
    return G_SOURCE_CONTINUE;
}

int SimulatorWindow::onButton(GtkWidget* widget, GdkEvent* event, void* data)
{
    auto& window = self(data);
    const GdkEventButton& button = event->button;
    ui::Point point = pointOf(button.x, button.y);
    // GDK's extra double and triple press events match neither branch and are dropped; the plain
    // presses that come with them are the ones handled.
    if (button.type == GDK_BUTTON_PRESS) {
        gtk_widget_grab_focus(widget);
        // A press off a shown selection menu dismisses it, and goes on to what is under it.
        ContextMenuOverlay::shared().pointerPressed(point);
        // Only the left button acts as a finger, while the page hears of every button.
        if (button.button == 1)
            window.m_pointer.press(point);
        window.m_web.press(point, button.button, button.state);
    } else if (button.type == GDK_BUTTON_RELEASE) {
        if (button.button == 1)
            window.m_pointer.release(point);
        window.m_web.release(point, button.button, button.state);
    }
    return TRUE;
}

int SimulatorWindow::onMotion(GtkWidget*, GdkEvent* event, void* data)
{
    auto& window = self(data);
    const GdkEventMotion& motion = event->motion;
    ui::Point point = pointOf(motion.x, motion.y);
    // A finger exists only while the left button is down; the page also gets plain hover moves.
    if (motion.state & GDK_BUTTON1_MASK)
        window.m_pointer.move(point);
    window.m_web.move(point, motion.state);
    return TRUE;
}

int SimulatorWindow::onScroll(GtkWidget*, GdkEvent* event, void* data)
{
    auto& window = self(data);
    const GdkEventScroll& scroll = event->scroll;
    // Smooth events bring their own deltas and keep them through the default case. Stepwise events
    // become one whole notch, so a step up is (0, -1).
    double dx = scroll.delta_x, dy = scroll.delta_y;
    switch (scroll.direction) {
    case GDK_SCROLL_UP:
        dy = -1;
        break;
    case GDK_SCROLL_DOWN:
        dy = 1;
        break;
    case GDK_SCROLL_LEFT:
        dx = -1;
        break;
    case GDK_SCROLL_RIGHT:
        dx = 1;
        break;
    default:
        break;
    }
    ui::Point point = pointOf(scroll.x, scroll.y);
    // A page under the pointer takes the wheel for good, even if it has nothing to scroll; the
    // event doesn't go on to a scroll view around it.
    if (WebInputForwarder::webViewAt(point)) {
        window.m_web.scroll(point, dx, dy, scroll.state);
        return TRUE;
    }
    // No page under the pointer: the toolkit's own scroll views (native pages) take the wheel.
    if (auto target = PointerTouches::windowAt(point)) {
        // From screen to window coordinates: with the window's frame at (0, 20), the point (100,
        // 300) becomes (100, 280). A step down then moves the content by 1 * 40 points.
        ui::Point inWindow { point.x - target->frame().x(), point.y - target->frame().y() };
        WheelScrolling::scroll(
            target, inWindow, dx * WheelScrolling::pointsPerNotch, dy * WheelScrolling::pointsPerNotch);
    }
    return TRUE;
}

bool SimulatorWindow::handleDeviceKey(const GdkEvent* event)
{
    const GdkEventKey& key = event->key;
    bool control = key.state & GDK_CONTROL_MASK;
    // Lower case makes the shortcuts work with Shift or Caps Lock too.
    guint value = gdk_keyval_to_lower(key.keyval);
    bool press = key.type == GDK_KEY_PRESS;
    if (value == GDK_KEY_Escape) {
        // The action runs on the press, but the release is consumed as well, so neither a text
        // input nor a page sees half of the key.
        if (press)
            m_keys.back();
        return true;
    }
    if (!control || (value != GDK_KEY_h && value != GDK_KEY_k && value != GDK_KEY_s))
        return false;
    if (!press)
        return true;
    if (value == GDK_KEY_h) {
        m_keys.home();
    } else if (value == GDK_KEY_k) {
        m_keys.shake();
    } else {
        // Kept in a local because each call may read the clock again, and the message must name
        // the file that was written.
        std::string path = screenshotPath();
        if (m_keys.screenshot(path))
            std::fprintf(stderr, "xqshell: screenshot written to %s\n", path.c_str());
        else
            std::fprintf(stderr, "xqshell: could not write the screenshot %s\n", path.c_str());
    }
    return true;
}

int SimulatorWindow::onKey(GtkWidget*, GdkEvent* event, void* data)
{
    auto& window = self(data);
    // The order is the priority: device keys, then a focused toolkit text input, then the page.
    // TRUE is returned even if nobody wanted the key, which keeps GTK's own key handling out.
    if (window.handleDeviceKey(event))
        return TRUE;
    if (window.m_typing.key(event))
        return TRUE;
    window.m_web.key(event);
    return TRUE;
}

int SimulatorWindow::onDelete(GtkWidget*, GdkEvent*, void* data)
{
    auto& window = self(data);
    // The handler is moved out before anything else, so it runs at most once and may destroy this
    // object: nothing here touches the window after the call.
    auto handler = std::move(window.m_closeHandler);
    window.m_closeHandler = nullptr;
    window.close();
    if (handler)
        handler();
    // Stops GTK's default answer to a delete event, which is to destroy the window; close() has
    // done that.
    return TRUE;
}

} // namespace host
