#pragma once

#include "platform/net/NetworkMonitor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The reachability flags, with the bit values the phone platform publishes.
namespace ReachabilityFlag {
    inline constexpr uint32_t TransientConnection = 0x1;
    inline constexpr uint32_t Reachable = 0x2;
    inline constexpr uint32_t ConnectionRequired = 0x4;
    inline constexpr uint32_t ConnectionOnTraffic = 0x8;
    inline constexpr uint32_t InterventionRequired = 0x10;
    inline constexpr uint32_t ConnectionOnDemand = 0x20;
    inline constexpr uint32_t IsLocalAddress = 0x10000;
    inline constexpr uint32_t IsDirect = 0x20000;
    inline constexpr uint32_t IsWWAN = 0x40000;
} // namespace ReachabilityFlag

// The radio access technologies a cellular link reports.
namespace RadioAccessTechnology {
    inline constexpr const char* GPRS = "GPRS";
    inline constexpr const char* Edge = "Edge";
    inline constexpr const char* WCDMA = "WCDMA";
    inline constexpr const char* HSDPA = "HSDPA";
    inline constexpr const char* HSUPA = "HSUPA";
    inline constexpr const char* CDMA1x = "CDMA1x";
    inline constexpr const char* CDMAEVDORev0 = "CDMAEVDORev0";
    inline constexpr const char* LTE = "LTE";
    inline constexpr const char* NRNSA = "NRNSA";
    inline constexpr const char* NR = "NR";
} // namespace RadioAccessTechnology

// One reachability target, a host name or an IPv4 address, and the flags with which the machine
// reaches it: the stand-in of the phone platform's reachability handle. The flags come from the
// network monitor (GIO, or the state a test set there): none while the network is down; Reachable
// over a wired or wireless link, with IsDirect for the link-local network 169.254.0.0 on a
// wireless link and IsLocalAddress plus IsDirect for loopback addresses; Reachable plus IsWWAN
// over a cellular link. Host names are not resolved: a name is reachable when the network is.
//
// Main thread: creation, scheduling and the callback. flags() may be read from any thread.
class Reachability {
public:
    // Null for an empty name.
    static std::shared_ptr<Reachability> createWithName(std::string_view hostName);
    // The address's four bytes in network order.
    static std::shared_ptr<Reachability> createWithAddress(const std::array<uint8_t, 4>& address);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The flags now (the monitor is started by creation).
    std::optional<uint32_t> flags() const;
    // The kind of link behind the flags, and the radio's technology on a cellular one ("" when it
    // reports none).
    ConnectionType linkType() const;
    std::string radioAccessTechnology() const;

    // Called with the flags whenever the machine's network state changes, while scheduled.
    using Callback = std::function<void(uint32_t flags)>;
    bool setCallback(Callback callback);
    // Follows the monitor from now on; false when already scheduled.
    bool scheduleWithMainRunLoop();
    void unscheduleFromMainRunLoop();

    // The flags of a target in a state (what flags() answers for the monitor's state).
    static uint32_t flagsFor(
        const NetworkMonitor::State& state, std::optional<std::array<uint8_t, 4>> address);

private:
    struct Shared;
    explicit Reachability(std::optional<std::array<uint8_t, 4>> address);

    std::optional<std::array<uint8_t, 4>> m_address; // none: a host name
    std::shared_ptr<Shared> m_shared;
    NetworkMonitor::ObserverId m_observer = 0;
};

} // namespace net
