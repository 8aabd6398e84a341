/*
 * Puts hook points in front of the battery monitor and drives the battery behind it. start() and
 * currentState() each return one static hook whose function calls XQBattery, while setState()
 * changes the device's battery directly and a started monitor hears of it through its observer.
 */
#include "XQEngine/widget/XQBatterySource.h"

#include "XQEngine/widget/XQBattery.h"
#include "platform/device/SimulatedDevice.h"

base::HookPoint<void()>& XQBatterySource::start()
{
    static base::HookPoint<void()> hook("XQBatterySource.start", [] { XQBattery::instance()->start(); });
    return hook;
}

base::HookPoint<base::Value()>& XQBatterySource::currentState()
{
    static base::HookPoint<base::Value()> hook("XQBatterySource.currentState", [] {
        // Read straight from the device, so the state is available before the monitor is started.
        base::Value status = XQBattery::batteryStatus();
        return base::Value { { "isPlugged", status["isPlugged"] }, { "level", status["level"] } };
    });
    return hook;
}

void XQBatterySource::setState(State state, double level)
{
    device::BatteryState deviceState = device::BatteryState::Unknown;
    // With no default branch, compilers can warn when a new State is left out here.
    switch (state) {
    case State::Unknown:
        deviceState = device::BatteryState::Unknown;
        break;
    case State::Unplugged:
        deviceState = device::BatteryState::Unplugged;
        break;
    case State::Charging:
        deviceState = device::BatteryState::Charging;
        break;
    case State::Full:
        deviceState = device::BatteryState::Full;
        break;
    }
    device::SimulatedDevice::shared().battery().set(deviceState, level);
}

bool XQBatterySource::isStarted()
{
    return XQBattery::instance()->isStarted();
}
