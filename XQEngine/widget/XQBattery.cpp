/*
 * Relays the simulated device's battery changes to the notification center. start() registers an
 * observer whose callback runs updateBatteryStatus(), and stop() or the destructor takes it off
 * again. The observer id is the only state, zero while stopped.
 */
#include "XQEngine/widget/XQBattery.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQBatterySource.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"

#include <cmath>

XQ_REGISTER_CLASS(XQBattery, XQObject)
{
}

namespace {

device::Battery& battery()
{
    return device::SimulatedDevice::shared().battery();
}

} // namespace

const std::shared_ptr<XQBattery>& XQBattery::instance()
{
    static const std::shared_ptr<XQBattery> shared = std::make_shared<XQBattery>();
    return shared;
}

XQBattery::~XQBattery()
{
    // The observer captures this, so it has to be removed before the object goes.
    stop();
}

void XQBattery::start()
{
    // A second registration would overwrite the first id, and that observer could no longer be
    // removed.
    if (m_observer != 0)
        return;
    battery().setMonitoringEnabled(true);
    m_observer = battery().addObserver([this] { updateBatteryStatus(); });
}

void XQBattery::stop()
{
    // Without this check, destroying a monitor that was never started would switch off monitoring
    // enabled by another caller.
    if (m_observer == 0)
        return;
    battery().removeObserver(m_observer);
    m_observer = 0;
    battery().setMonitoringEnabled(false);
}

int64_t XQBattery::percent(double level)
{
    return static_cast<int64_t>(std::trunc(static_cast<float>(level) * 100.0f));
}

base::Value XQBattery::batteryStatus()
{
    device::BatteryState state = battery().state();
    bool plugged = state == device::BatteryState::Charging || state == device::BatteryState::Full;
    int64_t level = percent(battery().level());
    return base::Value { { "isCharging", plugged }, { "isPlugged", plugged }, { "level", level } };
}

void XQBattery::updateBatteryStatus()
{
    base::Value status = batteryStatus();
    int64_t level = status["level"].get<int64_t>();
    auto& center = base::NotificationCenter::defaultCenter();
    center.post(XQBatterySource::stateChangedNotification, nullptr, status);
    // Uses the truncated level: 0.209 becomes 20 and still counts as low, 0.21 does not.
    if (level >= 1 && level <= 20)
        center.post(XQBatterySource::lowStateChangedNotification, nullptr, status);
}
