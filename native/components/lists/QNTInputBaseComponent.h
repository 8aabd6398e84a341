#pragma once

#include "native/components/lists/QNTFormProtocol.h"
#include "native/components/lists/QNTTextView.h"
#include "native/core/QNTComponent.h"
#include "native/core/QNTPageKeyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Notification;
}
class QNTMethodContext;
class QNTTextField;

// The common base of "input" and "textarea": page attributes become text-input settings
// (placeholder and its style, keyboard and return key, secure entry, length limit, disabled and
// read-only, focus); it is the delegate of its editing view (a QNTTextField or a QNTTextView),
// keeps the "value" attribute current with every edit of the user, enforces the maximum length
// and reports "focus", "blur", "input", "confirm", "linechange" and "keyboardheightchange" to
// the page script. It is a form field, and the page's current input once its keyboard shows, so
// that a tap on the page can keep the keyboard up ("hold-keyboard"). Main thread.
class QNTInputBaseComponent : public QNTComponent,
                              public QNTFormProtocol,
                              public QNTPageInput,
                              public QNTTextViewAutoHeight,
                              public ui::TextFieldDelegate,
                              public ui::TextViewDelegate {
public:
    ~QNTInputBaseComponent() override;

    // The editing view: none here, the subclass's text view.
    virtual std::shared_ptr<ui::View> inputView() { return nullptr; }

    bool isTextField() const { return m_isTextField; }
    int64_t maxlength() const { return m_maxlength; }
    int32_t lineCount() const { return m_lineCount; }
    bool confirmHold() const { return m_confirmHold; }
    const std::optional<std::string>& placeholderStyle() const { return m_placeholderStyle; }
    const std::optional<std::string>& placeholderClass() const { return m_placeholderClass; }

    // QNTComponent hooks.
    void loadContentView() override;
    void setAttribute(const base::Value& changed) override;
    // After the first attributes: a focus asked for before the view loaded is taken now, with the
    // value and the keyboard's listeners in place.
    void _setInitializedAttribute() override;
    // "value" answers the creation-time value while the snapshot holds one.
    std::optional<base::Value> getAttribute(const std::string& name) const override;
    // "color" (text and caret) and "caretColor".
    void setStyle(const QNTStyleDictionary& style) override;
    // Where the page gives no height: one line of the editing view's font (the textarea: its
    // "rows" lines); where it gives no width: the text's or the placeholder's own.
    using QNTComponent::sizeThatFits;
    ui::Size sizeThatFits(const ui::Size& size) const override;

    // Script methods "focus" and "blur". Before the view loads they wait for it, the later one
    // winning (a blur undoes a waiting focus).
    void jsmethod_focus(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_blur(const std::shared_ptr<QNTMethodContext>& context);

    // QNTPageInput.
    bool isFirstResponder() const override;
    bool holdKeyboard() const override;

    // QNTFormProtocol: "name"; the text; clears the text without an event.
    std::optional<std::string> formName() const override;
    std::optional<base::Value> formValue() const override;
    void resetValue() override;

    // The textarea's height follows its text under "auto-height".
    void handleAutoHeight() override;
    void applyPlaceholderStyle();

    // Editing view delegate.
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFiledEditingChanged();
    void textViewDidBeginEditing(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;
    bool textViewShouldChangeTextInRange(
        ui::TextView& view, const ui::TextRange& range, const std::string& replacementText) override;
    void textViewDidChange(ui::TextView& view) override;

    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillChangeFrame(const base::Notification& notification);

protected:
    // The editing view as either kind (null for the other).
    std::shared_ptr<QNTTextField> textFieldView();
    std::shared_ptr<QNTTextView> textAreaView();
    std::shared_ptr<const QNTTextField> textFieldView() const;
    std::shared_ptr<const QNTTextView> textAreaView() const;
    // The editing view's text (empty without one).
    std::string editingText() const;
    void setEditingText(const std::string& text);
    // Hands the style to the editing view's own style.
    void applyEditingViewStyle(const QNTStyleDictionary& style);

private:
    bool listens(const std::string& name) const;
    // The payload goes as the event's detail.
    std::optional<base::Value> fireDetail(const std::string& name, base::Value detail);
    void didBeginEditing();
    void didEndEditing();
    // Applies the length limit to the editing view; answers whether the text is still over it
    // while an input method composes.
    bool applyMaxLength();
    void setTintColor(const ui::Color& color);
    std::optional<ui::Color> currentTextColor() const;

    bool m_isTextField { false };
    int64_t m_maxlength { 0 };
    int32_t m_lineCount { 0 };
    bool m_confirmHold { false };
    std::optional<std::string> m_placeholderStyle;
    std::optional<std::string> m_placeholderClass;
    bool m_observingKeyboard { false };
    bool m_focusOnLoad { false };
};
