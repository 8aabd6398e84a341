#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class XQReachability;

namespace base {
class Notification;
}

// The engine's network monitor: the current connection type and whether the internet can be
// reached, announced on the default notification centre at every change the platform reports.
//
// Connection types: 0 "unknown", 1 "ethernet", 2 "wifi", 3 "2g", 4 "3g", 5 "4g", 6 "5g", 7 "none".
// A non-cellular path is "wifi" on a wireless link and "ethernet" on a wired one (the platform
// tells them apart), "unknown" when the platform cannot tell.
//
// Main thread: start and change handling. connectionType() and isConnected() are read anywhere.
class XQNetworkManager {
public:
    static constexpr const char* onLineNotification = "XQConnectionOnLineNotification";
    static constexpr const char* offLineNotification = "XQConnectionOffLineNotification";
    // userInfo: the new connection type (a number).
    static constexpr const char* typeChangedNotification = "XQConnectionTypeChangedNotification";
    // The well-known public host that hostReach probes.
    static constexpr const char* probeHostName = "www.example.com";

    enum ConnectionType : uint64_t {
        Unknown = 0,
        Ethernet = 1,
        WiFi = 2,
        Cellular2G = 3,
        Cellular3G = 4,
        Cellular4G = 5,
        Cellular5G = 6,
        NotConnected = 7,
    };

    static XQNetworkManager& shareManager();

    // Once: creates the two reachabilities, starts their notifiers on the calling thread's run
    // loop and takes the first type from the internet's status without posting; the engine's
    // connection-type query (XQAppUtils) answers connectionTypeDescription() from then on. Later
    // calls do nothing while the internet reachability exists.
    void startNetworkMonitor();

    uint64_t connectionType() const { return m_connectionType.load(); }
    bool isConnected() const { return m_isConnected.load(); }
    std::string connectionTypeDescription() const { return descriptionOf(connectionType()); }
    // Whether the probed host can be reached now (not the internet reachability's answer).
    bool isNetworkConnected() const;

    // The table between statuses and types and their texts.
    static uint64_t connectionTypeForStatus(int status, bool wiredLink = false, bool unknownLink = false);
    static std::string descriptionOf(uint64_t connectionType);

    const std::shared_ptr<XQReachability>& hostReach() const { return m_hostReach; }
    const std::shared_ptr<XQReachability>& internetReach() const { return m_internetReach; }

    XQNetworkManager(const XQNetworkManager&) = delete;
    XQNetworkManager& operator=(const XQNetworkManager&) = delete;

private:
    XQNetworkManager();
    ~XQNetworkManager() = delete; // lives for the process

    void reachabilityChanged(const base::Notification& notification);
    void takeStatusOf(const XQReachability& reachability);

    std::atomic<bool> m_isConnected { false };
    std::atomic<uint64_t> m_connectionType { Unknown };
    std::shared_ptr<XQReachability> m_hostReach;
    std::shared_ptr<XQReachability> m_internetReach;
};
