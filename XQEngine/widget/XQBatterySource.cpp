#include "XQEngine/widget/XQBatterySource.h"

#include "platform/base/NotificationCenter.h"

#include <cmath>
#include <mutex>

namespace {

struct Battery {
    std::mutex mutex;
    bool started = false;
    XQBatterySource::State state = XQBatterySource::State::Unknown;
    double level = -1;
};

Battery& battery()
{
    static Battery shared;
    return shared;
}

bool plugged(XQBatterySource::State state)
{
    return state == XQBatterySource::State::Charging || state == XQBatterySource::State::Full;
}

// An unknown level (below 0) is reported as the platform does: -100.
int64_t percent(double level)
{
    return static_cast<int64_t>(std::trunc(level * 100));
}

} // namespace

base::HookPoint<void()>& XQBatterySource::start()
{
    static base::HookPoint<void()> hook("XQBatterySource.start", [] {
        std::lock_guard lock(battery().mutex);
        battery().started = true;
    });
    return hook;
}

base::HookPoint<base::Value()>& XQBatterySource::currentState()
{
    static base::HookPoint<base::Value()> hook("XQBatterySource.currentState", [] {
        std::lock_guard lock(battery().mutex);
        return base::Value { { "isPlugged", plugged(battery().state) },
            { "level", percent(battery().level) } };
    });
    return hook;
}

void XQBatterySource::setState(State state, double level)
{
    bool post;
    {
        std::lock_guard lock(battery().mutex);
        post = battery().started && (battery().state != state || battery().level != level);
        battery().state = state;
        battery().level = level;
    }
    if (!post)
        return;
    int64_t value = percent(level);
    base::Value info { { "isCharging", state == State::Charging }, { "isPlugged", plugged(state) },
        { "level", value } };
    auto& center = base::NotificationCenter::defaultCenter();
    center.post(stateChangedNotification, nullptr, info);
    if (value > 0 && value <= 20)
        center.post(lowStateChangedNotification, nullptr, info);
}

bool XQBatterySource::isStarted()
{
    std::lock_guard lock(battery().mutex);
    return battery().started;
}
