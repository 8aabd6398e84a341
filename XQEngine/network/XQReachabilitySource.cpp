/*
 * Feeds chosen network states into the platform's monitor and passes questions about the
 * connection on to XQNetworkManager. It keeps no network state of its own: setReachable() writes
 * to the shared platform monitor, while the queries read the manager, which learns of a change
 * through its reachabilities.
 */
#include "XQEngine/network/XQReachabilitySource.h"

#include "platform/net/NetworkMonitor.h"
#include "platform/net/Reachability.h"

namespace {

net::NetworkMonitor::State stateFor(bool reachable, const std::optional<std::string>& connectionType)
{
    net::NetworkMonitor::State state;
    state.reachable = reachable;
    if (!reachable)
        return state;
    // One technology stands for each generation, picked so that
    // XQReachability::networkStatusForFlags() maps it back: "4g" becomes LTE, which it reads as
    // 4G. Names match exactly, so "WiFi" or a missing type stays Unknown.
    static const std::pair<const char*, const char*> cellular[] = {
        { "2g", net::RadioAccessTechnology::GPRS },
        { "3g", net::RadioAccessTechnology::WCDMA },
        { "4g", net::RadioAccessTechnology::LTE },
        { "5g", net::RadioAccessTechnology::NR },
    };
    std::string type = connectionType.value_or("");
    state.type = net::ConnectionType::Unknown;
    if (type == "wifi")
        state.type = net::ConnectionType::Wifi;
    else if (type == "ethernet")
        state.type = net::ConnectionType::Ethernet;
    for (const auto& [name, technology] : cellular) {
        if (type == name) {
            state.type = net::ConnectionType::Cellular;
            state.radioAccessTechnology = technology;
        }
    }
    return state;
}

} // namespace

base::HookPoint<std::optional<std::string>()>& XQReachabilitySource::connectionTypeDescription()
{
    static base::HookPoint<std::optional<std::string>()> hook(
        "XQReachabilitySource.connectionTypeDescription", []() -> std::optional<std::string> {
            return XQNetworkManager::shareManager().connectionTypeDescription();
        });
    return hook;
}

void XQReachabilitySource::setReachable(bool reachable, std::optional<std::string> connectionType)
{
    // The monitor starts first because it takes its first type without posting; a state set before
    // that would be absorbed silently instead of arriving as a change.
    startNetworkMonitor();
    net::NetworkMonitor::shared().setState(stateFor(reachable, connectionType));
}

bool XQReachabilitySource::isReachable()
{
    return XQNetworkManager::shareManager().isConnected();
}

void XQReachabilitySource::startNetworkMonitor()
{
    XQNetworkManager::shareManager().startNetworkMonitor();
}

bool XQReachabilitySource::isMonitoring()
{
    return XQNetworkManager::shareManager().internetReach() != nullptr;
}
