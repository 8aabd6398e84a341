#pragma once

#include "platform/device/CalendarStore.h"

#include <optional>
#include <string>
#include <vector>

// The process's one event store, shared by every page: the device's calendar, reached from the
// main thread and from the listing's background work alike (the device's store locks).
class XQEventStore {
public:
    static XQEventStore& shareInstance();
    XQEventStore(const XQEventStore&) = delete;
    XQEventStore& operator=(const XQEventStore&) = delete;

    device::CalendarStore& calendar() const;
    const char* defaultCalendarForNewEvents() const
    {
        return device::CalendarStore::defaultCalendarIdentifier;
    }

private:
    XQEventStore() = default;
};
