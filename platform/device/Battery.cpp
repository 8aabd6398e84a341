/*
 * Holds the simulated battery's real state and level whether or not monitoring is on; monitoring
 * only decides what the getters show and whether a change is announced.
 */
#include "platform/device/Battery.h"

#include <algorithm>
#include <vector>

namespace device {

std::optional<BatteryState> batteryStateNamed(std::string_view name)
{
    if (name == "unplugged")
        return BatteryState::Unplugged;
    if (name == "charging")
        return BatteryState::Charging;
    if (name == "full")
        return BatteryState::Full;
    if (name == "unknown")
        return BatteryState::Unknown;
    return std::nullopt;
}

void Battery::set(BatteryState state, double level)
{
    // Clamping before comparing means that setting 1.5 on a full battery is no change of level.
    level = std::clamp(level, 0.0, 1.0);
    bool changed = state != m_state || level != m_level;
    m_state = state;
    m_level = level;
    if (!changed || !m_monitoring)
        return;
    // Calling copies lets an observer add or remove observers without disturbing the loop; one
    // removed during the round is still called.
    std::vector<Observer> observers;
    for (const auto& [id, observer] : m_observers)
        observers.push_back(observer);
    for (const auto& observer : observers)
        observer();
}

Battery::ObserverId Battery::addObserver(Observer observer)
{
    ObserverId id = m_next++;
    m_observers[id] = std::move(observer);
    return id;
}

void Battery::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

// Entries that are missing or of the wrong type keep the present value, and observers are not
// told.
void Battery::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    if (auto level = json.find("level"); level != json.end() && level->is_number())
        m_level = std::clamp(level->get<double>(), 0.0, 1.0);
    if (auto state = json.find("state"); state != json.end() && state->is_string()) {
        if (auto named = batteryStateNamed(state->get<std::string>()))
            m_state = *named;
    }
}

// The id counter runs on, so an id from before the reset never matches a later observer.
void Battery::reset()
{
    m_monitoring = false;
    m_state = BatteryState::Unplugged;
    m_level = 1;
    m_observers.clear();
}

} // namespace device
