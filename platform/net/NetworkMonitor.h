#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Cellular links exist only where a test or the simulated device sets them (setState): this
// machine has no radio.
enum class ConnectionType { None, Ethernet, Wifi, Unknown, Cellular };

// "none", "ethernet", "wifi", "unknown", "cellular".
std::string connectionTypeName(ConnectionType type);

// Whether the machine can reach a network, from GIO's network monitor, and over which kind of
// link: the interface of the default route (/proc/net/route) is Wi-Fi when the kernel lists it
// as wireless (/sys/class/net/<name>/wireless), else ethernet.
//
// Main thread: GIO reports changes on the main context, and observers run there. The state may
// be read from any thread.
class NetworkMonitor {
public:
    struct State {
        bool reachable = false;
        ConnectionType type = ConnectionType::None;
        // The radio access technology of a cellular link (RadioAccessTechnology in
        // Reachability.h); empty when the radio reports none, and for other links.
        std::string radioAccessTechnology;
        bool operator==(const State&) const = default;
    };
    using Observer = std::function<void(const State&)>;
    using ObserverId = uint64_t;

    static NetworkMonitor& shared();

    // Starts following GIO's monitor (once; later calls change nothing) and reads the state.
    void start();
    bool isStarted() const { return m_handler != 0; }
    // The state last read; unreachable until started.
    State currentState() const;

    // Called with every state that differs from the one before.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // A change as GIO reports it: the network is available or not. Reads the link type anew.
    void networkChanged(bool available);
    // The settable source: tests and the simulated device put the machine in a state of their
    // choosing (a cellular link, say), reported like one of GIO's. GIO's next report replaces it.
    void setState(State state) { update(std::move(state)); }
    // The link of the simulated device (its profile's "network"): while set, it is the state, and
    // GIO's reports no longer replace it; none goes back to GIO's (read anew once started).
    void setSimulatedLink(std::optional<State> link);
    const std::optional<State>& simulatedLink() const { return m_simulatedLink; }

    // The link of the default route. `procNetRoute` is the text of /proc/net/route; `sysClassNet`
    // the directory whose entries are the interfaces (/sys/class/net). Unknown without a default
    // route.
    static ConnectionType linkType(std::string_view procNetRoute, const std::string& sysClassNet);
    // The interface that carries the default route (destination 0), if any.
    static std::optional<std::string> defaultRouteInterface(std::string_view procNetRoute);

    NetworkMonitor() = default;
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

private:
    void update(State state);

    void* m_monitor = nullptr; // GNetworkMonitor, owned by GIO
    unsigned long m_handler = 0;
    mutable std::mutex m_stateLock; // m_state is read from any thread
    State m_state;
    std::optional<State> m_simulatedLink;
    std::vector<std::pair<ObserverId, Observer>> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace net
