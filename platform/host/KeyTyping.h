#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;
typedef union _GdkEvent GdkEvent;

namespace host {

// The real keyboard typing into the toolkit's text inputs: while the simulated keyboard's
// active input takes text (a text field or text view of a native page, an alert's field), the
// window's keys go to it instead of to a page. Keys pass through the display's input method
// first: what it is composing (its pre-edit) shows in the input as marked text, and its
// committed text (a composed character, a word of an input method) is typed as one, in place of
// the marked text; the keyboard type leaves out what it has no key for (letters on a number
// pad). Backspace, Return, the arrows (with Shift to select), Home and End, and Ctrl+A/C/X/V
// (select all, copy, cut, paste) act on the input. Main thread only.
class KeyTyping {
public:
    KeyTyping();
    ~KeyTyping();
    KeyTyping(const KeyTyping&) = delete;
    KeyTyping& operator=(const KeyTyping&) = delete;

    // The window whose keys these are (null: none); the input method is made with the first.
    void attach(GtkWidget* window);
    // A key press or release of the window; true when a toolkit input took it (false before a
    // window is attached).
    bool key(const GdkEvent* event);

    GtkIMContext* inputMethod() const { return m_context; }

private:
    static void onCommit(GtkIMContext* context, const char* text, void* self);
    static void onPreeditChanged(GtkIMContext* context, void* self);
    void setFocused(bool focused);

    GtkIMContext* m_context = nullptr;
    bool m_focused = false;
};

} // namespace host
