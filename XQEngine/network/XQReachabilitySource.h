#pragma once

#include "platform/base/HookPoint.h"

#include <optional>
#include <string>

// What the page events "online" and "offline" need of the network monitor: the two notification
// names it posts on the default notification centre and the current connection type's
// description. The real source is GIO's network monitor (net::NetworkMonitor), once
// startNetworkMonitor() has run; tests drive it with setReachable() instead. The description can
// be replaced through its hook point.
class XQReachabilitySource {
public:
    static constexpr const char* onLineNotification = "XQConnectionOnLineNotification";
    static constexpr const char* offLineNotification = "XQConnectionOffLineNotification";

    // The current connection type ("ethernet", "wifi", "unknown" ...); none when unknown. Answers
    // what setReachable() last set unless replaced.
    static base::HookPoint<std::optional<std::string>()>& connectionTypeDescription();

    // Records the state and posts the matching notification when reachability changed.
    static void setReachable(bool reachable, std::optional<std::string> connectionType = std::nullopt);
    static bool isReachable();

    // Follows net::NetworkMonitor from now on: its current state at once, then every change.
    // Once per process (later calls change nothing); main thread.
    static void startNetworkMonitor();
    static bool isMonitoring();
};
