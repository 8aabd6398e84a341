/*
 * Gives out one wrapper, never deleted, whose store() asks the simulated device for its health
 * store on each call.
 */
#include "modules/device/pedometer/XQHealthStore.h"

#include "platform/device/SimulatedDevice.h"

XQHealthStore& XQHealthStore::shareInstance()
{
    // Function-local statics are made once, thread-safely.
    static XQHealthStore* store = new XQHealthStore;
    return *store;
}

device::HealthStore& XQHealthStore::store() const
{
    return device::SimulatedDevice::shared().health();
}
