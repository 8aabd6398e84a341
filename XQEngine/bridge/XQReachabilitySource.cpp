/*
 * Holds one process-wide reachability flag and connection type behind a mutex, answers the type
 * through a replaceable hook, and announces a change of the flag on the default notification
 * centre.
 */
#include "XQEngine/bridge/XQReachabilitySource.h"

#include "platform/base/NotificationCenter.h"

#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    bool reachable = true;
    std::optional<std::string> type;
};

State& state()
{
    static State shared;
    return shared;
}

} // namespace

base::HookPoint<std::optional<std::string>()>& XQReachabilitySource::connectionTypeDescription()
{
    static base::HookPoint<std::optional<std::string>()> hook(
        "XQReachabilitySource.connectionTypeDescription", []() -> std::optional<std::string> {
            std::lock_guard lock(state().mutex);
            return state().type;
        });
    return hook;
}

void XQReachabilitySource::setReachable(bool reachable, std::optional<std::string> connectionType)
{
    bool changed;
    {
        std::lock_guard lock(state().mutex);
        changed = state().reachable != reachable;
        state().reachable = reachable;
        state().type = reachable ? std::move(connectionType) : std::nullopt;
    }
    // Posted after the lock is released, so an observer may call isReachable() without deadlocking
    // on the mutex. A change of type alone, say "wifi" to "4g", posts nothing.
    if (changed)
        base::NotificationCenter::defaultCenter().post(reachable ? onLineNotification : offLineNotification);
}

bool XQReachabilitySource::isReachable()
{
    std::lock_guard lock(state().mutex);
    return state().reachable;
}
