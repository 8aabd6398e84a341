#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace device {

enum class BatteryState { Unknown, Unplugged, Charging, Full };

std::optional<BatteryState> batteryStateNamed(std::string_view name);

// The simulated battery: a level from 0 to 1 and a state. Like the platform's, it reports both
// only while monitoring is on (Unknown and -1 otherwise); observers hear every change of either
// while monitoring is on. Main thread.
class Battery {
public:
    using ObserverId = uint64_t;
    using Observer = std::function<void()>;

    bool isMonitoringEnabled() const { return m_monitoring; }
    void setMonitoringEnabled(bool enabled) { m_monitoring = enabled; }

    // As the platform reports them: Unknown and -1 while monitoring is off.
    BatteryState state() const { return m_monitoring ? m_state : BatteryState::Unknown; }
    double level() const { return m_monitoring ? m_level : -1; }

    // Control: the battery changes; observers hear it when monitoring is on.
    void set(BatteryState state, double level);

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // {"level": 0..1, "state": "unplugged" | "charging" | "full"}.
    void load(const base::Value& json);
    void reset();

private:
    bool m_monitoring = false;
    BatteryState m_state = BatteryState::Unplugged;
    double m_level = 1;
    std::map<ObserverId, Observer> m_observers;
    ObserverId m_next = 1;
};

} // namespace device
