/*
 * Keeps a deferred call in one of two forms and replays it on demand; run() tells them apart by
 * whether m_call is set.
 */
#include "XQEngine/windows/XQWindowOperation.h"

#include "XQEngine/runtime/XQObject.h"

#include <utility>

XQWindowOperation::XQWindowOperation(
    const std::shared_ptr<XQObject>& target, std::string selector, XQValue object)
    : m_target(target)
    , m_objectTarget(target)
    , m_selector(std::move(selector))
    , m_object(std::move(object))
{
}

// m_objectTarget stays unset here, so with an empty closure run() returns false even while the
// target lives.
XQWindowOperation::XQWindowOperation(const std::shared_ptr<void>& target, std::function<void()> call)
    : m_target(target)
    , m_call(std::move(call))
{
}

bool XQWindowOperation::run()
{
    if (m_call) {
        // Held for the call, so that the target cannot go away while its operation runs.
        auto target = m_target.lock();
        if (!target)
            return false;
        m_call();
        return true;
    }
    auto target = m_objectTarget.lock();
    if (!target)
        return false;
    // The local strong reference keeps the target alive until the method returns.
    target->xq_invokeNoReturnMethod(m_selector, m_object);
    return true;
}
