/*
 * Turns the focus changes of text inputs into one shared keyboard state: up or down, a frame, a
 * window and a set of notifications. An input that gains focus leads to show(), which updates the
 * window and then posts; an input that resigns queues hide() on the main run loop. Keys go the
 * other way, from the typing methods to whatever input m_input still refers to. Both delayed
 * calls, the hide and the Did... pair, are queued under this object with a key of their own, so
 * either can be cancelled without the other.
 */
#include "platform/ui/Keyboard.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/KeyboardWindow.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

    constexpr const char* hideKey = "hide";
    constexpr const char* didKey = "did";

    base::Value rectValue(const Rect& rect)
    {
        return { { "x", rect.x() }, { "y", rect.y() }, { "width", rect.width() },
            { "height", rect.height() } };
    }

} // namespace

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

double Keyboard::height() const
{
    if (m_heightOverride)
        return *m_heightOverride;
    auto& screen = Screen::main();
    bool landscape = isLandscape(screen.orientation());
    // A phone in landscape with a bottom inset of 21 gives 162 + 21 = 183. An override has already
    // returned above, so the inset is not added to it.
    double base = screen.idiom() == InterfaceIdiom::Pad ? (landscape ? 352 : 264) : (landscape ? 162 : 216);
    return base + screen.deviceSafeAreaInsets().bottom;
}

double Keyboard::accessoryHeight() const
{
    auto* keys = activeKeyInput();
    auto accessory = keys ? keys->keyboardAccessoryView() : nullptr;
    return accessory ? std::max(0.0, accessory->frame().height()) : 0;
}

Rect Keyboard::frameFor(bool up) const
{
    Rect screen = Screen::main().bounds();
    double keyboardHeight = height() + accessoryHeight();
    // The size is the same up or down and y alone differs. On a screen 844 high with 250 of keys
    // and a 44 accessory, y is 844 - 294 = 550 when up and 844 when down.
    return { 0, up ? screen.height() - keyboardHeight : screen.height(), screen.width(), keyboardHeight };
}

Rect Keyboard::frame() const
{
    return frameFor(m_visible);
}

void Keyboard::inputDidBecomeFirstResponder(Responder& input)
{
    // Drops the hide that the previous input's resignation may have queued, so the keyboard
    // doesn't go down under the new input.
    base::RunLoop::main().cancelDelayedCalls(this, hideKey);
    m_input = input.weak_from_this();
    m_inputIdentity = &input;
    if (!m_visible)
        show();
}

void Keyboard::inputDidResignFirstResponder(Responder& input)
{
    // Compared by address: an input that goes away resigns from its destructor.
    if (m_inputIdentity != &input)
        return;
    // An input that resigns after another has taken over never gets here, so it can't clear its
    // successor. m_visible stays true until the queued hide runs.
    m_input.reset();
    m_inputIdentity = nullptr;
    if (!m_visible)
        return;
    // Leaves at most one hide pending when inputs resign in quick succession.
    base::RunLoop::main().cancelDelayedCalls(this, hideKey);
    base::RunLoop::main().performAfter(
        0,
        [this] {
            // Checked again when the call runs: an input that has begun since then makes m_input
            // valid and keeps the keyboard up.
            if (m_input.expired())
                hide();
        },
        this, base::RunLoopMode::Common, hideKey);
}

void Keyboard::inputDidChangeField(Responder& input)
{
    if (m_inputIdentity != &input || !m_visible)
        return;
    updateWindow();
    // Begin and end frames are equal because the keyboard doesn't travel; observers still get the
    // full sequence.
    post(KeyboardWillChangeFrameNotification, KeyboardWillShowNotification, frameFor(true), frameFor(true),
        KeyboardDidChangeFrameNotification, KeyboardDidShowNotification);
}

void Keyboard::dismiss()
{
    if (auto input = m_input.lock())
        input->resignFirstResponder();
}

// The lock ends with this call, so the pointer doesn't keep the input alive. Methods that deliver
// keys hold their own shared_ptr while the input works.
KeyInput* Keyboard::activeKeyInput() const
{
    auto input = m_input.lock();
    return input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
}

bool Keyboard::typeText(const std::string& text)
{
    // Held for the call: an input may resign or go away while it handles the key.
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    if (!keys)
        return false;
    std::string typed = typeableText(keys->keyboardType(), text);
    // Text with no matching key still counts as taken: "abc" on a number pad inserts nothing, yet
    // the answer is true.
    if (!typed.empty())
        keys->insertText(typed);
    return true;
}

bool Keyboard::setMarkedText(const std::string& text)
{
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    if (!keys)
        return false;
    // Empty text is passed on, unlike in typeText, because it ends the composition. Text that the
    // filter empties does the same.
    keys->setMarkedText(typeableText(keys->keyboardType(), text));
    return true;
}

bool Keyboard::unmarkText()
{
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    if (!keys)
        return false;
    keys->unmarkText();
    return true;
}

std::string Keyboard::typeableText(KeyboardType type, const std::string& text)
{
    const char* keys = nullptr;
    switch (type) {
    case KeyboardType::NumberPad:
        keys = "0123456789\n";
        break;
    case KeyboardType::DecimalPad:
        keys = "0123456789.\n";
        break;
    case KeyboardType::PhonePad:
        keys = "0123456789+*#,;\n";
        break;
    default:
        return text;
    }
    std::string typed;
    for (char character : text) {
        // strchr also matches the terminating null, so a null character has to be ruled out first.
        // The test goes byte by byte: "1.5" becomes "15" on a number pad, and the bytes of a
        // non-ASCII character are all dropped.
        if (character != '\0' && std::strchr(keys, character))
            typed += character;
    }
    return typed;
}

bool Keyboard::pressReturn()
{
    // Passes the filter on the pads too, since each of their key lists ends in a line break.
    return typeText("\n");
}

bool Keyboard::pressBackspace()
{
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    if (!keys)
        return false;
    keys->deleteBackward();
    return true;
}

bool Keyboard::pressArrow(CaretDirection direction, bool extend)
{
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    if (!keys)
        return false;
    keys->moveCaret(direction, extend);
    return true;
}

bool Keyboard::performEditAction(EditAction action)
{
    auto input = m_input.lock();
    auto* keys = input ? dynamic_cast<KeyInput*>(input.get()) : nullptr;
    // False means either that no input takes text or that the input declined the action.
    return keys && keys->performEditAction(action);
}

KeyboardType Keyboard::keyboardType() const
{
    auto* keys = activeKeyInput();
    return keys ? keys->keyboardType() : KeyboardType::Default;
}

ReturnKeyType Keyboard::returnKeyType() const
{
    auto* keys = activeKeyInput();
    return keys ? keys->returnKeyType() : ReturnKeyType::Default;
}

void Keyboard::updateWindow()
{
    if (!m_visible) {
        if (m_window)
            m_window->setHidden(true);
        return;
    }
    if (!m_window)
        m_window = std::make_shared<KeyboardWindow>();
    auto* keys = activeKeyInput();
    m_window->update(
        frameFor(true), keyboardType(), returnKeyType(), keys ? keys->keyboardAccessoryView() : nullptr);
    // Unhidden after update(), so the window appears with its frame and keys already set.
    m_window->setHidden(false);
}

void Keyboard::show()
{
    // Set before updateWindow(), which reads it to choose between showing and hiding. The window
    // changes before the notifications go out, so observers find the new state in place.
    m_visible = true;
    updateWindow();
    post(KeyboardWillChangeFrameNotification, KeyboardWillShowNotification, frameFor(false), frameFor(true),
        KeyboardDidChangeFrameNotification, KeyboardDidShowNotification);
}

void Keyboard::hide()
{
    m_visible = false;
    updateWindow();
    post(KeyboardWillChangeFrameNotification, KeyboardWillHideNotification, frameFor(true), frameFor(false),
        KeyboardDidChangeFrameNotification, KeyboardDidHideNotification);
}

void Keyboard::post(const char* first, const char* second, const Rect& begin, const Rect& end,
    const char* didFirst, const char* didSecond)
{
    base::Value info = {
        { KeyboardFrameBeginUserInfoKey, rectValue(begin) },
        { KeyboardFrameEndUserInfoKey, rectValue(end) },
        { KeyboardAnimationDurationUserInfoKey, animationDuration },
        { KeyboardAnimationCurveUserInfoKey, animationCurve },
    };
    auto& center = base::NotificationCenter::defaultCenter();
    // A movement that starts before the last one ended replaces its Did... notifications.
    base::RunLoop::main().cancelDelayedCalls(this, didKey);
    center.post(first, nullptr, info);
    center.post(second, nullptr, info);
    // The delayed call copies info but keeps the two names as bare pointers, so they must outlive
    // the delay, as the constants passed by the callers do.
    base::RunLoop::main().performAfter(
        animationDuration,
        [info, didFirst, didSecond] {
            auto& notifications = base::NotificationCenter::defaultCenter();
            notifications.post(didFirst, nullptr, info);
            notifications.post(didSecond, nullptr, info);
        },
        this, base::RunLoopMode::Common, didKey);
}

void Keyboard::resetForTesting()
{
    // Without a key this covers the pending hide and the Did... pair alike. No notification is
    // posted for the reset.
    base::RunLoop::main().cancelDelayedCalls(this);
    m_input.reset();
    m_inputIdentity = nullptr;
    m_heightOverride.reset();
    m_visible = false;
    // Hidden before the reference is dropped, since window() may have handed out others that keep
    // it alive.
    if (m_window)
        m_window->setHidden(true);
    m_window.reset();
}

} // namespace ui
