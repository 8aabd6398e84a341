#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class KeyboardWindow;
class Responder;
class View;

// The keyboard an input asks for.
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    Twitter,
    WebSearch,
};

// The title of the keyboard's return key.
enum class ReturnKeyType {
    Default,
    Go,
    Google,
    Join,
    Next,
    Route,
    Search,
    Send,
    Yahoo,
    Done,
    EmergencyCall,
    Continue
};

// The edit commands of a text input (its edit menu, and the window's copy and paste keys).
enum class EditAction { Cut, Copy, Paste, SelectAll };

enum class CaretDirection { Left, Right, Up, Down, LineStart, LineEnd };

// What the keyboard types into: a responder that takes text. The return key types "\n".
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual KeyboardType keyboardType() const { return KeyboardType::Default; }
    virtual ReturnKeyType returnKeyType() const { return ReturnKeyType::Default; }
    virtual bool isSecureTextEntry() const { return false; }
    // Arrow keys; `extend` grows the selection (Shift held).
    virtual void moveCaret(CaretDirection, bool /*extend*/) { }
    // Answers whether the input did it.
    virtual bool performEditAction(EditAction) { return false; }
    // The input method's composing (marked) text in place of the marked text; empty ends it.
    virtual void setMarkedText(const std::string& /*text*/) { }
    // The composing text becomes ordinary text.
    virtual void unmarkText() { }
    // The bar the keyboard carries above its keys while this input types (none by default).
    virtual std::shared_ptr<View> keyboardAccessoryView() const { return nullptr; }
};

// Posted on base::NotificationCenter::defaultCenter() (no object) with the user info
//   {"KeyboardFrameBeginUserInfoKey": {"x", "y", "width", "height"},
//    "KeyboardFrameEndUserInfoKey": {"x", "y", "width", "height"},
//    "KeyboardAnimationDurationUserInfoKey": seconds, "KeyboardAnimationCurveUserInfoKey": 7}
// with frames in screen coordinates. Will... at the start of the keyboard's movement, Did...
// after its duration; a change of frame also posts the ChangeFrame pair around the Show or Hide.
inline constexpr const char* KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "KeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardDidChangeFrameNotification = "KeyboardDidChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

// The on-screen keyboard, as a model: it comes up when a text input becomes the first responder
// and goes down when the last one resigns. Inputs tell it from their becomeFirstResponder and
// resignFirstResponder. Focus moving from one input to another keeps it up: the hide waits for
// the next turn of the run loop and is dropped when another input begins meanwhile. Main thread
// only.
class Keyboard {
public:
    static Keyboard& shared();

    static constexpr double animationDuration = 0.25;
    static constexpr int animationCurve = 7;

    // Up, or on its way up.
    bool isVisible() const { return m_visible; }
    // Where the keyboard is (or goes) in screen coordinates: the bottom of the screen when up,
    // just below it when down; the active input's accessory view is part of it, above the keys.
    Rect frame() const;
    // The height of the keys for the current screen and orientation: 216 points (162 in
    // landscape) on a phone, 264 (352) on a pad, plus the bottom of the device's safe area; or
    // the override.
    double height() const;
    // The height of the active input's accessory view (0 without one).
    double accessoryHeight() const;
    void setHeightOverride(std::optional<double> height) { m_heightOverride = height; }

    // The input the keyboard types into, or null.
    std::shared_ptr<Responder> activeInput() const { return m_input.lock(); }

    void inputDidBecomeFirstResponder(Responder& input);
    void inputDidResignFirstResponder(Responder& input);
    // The active input moved its typing to another field of its own (a page's next text field):
    // the keyboard stays up and posts its Show notifications again, as for a newly focused field.
    void inputDidChangeField(Responder& input);
    // Asks the active input to resign, which takes the keyboard down.
    void dismiss();

    // Keys typed on the keyboard, delivered to the active input when it takes text (KeyInput);
    // each answers whether an input took it.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool pressBackspace();
    bool pressArrow(CaretDirection direction, bool extend = false);
    bool performEditAction(EditAction action);
    // The input method's composing text, to the active input as marked text (an empty text ends
    // the composing); characters the keyboard type has no key for are left out.
    bool setMarkedText(const std::string& text);
    bool unmarkText();
    // The characters of `text` the keyboard type has keys for: digits on a number pad, digits
    // and the decimal point on a decimal pad, digits and + * # , ; on a phone pad; every
    // character on the other keyboards. Line breaks pass (the return key).
    static std::string typeableText(KeyboardType type, const std::string& text);
    // The window the keyboard draws in while it is up (made the first time it comes up); null
    // before.
    std::shared_ptr<KeyboardWindow> window() const { return m_window; }
    // The active input when it takes text, else null.
    KeyInput* activeKeyInput() const;
    // What the keys show for the active input (defaults without one).
    KeyboardType keyboardType() const;
    ReturnKeyType returnKeyType() const;

    // Tests: down at once, no input, no override, nothing pending.
    void resetForTesting();

private:
    Keyboard() = default;
    void show();
    void hide();
    void post(const char* first, const char* second, const Rect& begin, const Rect& end, const char* didFirst,
        const char* didSecond);
    Rect frameFor(bool up) const;
    // Shows the keyboard's window at its frame with the active input's keys, or hides it.
    void updateWindow();

    std::weak_ptr<Responder> m_input;
    const Responder* m_inputIdentity = nullptr;
    std::optional<double> m_heightOverride;
    bool m_visible = false;
    std::shared_ptr<KeyboardWindow> m_window;
};

} // namespace ui
