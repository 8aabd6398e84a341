#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The machine's interface list as getifaddrs gives it: one entry per address of an interface, in
// the system's order. A link-layer entry carries the interface's byte counters (32 bits, as the
// kernel's link statistics have them, so they wrap).
struct InterfaceAddress {
    enum class Family { Link, IPv4, IPv6 };

    std::string name;
    Family family = Family::Link;
    // Dotted IPv4 or textual IPv6; empty for a link-layer entry.
    std::string address;
    bool up = false;
    bool running = false;
    // Link-layer entries with statistics.
    bool hasCounters = false;
    uint32_t receivedBytes = 0;
    uint32_t sentBytes = 0;
};

// One interface of the settable list that tests put in place of the machine's.
struct SimulatedInterface {
    std::string name;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
    bool up = true;
    uint32_t receivedBytes = 0;
    uint32_t sentBytes = 0;
};

// The interface list: Linux's own (getifaddrs) unless a simulated list is set. A simulated
// interface gives a link-layer entry with its counters, then one entry per address. Main thread.
class NetworkInterfaces {
public:
    static NetworkInterfaces& shared();

    // None when the list cannot be read.
    std::optional<std::vector<InterfaceAddress>> addresses() const;

    bool isSimulated() const { return m_simulated.has_value(); }
    void setSimulated(std::vector<SimulatedInterface> interfaces) { m_simulated = std::move(interfaces); }
    // The simulated interface of that name (to move its counters), or null.
    SimulatedInterface* simulatedInterface(const std::string& name);
    // A simulated list that cannot be read (getifaddrs failing).
    void setUnreadable(bool unreadable) { m_unreadable = unreadable; }
    // Back to the machine's own list.
    void reset();

    // The device profile's "network" entry: the link the device is on and the interfaces it has,
    //   {"link": "wifi" | "ethernet" | "cellular" | "none",
    //    "radioTechnology": "LTE" (a cellular link's: GPRS, Edge, WCDMA, HSDPA, HSUPA, CDMA1x,
    //                       CDMAEVDORev0, CDMAEVDORevA, CDMAEVDORevB, LTE, NRNSA, NR; none: "")
    //    "interfaces": [{"name": "en0", "ipv4": ["192.168.1.20"], "ipv6": [], "up": true,
    //                    "receivedBytes": 0, "sentBytes": 0}]}
    // A "link" becomes the network monitor's simulated link (the machine's own network no longer
    // decides); "interfaces" the simulated list. Absent keys keep the machine's. False with a
    // message in `error`, changing nothing, for an entry of the wrong type or an unknown word.
    bool load(const base::Value& json, std::string* error);

    // The entries of a simulated list, in order.
    static std::vector<InterfaceAddress> entriesOf(const std::vector<SimulatedInterface>& interfaces);

private:
    NetworkInterfaces() = default;
    static std::optional<std::vector<InterfaceAddress>> readSystemList();

    std::optional<std::vector<SimulatedInterface>> m_simulated;
    bool m_unreadable = false;
};

} // namespace device
