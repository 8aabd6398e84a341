/*
 * Hands out one shared central, made on first request, with a mutex guarding the slot.
 */
#include "modules/device/bluetooth/BLESingle.h"

#include <mutex>

namespace {

std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<BLESingle>& instanceSlot()
{
    // Never destroyed: modules of pages still open at exit may refer to it.
    static auto* slot = new std::shared_ptr<BLESingle>();
    return *slot;
}

} // namespace

std::shared_ptr<BLESingle> BLESingle::sharedInstance()
{
    std::lock_guard guard(instanceLock());
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_shared<BLESingle>();
    return slot;
}

void BLESingle::resetForTesting()
{
    std::shared_ptr<BLESingle> old;
    {
        // Only the move happens under the lock; shutDown runs after it, so code it reaches may
        // call sharedInstance without deadlocking.
        std::lock_guard guard(instanceLock());
        old = std::move(instanceSlot());
    }
    if (old)
        old->shutDown();
}
