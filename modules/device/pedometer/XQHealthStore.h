#pragma once

#include "platform/device/HealthStore.h"

// The process's one health store: the device's step samples, shared by every page.
class XQHealthStore {
public:
    static XQHealthStore& shareInstance();
    XQHealthStore(const XQHealthStore&) = delete;
    XQHealthStore& operator=(const XQHealthStore&) = delete;

    device::HealthStore& store() const;

private:
    XQHealthStore() = default;
};
