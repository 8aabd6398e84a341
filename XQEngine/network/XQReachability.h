#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {
class Reachability;
enum class ConnectionType;
} // namespace net

// One reachability target (a host name, an IPv4 address, the internet or the local Wi-Fi network)
// and its status: not reachable, reachable over Wi-Fi or another non-cellular path, or over a
// cellular link of a known generation, read from the radio's access technology.
//
// Main thread: creation, the notifier and its notifications. The queries may run anywhere.
class XQReachability : public std::enable_shared_from_this<XQReachability> {
public:
    // Posted by a started notifier at each change, with the reachability as its object.
    static constexpr const char* changedNotification = "NetworkXQReachabilityChangedNotification";

    enum Status : int {
        NotReachable = 0,
        ReachableViaWWAN = 1, // cellular, no radio technology reported, no transient connection
        ReachableViaWiFi = 2, // Wi-Fi or another non-cellular path
        ReachableVia2G = 3,
        ReachableVia3G = 4,
        ReachableVia4G = 5,
        ReachableVia5G = 6,
    };

    static constexpr const char* internetConnectionKey = "InternetConnection";
    static constexpr const char* localWiFiConnectionKey = "LocalWiFiConnection";

    // Keyed by the host name; none for an empty name.
    static std::shared_ptr<XQReachability> reachabilityWithHostName(std::string_view hostName);
    // Keyed by the dotted address (makeAddressKey); the bytes in network order.
    static std::shared_ptr<XQReachability> reachabilityWithAddress(const std::array<uint8_t, 4>& address);
    // 0.0.0.0, keyed "InternetConnection".
    static std::shared_ptr<XQReachability> reachabilityForInternetConnection();
    // 169.254.0.0, keyed "LocalWiFiConnection".
    static std::shared_ptr<XQReachability> reachabilityForLocalWiFi();
    // A reachability of a handle in hand (null: one that answers 0 to every query).
    static std::shared_ptr<XQReachability> initWithReachabilityRef(
        std::shared_ptr<net::Reachability> reachabilityRef, std::string key = {});

    static std::string makeAddressKey(const std::array<uint8_t, 4>& address);

    ~XQReachability();
    XQReachability(const XQReachability&) = delete;
    XQReachability& operator=(const XQReachability&) = delete;

    const std::string& key() const { return m_key; }

    // Posts changedNotification at each change of the machine's network from now on; true when
    // the callback is registered and the handle scheduled.
    bool startNotifier();
    void stopNotifier();

    Status currentReachabilityStatus() const;
    // The status of `flags` for a target keyed `key`; `radioAccessTechnology` is read only for a
    // cellular path (none: the radio reports no technology).
    static Status networkStatusForFlags(
        uint32_t flags, std::string_view key, const std::optional<std::string>& radioAccessTechnology);

    bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == ReachableViaWWAN; }
    bool isConnectionRequired() const { return connectionRequired(); }
    bool connectionRequired() const;
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    // The raw flags; 0 without a handle.
    uint32_t reachabilityFlags() const;
    // The kind of link the platform reports behind a non-cellular status.
    net::ConnectionType linkType() const;

    bool isEqual(const XQReachability& other) const { return m_key == other.m_key; }

private:
    XQReachability(std::string key, std::shared_ptr<net::Reachability> reachabilityRef);

    std::string m_key;
    std::shared_ptr<net::Reachability> m_reachabilityRef;
    bool m_notifying = false;
};
