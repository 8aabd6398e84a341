/*
 * Turns a GTK window's key events into typing and editing on the toolkit's keyboard. key() offers
 * each event to the input method first, whose results come back through onCommit() and
 * onPreeditChanged(); what it leaves is handled as a shortcut, an editing key or a plain
 * character. The input method's focus follows whether the toolkit has an active input, checked on
 * each key. attach() must have been given a window before keys are taken.
 */
#include "platform/host/KeyTyping.h"

#include "platform/ui/Keyboard.h"

#include <gtk/gtk.h>

namespace host {

KeyTyping::KeyTyping() = default;

KeyTyping::~KeyTyping()
{
    // Ends any composition and lets go of the window while the context still exists.
    attach(nullptr);
    if (m_context) {
        // The handlers carry this object as their data, so they are cut off before the reference
        // is dropped: another holder could keep the context alive.
        g_signal_handlers_disconnect_by_data(m_context, this);
        g_object_unref(m_context);
    }
}

void KeyTyping::attach(GtkWidget* window)
{
    // Done first, so a composition begun in the old window is dropped before the client window
    // changes.
    setFocused(false);
    // Made with the first window: GTK is set up by then.
    if (!m_context && window) {
        m_context = gtk_im_multicontext_new();
        g_signal_connect(m_context, "commit", G_CALLBACK(onCommit), this);
        g_signal_connect(m_context, "preedit-changed", G_CALLBACK(onPreeditChanged), this);
    }
    if (m_context)
        gtk_im_context_set_client_window(m_context, window ? gtk_widget_get_window(window) : nullptr);
}

void KeyTyping::setFocused(bool focused)
{
    // Called on every key, so it acts on a change alone. Without a context m_focused stays false.
    if (focused == m_focused || !m_context)
        return;
    m_focused = focused;
    if (focused) {
        gtk_im_context_focus_in(m_context);
    } else {
        // Reset before losing focus, so a half-made composition does not carry over to the next
        // input.
        gtk_im_context_reset(m_context);
        gtk_im_context_focus_out(m_context);
    }
}

void KeyTyping::onCommit(GtkIMContext*, const char* text, void*)
{
    if (text && *text)
        ui::Keyboard::shared().typeText(text);
}

void KeyTyping::onPreeditChanged(GtkIMContext* context, void*)
{
    // What the input method is composing shows in the input as marked text; the commit that
    // ends it takes its place.
    gchar* text = nullptr;
    // The returned string belongs to the caller, hence g_free(). It is empty when composing ends,
    // which clears the marked text.
    gtk_im_context_get_preedit_string(context, &text, nullptr, nullptr);
    ui::Keyboard::shared().setMarkedText(text ? text : "");
    g_free(text);
}

bool KeyTyping::key(const GdkEvent* event)
{
    auto& keyboard = ui::Keyboard::shared();
    // Answering false leaves the key to the page.
    if (!m_context || !keyboard.activeKeyInput()) {
        setFocused(false);
        return false;
    }
    setFocused(true);
    // A copy, because the filter takes a pointer it may write through and the caller's event is
    // const.
    GdkEventKey key = event->key;
    bool press = key.type == GDK_KEY_PRESS;
    bool control = key.state & GDK_CONTROL_MASK;
    bool shift = key.state & GDK_SHIFT_MASK;
    // With Caps Lock or Shift the key value is a capital, so Ctrl+A would miss GDK_KEY_a without
    // this.
    guint value = gdk_keyval_to_lower(key.keyval);
    // The input method first: it may be composing (its own sequences may start with Control
    // and Shift held), and it commits what it makes.
    if (gtk_im_context_filter_keypress(m_context, &key))
        return true;
    if (control) {
        if (press) {
            if (value == GDK_KEY_a)
                keyboard.performEditAction(ui::EditAction::SelectAll);
            else if (value == GDK_KEY_c)
                keyboard.performEditAction(ui::EditAction::Copy);
            else if (value == GDK_KEY_x)
                keyboard.performEditAction(ui::EditAction::Cut);
            else if (value == GDK_KEY_v)
                keyboard.performEditAction(ui::EditAction::Paste);
        }
        // Other Control combinations and the releases are swallowed too, so none is typed as a
        // letter or reaches the page.
        return true;
    }
    if (!press)
        return true;
    switch (key.keyval) {
    case GDK_KEY_BackSpace:
        keyboard.pressBackspace();
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        keyboard.pressReturn();
        return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        keyboard.pressArrow(ui::CaretDirection::Left, shift);
        return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        keyboard.pressArrow(ui::CaretDirection::Right, shift);
        return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        keyboard.pressArrow(ui::CaretDirection::Up, shift);
        return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        keyboard.pressArrow(ui::CaretDirection::Down, shift);
        return true;
    case GDK_KEY_Home:
        keyboard.pressArrow(ui::CaretDirection::LineStart, shift);
        return true;
    case GDK_KEY_End:
        keyboard.pressArrow(ui::CaretDirection::LineEnd, shift);
        return true;
    default:
        break;
    }
    // A printable key the input method let through.
    gunichar character = gdk_keyval_to_unicode(key.keyval);
    // Keys that stand for no character give 0 and are left out here, as are control characters.
    if (character >= 0x20 && character != 0x7F) {
        char bytes[6];
        // The bytes are not null-terminated, so the length is needed: U+00E9 takes 2 of the 6.
        int length = g_unichar_to_utf8(character, bytes);
        keyboard.typeText(std::string(bytes, length));
    }
    return true;
}

} // namespace host
