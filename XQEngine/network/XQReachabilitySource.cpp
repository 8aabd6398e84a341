#include "XQEngine/network/XQReachabilitySource.h"

#include "platform/base/NotificationCenter.h"
#include "platform/net/NetworkMonitor.h"

#include <mutex>

namespace {

struct State {
    std::mutex mutex;
    bool reachable = true;
    std::optional<std::string> type;
    bool monitoring = false;
};

State& state()
{
    static State shared;
    return shared;
}

void follow(const net::NetworkMonitor::State& monitored)
{
    XQReachabilitySource::setReachable(monitored.reachable,
        monitored.reachable ? std::optional<std::string>(net::connectionTypeName(monitored.type))
                            : std::nullopt);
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
    if (changed)
        base::NotificationCenter::defaultCenter().post(reachable ? onLineNotification : offLineNotification);
}

bool XQReachabilitySource::isReachable()
{
    std::lock_guard lock(state().mutex);
    return state().reachable;
}

void XQReachabilitySource::startNetworkMonitor()
{
    {
        std::lock_guard lock(state().mutex);
        if (state().monitoring)
            return;
        state().monitoring = true;
    }
    auto& monitor = net::NetworkMonitor::shared();
    monitor.addObserver(follow);
    monitor.start();
    // The monitor reports its first state only when it differs from "unreachable".
    if (monitor.isStarted())
        follow(monitor.currentState());
}

bool XQReachabilitySource::isMonitoring()
{
    std::lock_guard lock(state().mutex);
    return state().monitoring;
}
