#include "XQEngine/bridge/KIVEventObserver.h"

#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(KIVEventObserver, XQObject)
{
}

bool KIVEventObserver::isTarget(const XQObject* object) const
{
    // Compared by identity; a record whose target is gone matches nothing.
    auto target = m_target.lock();
    return target && target.get() == object;
}
