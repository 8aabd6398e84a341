#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>

// The battery monitor: once started it switches the device's battery monitoring on and, on every
// change of state or level, posts "kEventsBatteryStateChangedNotification" and, for a level from 1
// to 20 %, also "kEventsBatteryLowStateChangedNotification", both with {"isCharging",
// "isPlugged" (each true while charging or full), "level" (percent, truncated)}. It starts on its
// own registration, not on the monitoring switch, so a monitoring switched on earlier by another
// caller still gets its notifications. One shared instance; main thread.
class XQBattery : public XQObject {
public:
    static const std::shared_ptr<XQBattery>& instance();

    ~XQBattery() override;

    void start();
    void stop();
    bool isStarted() const { return m_observer != 0; }
    // Builds the dictionary from the device's state and posts the notifications.
    void updateBatteryStatus();

    // The dictionary of the notifications for the current state.
    static base::Value batteryStatus();
    // A level from 0 to 1 as a whole percentage. The platform reports the level in single
    // precision, so it is scaled there: 0.57 is 57, not the 56 that double precision truncates to.
    static int64_t percent(double level);

private:
    uint64_t m_observer = 0;
};
