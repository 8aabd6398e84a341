#pragma once

#include "XQEngine/bridge/XQModule.h"

// A keyboard module whose operations change nothing visible: it can follow the keyboard's
// will-show and will-hide notifications (their handlers do nothing) until the page releases it.
// Older call form; nothing is answered.
class SoftKeyboardMgr : public XQModule {
public:
    ~SoftKeyboardMgr() override;
    void dispose() override;

    void toggleKeyboard(const base::Value& param);
    void addKeyboardListener(const base::Value& param);

    void keyboardWillShow();
    void keyboardWillHide();
    bool isListening() const { return m_listening; }

private:
    bool m_listening = false;
};
