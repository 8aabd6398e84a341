#pragma once

#include "XQEngine/network/XQNetworkManager.h"
#include "platform/base/HookPoint.h"

#include <optional>
#include <string>

// What the page events "online" and "offline" need of the network monitor (XQNetworkManager):
// the two notification names it posts and the current connection type's description. Tests put
// the machine in a state of their choosing with setReachable(), which reaches the pages through
// the same path as a change that GIO reports. The description can be replaced through its hook
// point.
class XQReachabilitySource {
public:
    static constexpr const char* onLineNotification = XQNetworkManager::onLineNotification;
    static constexpr const char* offLineNotification = XQNetworkManager::offLineNotification;

    // The monitor's connectionTypeDescription() unless replaced.
    static base::HookPoint<std::optional<std::string>()>& connectionTypeDescription();

    // The settable source: starts the monitor when it has not started, then reports the state as
    // the platform's network monitor would: unreachable, or reachable over the link that
    // `connectionType` names ("wifi", "ethernet", "2g" ... "5g"; anything else an unknown link).
    static void setReachable(bool reachable, std::optional<std::string> connectionType = std::nullopt);
    static bool isReachable();

    // The monitor's startNetworkMonitor(). Once per process; main thread.
    static void startNetworkMonitor();
    static bool isMonitoring();
};
