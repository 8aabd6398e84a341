#pragma once

#include "platform/base/HookPoint.h"

#include <optional>
#include <string>

// The least the page events "online" and "offline" need of a network monitor until the
// networking layer offers one: the two notification names it posts on the default notification
// centre and the current connection type's description. Tests (and, later, the network monitor)
// drive it with setReachable(); the description can be replaced through its hook point.
class XQReachabilitySource {
public:
    static constexpr const char* onLineNotification = "XQConnectionOnLineNotification";
    static constexpr const char* offLineNotification = "XQConnectionOffLineNotification";

    // The current connection type ("wifi", "4g" ...); none when unknown. Answers what
    // setReachable() last set unless replaced.
    static base::HookPoint<std::optional<std::string>()>& connectionTypeDescription();

    // Records the state and posts the matching notification when reachability changed.
    static void setReachable(bool reachable, std::optional<std::string> connectionType = std::nullopt);
    static bool isReachable();
};
