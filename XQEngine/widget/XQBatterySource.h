#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

// What the page events "batterylow" and "batterystatus" need of the battery monitor until the
// device services offer one: the two notifications it posts, starting it, and the current state.
// Until a monitor installs itself through the hook points, the state is the one setState() last
// recorded (tests and the simulator drive it), and a started source posts its changes the way the
// monitor does.
class XQBatterySource {
public:
    static constexpr const char* stateChangedNotification = "kEventsBatteryStateChangedNotification";
    static constexpr const char* lowStateChangedNotification = "kEventsBatteryLowStateChangedNotification";

    enum class State { Unknown, Unplugged, Charging, Full };

    // Starts the monitor; once, later calls change nothing.
    static base::HookPoint<void()>& start();
    // {"isPlugged": true while charging or full, "level": the level times 100, truncated}.
    static base::HookPoint<base::Value()>& currentState();

    // Records the device's state and level (0 to 1, below 0 when unknown). Once started, a change
    // posts the state notification with {"isCharging", "isPlugged", "level"} and, for a level
    // above 0 and at most 20, also the low-battery one with the same dictionary.
    static void setState(State state, double level);
    static bool isStarted();
};
