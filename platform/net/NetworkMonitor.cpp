/*
 * Tracks whether the machine has a network and over which kind of link, and tells observers when
 * that changes. GIO's signal, the first reading in start() and a simulated link all end in
 * update(), which stores the state and calls the observers if it differs. The link type comes from
 * the default route's interface and its sysfs directory. m_stateLock guards m_state alone; the
 * observer list and the simulated link have no lock and belong to the main thread.
 */
#include "platform/net/NetworkMonitor.h"

#include "platform/base/FileUtils.h"

#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

namespace net {

std::string connectionTypeName(ConnectionType type)
{
    switch (type) {
    case ConnectionType::None:
        return "none";
    case ConnectionType::Ethernet:
        return "ethernet";
    case ConnectionType::Wifi:
        return "wifi";
    case ConnectionType::Cellular:
        return "cellular";
    case ConnectionType::Unknown:
        break;
    }
    return "unknown";
}

NetworkMonitor& NetworkMonitor::shared()
{
    static NetworkMonitor* monitor = new NetworkMonitor; // lives as long as GIO's own monitor
    return *monitor;
}

NetworkMonitor::~NetworkMonitor()
{
    if (m_monitor && m_handler)
        g_signal_handler_disconnect(m_monitor, m_handler);
}

void NetworkMonitor::start()
{
    // A second connection would deliver each change twice, while m_handler could disconnect just
    // one of them.
    if (isStarted())
        return;
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (!monitor)
        return;
    m_monitor = monitor;
    m_handler = g_signal_connect(monitor, "network-changed",
        G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer self) {
            static_cast<NetworkMonitor*>(self)->networkChanged(available);
        }),
        this);
    // The signal reports changes, so the state at the start has to be read here.
    networkChanged(g_network_monitor_get_network_available(monitor));
}

NetworkMonitor::ObserverId NetworkMonitor::addObserver(Observer observer)
{
    if (!observer)
        return 0;
    // Ids start at 1, which leaves 0 to mean that nothing was registered.
    ObserverId id = m_nextId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void NetworkMonitor::removeObserver(ObserverId id)
{
    std::erase_if(m_observers, [&](const auto& entry) { return entry.first == id; });
}

// m_monitor is set by start(); clearing the link before that falls back to the default state,
// unreachable with type None.
void NetworkMonitor::setSimulatedLink(std::optional<State> link)
{
    m_simulatedLink = std::move(link);
    if (m_simulatedLink)
        update(*m_simulatedLink);
    else if (m_monitor)
        networkChanged(g_network_monitor_get_network_available(static_cast<GNetworkMonitor*>(m_monitor)));
    else
        update(State());
}

void NetworkMonitor::networkChanged(bool available)
{
    if (m_simulatedLink) {
        update(*m_simulatedLink);
        return;
    }
    State state;
    state.reachable = available;
    if (available) {
        auto route = base::FileUtils::readText("/proc/net/route");
        // An unreadable route file becomes empty text, which gives a reachable state of type
        // Unknown.
        state.type = linkType(route.value_or(std::string()), "/sys/class/net");
    }
    update(state);
}

NetworkMonitor::State NetworkMonitor::currentState() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

// Comparing and storing happen under one lock, which is released before the observers run: one
// that calls currentState() would otherwise lock the non-recursive mutex twice.
void NetworkMonitor::update(State state)
{
    {
        std::lock_guard lock(m_stateLock);
        if (state == m_state)
            return;
        m_state = state;
    }
    // A copy: observers may remove themselves.
    auto observers = m_observers;
    for (const auto& [id, observer] : observers)
        observer(state);
}

std::optional<std::string> NetworkMonitor::defaultRouteInterface(std::string_view procNetRoute)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; hexadecimal fields.
    std::istringstream lines { std::string(procNetRoute) };
    std::string line;
    std::getline(lines, line); // header
    std::optional<std::string> best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask))
            continue;
        unsigned long flagBits = 0;
        unsigned long metricValue = 0;
        // Flags are parsed as hexadecimal and the metric as decimal: flags "0003" give 3, whose
        // lowest bit marks the route as up.
        if (std::from_chars(flags.data(), flags.data() + flags.size(), flagBits, 16).ec != std::errc()
            || std::from_chars(metric.data(), metric.data() + metric.size(), metricValue).ec != std::errc())
            continue;
        constexpr unsigned long routeUp = 0x1;
        if (destination != "00000000" || mask != "00000000" || !(flagBits & routeUp))
            continue;
        // The lowest metric wins and a tie keeps the earlier line: eth0 at 100 and wlan0 at 600
        // give eth0.
        if (!best || metricValue < bestMetric) {
            best = iface;
            bestMetric = metricValue;
        }
    }
    return best;
}

ConnectionType NetworkMonitor::linkType(std::string_view procNetRoute, const std::string& sysClassNet)
{
    auto iface = defaultRouteInterface(procNetRoute);
    // The name becomes a single path component, so one that would lead out of sysClassNet is
    // refused.
    if (!iface || iface->find('/') != std::string::npos || *iface == "." || *iface == "..")
        return ConnectionType::Unknown;
    std::string wireless
        = base::FileUtils::joinPath(base::FileUtils::joinPath(sysClassNet, *iface), "wireless");
    return base::FileUtils::isDirectory(wireless) ? ConnectionType::Wifi : ConnectionType::Ethernet;
}

} // namespace net
