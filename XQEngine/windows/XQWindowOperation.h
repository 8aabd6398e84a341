#pragma once

#include "XQEngine/runtime/XQValue.h"

#include <functional>
#include <memory>
#include <string>

class XQObject;

// One window operation made while the window-operation manager was locked, kept to run later
// exactly as if it were made then. The target is held weakly: an operation whose target is gone
// by its turn is dropped. Two forms: a selector sent by name with its argument (the bridge module,
// its own method and its call context), or a closure that runs only while its target lives.
class XQWindowOperation {
public:
    XQWindowOperation(const std::shared_ptr<XQObject>& target, std::string selector, XQValue object);
    XQWindowOperation(const std::shared_ptr<void>& target, std::function<void()> call);

    // The target while it lives.
    std::shared_ptr<void> target() const { return m_target.lock(); }
    // The selector sent (empty for the closure form) and its argument.
    const std::string& selector() const { return m_selector; }
    const XQValue& object() const { return m_object; }

    // Sends the call; false, and nothing sent, when the target is gone.
    bool run();

private:
    std::weak_ptr<void> m_target;
    std::weak_ptr<XQObject> m_objectTarget;
    std::string m_selector;
    XQValue m_object;
    std::function<void()> m_call;
};
