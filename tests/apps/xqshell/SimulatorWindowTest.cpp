/*
 * Drives the simulator's window with hand-made GDK events and checks what comes out on the
 * toolkit's side: drawn pixels, recognized taps, application notifications and clicks inside a web
 * page. Each test gets a shown window over a white screen with one green square, and the button
 * and key helpers hand their events straight to the GTK widgets. The application, touch dispatcher
 * and notification center are shared by the whole process, so state is reset around each test.
 * Effects that arrive later are awaited by polling before they are checked.
 */
#include "platform/host/SimulatorWindow.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/WebViewScripts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

// The program's window on the display, driven with the GDK events a user's mouse and keyboard
// would make.
class SimulatorWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, so screen and square stay null and the window is never
        // shown, yet TearDown still runs.
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        ui::Application::shared().resetForTesting();
        ui::TouchDispatcher::shared().resetForTesting();
        screen = ui::Window::create();
        screen->setBackgroundColor(ui::Color(1, 1, 1));
        // Covers x 50 to 150 and y 100 to 200, so the tests' point (100, 150) is its middle and
        // (300, 400) lies on the white background.
        square = std::make_shared<ui::View>(ui::Rect(50, 100, 100, 100));
        square->setBackgroundColor(ui::Color(0, 1, 0));
        square->addGestureRecognizer(ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer& tap) {
            // Adds 1 only for the Recognized state; a callback in another state adds 0.
            taps += tap.state() == ui::GestureRecognizerState::Recognized;
        }));
        screen->addSubview(square);
        screen->makeKeyAndVisible();
        ASSERT_TRUE(window.show());
    }

    void TearDown() override
    {
        window.close();
        // The observers are lambdas holding references to a test's local counters, so they must be
        // gone before a later notification could call them.
        base::NotificationCenter::defaultCenter().removeObservers(this);
        ui::TouchDispatcher::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    void button(GdkEventType type, double x, double y)
    {
        GtkWidget* area = window.screenWidget();
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference on the event's window, so the event needs one of its
        // own.
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        event->button.send_event = TRUE;
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        gdk_event_set_device(
            event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(area, event);
        gdk_event_free(event);
    }

    void key(guint keyval, GdkModifierType state)
    {
        GtkWidget* toplevel = window.widget();
        // One call is a whole keystroke, press then release, with the same modifiers on both.
        for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
            event->key.send_event = TRUE;
            event->key.keyval = keyval;
            event->key.state = state;
            gdk_event_set_device(
                event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
            gtk_widget_event(toplevel, event);
            gdk_event_free(event);
        }
    }

    host::SimulatorWindow window { "xqshell test" };
    std::shared_ptr<ui::Window> screen;
    std::shared_ptr<ui::View> square;
    int taps = 0;
};

TEST_F(SimulatorWindowTest, ShowsTheScreenAtItsSizeInPoints)
{
    int width = 0, height = 0;
    gtk_widget_get_size_request(window.screenWidget(), &width, &height);
    EXPECT_EQ(width, 375);
    EXPECT_EQ(height, 667);

    // What the area draws: the toolkit's screen.
    auto image = ui::Image::create(375, 667);
    ASSERT_TRUE(image);
    cairo_t* cr = cairo_create(image->cairoSurface());
    gtk_widget_draw(window.screenWidget(), cr);
    cairo_destroy(cr);
    // Cairo may still hold pending drawing; flushing puts it in the surface's memory before the
    // pixels are read.
    cairo_surface_flush(image->cairoSurface());
    EXPECT_EQ(image->pixel(100, 150), (ui::PixelRGBA { 0, 255, 0, 255 }));
    EXPECT_EQ(image->pixel(300, 400), (ui::PixelRGBA { 255, 255, 255, 255 }));
}

TEST_F(SimulatorWindowTest, MouseClicksTapAndDeviceKeysReachTheApplication)
{
    button(GDK_BUTTON_PRESS, 100, 150);
    button(GDK_BUTTON_RELEASE, 100, 150);
    xqtest::waitFor([&] { return taps > 0; });
    EXPECT_EQ(taps, 1);
    button(GDK_BUTTON_PRESS, 300, 400);
    button(GDK_BUTTON_RELEASE, 300, 400);
    EXPECT_EQ(taps, 1);

    int shakes = 0, screenshots = 0;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::ApplicationMotionNotification, [&](const base::Notification&) { ++shakes; });
    center.addObserver(this, host::DeviceKeys::userDidTakeScreenshotNotification,
        [&](const base::Notification&) { ++screenshots; });
    key(GDK_KEY_k, GDK_CONTROL_MASK);
    EXPECT_EQ(shakes, 2); // began and ended
    key(GDK_KEY_k, GdkModifierType(0)); // a plain letter is typing, not a device key
    EXPECT_EQ(shakes, 2);

    ui::Application::shared().finishLaunching(); // launched, as the program's start leaves it
    key(GDK_KEY_h, GDK_CONTROL_MASK);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    // The application comes back to the foreground without further input, so the test waits for it
    // after seeing Background.
    xqtest::waitFor(
        [] { return ui::Application::shared().applicationState() == ui::ApplicationState::Active; });
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
    // Neither Ctrl+K nor Ctrl+H may count as a screenshot.
    EXPECT_EQ(screenshots, 0);
}

TEST_F(SimulatorWindowTest, ClicksReachThePageUnderThePointer)
{
    auto page = web::WebView::create(ui::Rect(0, 300, 375, 300));
    screen->addSubview(page);
    page->loadHTMLString("<html><body style='margin:0;height:100%'>"
                         "<button id='b' style='width:200px;height:100px' "
                         "onclick='window.clicked=(window.clicked||0)+1'>press</button></body></html>",
        "");
    // Ready for input: loaded, laid out and drawn.
    ASSERT_TRUE(xqtest::waitForLoad(*page));
    ASSERT_TRUE(xqtest::waitForFrames(*page));

    // The page creates its counter on the first click, hence the 0 until then.
    auto clicks = [&] { return xqtest::evaluate(*page, "window.clicked || 0"); };
    // The button's middle: (100, 50) in the page, (100, 350) on the screen. Each click counts
    // once, however long the page takes to see it.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        button(GDK_BUTTON_PRESS, 100, 350);
        button(GDK_BUTTON_RELEASE, 100, 350);
        // Waits for any change from the previous count, so a click counted twice ends the wait too
        // and fails the next check: 2 instead of 1 on the first pass.
        ASSERT_TRUE(xqtest::waitFor([&] { return clicks() != click - 1; }));
        EXPECT_EQ(clicks(), click);
    }
    page->close();
}

} // namespace
