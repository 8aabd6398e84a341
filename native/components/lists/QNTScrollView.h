#pragma once

#include "native/core/QNTPageKeyboard.h"
#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"

#include <memory>

// A scroll view that moves a focused input out from under the keyboard: a keyboard show raises
// the bottom inset by the part of the visible area the keyboard covers and scrolls the focused
// view to an ideal offset; the hide restores the inset from before the first show. Its content
// is never smaller than its frame. Every native page's root scroll view is one; the page
// container hands the keyboard show to that root, which passes it to the innermost QNTScrollView
// holding the focused view. Main thread.
class QNTScrollView : public ui::ScrollView, public QNTKeyboardAvoiding {
public:
    // Made through create: a non-bouncing one leaves a pan that starts at its content's edge,
    // pulling outwards, to an enclosing scroll view or gesture (the engine's edge pass-through).
    static std::shared_ptr<QNTScrollView> create(const ui::Rect& frame = {});
    explicit QNTScrollView(const ui::Rect& frame = {});
    ~QNTScrollView() override;

    // The request is kept; the content is at least the frame's size.
    void setContentSize(const ui::Size& size) override;
    void setFrame(const ui::Rect& frame);
    const ui::Size& originalContentSize() const { return m_originalContentSize; }

    // The keyboard-will-show user info (KeyboardFrameEndUserInfoKey ...), handed over by the page
    // container for a native page's root; passed on to the innermost QNTScrollView holding the
    // focused view.
    void keyboardWillShow(const base::Value& userInfo) override;
    void handleKeyboardShow(const ui::Rect& keyboardFrame, const std::shared_ptr<ui::View>& firstResponder,
        const base::Value& userInfo);
    // Also observed on the notification: only the view that handled a show restores its inset.
    void keyboardWillHide() override;
    bool keyboardVisible() const { return m_keyboardVisible; }
    // The keyboard's frame in this view's coordinates (at the bottom of the screen when the
    // conversion puts it at y 0).
    ui::Rect keyboardRect() const;
    ui::EdgeInsets contentInsetForKeyboard() const;
    double idealOffsetForView(const ui::View& view, double space) const;

    static std::shared_ptr<ui::View> findFirstResponderBeneathView(const ui::View& view);
    static std::shared_ptr<QNTScrollView> findFirstScrollViewForFirstResponder(const ui::View& view);

    void layoutSubviews() override;

private:
    void applyContentSizeFloor();

    ui::EdgeInsets m_priorInset;
    bool m_priorInsetSaved { false };
    bool m_keyboardVisible { false };
    ui::Rect m_keyboardRect;
    ui::Size m_originalContentSize;
};
