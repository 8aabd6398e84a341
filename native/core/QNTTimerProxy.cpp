/*
 * Within forward one strong reference serves both the check and the invocation, so the target
 * cannot go away between them, even if the message drops its other owners.
 */
#include "native/core/QNTTimerProxy.h"

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Timer.h"

bool QNTTimerProxy::respondsToSelector(std::string_view selector) const
{
    auto strong = m_target.lock();
    return strong && strong->xq_respondsSelector(selector);
}

bool QNTTimerProxy::forward(std::string_view selector)
{
    auto strong = m_target.lock();
    if (!strong || !strong->xq_respondsSelector(selector))
        return false;
    strong->xq_invokeNoReturnMethod(selector);
    return true;
}
