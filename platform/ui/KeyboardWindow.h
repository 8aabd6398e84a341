#pragma once

#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

// The keys of the keyboard, drawn and tapped: the layout follows the active input's keyboard
// type (letters with a shift, a space and a "123" key that turns to digits and punctuation; a
// pad of digits for a number pad, with a decimal point for a decimal pad and + * # for a phone
// pad) and the return key is titled by its return key type. A key does what the window's key
// of the same character does: it types into the active input through the keyboard. Main thread.
class KeyboardKeysView : public View {
public:
    enum class KeyAction { Character, Shift, Backspace, Return, Space, Mode, Blank };
    struct Key {
        KeyAction action = KeyAction::Character;
        std::string title;
        std::string text; // what a Character key types
        Rect frame;
    };
    enum class Page { Letters, Digits };

    explicit KeyboardKeysView(const Rect& frame = {});

    // Lays the keys out for the keyboard type and return key (the shift and page start over when
    // the type changes).
    void configure(KeyboardType type, ReturnKeyType returnKey);
    KeyboardType keyboardType() const { return m_type; }
    Page page() const { return m_page; }
    bool isShifted() const { return m_shift; }
    const std::vector<Key>& keys() const { return m_keys; }
    // The key whose title is `title` ("q", "Done", "space", "⌫" ...), or null.
    const Key* keyTitled(const std::string& title) const;
    // The title the return key carries for a return key type.
    static std::string returnKeyTitle(ReturnKeyType type);
    // Acts as a tap on the key.
    void press(const Key& key);

    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

private:
    void rebuild();
    void layOutLetters(double width, double rowHeight);
    void layOutPad(double width, double rowHeight);
    const Key* keyAt(const Point& point) const;

    KeyboardType m_type = KeyboardType::Default;
    ReturnKeyType m_returnKey = ReturnKeyType::Default;
    Page m_page = Page::Letters;
    bool m_shift = false;
    std::vector<Key> m_keys;
    int m_pressed = -1;
};

// The window the keyboard draws in, above the application's windows and below alerts (which do
// not move up for it, so their buttons stay in reach while an alert's field types): the active
// input's accessory view on top (a confirm bar), the keys under it, at the keyboard's frame. The
// keyboard shows it while it is up and hides it when it goes down. Main thread.
class KeyboardWindow : public Window {
public:
    static constexpr WindowLevel level = WindowLevelStatusBar - 1;

    KeyboardWindow();
    // Places the window at the keyboard's frame (accessory included) and shows what the active
    // input asks for.
    void update(
        const Rect& frame, KeyboardType type, ReturnKeyType returnKey, std::shared_ptr<View> accessory);
    const std::shared_ptr<KeyboardKeysView>& keysView() const { return m_keys; }
    std::shared_ptr<View> accessoryView() const { return m_accessory.lock(); }

private:
    std::shared_ptr<KeyboardKeysView> m_keys;
    std::weak_ptr<View> m_accessory;
};

} // namespace ui
