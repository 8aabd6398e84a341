#pragma once

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

// The text field of an alert, as a model: its text, placeholder and secure entry, and the
// keyboard that comes up while it is the first responder. The alert's code sets the text; the
// keyboard's keys add to its end and take from it (no caret or selection).
class AlertTextField : public View, public KeyInput {
public:
    explicit AlertTextField(const Rect& frame = {});
    ~AlertTextField() override;
    static std::shared_ptr<AlertTextField> create(const Rect& frame = {})
    {
        return std::make_shared<AlertTextField>(frame);
    }

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    // Secure entry shows a bullet for every character.
    bool isSecureTextEntry() const override { return m_secure; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const override { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // What the field shows: the text (bullets when secure), or the placeholder when empty.
    std::string displayedText() const;

    // KeyInput: the return key types nothing here.
    bool hasText() const override { return !m_text.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return m_enabled; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A tap focuses the field.
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesBegan(const TouchSet&, const Event*) override { }

    void draw(cairo_t* cr, const Rect& rect) override;

private:
    std::string m_text;
    std::string m_placeholder;
    bool m_secure = false;
    KeyboardType m_keyboardType = KeyboardType::Default;
    bool m_enabled = true;
    TextLayout m_layout;
};

} // namespace ui
