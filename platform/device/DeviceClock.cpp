#include "platform/device/DeviceClock.h"

#include "platform/base/RunLoop.h"

#include <chrono>

namespace device {

double DeviceClock::now()
{
    // Taken once: the offset between the system's calendar time and the run loop's clock.
    static const double offset = [] {
        double wall
            = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return wall - base::RunLoop::main().now();
    }();
    return offset + base::RunLoop::main().now();
}

} // namespace device
