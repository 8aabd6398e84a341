/*
 * Hands every caller the same never-deleted store object, whose calendar belongs to the simulated
 * device, so no events are kept here.
 */
#include "modules/device/calendar/XQEventStore.h"

#include "platform/device/SimulatedDevice.h"

XQEventStore& XQEventStore::shareInstance()
{
    // Function-local statics are made once, thread-safely.
    static XQEventStore* store = new XQEventStore;
    return *store;
}

device::CalendarStore& XQEventStore::calendar() const
{
    return device::SimulatedDevice::shared().calendar();
}
