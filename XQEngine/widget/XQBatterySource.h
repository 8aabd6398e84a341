#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

// What the page events "batterylow" and "batterystatus" need of the battery monitor: the two
// notifications it posts, starting it, and the current state. The monitor is XQBattery on the
// simulated device's battery; setState() changes that battery (tests and the simulator drive it).
class XQBatterySource {
public:
    static constexpr const char* stateChangedNotification = "kEventsBatteryStateChangedNotification";
    static constexpr const char* lowStateChangedNotification = "kEventsBatteryLowStateChangedNotification";

    enum class State { Unknown, Unplugged, Charging, Full };

    // Starts the monitor (XQBattery::start); once, later calls change nothing.
    static base::HookPoint<void()>& start();
    // {"isPlugged": true while charging or full, "level": the level times 100, truncated}.
    static base::HookPoint<base::Value()>& currentState();

    // Sets the device's battery state and level (0 to 1). Once started, a change posts the state
    // notification with {"isCharging", "isPlugged", "level"} and, for a level from 1 to 20 %, also
    // the low-battery one with the same dictionary (XQBattery).
    static void setState(State state, double level);
    static bool isStarted();
};
