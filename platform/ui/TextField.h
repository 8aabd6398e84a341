#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextEditing.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class SelectionMenuView;
class TextField;

// Posted on base::NotificationCenter::defaultCenter() with the field as the object.
inline constexpr const char* TextFieldTextDidBeginEditingNotification
    = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification
    = "TextFieldTextDidEndEditingNotification";

// Asked and told by a text field about editing. All optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // Before every edit of the user (typing, backspace, cut, paste): false refuses it. A delegate
    // that wants only some of it sets the text itself and answers false.
    virtual bool textFieldShouldChangeCharactersInRange(
        TextField&, const TextRange& /*range*/, const std::string& /*replacement*/)
    {
        return true;
    }
    // The return key; the field does not resign by itself.
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// A single line of editable text. While it is the first responder (a tap on it, or
// becomeFirstResponder) the keyboard is up and types into it at the caret; the caret is drawn at
// the insertion point, the selection as a highlight in the tint colour, and text longer than the
// field scrolls sideways to keep the caret in view. Its targets hear EditingDidBegin,
// EditingChanged (after each edit of the user, not after setText), EditingDidEnd, and
// EditingDidEndOnExit with PrimaryActionTriggered for the return key (a field with an
// EditingDidEndOnExit target then resigns). Secure entry draws a bullet per character and
// refuses copy and cut. A tap on the caret of a focused field, or a long press, shows the edit
// menu (cut, copy, paste, select all) on the device's clipboard.
class TextField : public Control, public KeyInput {
public:
    explicit TextField(const Rect& frame = {});
    ~TextField() override;
    static std::shared_ptr<TextField> create(const Rect& frame = {})
    {
        return std::make_shared<TextField>(frame);
    }

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    // The text (UTF-8). Setting it puts the caret at its end and sends no event.
    std::string text() const { return m_editing.text(); }
    void setText(const std::string& text);
    // Null stands for the system font of 17 points.
    const std::shared_ptr<Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<Font> font);
    // The label colour by default.
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    // Letter spacing, indent, decoration, shadow and direction of the typed text.
    const TextEditingStyle& textStyle() const { return m_editing.style(); }
    void setTextStyle(const TextEditingStyle& style);
    TextAlignment textAlignment() const { return m_editing.alignment(); }
    void setTextAlignment(TextAlignment alignment);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    static Color defaultPlaceholderColor() { return { 0, 0, 0.0980392, 0.22 }; }
    const Color& placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(Color color);
    // The placeholder shows exactly while the text is empty (and the placeholder is not).
    bool isShowingPlaceholder() const { return m_editing.isEmpty() && !m_placeholder.empty(); }

    bool isSecureTextEntry() const override { return m_editing.isSecure(); }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const override { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const override { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    TextContentType textContentType() const { return m_textContentType; }
    void setTextContentType(TextContentType type) { m_textContentType = type; }

    // Selection in UTF-16 offsets; an empty range is the caret.
    TextRange selectedRange() const { return m_editing.selectedRange(); }
    void setSelectedRange(const TextRange& range);
    bool isEditing() const { return m_isEditing; }
    // Where the text scrolls to (0: its start shows at the left edge).
    double horizontalScrollOffset() const { return m_scrollX; }
    // The caret in the field's coordinates (drawn while editing with an empty selection).
    Rect caretRect() const;
    // The area the text draws in.
    Rect textRect() const;

    // Text that an input method is still composing (marked), in UTF-16 offsets; none without.
    const std::optional<TextRange>& markedTextRange() const { return m_markedRange; }
    // The input method's composing text in place of the marked text (else the selection): an
    // edit of the user, asked and reported as typing is; the caret goes after it. An empty text
    // ends the composing. Typing, deleting and setText end it too.
    void setMarkedText(const std::string& text) override;
    // The composing text becomes ordinary text, reported as an edit.
    void unmarkText() override;

    // KeyInput: the keyboard's keys. "\n" is the return key.
    bool hasText() const override { return !m_editing.isEmpty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void moveCaret(CaretDirection direction, bool extend) override;
    bool performEditAction(EditAction action) override;
    bool canPerformEditAction(EditAction action) const;

    // The edit menu over the caret or selection, in the field's window.
    void showEditMenu();
    void hideEditMenu();
    std::shared_ptr<SelectionMenuView> editMenu() const { return m_menu; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setEnabled(bool enabled) override;

    bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    Size sizeThatFits(const Size& size) const override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(cairo_t* cr, const Rect& rect) override;

private:
    // An edit of the user: asks the delegate, edits, reports.
    bool replaceFromUser(const TextRange& range, const std::string& replacement);
    void editingDidChange();
    void scrollToCaret();
    double alignmentOffset() const;
    double textTop() const;
    void handleReturn();
    void selectionDidChange();

    std::weak_ptr<TextFieldDelegate> m_delegate;
    TextEditing m_editing;
    std::shared_ptr<Font> m_font;
    Color m_textColor;
    std::string m_placeholder;
    Color m_placeholderColor = defaultPlaceholderColor();
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    TextContentType m_textContentType = TextContentType::None;
    std::shared_ptr<SelectionMenuView> m_menu;
    double m_scrollX = 0;
    double m_touchStartedAt = 0;
    size_t m_caretBeforeTouch = 0;
    bool m_isEditing = false;
    std::optional<TextRange> m_markedRange;
    bool m_composing = false;
    bool m_wasEditingAtTouch = false;
};

} // namespace ui
