#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextEditing.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class SelectionMenuView;
class TextView;

// Posted on base::NotificationCenter::defaultCenter() with the text view as the object.
inline constexpr const char* TextViewTextDidBeginEditingNotification
    = "TextViewTextDidBeginEditingNotification";
inline constexpr const char* TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";
inline constexpr const char* TextViewTextDidEndEditingNotification = "TextViewTextDidEndEditingNotification";

// Asked and told by a text view about editing (and, being a scroll view's delegate, about
// scrolling). All optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    // Before every edit of the user (typing, the return key's "\n", backspace, cut, paste): false
    // refuses it. A delegate that wants only some of it sets the text itself and answers false.
    virtual bool textViewShouldChangeTextInRange(
        TextView&, const TextRange& /*range*/, const std::string& /*replacementText*/)
    {
        return true;
    }
    // After each edit of the user (not after setText).
    virtual void textViewDidChange(TextView&) { }
    virtual void textViewDidChangeSelection(TextView&) { }
};

// Several lines of editable text that wrap at the view's width and scroll vertically. The text
// sits inside textContainerInset and, within that, lineFragmentPadding at each side. While it is
// the first responder the keyboard types into it at the caret; the return key inserts a line
// break; after each edit the view scrolls to keep the caret in sight. contentSize follows the
// text (its height: the text's, or the placeholder's while that shows, plus the vertical insets),
// and sizeThatFits gives the height the view needs at a width, so that an owner can grow the
// view with its text. A tap focuses the view and puts the caret there; a tap on the caret or a
// long press shows the edit menu (cut, copy, paste, select all) on the device's clipboard.
class TextView : public ScrollView, public KeyInput {
public:
    explicit TextView(const Rect& frame = {});
    ~TextView() override;
    static std::shared_ptr<TextView> create(const Rect& frame = {})
    {
        return std::make_shared<TextView>(frame);
    }

    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return m_textDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    std::string text() const { return m_editing.text(); }
    // Puts the caret at the end; sends no event.
    void setText(const std::string& text);
    // Null stands for the system font of 17 points.
    const std::shared_ptr<Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<Font> font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_editing.alignment(); }
    void setTextAlignment(TextAlignment alignment);
    // Extra space between lines.
    double lineSpacing() const { return m_lineSpacing; }
    // Letter spacing, indent, decoration, shadow and direction of the typed text.
    const TextEditingStyle& textStyle() const { return m_editing.style(); }
    void setTextStyle(const TextEditingStyle& style);
    void setLineSpacing(double spacing);

    // Drawn from the top of the text area in the placeholder colour while the text is empty.
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    static Color defaultPlaceholderColor() { return { 0, 0, 0.0980392, 0.22 }; }
    const Color& placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(Color color);
    bool isShowingPlaceholder() const { return m_editing.isEmpty() && !m_placeholder.empty(); }
    // Null: the text's font.
    const std::shared_ptr<Font>& placeholderFont() const { return m_placeholderFont; }
    void setPlaceholderFont(std::shared_ptr<Font> font);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    KeyboardType keyboardType() const override { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const override { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    TextContentType textContentType() const { return m_textContentType; }
    void setTextContentType(TextContentType type) { m_textContentType = type; }
    // The bar the keyboard carries above its keys while this view is edited (a confirm bar).
    const std::shared_ptr<View>& inputAccessoryView() const { return m_inputAccessoryView; }
    void setInputAccessoryView(std::shared_ptr<View> view) { m_inputAccessoryView = std::move(view); }
    std::shared_ptr<View> keyboardAccessoryView() const override { return m_inputAccessoryView; }

    // Default: 8 points above and below, none at the sides.
    EdgeInsets textContainerInset() const { return m_textContainerInset; }
    void setTextContainerInset(const EdgeInsets& insets);
    static constexpr double defaultLineFragmentPadding = 5;
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding);

    TextRange selectedRange() const { return m_editing.selectedRange(); }
    void setSelectedRange(const TextRange& range);
    bool isEditing() const { return m_isEditing; }
    // The caret in the view's content coordinates.
    Rect caretRect() const;
    // Where the caret of an offset draws; a subclass may place it otherwise.
    virtual Rect caretRectForOffset(size_t offset) const;
    void scrollRangeToVisible(const TextRange& range);
    // Lines the text takes at the current width.
    int numberOfLines() const;
    // The text's frame in content coordinates (inside the insets and the padding).
    Rect textFrame() const;

    // Text that an input method is still composing (marked), in UTF-16 offsets; none without.
    const std::optional<TextRange>& markedTextRange() const { return m_markedRange; }
    // The input method's composing text in place of the marked text (else the selection): an
    // edit of the user, asked and reported as typing is; the caret goes after it. An empty text
    // ends the composing. Typing, deleting and setText end it too.
    void setMarkedText(const std::string& text) override;
    // The composing text becomes ordinary text, reported as an edit.
    void unmarkText() override;

    // KeyInput.
    bool hasText() const override { return !m_editing.isEmpty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void moveCaret(CaretDirection direction, bool extend) override;
    bool performEditAction(EditAction action) override;
    bool canPerformEditAction(EditAction action) const;
    void showEditMenu();
    void hideEditMenu();
    std::shared_ptr<SelectionMenuView> editMenu() const { return m_menu; }

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Width: the given one; height: what the text (or the placeholder) needs at that width.
    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;

    // In content coordinates: placeholder or text, selection highlight and caret.
    void draw(cairo_t* cr, const Rect& rect) override;

protected:
    // Sizes the content after every change of the text, its font or insets and every layout; a
    // subclass that shows more than the text (a placeholder of its own) sizes it instead.
    virtual void updateContentSize();

private:
    double textWidthFor(double viewWidth) const;
    Size textAreaSizeFor(double viewWidth) const;
    bool replaceFromUser(const TextRange& range, const std::string& replacement);
    void editingDidChange();
    void selectionDidChange();
    void handleTap(const Point& pointInView, bool longPress);

    std::weak_ptr<TextViewDelegate> m_textDelegate;
    TextEditing m_editing;
    std::shared_ptr<Font> m_placeholderFont;
    std::shared_ptr<SelectionMenuView> m_menu;
    std::shared_ptr<Font> m_font;
    Color m_textColor;
    std::string m_placeholder;
    Color m_placeholderColor = defaultPlaceholderColor();
    double m_lineSpacing = 0;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    TextContentType m_textContentType = TextContentType::None;
    std::shared_ptr<View> m_inputAccessoryView;
    EdgeInsets m_textContainerInset { 8, 0, 8, 0 };
    double m_lineFragmentPadding = defaultLineFragmentPadding;
    bool m_editable = true;
    bool m_isEditing = false;
    std::optional<TextRange> m_markedRange;
    bool m_composing = false;
};

} // namespace ui
