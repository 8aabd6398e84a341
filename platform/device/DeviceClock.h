#pragma once

namespace device {

// The device's wall clock: seconds since 1970 that advance with the main run loop's clock, so
// that notification dates and fix time stamps follow the manual clock in tests.
class DeviceClock {
public:
    static double now();
};

} // namespace device
