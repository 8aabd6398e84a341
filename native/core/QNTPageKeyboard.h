#pragma once

#include "platform/base/Value.h"

// What a native page asks of the input that last took the keyboard (its current input), when
// the page is tapped while the keyboard is up. The text inputs implement it and make themselves
// the page's current input when their keyboard shows. Main thread.
class QNTPageInput {
public:
    virtual ~QNTPageInput() = default;
    // Whether the input's editing view is the first responder (the input is being edited).
    virtual bool isFirstResponder() const = 0;
    // Whether a tap on the page leaves the keyboard up ("hold-keyboard"; false when absent).
    virtual bool holdKeyboard() const = 0;
};

// A scroll view that answers the keyboard notices a page container hands its native page: the
// keyboard-avoiding scroll view of the scroll components, which every page's root scroll view
// is. Main thread.
class QNTKeyboardAvoiding {
public:
    virtual ~QNTKeyboardAvoiding() = default;
    // The keyboard-will-show user info (ui::KeyboardFrameEndUserInfoKey ...).
    virtual void keyboardWillShow(const base::Value& userInfo) = 0;
    virtual void keyboardWillHide() = 0;
};
