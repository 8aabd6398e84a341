// The sample widget's native page and its form, in a page container as the widget opens it:
// filled in with taps (on the page and on the drawn keyboard) and keys, submitted, reset; typed
// into with the program window's real keys and its input method; and drawn with the keyboard up.

#include "native/components/lists/QNTInputComponent.h"
#include "native/components/lists/QNTScrollViewComponent.h"
#include "native/components/lists/QNTSlider.h"
#include "native/components/lists/QNTSliderComponent.h"
#include "native/components/lists/QNTSwitchComponent.h"
#include "native/components/lists/QNTTextField.h"
#include "native/components/lists/QNTTextareaComponent.h"
#include "tests/native/components/lists/FormContainerTest.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "platform/host/ScreenCapture.h"
#include "platform/host/SimulatorWindow.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Toolbar.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using ui::Keyboard;

class SampleFormTest : public xqtest::FormContainerTest {
protected:
    void loadSample()
    {
        open(std::string(XQ_SOURCE_DIR) + "/examples/widget-sample/config.xml", "widget:///html/native.qnt");
        ASSERT_TRUE(component("form"));
    }
    std::shared_ptr<ui::ScrollView> list()
    {
        return std::dynamic_pointer_cast<QNTScrollViewComponent>(component("list"))->scrollView();
    }
    // Scrolls the list so that the component shows, above the keyboard when it is up.
    void reveal(const std::string& id)
    {
        auto view = component(id)->view();
        auto scroll = list();
        ui::Rect inList = view->convertRectToView(view->bounds(), scroll.get());
        ui::Rect inWindow = view->convertRectToView(view->bounds(), nullptr);
        double keyboardTop = Keyboard::shared().isVisible() ? Keyboard::shared().frame().y() : 1e9;
        ui::Rect listInWindow = scroll->convertRectToView(scroll->bounds(), nullptr);
        if (inWindow.y() < listInWindow.y() || inWindow.maxY() > std::min(listInWindow.maxY(), keyboardTop)) {
            scroll->setContentOffset({ 0, std::max(0.0, inList.y() - 20) });
            frame();
        }
    }
    void tapShown(const std::string& id)
    {
        reveal(id);
        tap(id);
    }
    std::string text(const std::string& id)
    {
        auto value = component(id)->getAttribute("text");
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }
    std::string value(const std::string& id)
    {
        auto found = component(id)->getAttribute("value");
        return found && found->is_string() ? found->get<std::string>() : std::string();
    }
    std::shared_ptr<QNTInputBaseComponent> field(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTInputBaseComponent>(component(id));
    }
    void tapKeys(const std::string& titles)
    {
        for (char title : titles)
            EXPECT_TRUE(tapKey(std::string(1, title))) << title;
    }
};

} // namespace

// The form filled in as a user does it: a tap in the name and typing on the drawn keyboard, its
// "Next" key on to the note (which grows with its lines and counts its characters), the switch
// through its caption while the note types (the label keeps the typing), a checkbox and a radio
// through their texts; "Submit" shows what the form gathered, "Reset" clears it all.
TEST_F(SampleFormTest, TheSamplePagesFormGathersWhatTheUserEntered)
{
    loadSample();
    auto name = std::dynamic_pointer_cast<QNTInputComponent>(component("name"));
    auto note = std::dynamic_pointer_cast<QNTTextareaComponent>(component("note"));
    ASSERT_TRUE(name && note);
    EXPECT_EQ(text("shown"), "Submit the form to see its values here");

    tapShown("name");
    ASSERT_TRUE(name->isFirstResponder());
    ASSERT_TRUE(keyboardWindow() && !keyboardWindow()->isHidden());
    EXPECT_TRUE(tapKey("⇧"));
    tapKeys("Ann");
    EXPECT_EQ(value("name"), "Ann");
    // The return key carries the name's confirm-type.
    EXPECT_TRUE(tapKey("Next"));
    m_clock.advance(0.5);
    // The name's confirm moved the typing on: the keyboard stayed up for the note.
    EXPECT_TRUE(note->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    double oneLine = note->view()->frame().height();
    Keyboard::shared().typeText("Two lines");
    EXPECT_TRUE(tapKey("return"));
    Keyboard::shared().typeText("of text");
    frame();
    EXPECT_EQ(text("count"), "17 / 200");
    EXPECT_GT(note->view()->frame().height(), oneLine);

    tapShown("notify-label"); // the caption's label toggles the switch
    tapShown("checkbox-milk");
    tapShown("radio-large");
    // Labels and controls leave the typing as it is.
    EXPECT_TRUE(note->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    auto notify = std::dynamic_pointer_cast<QNTSwitchComponent>(component("notify"));
    EXPECT_TRUE(notify->switchControl()->isOn());

    tapShown("submit");
    EXPECT_EQ(base::Value::parse(text("shown")),
        base::Value::parse(R"({"name": "Ann", "age": "", "note": "Two lines\nof text", "notify": true,
            "level": 50, "toppings": ["milk"], "size": "large"})"));

    tapShown("reset");
    EXPECT_EQ(text("shown"), "The form was reset");
    EXPECT_FALSE(notify->switchControl()->isOn());
    EXPECT_EQ(std::dynamic_pointer_cast<QNTSliderComponent>(component("level"))->slider()->value(), 0);
    tapShown("submit");
    EXPECT_EQ(base::Value::parse(text("shown")),
        base::Value::parse(R"({"name": "", "age": "", "note": "", "notify": false, "level": 0,
            "toppings": [], "size": ""})"));
}

// A tap on the "Notify" caption while the name is typed: the container asks the page, the label
// keeps the touch, so the keyboard stays up and the switch turns on; a tap on the page's plain
// text ends the typing.
TEST_F(SampleFormTest, TheNotifyLabelKeepsTheTypingAndTurnsTheSwitchOn)
{
    loadSample();
    tapShown("name");
    auto name = field("name");
    ASSERT_TRUE(name->isFirstResponder() && Keyboard::shared().isVisible());
    ASSERT_TRUE(m_page->isKeyboardShow());
    tapShown("notify-label");
    m_clock.advance(0.5);
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_TRUE(name->isFirstResponder());
    auto notify = std::dynamic_pointer_cast<QNTSwitchComponent>(component("notify"));
    EXPECT_TRUE(notify->switchControl()->isOn());

    tapShown("shown");
    m_clock.advance(0.5);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_FALSE(name->isFirstResponder());
}

// The age asks for a number pad: the drawn keyboard shows digits only, its digit keys type, and
// letters typed on the window's keys do not reach the field.
TEST_F(SampleFormTest, TheAgeIsTypedOnTheDrawnNumberPad)
{
    loadSample();
    tapShown("age");
    auto age = field("age");
    ASSERT_TRUE(age->isFirstResponder());
    auto keys = keyboardWindow()->keysView();
    EXPECT_EQ(keys->keyboardType(), ui::KeyboardType::NumberPad);
    EXPECT_FALSE(keys->keyTitled("q"));
    EXPECT_FALSE(keys->keyTitled("space"));
    tapKeys("427");
    EXPECT_TRUE(tapKey("⌫"));
    EXPECT_EQ(value("age"), "42");
    Keyboard::shared().typeText("a1b");
    EXPECT_EQ(value("age"), "421");
    // The limit of three digits holds.
    tapKeys("9");
    EXPECT_EQ(value("age"), "421");
}

// The note's confirm bar rides above the keys, inside the keyboard's frame; its Done button,
// tapped on the drawn keyboard, ends the editing and takes the keyboard down.
TEST_F(SampleFormTest, TheConfirmBarsDoneEndsEditing)
{
    loadSample();
    tapShown("note");
    auto note = std::dynamic_pointer_cast<QNTTextareaComponent>(component("note"));
    ASSERT_TRUE(note->isFirstResponder());
    auto keyboard = keyboardWindow();
    ASSERT_TRUE(keyboard && !keyboard->isHidden());
    ASSERT_EQ(keyboard->accessoryView(), note->toolbar());
    EXPECT_EQ(keyboard->frame(), Keyboard::shared().frame());
    EXPECT_EQ(Keyboard::shared().frame().height(), Keyboard::shared().height() + ui::Toolbar::defaultHeight);
    ui::Rect bar = note->toolbar()->convertRectToView(note->toolbar()->bounds(), nullptr);
    ui::Rect keysArea = keyboard->keysView()->convertRectToView(keyboard->keysView()->bounds(), nullptr);
    EXPECT_EQ(bar.maxY(), keysArea.y());
    // The note lies above the bar.
    ui::Rect noteOnScreen = note->view()->convertRectToView(note->view()->bounds(), nullptr);
    EXPECT_LE(noteOnScreen.maxY(), keyboard->frame().y());

    // Drawn: the bar's Done title over the bar, between the page and the keys.
    auto image = host::ScreenCapture::render(2);
    ASSERT_TRUE(image);
    if (const char* keep = std::getenv("XQ_CONFIRM_BAR_PNG"))
        ui::Renderer::writePNG(image, keep);
    auto done = note->toolbar()->buttonForItemAtIndex(0);
    ASSERT_TRUE(done);
    ui::Rect title = done->convertRectToView(done->bounds(), nullptr);
    int tinted = 0;
    for (double y = title.y(); y < title.maxY(); y += 0.5)
        for (double x = title.x(); x < title.maxX(); x += 0.5)
            tinted += xqtest::colourNear(
                xqtest::colourAt(*image, keyboard->frame().x() + x, keyboard->frame().y() + y), "#007aff",
                60);
    EXPECT_GT(tinted, 10) << "the Done title is drawn in the tint colour";
    tapOnKeyboard(*done);
    EXPECT_FALSE(note->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_TRUE(keyboard->isHidden());
}

// The screen with the name focused: the page, and under it the keyboard with its keys and the
// name's "Next" key, drawn where the keyboard says it is (the program's window and its headless
// screenshots draw this picture).
TEST_F(SampleFormTest, TheScreenShowsTheKeyboardUnderAFocusedField)
{
    loadSample();
    auto before = host::ScreenCapture::render(1);
    ASSERT_TRUE(before);
    tapShown("name");
    ASSERT_TRUE(tapKey("⇧"));
    tapKeys("Ann");
    auto image = host::ScreenCapture::render(2);
    ASSERT_TRUE(image);
    std::string path = "/tmp/forms64_keyboard.png";
    if (const char* keep = std::getenv("XQ_SAMPLE_FORM_PNG"))
        path = keep;
    EXPECT_TRUE(ui::Renderer::writePNG(image, path));

    ui::Rect keyboard = Keyboard::shared().frame();
    auto colour = [&](double x, double y) { return xqtest::colourAt(*image, x, y); };
    // The keyboard's ground between the keys, a white letter key, the blue return key.
    auto keys = keyboardWindow()->keysView();
    const auto* q = keys->keyTitled("q");
    const auto* next = keys->keyTitled("Next");
    ASSERT_TRUE(q && next);
    // The keys' top-left corner on the screen (the keyboard's window lies at the keyboard's frame).
    ui::Point inWindow = keys->convertPointToView({ 0, 0 }, nullptr);
    ui::Point origin { keyboard.x() + inWindow.x, keyboard.y() + inWindow.y };
    EXPECT_EQ(keyboardWindow()->frame(), keyboard);
    EXPECT_TRUE(xqtest::colourNear(colour(origin.x + 1, origin.y + 1), "#d1d4d9"));
    EXPECT_TRUE(
        xqtest::colourNear(colour(origin.x + q->frame.x() + 2, origin.y + q->frame.y() + 3), "#ffffff"));
    EXPECT_TRUE(xqtest::colourNear(
        colour(origin.x + next->frame.x() + 3, origin.y + next->frame.y() + 3), "#007aff"));
    EXPECT_GE(keyboard.y(), 0);
    // Above the keyboard the page shows the focused name with its text.
    auto name = component("name")->view();
    ui::Rect box = name->convertRectToView(name->bounds(), nullptr);
    EXPECT_LE(box.maxY(), keyboard.y());
    // Dark ink of the typed text (the field's colour is the label colour, black).
    int ink = 0;
    for (double y = box.y() + 2; y < box.maxY() - 2; y += 0.5)
        for (double x = box.x() + 8; x < box.x() + 60; x += 0.5)
            ink += xqtest::colourNear(colour(x, y), "#000000", 60);
    EXPECT_GT(ink, 20) << "the typed name is drawn";
    // Before the focus the bottom of the screen showed the page, not the keyboard.
    EXPECT_FALSE(xqtest::colourNear(xqtest::colourAt(*before, origin.x + 1, origin.y + 1), "#d1d4d9"));
}

// The program's window: a mouse click in the name focuses it; the window's keys (through GTK's
// input method) type into it, a composing sequence of the input method shows as marked text and
// commits a CJK character in its place, and the name's limit of 20 holds while composing; the
// age takes digits only, from the keys and from clicks on the keyboard the window draws.
TEST_F(SampleFormTest, TheWindowsKeysAndInputMethodTypeIntoTheSamplePagesFields)
{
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
        gdk_event_set_device(
            event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(area, event);
        gdk_event_free(event);
    };
    auto keyEvent = [&](GdkEventType type, guint keyval, guint state) {
        GtkWidget* toplevel = window.widget();
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.send_event = TRUE;
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.hardware_keycode = 0;
        gdk_event_set_device(
            event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(toplevel, event);
        gdk_event_free(event);
    };
    auto key = [&](guint keyval) {
        keyEvent(GDK_KEY_PRESS, keyval, 0);
        keyEvent(GDK_KEY_RELEASE, keyval, 0);
    };
    auto click = [&](const std::string& id) {
        reveal(id);
        // The page fills the screen: its window points are the screen's.
        ui::Point point = ui::TouchScript::centerOf(*component(id)->view());
        button(GDK_BUTTON_PRESS, point);
        button(GDK_BUTTON_RELEASE, point);
        m_clock.advance(0.5);
    };

    auto name = std::dynamic_pointer_cast<QNTInputComponent>(component("name"));
    click("name");
    ASSERT_TRUE(name->isFirstResponder());
    for (guint keyval : { GDK_KEY_A, GDK_KEY_n, GDK_KEY_n, GDK_KEY_eacute, GDK_KEY_BackSpace })
        key(keyval);
    EXPECT_EQ(value("name"), "Ann");

    // The input method's own sequence: Ctrl+Shift+U, the code's digits, space.
    const guint held = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
    auto compose = [&](const char* digits, const std::string& expectComposing) {
        keyEvent(GDK_KEY_PRESS, GDK_KEY_U, held);
        keyEvent(GDK_KEY_RELEASE, GDK_KEY_U, held);
        keyEvent(GDK_KEY_RELEASE, GDK_KEY_Shift_L, held);
        keyEvent(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
        for (const char* digit = digits; *digit; ++digit)
            key(gdk_unicode_to_keyval(static_cast<guint32>(*digit)));
        EXPECT_EQ(value("name"), expectComposing);
        key(GDK_KEY_space);
    };
    compose("4f60", "Annu4f60");
    EXPECT_FALSE(name->textView()->markedTextRange());
    EXPECT_EQ(value("name"), "Ann你");
    // Up to the limit of 20 in letters, then a composition: what is composed goes at once.
    for (int i = 0; i < 16; ++i)
        key(GDK_KEY_x);
    EXPECT_EQ(value("name"), "Ann你xxxxxxxxxxxxxxxx");
    compose("597d", "Ann你xxxxxxxxxxxxxxxx");
    EXPECT_EQ(value("name"), "Ann你xxxxxxxxxxxxxxxx");

    click("age");
    ASSERT_TRUE(field("age")->isFirstResponder());
    for (guint keyval : { GDK_KEY_4, GDK_KEY_a, GDK_KEY_2 })
        key(keyval);
    EXPECT_EQ(value("age"), "42");
    // A click on a key of the keyboard the window draws types it too.
    auto keyboard = keyboardWindow();
    ASSERT_TRUE(keyboard && !keyboard->isHidden());
    const auto* five = keyboard->keysView()->keyTitled("5");
    ASSERT_TRUE(five);
    ui::Point inKeys { five->frame.x() + five->frame.width() / 2,
        five->frame.y() + five->frame.height() / 2 };
    ui::Point inWindow = keyboard->keysView()->convertPointToView(inKeys, nullptr);
    ui::Point onScreen { keyboard->frame().x() + inWindow.x, keyboard->frame().y() + inWindow.y };
    button(GDK_BUTTON_PRESS, onScreen);
    button(GDK_BUTTON_RELEASE, onScreen);
    m_clock.advance(0.1);
    EXPECT_EQ(value("age"), "425");
    window.close();
}
