// The real keyboard of the program's window typing into the toolkit's text inputs: key events as
// GTK delivers them, and the text an input method commits.

#include "platform/host/KeyTyping.h"

#include "platform/device/SimulatedDevice.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace {

class KeyTypingTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        ui::Keyboard::shared().resetForTesting();
        auto& clipboard = device::SimulatedDevice::shared().clipboard();
        clipboard.reset();
        clipboard.setUsesSystemClipboard(false);
        gtkWindow = gtk_offscreen_window_new();
        g_object_ref_sink(gtkWindow);
        gtk_widget_show(gtkWindow);
        typing.attach(gtkWindow);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        field = ui::TextField::create({ 10, 10, 200, 30 });
        window->addSubview(field);
    }
    void TearDown() override
    {
        if (field)
            field->resignFirstResponder();
        field.reset();
        window.reset();
        typing.attach(nullptr);
        if (gtkWindow) {
            gtk_widget_destroy(gtkWindow);
            g_object_unref(gtkWindow);
        }
        ui::Keyboard::shared().resetForTesting();
        device::SimulatedDevice::shared().clipboard().reset();
        ui::Application::shared().resetForTesting();
    }

    // One key event as the window receives it; whether a toolkit input took it.
    bool send(GdkEventType type, guint keyval, guint modifiers)
    {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtkWindow)));
        event->key.keyval = keyval;
        event->key.state = modifiers;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(
            event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        bool taken = typing.key(event);
        gdk_event_free(event);
        return taken;
    }
    // A press (and its release) of `keyval` with `modifiers`.
    bool press(guint keyval, guint modifiers = 0)
    {
        bool pressed = send(GDK_KEY_PRESS, keyval, modifiers);
        bool released = send(GDK_KEY_RELEASE, keyval, modifiers);
        return pressed && released;
    }

    GtkWidget* gtkWindow = nullptr;
    host::KeyTyping typing;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextField> field;
};

TEST_F(KeyTypingTest, KeysTypeIntoTheFocusedField)
{
    // No toolkit input up: the keys are the page's.
    EXPECT_FALSE(press(GDK_KEY_a));

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(press(GDK_KEY_a));
    EXPECT_TRUE(press(GDK_KEY_b));
    EXPECT_EQ(field->text(), "ab");
    press(GDK_KEY_Left);
    press(GDK_KEY_BackSpace);
    EXPECT_EQ(field->text(), "b");

    // An input method's committed text is typed as one edit.
    int changes = 0;
    field->addTarget([&changes](ui::Control&) { ++changes; }, ui::ControlEventEditingChanged);
    g_signal_emit_by_name(typing.inputMethod(), "commit", "\u4f60\u597d");
    EXPECT_EQ(field->text(), "\u4f60\u597db");
    EXPECT_EQ(changes, 1);

    // Select all, copy, then paste at the end.
    EXPECT_TRUE(press(GDK_KEY_a, GDK_CONTROL_MASK));
    EXPECT_TRUE(press(GDK_KEY_c, GDK_CONTROL_MASK));
    EXPECT_EQ(device::SimulatedDevice::shared().clipboard().text(), "\u4f60\u597db");
    press(GDK_KEY_End);
    press(GDK_KEY_v, GDK_CONTROL_MASK);
    EXPECT_EQ(field->text(), "\u4f60\u597db\u4f60\u597db");

    // Return ends editing where the field's owner asks for it.
    field->addTarget([](ui::Control&) {}, ui::ControlEventEditingDidEndOnExit);
    press(GDK_KEY_Return);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(press(GDK_KEY_x));
}

TEST_F(KeyTypingTest, ReturnBreaksTheLineOfATextView)
{
    auto view = ui::TextView::create({ 10, 50, 200, 100 });
    window->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    press(GDK_KEY_x);
    press(GDK_KEY_Return);
    press(GDK_KEY_y);
    EXPECT_EQ(view->text(), "x\ny");
    view->resignFirstResponder();
}

TEST_F(KeyTypingTest, KeysTypeIntoAnAlertsField)
{
    auto alertField = ui::AlertTextField::create({ 10, 200, 200, 30 });
    window->addSubview(alertField);
    ASSERT_TRUE(alertField->becomeFirstResponder());
    press(GDK_KEY_o);
    press(GDK_KEY_k);
    g_signal_emit_by_name(typing.inputMethod(), "commit", "\u00e9");
    EXPECT_EQ(alertField->text(), "ok\u00e9");
    press(GDK_KEY_BackSpace);
    press(GDK_KEY_Return);
    EXPECT_EQ(alertField->text(), "ok");
    alertField->resignFirstResponder();
}

} // namespace

// The input method's own composing sequence (Ctrl+Shift+U, a code, space): what it composes
// shows in the field as marked text, each step an edit of the user, and the character it
// commits takes the marked text's place. A number field takes the digits of the keys only.
TEST_F(KeyTypingTest, TheInputMethodsPreEditIsMarkedTextUntilItCommits)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    press(GDK_KEY_a);
    int changes = 0;
    field->addTarget([&changes](ui::Control&) { ++changes; }, ui::ControlEventEditingChanged);
    const guint held = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
    send(GDK_KEY_PRESS, GDK_KEY_U, held);
    send(GDK_KEY_RELEASE, GDK_KEY_U, held);
    send(GDK_KEY_RELEASE, GDK_KEY_Shift_L, held);
    send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
    ASSERT_TRUE(field->markedTextRange()) << "the input method shows what it composes";
    for (guint keyval : { GDK_KEY_4, GDK_KEY_f, GDK_KEY_6, GDK_KEY_0 })
        press(keyval);
    EXPECT_EQ(field->text(), "au4f60");
    EXPECT_EQ(field->markedTextRange(), (ui::TextRange { 1, 5 }));
    EXPECT_EQ(changes, 5);
    press(GDK_KEY_space);
    EXPECT_EQ(field->text(), "a\u4f60");
    EXPECT_FALSE(field->markedTextRange());

    field->resignFirstResponder();
    field->setText("");
    field->setKeyboardType(ui::KeyboardType::NumberPad);
    ASSERT_TRUE(field->becomeFirstResponder());
    for (guint keyval : { GDK_KEY_4, GDK_KEY_a, GDK_KEY_period, GDK_KEY_2 })
        press(keyval);
    EXPECT_EQ(field->text(), "42");
}
