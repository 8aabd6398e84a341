/*
 * Subscribes the module to the keyboard's will-show and will-hide notifications and passes them to
 * its own handlers. m_listening records the subscription, which dispose or the destructor ends.
 */
#include "modules/device/systemmodules/SoftKeyboardMgr.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"

XQ_REGISTER_CLASS(SoftKeyboardMgr, XQModule)
{
    cls.instanceMethod("toggleKeyboard:", &SoftKeyboardMgr::toggleKeyboard);
    cls.instanceMethod("addKeyboardListener:", &SoftKeyboardMgr::addKeyboardListener);
}

SoftKeyboardMgr::~SoftKeyboardMgr()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void SoftKeyboardMgr::dispose()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
    // Cleared along with the observers, so a later addKeyboardListener can subscribe again.
    m_listening = false;
}

void SoftKeyboardMgr::toggleKeyboard(const base::Value&)
{
}

void SoftKeyboardMgr::addKeyboardListener(const base::Value&)
{
    // Without this check a repeated call would register both observers a second time.
    if (m_listening)
        return;
    m_listening = true;
    auto& center = base::NotificationCenter::defaultCenter();
    // Held weakly so that the observers do not keep the module alive; a notification that finds it
    // gone is ignored.
    std::weak_ptr<XQModule> weak = weak_from_this();
    center.addObserver(this, ui::KeyboardWillShowNotification, [weak](const base::Notification&) {
        if (auto self = std::static_pointer_cast<SoftKeyboardMgr>(weak.lock()))
            self->keyboardWillShow();
    });
    center.addObserver(this, ui::KeyboardWillHideNotification, [weak](const base::Notification&) {
        if (auto self = std::static_pointer_cast<SoftKeyboardMgr>(weak.lock()))
            self->keyboardWillHide();
    });
}

void SoftKeyboardMgr::keyboardWillShow()
{
}

void SoftKeyboardMgr::keyboardWillHide()
{
}
