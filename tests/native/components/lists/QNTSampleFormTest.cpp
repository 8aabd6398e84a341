// The sample widget's native page and its form: filled in with taps and the keyboard, submitted,
// reset; and typed into with the program window's real keys.

#include "native/components/lists/QNTInputComponent.h"
#include "native/components/lists/QNTScrollViewComponent.h"
#include "native/components/lists/QNTSlider.h"
#include "native/components/lists/QNTSliderComponent.h"
#include "native/components/lists/QNTSwitchComponent.h"
#include "native/components/lists/QNTTextareaComponent.h"
#include "native/core/QNTComponentManager.h"
#include "tests/native/components/ComponentPageTest.h"

#include "platform/host/SimulatorWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using ui::Keyboard;

class SampleFormTest : public xqtest::ComponentPageTest {
protected:
    SampleFormTest() { Keyboard::shared().resetForTesting(); }
    ~SampleFormTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        Keyboard::shared().resetForTesting();
    }
    // The sample page in a window of its own, loaded and laid out.
    void loadSample()
    {
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        std::ifstream file(std::string(XQ_SOURCE_DIR) + "/examples/widget-sample/html/native.qnt");
        std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(script.empty());
        load(script);
        frame();
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    }
    std::shared_ptr<ui::ScrollView> list()
    {
        return std::dynamic_pointer_cast<QNTScrollViewComponent>(component("list"))->scrollView();
    }
    // The point in the window a finger puts down on the component, after scrolling the list so
    // that the component shows.
    ui::Point shown(const std::string& id)
    {
        auto view = component(id)->view();
        auto scroll = list();
        ui::Rect inList = view->convertRectToView(view->bounds(), scroll.get());
        double top = scroll->contentOffset().y;
        double bottom = top + scroll->bounds().height();
        if (inList.y() < top || inList.maxY() > bottom) {
            scroll->setContentOffset({ 0, std::max(0.0, inList.y() - 20) });
            frame();
        }
        return ui::TouchScript::centerOf(*view);
    }
    void tap(const std::string& id)
    {
        ui::TouchScript(m_window).tap(shown(id)).wait(0.5);
        frame();
    }
    std::string text(const std::string& id)
    {
        auto value = component(id)->getAttribute("text");
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }

    std::shared_ptr<ui::Window> m_window;
};

} // namespace

// The form filled in as a user does it: a tap in the name and typing, "Next" on to the note (which
// grows with its lines and counts its characters), the switch through its caption, a checkbox and
// a radio through their texts; "Submit" shows what the form gathered, "Reset" clears it all.
TEST_F(SampleFormTest, TheSamplePagesFormGathersWhatTheUserEntered)
{
    loadSample();
    auto name = std::dynamic_pointer_cast<QNTInputComponent>(component("name"));
    auto note = std::dynamic_pointer_cast<QNTTextareaComponent>(component("note"));
    ASSERT_TRUE(name && note);
    EXPECT_EQ(text("shown"), "Submit the form to see its values here");

    tap("name");
    ASSERT_TRUE(name->isFirstResponder());
    Keyboard::shared().typeText("Ann");
    EXPECT_EQ(Keyboard::shared().returnKeyType(), ui::ReturnKeyType::Next);
    Keyboard::shared().pressReturn();
    m_clock.advance(0.5);
    // The name's confirm moved the typing on: the keyboard stayed up for the note.
    EXPECT_TRUE(note->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    double oneLine = note->view()->frame().height();
    Keyboard::shared().typeText("Two lines");
    Keyboard::shared().pressReturn();
    Keyboard::shared().typeText("of text");
    frame();
    EXPECT_EQ(text("count"), "17 / 200");
    EXPECT_GT(note->view()->frame().height(), oneLine);

    tap("notify-label"); // the caption's label toggles the switch
    tap("checkbox-milk");
    tap("radio-large");
    // Labels and controls leave the typing as it is.
    EXPECT_TRUE(note->isFirstResponder());
    auto notify = std::dynamic_pointer_cast<QNTSwitchComponent>(component("notify"));
    EXPECT_TRUE(notify->switchControl()->isOn());

    tap("submit");
    if (const char* keep = std::getenv("XQ_SAMPLE_FORM_PNG"))
        ui::Renderer::writePNG(*m_page->pageView(), keep);
    EXPECT_EQ(base::Value::parse(text("shown")),
        base::Value::parse(R"({"name": "Ann", "note": "Two lines\nof text", "notify": true, "level": 50,
            "toppings": ["milk"], "size": "large"})"));

    tap("reset");
    EXPECT_EQ(text("shown"), "The form was reset");
    EXPECT_FALSE(notify->switchControl()->isOn());
    EXPECT_EQ(std::dynamic_pointer_cast<QNTSliderComponent>(component("level"))->slider()->value(), 0);
    tap("submit");
    EXPECT_EQ(base::Value::parse(text("shown")),
        base::Value::parse(
            R"({"name": "", "note": "", "notify": false, "level": 0, "toppings": [], "size": ""})"));
    EXPECT_TRUE(m_delegate->exceptions.empty());
}

// The program's window: a mouse click in the name field focuses it, and the window's keys (through
// GTK's input method) type into it and on into the note, whose "input" the page hears.
TEST_F(SampleFormTest, TheWindowsKeysTypeIntoTheSamplePagesFields)
{
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "no display";
    loadSample();
    host::SimulatorWindow window { "xqshell test" };
    ASSERT_TRUE(window.show());

    auto button = [&](GdkEventType type, const ui::Point& point) {
        GtkWidget* area = window.screenWidget();
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
        event->button.send_event = TRUE;
        event->button.x = point.x;
        event->button.y = point.y;
        event->button.button = 1;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(area, event);
        gdk_event_free(event);
    };
    auto key = [&](guint keyval) {
        GtkWidget* toplevel = window.widget();
        for (GdkEventType type : { GDK_KEY_PRESS, GDK_KEY_RELEASE }) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
            event->key.send_event = TRUE;
            event->key.keyval = keyval;
            event->key.hardware_keycode = 0;
            gdk_event_set_device(
                event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
            gtk_widget_event(toplevel, event);
            gdk_event_free(event);
        }
    };

    auto name = std::dynamic_pointer_cast<QNTInputComponent>(component("name"));
    auto note = std::dynamic_pointer_cast<QNTTextareaComponent>(component("note"));
    // The page fills the top of the screen: its window points are the screen's.
    ui::Point field = shown("name");
    button(GDK_BUTTON_PRESS, field);
    button(GDK_BUTTON_RELEASE, field);
    m_clock.advance(0.5);
    ASSERT_TRUE(name->isFirstResponder());

    for (guint keyval : { GDK_KEY_A, GDK_KEY_n, GDK_KEY_n, GDK_KEY_eacute, GDK_KEY_BackSpace })
        key(keyval);
    EXPECT_EQ(name->getAttribute("value"), base::Value("Ann"));
    key(GDK_KEY_Return);
    m_clock.advance(0.5);
    ASSERT_TRUE(note->isFirstResponder());
    for (guint keyval : { GDK_KEY_H, GDK_KEY_i, GDK_KEY_exclam })
        key(keyval);
    // Each key reached the page's "input" listener, which counts the note's characters.
    EXPECT_EQ(text("count"), "3 / 200");
    EXPECT_EQ(note->getAttribute("value"), base::Value("Hi!"));
    window.close();
}
