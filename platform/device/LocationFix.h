#pragma once

namespace device {

// One position of the simulated receiver: WGS-84 degrees, metres, seconds since 1970.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 5;
    double timestamp = 0; // 0: the device's current time when delivered

    bool operator==(const LocationFix&) const = default;
};

} // namespace device
